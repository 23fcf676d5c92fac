// https against a real TLS server whose certificate nobody trusts: the exchange fails at the
// handshake, directly and through a proxy tunnel, and no request ever reaches the server.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "fetch_fixture.hpp"
#include "http/http_fetch.hpp"

namespace upm::http {
namespace {

using namespace fixture;
using testing::TinyProxy;
using testing::TlsServer;

struct Route {
    const char* name;
    bool through_proxy;
};

void PrintTo(const Route& route, std::ostream* out) { *out << route.name; }

class UntrustedCertificate : public ::testing::TestWithParam<Route> {
protected:
    TlsServer server_;
    testing::RecordingUserInterface ui_;
};

TEST_P(UntrustedCertificate, IsRefusedBeforeAnyRequest) {
    std::unique_ptr<TinyProxy> proxy;
    HttpRequest request;
    request.url = server_.url("/secret?appkey=abc");
    request.timeout_seconds = 5;
    if (GetParam().through_proxy) {
        proxy = std::make_unique<TinyProxy>();
        ASSERT_TRUE(proxy->running()) << "tinyproxy did not start";
        request.proxy = "127.0.0.1:" + std::to_string(proxy->port());
    }
    HttpResponse response;
    EXPECT_EQ(http_fetch(request, response, ui_), "");
    EXPECT_EQ(response.status, k711);
    EXPECT_EQ(server_.handshake(1), "refused");
    EXPECT_FALSE(server_.request_arrived(1));
}

INSTANTIATE_TEST_SUITE_P(Routes, UntrustedCertificate,
                         ::testing::Values(Route{"direct", false}, Route{"proxy_tunnel", true}),
                         [](const auto& route) { return std::string(route.param.name); });

}  // namespace
}  // namespace upm::http
