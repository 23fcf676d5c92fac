/*
 * Runs http_fetch through real tinyproxy processes in front of a local test server and checks both
 * ends: what the caller gets back and what reached the server. One server and two proxies, one
 * open and one asking for a user and password, are shared by the whole suite. Tests therefore
 * queue their answers first, fetch, and then read the recorded request by its number, counted from
 * the last reset. The later tests cover failed sends, where the result is empty and the status
 * carries a message instead of an HTTP status.
 */
#include <gtest/gtest.h>

#include <memory>

#include "fetch_fixture.hpp"
#include "http/http_fetch.hpp"

namespace upm::http {
namespace {

using namespace fixture;
using testing::http_head;
using testing::ServerAction;
using testing::TestServer;
using testing::TinyProxy;

class HttpProxy : public ::testing::Test {
protected:
    // Started once for the suite, so tests must not leave state behind in these objects; SetUp
    // clears the server between them.
    static void SetUpTestSuite() {
        server_ = std::make_unique<TestServer>();
        open_proxy_ = std::make_unique<TinyProxy>();
        guarded_proxy_ = std::make_unique<TinyProxy>("proxyuser", "proxypass");
    }
    static void TearDownTestSuite() {
        // Taken down in reverse order of creation, so the proxies go before the server they
        // forward to.
        guarded_proxy_.reset();
        open_proxy_.reset();
        server_.reset();
    }
    void SetUp() override {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs against a
        // proxy that is down.
        ASSERT_TRUE(open_proxy_->running() && guarded_proxy_->running()) << "tinyproxy did not start";
        server_->reset();
    }
    static std::string address(const TinyProxy& proxy) { return "127.0.0.1:" + std::to_string(proxy.port()); }

    static std::unique_ptr<TestServer> server_;
    static std::unique_ptr<TinyProxy> open_proxy_;
    static std::unique_ptr<TinyProxy> guarded_proxy_;
    testing::RecordingUserInterface ui_;
};

std::unique_ptr<TestServer> HttpProxy::server_;
std::unique_ptr<TinyProxy> HttpProxy::open_proxy_;
std::unique_ptr<TinyProxy> HttpProxy::guarded_proxy_;

TEST_F(HttpProxy, PlainUrlGoesThroughTheNamedProxy) {
    server_->queue({{http_head("200 OK", 7), "proxied"}});
    HttpRequest request;
    request.url = server_->url("/via?x=1");
    request.method = HttpMethod::Post;
    request.proxy = address(*open_proxy_);
    HttpResponse response;
    EXPECT_EQ(http_fetch(request, response, ui_), "proxied");
    EXPECT_EQ(response.status, "200 OK");
    const std::optional<std::string> sent = server_->request(1);
    ASSERT_TRUE(sent.has_value());
    // tinyproxy turns the absolute request target back into a path and passes our lines on.
    EXPECT_EQ(sent->substr(0, 26), "POST /via?x=1 HTTP/1.1\r\nHo");
    EXPECT_NE(sent->find(kUserAgent), std::string::npos);
    EXPECT_NE(sent->find(kForm), std::string::npos);
    EXPECT_NE(sent->find(kCache), std::string::npos);
}

struct CredentialCase {
    const char* name;
    Text user;
    Text password;
    Text result_part;
    Text status;
    // Either 0 or 1; it also sets how long the test waits for a request to show up.
    int requests_at_server;
};

TEST_F(HttpProxy, ProxyCredentialsAreSentAsBasic) {
    const CredentialCase cases[] = {
        {"right credentials", "proxyuser", "proxypass", "through", "200 OK", 1},
        // The proxy's refusal is an answer like any other: its page and its status text.
        {"wrong password", "proxyuser", "wrong", "<title>401 Unauthorized</title>", "401 Unauthorized", 0},
        {"no credentials", "", "", "<title>407 Proxy Authentication Required</title>",
         "407 Proxy Authentication Required", 0},
    };
    for (const CredentialCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A refused row never uses its queued answer, so each row starts clean and its request is
        // number 1 again.
        server_->reset();
        server_->queue({{http_head("200 OK", 7), "through"}});
        HttpRequest request;
        request.url = server_->url("/guarded");
        request.proxy = address(*guarded_proxy_);
        request.proxy_user_name = c.user;
        request.proxy_password = c.password;
        HttpResponse response;
        // Looks for a part only, since the proxy's refusal page holds more than its title.
        EXPECT_NE(http_fetch(request, response, ui_).find(c.result_part), Text::npos);
        EXPECT_EQ(response.status, c.status);
        // An expected request gets up to 5000 ms to arrive; where none is due, 100 ms of silence
        // is enough, which keeps the refused rows quick.
        const std::optional<std::string> sent =
            server_->request(1, std::chrono::milliseconds(c.requests_at_server ? 5000 : 100));
        EXPECT_EQ(sent.has_value(), c.requests_at_server == 1);
        // The proxy's credentials are for the proxy alone.
        if (sent) {
            EXPECT_EQ(sent->find("Proxy-Authorization"), std::string::npos);
        }
    }
}

TEST_F(HttpProxy, ProxyNobodyListensOnIsASendFailure) {
    HttpRequest request;
    request.url = server_->url("/never");
    // Held, so that no other process can take the port and listen meanwhile.
    const testing::HeldPort nobody;
    request.proxy = "127.0.0.1:" + std::to_string(nobody.port());
    // Prefilled so the checks below can tell fields the failure overwrites (status) from those it
    // leaves alone (headers).
    HttpResponse response = sentinel_response();
    EXPECT_EQ(http_fetch(request, response, ui_), "");
    EXPECT_EQ(response.status, k711);
    EXPECT_EQ(response.response_headers, "keep-h");
}

TEST_F(HttpProxy, HttpsTunnelWithoutAHandshakeFailsAsASend) {
    // The tunnel opens, but the test server speaks no TLS: the exchange fails, it never goes on
    // without a verified server.
    HttpRequest request;
    request.url = "https://127.0.0.1:" + std::to_string(server_->port()) + "/tls";
    request.proxy = address(*open_proxy_);
    // Bounds the wait in case the server neither answers the handshake nor closes the connection.
    request.timeout_seconds = 3;
    HttpResponse response;
    EXPECT_EQ(http_fetch(request, response, ui_), "");
    EXPECT_EQ(response.status, k711);
}

}  // namespace
}  // namespace upm::http
