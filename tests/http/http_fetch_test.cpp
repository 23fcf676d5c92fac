/*
 * Drives http_fetch against a scripted server on a local socket and checks both ends: the request
 * as it arrived and the outputs the caller gets. The tests share one TestServer, reset before each
 * of them; a test queues its answers before it fetches, then reads the requests back by a number
 * that starts at 1. Several failure tests start from sentinel_response(), so that a stray write to
 * an output shows. The recording interface counts the event rounds run during a call, and its hook
 * lets one test start a second call inside the first.
 */
#include "http/http_fetch.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "fetch_fixture.hpp"

namespace upm::http {
namespace {

using namespace fixture;
using testing::http_head;
using testing::ServerAction;
using testing::TestServer;

Bytes bytes(std::string_view raw) { return Bytes(raw.begin(), raw.end()); }

// The server is static and lives for the whole suite, while gtest builds a new fixture object for
// each test, so ui_ carries no event count or hook over from the test before.
class HttpFetch : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = std::make_unique<TestServer>(); }
    static void TearDownTestSuite() { server_.reset(); }
    // The tests number their requests from 1 and expect their own answers first in the queue,
    // which relies on this reset.
    void SetUp() override { server_->reset(); }

    // Content-Length is taken from the body, so the answer is complete as it stands. more_lines go
    // in ahead of that line, and each of them must bring its own "\r\n".
    static ServerAction ok(std::string_view body, std::string_view more_lines = {}) {
        return {http_head("200 OK", body.size(), more_lines), std::string(body)};
    }
    // request is not const because the call writes the merged cookies back into request_cookies.
    Text fetch(HttpRequest& request, HttpResponse& response) { return http_fetch(request, response, ui_); }
    // The port is known only once the server runs, so the line is built on demand.
    std::string host() const { return "Host: 127.0.0.1:" + std::to_string(server_->port()) + "\r\n"; }

    static std::unique_ptr<TestServer> server_;
    testing::RecordingUserInterface ui_;
};

std::unique_ptr<TestServer> HttpFetch::server_;

// The form values travel in the query and the body stays empty, yet the POST still carries its
// Content-Type and a Content-Length of 0. The answer's 14 bytes give the Content-Length: 14
// expected in the header block.
TEST_F(HttpFetch, ServiceFormPostGoesOutWithTheSixDefaultLines) {
    server_->queue({ok("{\"code\":\"200\"}", "Server: t\r\n")});
    HttpRequest request;
    request.url = server_->url("/apply/sort?text=abc&signKey=408197");
    request.method = HttpMethod::Post;
    HttpResponse response;
    EXPECT_EQ(fetch(request, response), "{\"code\":\"200\"}");

    EXPECT_EQ(server_->request(1), "POST /apply/sort?text=abc&signKey=408197 HTTP/1.1\r\n" + host() + kDefaults +
                                       kForm + kCache + "Content-Length: 0\r\n\r\n");
    EXPECT_EQ(response.status, "200 OK");
    EXPECT_EQ(response.response_headers, "HTTP/1.1 200 OK\r\nServer: t\r\nContent-Length: 14\r\n\r\n");
    EXPECT_EQ(response.response_cookies, "");
    EXPECT_EQ(response.location, "");
    EXPECT_EQ(response.response_bytes, bytes("{\"code\":\"200\"}"));
    EXPECT_GT(ui_.event_rounds, 0);
}

struct WireCase {
    const char* name;
    HttpMethod method;
    std::string path;
    Text body;
    Text extra_headers;
    std::string request;  // %HOST% stands for the Host line
};

