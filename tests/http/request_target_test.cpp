/*
 * Checks, table by table, how the parts of a request are prepared: splitting the URL, choosing the
 * verb and building the header block. Each row is put into SCOPED_TRACE, so a failure names its
 * case. Header blocks are compared as one string, which makes the order of the lines part of what
 * is tested.
 */
#include "http/request_target.hpp"

#include <gtest/gtest.h>

namespace upm::http {
namespace {

// When splits is false, split_url must return nothing and the fields after it are mere fillers
// that are not compared.
struct UrlCase {
    const char* name;
    Text url;
    bool splits;
    bool secure;
    std::string host;
    long port;
    std::string request_path;
    std::string curl_url;
};

TEST(RequestTarget, SplitsHttpAndHttpsUrls) {
    // The two paths differ in encoding. The bytes D6 D0 of the URL become the UTF-8 bytes E4 B8 AD
    // in request_path, where the blank stays bare; curl_url carries the same path escaped, as %20
    // and %E4%B8%AD. curl_url also names the port when the URL has none (":80" for http) and
    // leaves out credentials and fragment.
    const UrlCase cases[] = {
        {"path and query", "http://example.com/apply/sort?text=a&signKey=1", true, false, "example.com", 80,
         "/apply/sort?text=a&signKey=1", "http://example.com:80/apply/sort?text=a&signKey=1"},
        {"no path: / and the query dropped", "http://example.com?x=1", true, false, "example.com", 80, "/",
         "http://example.com:80/"},
        {"no path at all", "http://example.com", true, false, "example.com", 80, "/", "http://example.com:80/"},
        {"https with port", "HTTPS://Host:8443/a", true, true, "Host", 8443, "/a", "https://Host:8443/a"},
        {"fragment not sent", "http://h/a?b#c", true, false, "h", 80, "/a?b", "http://h:80/a?b"},
        {"blank and non-ASCII escaped", "http://h/a b?q=\xD6\xD0", true, false, "h", 80, "/a b?q=\xE4\xB8\xAD",
         "http://h:80/a%20b?q=%E4%B8%AD"},
        {"escapes already present are kept", "http://h/a%20b/../c", true, false, "h", 80, "/a%20b/../c",
         "http://h:80/a%20b/../c"},
        {"credentials in the URL are not used", "http://u:p@h:81/x", true, false, "h", 81, "/x", "http://h:81/x"},
        {"IPv6 literal", "http://[::1]:8080/", true, false, "[::1]", 8080, "/", "http://[::1]:8080/"},
        {"no scheme", "example.com/x", false, false, "", 0, "", ""},
        {"other scheme", "ftp://h/x", false, false, "", 0, "", ""},
        {"no host", "http:///x", false, false, "", 0, "", ""},
        {"blank in the host", "http://a b/", false, false, "", 0, "", ""},
        {"bad port", "http://h:99999/", false, false, "", 0, "", ""},
        {"empty", "", false, false, "", 0, "", ""},
    };
    for (const UrlCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<RequestTarget> target = split_url(c.url);
        // ASSERT, not EXPECT: on a mismatch the test ends here, before an empty target could be
        // read below.
        ASSERT_EQ(target.has_value(), c.splits);
        if (!target) continue;
        EXPECT_EQ(target->secure, c.secure);
        EXPECT_EQ(target->host, c.host);
        EXPECT_EQ(target->port, c.port);
        EXPECT_EQ(target->request_path, c.request_path);
        EXPECT_EQ(target->curl_url, c.curl_url);
    }
}

TEST(RequestTarget, VerbTableWithGetOutsideIt) {
    // 1 to 7 have verbs of their own; 8 and -1 lie just past the two ends and must fall back to
    // GET instead of reading outside a table.
    const std::pair<int, std::string> cases[] = {{0, "GET"},     {1, "POST"},   {2, "HEAD"},  {3, "PUT"},
                                                 {4, "OPTIONS"}, {5, "DELETE"}, {6, "TRACE"}, {7, "CONNECT"},
                                                 {8, "GET"},     {-1, "GET"}};
    for (const auto& [number, verb] : cases) {
        SCOPED_TRACE(number);
        EXPECT_EQ(verb_for(static_cast<HttpMethod>(number)), verb);
    }
}

// The default lines, each with its CR LF, so that expected blocks are plain concatenations. Their
// order in a block is the order of declaration here; kForm belongs to the POST rows alone.
constexpr const char* kUserAgent =
    "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n";
constexpr const char* kAccept = "Accept: text/html, application/xhtml+xml, */*\r\n";
constexpr const char* kEncoding = "Accept-Encoding: gbk, GB2312\r\n";
constexpr const char* kLanguage = "Accept-Language: zh-cn\r\n";
constexpr const char* kForm = "Content-Type: application/x-www-form-urlencoded\r\n";
constexpr const char* kCache = "Cache-Control: no-cache\r\n";

struct BlockCase {
    const char* name;
    HttpMethod method;
    Text extra;
    // nullopt means no cookies were supplied, an empty Text that they were supplied empty. Neither
    // gives a Cookie line.
    std::optional<Text> cookies;
    Text block;
};

TEST(RequestTarget, HeaderBlockAddsDefaultsWhoseKeyIsMissing) {
    // The first operand has to be a std::string, as two character pointers cannot be added.
    const std::string all_get = std::string(kUserAgent) + kAccept + kEncoding + kLanguage + kCache;
    // The caller's lines come first and gain a closing CR LF, then the missing defaults, then the
    // cookies. Matching differs by key: a lower-case "content-type" does not hold back the
    // default, while lower-case "user-agent" and "cookie" do. A key also counts in the middle of a
    // line, so the X-Note row loses the Accept-Language default. The colon is part of the key,
    // which is why "Accept-Encoding: identity" leaves the Accept default in place.
    const BlockCase cases[] = {
        {"GET defaults", HttpMethod::Get, "", std::nullopt, all_get},
        {"POST adds the form type", HttpMethod::Post, "", std::nullopt,
         std::string(kUserAgent) + kAccept + kEncoding + kLanguage + kForm + kCache},
        {"lower-case content type does not stop the default", HttpMethod::Post, "content-type: text/plain",
         std::nullopt,
         std::string("content-type: text/plain\r\n") + kUserAgent + kAccept + kEncoding + kLanguage + kForm + kCache},
        {"own content type", HttpMethod::Post, "Content-Type: text/plain", std::nullopt,
         std::string("Content-Type: text/plain\r\n") + kUserAgent + kAccept + kEncoding + kLanguage + kCache},
        {"own user agent in lower case", HttpMethod::Get, "user-agent: me", std::nullopt,
         std::string("user-agent: me\r\n") + kAccept + kEncoding + kLanguage + kCache},
        {"key found anywhere", HttpMethod::Get, "X-Note: Accept-Language: none\r\nX-A: 1", std::nullopt,
         std::string("X-Note: Accept-Language: none\r\nX-A: 1\r\n") + kUserAgent + kAccept + kEncoding + kCache},
        {"Accept: key is not Accept-Encoding", HttpMethod::Get, "Accept-Encoding: identity", std::nullopt,
         std::string("Accept-Encoding: identity\r\n") + kUserAgent + kAccept + kLanguage + kCache},
        {"cookies supplied", HttpMethod::Get, "", Text("a=1; b=2"), all_get + "Cookie: a=1; b=2\r\n"},
        {"cookies supplied empty", HttpMethod::Get, "", Text(""), all_get},
        {"own cookie line", HttpMethod::Get, "cookie: z=9", Text("a=1"),
         std::string("cookie: z=9\r\n") + kUserAgent + kAccept + kEncoding + kLanguage + kCache},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new request for each row, so nothing set for one case carries over to the next.
        HttpRequest request;
        request.method = c.method;
        request.extra_headers = c.extra;
        request.request_cookies = c.cookies;
        EXPECT_EQ(build_header_block(request), c.block);
    }
}

}  // namespace
}  // namespace upm::http
