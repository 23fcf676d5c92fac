// https against a real TLS server. A certificate nobody trusts fails at the handshake, directly
// and through a proxy tunnel, and no request ever reaches the server. An extra authority the
// caller names is trusted beside the system's, for its own host names only; an https answer
// cannot send the call on to plain http.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "authority_file_check.hpp"
#include "fetch_fixture.hpp"
#include "http/http_fetch.hpp"
#include "temp_dir.hpp"

namespace upm::http {
namespace {

using namespace fixture;
using testing::TestServer;
using testing::TinyProxy;
using testing::TlsCertificate;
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

struct AuthorityCase {
    const char* name;
    TlsCertificate certificate;
    bool name_the_authority;
    bool authority_file_exists;
    bool succeeds;
};

void PrintTo(const AuthorityCase& c, std::ostream* out) { *out << c.name; }

class ExtraAuthority : public ::testing::TestWithParam<AuthorityCase> {
protected:
    testing::RecordingUserInterface ui_;
};

TEST_P(ExtraAuthority, TrustsOnlyCertificatesItSignedForTheRightHost) {
    const AuthorityCase& c = GetParam();
    TlsServer server(c.certificate);
    HttpRequest request;
    request.url = server.url("/secret?appkey=abc");
    request.timeout_seconds = 5;
    if (c.name_the_authority)
        request.ca_file = c.authority_file_exists ? server.ca_file() : server.ca_file().parent_path() / "none.pem";
    HttpResponse response = sentinel_response();
    if (c.succeeds) {
        EXPECT_EQ(http_fetch(request, response, ui_), "ok");
        EXPECT_EQ(response.status, "200 OK");
        EXPECT_EQ(server.handshake(1), "done");
        EXPECT_TRUE(server.request_arrived(1));
    } else {
        EXPECT_EQ(http_fetch(request, response, ui_), "");
        expect_only_the_message(response, k711);
        EXPECT_TRUE(server.handshake(1).has_value());
        EXPECT_FALSE(server.request_arrived(1));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Certificates, ExtraAuthority,
    ::testing::Values(AuthorityCase{"signed_by_it", TlsCertificate::Trusted, true, true, true},
                      AuthorityCase{"signed_by_it_for_another_host", TlsCertificate::OtherName, true, true, false},
                      AuthorityCase{"signed_by_itself", TlsCertificate::Untrusted, true, true, false},
                      AuthorityCase{"signed_by_it_but_not_named", TlsCertificate::Trusted, false, true, false},
                      AuthorityCase{"named_file_missing", TlsCertificate::Trusted, true, false, false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ExtraAuthorityFile, ThatIsAFolderFailsTheCall) {
    // A folder (or a file too large to be one) is no file of authorities; a FIFO is tested in
    // http_tls_posix_test.
    TlsServer server(TlsCertificate::Trusted);
    const testing::TempDir dir;
    fixture::expect_no_file_of_authorities(server, 1, dir.mkdir("folder.pem"),
                                           [](auto call) { return std::optional<Text>(call()); });
}

TEST(HttpsRedirect, ToPlainHttpIsNotFollowed) {
    TestServer plain;
    const std::string target = plain.url("/plain?appkey=abc");
    TlsServer server(TlsCertificate::Trusted, target);
    testing::RecordingUserInterface ui;
    HttpRequest request;
    request.url = server.url("/start");
    request.ca_file = server.ca_file();
    request.timeout_seconds = 5;
    HttpResponse response;
    // The redirect is the answer; libcurl has already dropped its body, meaning to follow it.
    EXPECT_EQ(http_fetch(request, response, ui), "");
    EXPECT_EQ(response.status, "302 Found");
    EXPECT_EQ(response.location, target);
    EXPECT_TRUE(server.request_arrived(1));
    EXPECT_FALSE(plain.request(1, std::chrono::milliseconds(300)).has_value());
}

}  // namespace
}  // namespace upm::http