// The rows show how the caller's lines are laid over the defaults. They go out first, and a
// default whose name they use, compared without regard to case, is left out. A line with an empty
// or blank value sends nothing itself but still removes the default. Among the caller's own lines
// the later value takes the earlier one's place: X-A: 1, X-B: 2, x-a: 3 goes out as x-a: 3, X-B:
// 2.
TEST_F(HttpFetch, SendsTheVerbPathHeaderBlockAndBodyAsGiven) {
    // What follows the Host line when there is no body and no line of the caller's: the five
    // default lines and the blank one. Content-Type is a default of POST alone, so it is not here.
    const std::string nobody = kDefaults + kCache + "\r\n";
    const WireCase cases[] = {
        {"GET", HttpMethod::Get, "/a?b=1", "", "", "GET /a?b=1 HTTP/1.1\r\n%HOST%" + nobody},
        {"no path: / and no query", HttpMethod::Get, "?b=1", "", "", "GET / HTTP/1.1\r\n%HOST%" + nobody},
        {"out of range is GET", static_cast<HttpMethod>(8), "/", "", "", "GET / HTTP/1.1\r\n%HOST%" + nobody},
        {"negative is GET", static_cast<HttpMethod>(-1), "/", "", "", "GET / HTTP/1.1\r\n%HOST%" + nobody},
        {"OPTIONS", HttpMethod::Options, "/o", "", "", "OPTIONS /o HTTP/1.1\r\n%HOST%" + nobody},
        {"DELETE", HttpMethod::Delete, "/d", "", "", "DELETE /d HTTP/1.1\r\n%HOST%" + nobody},
        {"TRACE", HttpMethod::Trace, "/t", "", "", "TRACE /t HTTP/1.1\r\n%HOST%" + nobody},
        {"PUT body as its code page 936 bytes", HttpMethod::Put, "/p", "k=\xD6\xD0\x01", "",
         "PUT /p HTTP/1.1\r\n%HOST%" + kDefaults + kCache + "Content-Length: 5\r\n\r\nk=\xD6\xD0\x01"},
        {"POST body, own lower-case type replaces the default", HttpMethod::Post, "/f", "a=1",
         "content-type: text/plain",
         "POST /f HTTP/1.1\r\n%HOST%content-type: text/plain\r\n" + kDefaults + kCache +
             "Content-Length: 3\r\n\r\na=1"},
        {"empty type removes the default and the client's own", HttpMethod::Post, "/f", "a=1",
         "Content-Type:", "POST /f HTTP/1.1\r\n%HOST%" + kDefaults + kCache + "Content-Length: 3\r\n\r\na=1"},
        {"empty value removes a default line, whatever the case", HttpMethod::Get, "/r", "", "accept-language:",
         "GET /r HTTP/1.1\r\n%HOST%" + kUserAgent +
             "Accept: text/html, application/xhtml+xml, */*\r\nAccept-Encoding: gbk, GB2312\r\n" + kCache + "\r\n"},
        {"blank value removes the default and the client's own", HttpMethod::Get, "/r", "", "Accept:  ",
         "GET /r HTTP/1.1\r\n%HOST%" + kUserAgent + "Accept-Encoding: gbk, GB2312\r\nAccept-Language: zh-cn\r\n" +
             kCache + "\r\n"},
        {"a later line replaces an earlier one of the same name", HttpMethod::Get, "/r", "",
         "X-A: 1\r\nX-B: 2\r\nx-a: 3", "GET /r HTTP/1.1\r\n%HOST%x-a: 3\r\nX-B: 2\r\n" + kDefaults + kCache + "\r\n"},
        {"own user agent replaces the default", HttpMethod::Get, "/u", "", "user-agent: Me/1\r\nX-Two: 2",
         "GET /u HTTP/1.1\r\n%HOST%user-agent: Me/1\r\nX-Two: 2\r\nAccept: text/html, application/xhtml+xml, "
         "*/*\r\nAccept-Encoding: gbk, GB2312\r\nAccept-Language: zh-cn\r\n" +
             kCache + "\r\n"},
        {"own Host and Accept lines replace the client's", HttpMethod::Get, "/h", "", "Accept: */*\r\nHost: other",
         "GET /h HTTP/1.1\r\nHost: other\r\nAccept: */*\r\n" + kUserAgent +
             "Accept-Encoding: gbk, GB2312\r\nAccept-Language: zh-cn\r\n" + kCache + "\r\n"},
        {"blank and non-ASCII in the path are escaped", HttpMethod::Get, "/a b/\xD6\xD0?q= x", "", "",
         "GET /a%20b/%E4%B8%AD?q=%20x HTTP/1.1\r\n%HOST%" + nobody},
    };
    // The server is not reset between rows, so the request number runs on: the third row's request
    // is number 3.
    int n = 0;
    for (const WireCase& c : cases) {
        SCOPED_TRACE(c.name);
        server_->queue({ok("done")});
        HttpRequest request;
        request.url = server_->url(c.path);
        request.method = c.method;
        request.body = c.body;
        request.extra_headers = c.extra_headers;
        HttpResponse response;
        EXPECT_EQ(fetch(request, response), "done");
        EXPECT_EQ(response.status, "200 OK");
        std::string expected = c.request;
        // The row with a Host line of its own has no marker, and find gives npos there, so its
        // text is compared as it stands. The 6 is the length of "%HOST%".
        const std::size_t at = expected.find("%HOST%");
        if (at != std::string::npos) expected.replace(at, 6, host());
        EXPECT_EQ(server_->request(++n), expected);
    }
}

// The head announces 10 bytes that never come. An answer to HEAD has no body by the rules of HTTP,
// so the call must succeed without waiting for them, and the header block still shows the
// announced length.
TEST_F(HttpFetch, HeadReadsNoBody) {
    server_->queue({{http_head("200 OK", 10), ""}});
    HttpRequest request;
    request.url = server_->url("/head");
    request.method = HttpMethod::Head;
    HttpResponse response;
    EXPECT_EQ(fetch(request, response), "");
    EXPECT_EQ(server_->request(1), "HEAD /head HTTP/1.1\r\n" + host() + kDefaults + kCache + "\r\n");
    EXPECT_EQ(response.status, "200 OK");
    EXPECT_EQ(response.response_headers, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n");
    EXPECT_TRUE(response.response_bytes.empty());
}

// Follows three cookies through one exchange: b=3 replaces the sent b=2, a=deleted takes a=1 away,
// and c=3, which the answer does not mention, stays. The result is "b=3; c=3".
TEST_F(HttpFetch, CookiesAreSentAndMergedWithTheResponsesOnes) {
    server_->queue({ok("c", "set-cookie: b=3; path=/\r\nSet-Cookie: a=deleted\r\nSet-Cookie2: v=1; Version=1\r\n")});
    HttpRequest request;
    request.url = server_->url("/c");
    request.request_cookies = "a=1; b=2; c=3";
    HttpResponse response;
    EXPECT_EQ(fetch(request, response), "c");
    // libcurl writes its one Cookie line before the other lines.
    EXPECT_EQ(server_->request(1),
              "GET /c HTTP/1.1\r\n" + host() + "Cookie: a=1; b=2; c=3\r\n" + kDefaults + kCache + "\r\n");
    // The Set-Cookie2 line's empty entry comes last, so the merge's split drops it.
    EXPECT_EQ(response.response_cookies, "b=3; c=3");
    // The merged text is also written back to the request, so a second call with the same object
    // would send the new cookies.
    EXPECT_EQ(request.request_cookies, Text("b=3; c=3"));
    // The first cookie line was queued as "set-cookie" and is expected here as "Set-Cookie".
    // Attributes such as path=/ stay in this block, though the cookie texts drop them.
    EXPECT_EQ(response.response_headers,
              "HTTP/1.1 200 OK\r\nSet-Cookie: b=3; path=/\r\nSet-Cookie: a=deleted\r\nSet-Cookie2: v=1; "
              "Version=1\r\nContent-Length: 1\r\n\r\n");
}

TEST_F(HttpFetch, EmptySuppliedCookiesSendNoCookieLineButMerge) {
    server_->queue({ok("c", "Set-Cookie: s=1; HttpOnly\r\nSet-Cookie: t=2\r\n")});
    HttpRequest request;
    request.url = server_->url("/e");
    // An empty text gives nothing to send, so no Cookie line goes out, but the merge still fills
    // this field with the answer's cookies, cut before their attributes: "s=1; HttpOnly" becomes
    // "s=1".
    request.request_cookies = "";
    HttpResponse response;
    fetch(request, response);
    EXPECT_EQ(server_->request(1), "GET /e HTTP/1.1\r\n" + host() + kDefaults + kCache + "\r\n");
    EXPECT_EQ(response.response_cookies, "s=1; t=2");
    EXPECT_EQ(request.request_cookies, Text("s=1; t=2"));
}

// The two queued answers serve the two hops in order. The final answer alone shapes the outputs;
// the 302 leaves neither its body nor its headers behind.
TEST_F(HttpFetch, RedirectIsFollowedAndOnlyTheFinalHeadersAreKept) {
    server_->queue({{http_head("302 Found", 5, "Location: /next\r\nSet-Cookie: r=1\r\n"), "moved"},
                    ok("final", "X-Final: 1\r\n")});
    HttpRequest request;
    request.url = server_->url("/start");
    request.method = HttpMethod::Post;
    request.body = "x=1";
    HttpResponse response;
    EXPECT_EQ(fetch(request, response), "final");
    // Comparing 29 bytes covers the request line, 22 bytes with its line end, and the start of the
    // Host line.
    EXPECT_EQ(server_->request(1)->substr(0, 29), "POST /start HTTP/1.1\r\nHost: 1");
    // As WinHTTP does, a POST answered by 302 goes on as a GET without a body.
    EXPECT_EQ(server_->request(2), "GET /next HTTP/1.1\r\n" + host() + kDefaults + kForm + kCache + "\r\n");
    EXPECT_EQ(response.status, "200 OK");
    EXPECT_EQ(response.response_headers, "HTTP/1.1 200 OK\r\nX-Final: 1\r\nContent-Length: 5\r\n\r\n");
    // The Location line and the cookie r=1 both came with the 302, whose header block is dropped,
    // so both outputs end up empty.
    EXPECT_EQ(response.location, "");
    EXPECT_EQ(response.response_cookies, "");
    EXPECT_EQ(response.response_bytes, bytes("final"));
}

// A client must not send more than one Cookie line in a request, so cookies picked up on the way
// and those of the caller have to be joined.
TEST_F(HttpFetch, RedirectWithCallerCookiesSendsOneCookieLine) {
    server_->queue({{http_head("302 Found", 0, "Location: /next\r\nSet-Cookie: r=1; path=/\r\n"), ""}, ok("final")});
    HttpRequest request;
    request.url = server_->url("/start");
    request.request_cookies = "a=1; b=2";
    HttpResponse response;
    EXPECT_EQ(fetch(request, response), "final");
    EXPECT_EQ(server_->request(1),
              "GET /start HTTP/1.1\r\n" + host() + "Cookie: a=1; b=2\r\n" + kDefaults + kCache + "\r\n");
    // The cookie the redirect set goes on to the next hop in the same line as the caller's.
    EXPECT_EQ(server_->request(2),
              "GET /next HTTP/1.1\r\n" + host() + "Cookie: r=1; a=1; b=2\r\n" + kDefaults + kCache + "\r\n");
}

TEST_F(HttpFetch, RedirectsToOtherSchemesAreNotFollowed) {
    // Followed, these would hand back a local file's bytes or wait for an FTP greeting.
    testing::TempDir dir;
    // The file has to exist: if the redirect were followed, its text would come back as the result
    // and fail the comparison below.
    dir.write("secret.txt", "local secret");
    // The last target's upper-case scheme checks that letter case does not get a file address past
    // the refusal.
    const std::string targets[] = {
        "file://" + (dir.path() / "secret.txt").string(),
        "ftp://127.0.0.1:" + std::to_string(server_->port()) + "/x",
        "FILE:///etc/hostname",
    };
    int n = 0;
    for (const std::string& target : targets) {
        SCOPED_TRACE(target);
        server_->queue({{http_head("302 Found", 5, "Location: " + target + "\r\n"), "moved"}});
        HttpRequest request;
        request.url = server_->url("/start");
        // Bounds the wait should the FTP target be followed after all, since the server on that
        // port sends no greeting.
        request.timeout_seconds = 2;
        HttpResponse response;
        // The redirect is the answer; libcurl has already dropped its body, meaning to follow it.
        EXPECT_EQ(fetch(request, response), "");
        EXPECT_EQ(response.status, "302 Found");
        EXPECT_EQ(response.location, target);
        // The first 24 bytes are the status line, 20 with its line end, and "Loca", enough to show
        // that the redirect's own header block was kept.
        EXPECT_EQ(response.response_headers.substr(0, 24), "HTTP/1.1 302 Found\r\nLoca");
        EXPECT_TRUE(server_->request(++n).has_value());
    }
    // Each target caused one request and no more. The 200 ms give a late connection, such as one
    // to the FTP address, time to show up.
    EXPECT_FALSE(server_->request(n + 1, std::chrono::milliseconds(200)).has_value());
}

// With no_redirect the body "moved" is returned, unlike in the refused redirects above, where the
// result is empty. The reason phrase is passed on as the server wrote it, and the location is
// found under a lower-case header name.
TEST_F(HttpFetch, NoRedirectReturnsTheRedirectResponseAsIs) {
    // The second answer should stay unused; it is there so that a call which did follow the
    // redirect would come back with "final" and fail.
    server_->queue({{http_head("302 Moved Somewhere", 5, "location: /next\r\n"), "moved"}, ok("final")});
    HttpRequest request;
    request.url = server_->url("/start");
    request.no_redirect = true;
    HttpResponse response;
    EXPECT_EQ(fetch(request, response), "moved");
    EXPECT_EQ(response.status, "302 Moved Somewhere");
    EXPECT_EQ(response.location, "/next");
    EXPECT_FALSE(server_->request(2, std::chrono::milliseconds(200)).has_value());
}

TEST_F(HttpFetch, BasicCredentialsReachTheServer) {
    ServerAction guarded = ok("secret");
    // The password holds a backslash and a colon. Basic credentials are split at the first colon,
    // so the later one belongs to the password and must arrive unchanged.
    guarded.auth = "Basic dXNlcjpwXHNzOnc=";  // user:p\ss:w
    // The answer to a request whose Authorization line is missing or differs from auth.
    guarded.unauthorized_head = http_head("401 Unauthorized", 0, "WWW-Authenticate: Basic realm=\"t\"\r\n");
    struct Case {
        const char* name;
        Text user;
        Text password;
        Text result;
        Text status;
    } cases[] = {
        {"right credentials", "user", "p\\ss:w", "secret", "200 OK"},
        {"wrong password", "user", "nope", "", "401 Unauthorized"},
        {"password missing sends none", "user", "", "", "401 Unauthorized"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_->queue({guarded});
        HttpRequest request;
        request.url = server_->url("/auth");
        request.user_name = c.user;
        request.password = c.password;
        HttpResponse response;
        EXPECT_EQ(fetch(request, response), c.result);
        EXPECT_EQ(response.status, c.status);
        // One request per case: the credentials go out with the first request, without waiting for
        // a 401, and a refused password is not tried again. Otherwise ++n would read the wrong
        // request in the next case.
        const std::optional<std::string> sent = server_->request(++n);
        ASSERT_TRUE(sent.has_value());
        // A user name without a password sends no Authorization line at all, while a wrong
        // password is sent and refused.
        EXPECT_EQ(sent->find("Authorization: Basic ") != std::string::npos, !c.password.empty());
    }
}

struct FailureCase {
    const char* name;
    std::string url;
    int timeout_seconds;
    Text status;
};

// Addresses that cannot be used end with the 701 message; a refused connection or a host name that
// does not resolve ends with 711. Names under .invalid are reserved and never resolve, so that row
// does not depend on the network.
TEST_F(HttpFetch, FailuresWriteOnlyTheirMessage) {
    const testing::HeldPort nobody;  // no other process can listen there meanwhile
    const int closed_port = nobody.port();
    const FailureCase cases[] = {
        {"no scheme", "127.0.0.1/x", 0, k701},
        {"other scheme", "ftp://127.0.0.1/x", 0, k701},
        {"blank in the host", "http://127.0.0 .1/", 0, k701},
        {"not a URL", "\xD6\xD0\xCE\xC4", 0, k701},
        {"nobody listening", "http://127.0.0.1:" + std::to_string(closed_port) + "/", 0, k711},
        {"unresolvable host", "http://no-such-host.invalid/", 2, k711},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest request;
        request.url = c.url;
        request.timeout_seconds = c.timeout_seconds;
        // Filled anew for each row, so a value written by one failure cannot hide in the next.
        HttpResponse response = sentinel_response();
        EXPECT_EQ(fetch(request, response), "");
        expect_only_the_message(response, c.status);
    }
}

// Beside its numbered message, a failure says where and what went wrong on the way, and never
// quotes the query (which carries the account and the sign).
TEST_F(HttpFetch, EachFailureNamesItsAddressAndWhatWentWrong) {
    const testing::HeldPort nobody;  // no other process can listen there meanwhile
    const std::string closed = std::to_string(nobody.port());
    const std::string port = std::to_string(server_->port());
    ServerAction hang;
    hang.hang = true;
    // Two kinds of silence: hang gives no answer at all, while stall sends the head and 4 of the
    // 10 bytes and then leaves the connection open. The first ends as 712, the second as 713.
    ServerAction silent{http_head("200 OK", 10), "part"};
    silent.stall = true;
    // The reasons start with the address up to its path, without user name, password or query, and
    // with port 80 filled in where the URL names none. In the "cut" row, 2 of 100 announced bytes
    // arrive, hence the 98 in the text.
    const struct {
        const char* name;
        std::string url;
        std::optional<ServerAction> action;
        std::string reason;  // its start
    } cases[] = {
        {"not a URL", "127.0.0.1/x?appkey=s3cret", std::nullopt, "127.0.0.1/x：701 解析URL地址失败!"},
        {"nobody listening", "http://127.0.0.1:" + closed + "/x?appkey=s3cret", std::nullopt,
         "http://127.0.0.1:" + closed + "/x：711 发送请求失败! 连接被拒绝，这个地址和端口上没有程序在监听（"},
        {"unresolvable host", "http://user:pw@no-such-host.invalid/apply/sort?appkey=s3cret", std::nullopt,
         "http://no-such-host.invalid:80/apply/sort：711 发送请求失败! 无法解析主机名（"},
        {"no answer", server_->url("/hang?appkey=s3cret"), hang,
         "http://127.0.0.1:" + port + "/hang：712 服务器未响应! 请求已发送，等待响应超时（1 秒内没有收到或发出任何数据）"},
        {"body falls silent", server_->url("/silent?appkey=s3cret"), silent,
         "http://127.0.0.1:" + port + "/silent：713 读取数据失败! 读取响应内容超时（1 秒内没有收到或发出任何数据）"},
        {"body cut short", server_->url("/cut?appkey=s3cret"), ServerAction{http_head("200 OK", 100), "{}"},
         "http://127.0.0.1:" + port + "/cut：713 读取数据失败! 响应内容不完整，连接提前结束（transfer closed with 98 bytes"},
        {"an answer", server_->url("/ok?appkey=s3cret"), ok("fine"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Some rows queue no answer, so each row starts from a reset server instead of counting on
        // the one before to have used up its own.
        server_->reset();
        if (c.action) server_->queue({*c.action});
        HttpRequest request;
        request.url = c.url;
        // This value also appears in the two timeout reasons as the "1 秒" they expect.
        request.timeout_seconds = 1;
        HttpResponse response;
        fetch(request, response);
        const std::string& reason = response.failure_reason;
        EXPECT_TRUE(reason.starts_with(c.reason)) << reason;
        // Any text starts with an empty one, so the check above would let a successful call carry
        // a reason. This one demands that it be empty just when the expected one is.
        EXPECT_EQ(c.reason.empty(), reason.empty()) << reason;
        EXPECT_EQ(reason.find("s3cret"), std::string::npos) << reason;
        EXPECT_EQ(reason.find("pw@"), std::string::npos) << reason;
    }
}

TEST_F(HttpFetch, ServerThatNeverAnswersTimesOutAsNoResponse) {
    ServerAction hang;
    hang.hang = true;
    server_->queue({hang});
    HttpRequest request;
    request.url = server_->url("/slow");
    request.timeout_seconds = 1;
    HttpResponse response = sentinel_response();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(fetch(request, response), "");
    // Five seconds leave a slow machine room beyond the one-second limit but still catch a call
    // that ignores it.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(response.status, k712);
    EXPECT_EQ(response.response_headers, "keep-h");
    // The request did reach the server, which is what sets 712 apart from the 711 of a request
    // that could not be sent.
    EXPECT_TRUE(server_->request(1).has_value());
}

TEST_F(HttpFetch, SlowButSteadyAnswerIsNoTimeout) {
    // The limit is on waiting, not on the whole exchange: an answer inside it is no failure.
    ServerAction late = ok("late");
    // 1.4 seconds lie below the 2-second limit, with 0.6 seconds to spare for a busy machine.
    late.delay = 1.4;
    server_->queue({late});
    HttpRequest request;
    request.url = server_->url("/late");
    request.timeout_seconds = 2;
    HttpResponse response;
    EXPECT_EQ(fetch(request, response), "late");
    EXPECT_EQ(response.status, "200 OK");
}

TEST_F(HttpFetch, ByteEveryHalfTimeoutIsReadToTheEnd) {
    // The limit is on silence, not on the average rate: each byte starts the wait afresh.
    ServerAction trickle = ok("abcd");
    // Four bytes have three gaps of 1.5 seconds between them, so the body takes at least 4.5
    // seconds. That is more than the 3-second limit, though each gap is only half of it.
    trickle.pace = 1.5;
    server_->queue({trickle});
    HttpRequest request;
    request.url = server_->url("/trickle");
    request.timeout_seconds = 3;
    HttpResponse response;
    EXPECT_EQ(fetch(request, response), "abcd");
    EXPECT_EQ(response.status, "200 OK");
}

TEST_F(HttpFetch, BodyThatFallsSilentEndsAtTheTimeout) {
    ServerAction silent{http_head("200 OK", 10), "part"};
    // The connection must stay open after "part": closed, it would be a body cut short, which
    // gives the same message without testing the timeout.
    silent.stall = true;
    server_->queue({silent});
    HttpRequest request;
    request.url = server_->url("/silent");
    request.timeout_seconds = 1;
    HttpResponse response = sentinel_response();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(fetch(request, response), "");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    // "part" did arrive, yet response_bytes still holds 1, 2, 3: a body that breaks off is not
    // handed out, not even in part.
    expect_only_the_message(response, k713);
}

TEST_F(HttpFetch, TrickleEndsAtTenTimesTheTimeout) {
    // Ten bytes a second never fall silent for the one-second limit; read whole, they would take
    // 20 seconds.
    ServerAction trickle = ok(std::string(200, 't'));
    trickle.pace = 0.1;
    server_->queue({trickle});
    HttpRequest request;
    request.url = server_->url("/trickle");
    request.timeout_seconds = 1;
    HttpResponse response = sentinel_response();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(fetch(request, response), "");
    // The bound lies between the 10 seconds at which the call should give up and the 20 that the
    // whole body would take.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
    // Reaching the overall limit gives 712 even though the head and part of the body had arrived,
    // unlike the silent body above, which gives 713.
    expect_only_the_message(response, k712);
}

TEST_F(HttpFetch, BodyCutShortIsAReadFailure) {
    // Chunk sizes are hexadecimal. In the second case "e" announces 14 bytes and all 14 come, so
    // the text looks whole, but the closing chunk of size 0 is missing and the call must still
    // fail. In the third, "20" announces 32 bytes and 7 arrive.
    const struct {
        const char* name;
        std::string head;
        std::string body;
    } cases[] = {
        {"short of its Content-Length", http_head("200 OK", 100), "{\"code\":\"200\"}"},
        {"chunked without its last chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n",
         "e\r\n{\"code\":\"200\"}\r\n"},
        {"chunked, cut inside a chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "20\r\n{\"code\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server_->queue({{c.head, c.body}});
        HttpRequest request;
        request.url = server_->url("/cut");
        HttpResponse response = sentinel_response();
        EXPECT_EQ(fetch(request, response), "");
        expect_only_the_message(response, k713);
    }
}

// A status of 404 is no failure of the call: body and status are returned as for 200, and the
// caller has to look at the status itself.
TEST_F(HttpFetch, ErrorStatusIsAnAnswerLikeAnyOther) {
    server_->queue({{http_head("404 Not Found", 4, "Content-Type: text/html\r\n"), "gone"}});
    HttpRequest request;
    request.url = server_->url("/missing");
    HttpResponse response;
    EXPECT_EQ(fetch(request, response), "gone");
    EXPECT_EQ(response.status, "404 Not Found");
}

// The charset is named only in the page's meta tag, not in a header. The result is converted from
// UTF-8 to code page 936, so the six bytes of the two characters become four, while response_bytes
// keeps the body as it was received.
TEST_F(HttpFetch, MetaCharsetBodyIsDecoded) {
    server_->queue({ok("<html><meta charset=\"utf-8\">\xE4\xB8\xAD\xE6\x96\x87</html>")});
    HttpRequest request;
    request.url = server_->url("/page");
    HttpResponse response;
    EXPECT_EQ(fetch(request, response), "<html><meta charset=\"utf-8\">\xD6\xD0\xCE\xC4</html>");
    EXPECT_EQ(response.response_bytes, bytes("<html><meta charset=\"utf-8\">\xE4\xB8\xAD\xE6\x96\x87</html>"));
}

struct BadAnswerCase {
    const char* name;
    std::string head;
    std::string body;
    Text status;
    Text result;
};

TEST_F(HttpFetch, MalformedAnswersGiveAMessageOrAnHonestResult) {
    // The NUL row needs std::string's length argument, or the literal would end at "ab". All five
    // bytes are sent to match Content-Length: 5, and the returned text stops before the NUL.
    const BadAnswerCase cases[] = {
        {"status line shorter than 10 bytes", "HTTP/1.1\r\n\r\n", "", k712, ""},
        {"status code not three digits", "HTTP/1.1 2\r\n\r\n", "", k712, ""},
        {"no HTTP at all", "\x01\x02garbage\xFF\r\n\r\n", "", k712, ""},
        {"closed without a word", "", "", k712, ""},
        {"body with a NUL", http_head("200 OK", 5), std::string("ab\0cd", 5), "200 OK", "ab"},
        {"bare line feeds", "HTTP/1.1 200 OK\nContent-Length: 2\n\n", "hi", "200 OK", "hi"},
    };
    int n = 0;
    for (const BadAnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        server_->queue({{c.head, c.body}});
        HttpRequest request;
        request.url = server_->url("/bad");
        request.timeout_seconds = 2;
        HttpResponse response;
        EXPECT_EQ(fetch(request, response), c.result);
        EXPECT_EQ(response.status, c.status);
        // Each request arrived, so the 712 rows come from reading the answer, not from a failure
        // to send.
        EXPECT_TRUE(server_->request(++n).has_value());
    }
}

TEST_F(HttpFetch, BinaryGarbageAfterTheStatusLineIsNoCrash) {
    std::string garbage = "HTTP/1.1 200 OK\r\n";
    // 0, CR and LF are left out, so the other 253 byte values form a single header line; a line
    // break among them would split it.
    for (int i = 1; i < 256; ++i)
        if (i != '\r' && i != '\n') garbage += static_cast<char>(i);
    garbage += "\r\nContent-Length: 2\r\n\r\n";
    server_->queue({{garbage, "ok"}});
    HttpRequest request;
    request.url = server_->url("/garbage");
    request.timeout_seconds = 2;
    HttpResponse response;
    const Text result = fetch(request, response);
    // Either libcurl takes the odd line as a header or refuses the answer as no response.
    if (response.status == k712) {
        EXPECT_EQ(result, "");
    } else {
        EXPECT_EQ(response.status, "200 OK");
        EXPECT_EQ(result, "ok");
        // The 17 bytes are the status line with its line end. The odd line after it is not
        // compared, since its form in the block is left open.
        EXPECT_EQ(response.response_headers.substr(0, 17), "HTTP/1.1 200 OK\r\n");
    }
}

TEST_F(HttpFetch, TenThousandHeaderLines) {
    std::string lines;
    for (int i = 0; i < 10000; ++i) lines += "X-Line-" + std::to_string(i) + ": v\r\n";
    // The cookie comes after the 10000 lines, so finding it shows that the headers were read to
    // the end.
    lines += "Set-Cookie: last=1; path=/\r\n";
    server_->queue({ok("many", lines)});
    HttpRequest request;
    request.url = server_->url("/many");
    HttpResponse response;
    EXPECT_EQ(fetch(request, response), "many");
    EXPECT_EQ(response.status, "200 OK");
    EXPECT_EQ(response.response_headers, "HTTP/1.1 200 OK\r\n" + lines + "Content-Length: 4\r\n\r\n");
    EXPECT_EQ(response.response_cookies, "last=1");
    // 10003 is the status line, the 10000 X-Line lines, Set-Cookie and Content-Length: at least
    // one event round for each header line, so the window stays alive during a long header block.
    EXPECT_GE(ui_.event_rounds, 10003);
}

// http_fetch must keep handling events while the server holds its answer back for half a second; a
// wait that blocks would leave the count near the few rounds of the steps.
TEST_F(HttpFetch, WindowEventsRunWhileTheAnswerIsAwaited) {
    ServerAction late = ok("late");
    late.delay = 0.5;
    server_->queue({late});
    HttpRequest request;
    request.url = server_->url("/wait");
    HttpResponse response;
    fetch(request, response);
    // Nine header-free event rounds could come from the steps alone; waiting adds many more.
    EXPECT_GE(ui_.event_rounds, 20);
}

TEST_F(HttpFetch, NestedFetchFromAnEventDoesNotDisturbTheOuterOne) {
    ServerAction outer = ok("outer body", "Set-Cookie: o=1\r\n");
    // The delay keeps the outer call waiting long enough for an event round to find its request on
    // the server and start the inner one.
    outer.delay = 0.5;
    server_->queue({outer, ok("inner body", "Set-Cookie: i=2\r\n")});

    bool nested = false;
    HttpResponse inner_response;
    Text inner_result;
    ui_.on_events = [&] {
        // A wait of 0 ms only looks whether the outer request has arrived. Started earlier, the
        // inner call could take the first queued answer, which is meant for the outer one.
        if (nested || !server_->request(1, std::chrono::milliseconds(0))) return;
        // Set before the fetch, so that no later event round starts another one.
        nested = true;
        // The inner call gets an interface of its own, without this hook, so its event rounds do
        // not come back here.
        testing::RecordingUserInterface inner_ui;
        HttpRequest inner;
        inner.url = server_->url("/inner");
        inner_result = http_fetch(inner, inner_response, inner_ui);
    };
    HttpRequest request;
    request.url = server_->url("/outer");
    HttpResponse response;
    EXPECT_EQ(fetch(request, response), "outer body");
    // The hook refers to locals of this test, while ui_ belongs to the fixture and outlives them,
    // so it is cleared before they go.
    ui_.on_events = nullptr;

    // Had the hook never fired, the inner outputs would be untouched and the comparisons below
    // would say nothing about nesting.
    ASSERT_TRUE(nested);
    EXPECT_EQ(inner_result, "inner body");
    EXPECT_EQ(inner_response.response_cookies, "i=2");
    EXPECT_EQ(response.response_cookies, "o=1");
    EXPECT_EQ(response.status, "200 OK");
    // Request 2 is the inner one, which shows that it went out after the outer request had
    // arrived; 21 bytes cover its request line with the line end.
    EXPECT_EQ(server_->request(2)->substr(0, 21), "GET /inner HTTP/1.1\r\n");
}

}  // namespace
}  // namespace upm::http
