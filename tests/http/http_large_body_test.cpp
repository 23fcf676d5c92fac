#include <gtest/gtest.h>

#include "fetch_fixture.hpp"
#include "http/http_fetch.hpp"
#include "process_memory.hpp"

namespace upm::http {
namespace {

using testing::http_head;
using testing::ServerAction;
using testing::TestServer;

long peak_kib() { return testing::peak_memory_kib(); }

constexpr std::size_t kMiB = 1024 * 1024;

// Under AddressSanitizer freed blocks wait in its quarantine and every allocation carries red
// zones, so the peak says nothing about our own copies; the transfer itself is still checked.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)  // clang's spelling
#define UPM_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(UPM_UNDER_ASAN)
constexpr bool kPeakMemoryIsOurs = false;
#else
constexpr bool kPeakMemoryIsOurs = true;
#endif

TEST(HttpLargeBody, HundredMegabyteAnswerAndRequestKeepMemoryProportional) {
    TestServer server;
    const std::string chunk(kMiB, 'x');
    server.queue({{http_head("200 OK", 100 * kMiB), chunk, 100}, {http_head("200 OK", 2), "ok"}});
    testing::RecordingUserInterface ui;
    const long before = peak_kib();
    {
        HttpRequest request;
        request.url = server.url("/big");
        HttpResponse response;
        const Text result = http_fetch(request, response, ui);
        EXPECT_EQ(response.status, "200 OK");
        ASSERT_EQ(result.size(), 100 * kMiB);
        EXPECT_EQ(response.response_bytes.size(), 100 * kMiB);
        EXPECT_EQ(result.find_first_not_of('x'), Text::npos);
    }
    // Body bytes and body text are each held once, plus growth slack.
    if (kPeakMemoryIsOurs) {
        EXPECT_LT(peak_kib() - before, static_cast<long>(3 * 100 * 1024));
    }
    {
        HttpRequest request;
        request.url = server.url("/upload");
        request.method = HttpMethod::Put;
        request.body.assign(100 * kMiB, 'y');
        HttpResponse response;
        EXPECT_EQ(http_fetch(request, response, ui), "ok");
        ASSERT_TRUE(server.request(1).has_value());
        const std::optional<std::string> sent = server.request(2);
        ASSERT_TRUE(sent.has_value());
        EXPECT_NE(sent->find("Content-Length: 104857600\r\n"), std::string::npos);
        EXPECT_EQ(sent->size() - (sent->find("\r\n\r\n") + 4), 100 * kMiB);
    }
    // The request body is the caller's; libcurl sends it without a copy.
    if (kPeakMemoryIsOurs) {
        EXPECT_LT(peak_kib() - before, static_cast<long>(4 * 100 * 1024));
    }
}

TEST(HttpLargeBody, BodyPastTwoHundredFiftySixMebibytesIsRefused) {
    TestServer server;
    const std::string chunk(kMiB, 'x');
    const struct {
        const char* name;
        std::string head;
        std::string piece;
        long repeat;
        bool stall;
    } cases[] = {
        // Without a length the body ends only when the server closes: 300 MiB, endless enough.
        {"no length", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", chunk, 300, false},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "100000\r\n" + chunk + "\r\n", 300, false},
        // A length past the limit is refused at its first bytes, not after reading up to the limit.
        {"declared length past the limit", http_head("200 OK", 300 * kMiB), chunk, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServerAction answer{c.head, c.piece, c.repeat};
        answer.stall = c.stall;
        server.queue({answer});
        testing::RecordingUserInterface ui;
        const long before = peak_kib();
        HttpRequest request;
        request.url = server.url("/endless");
        request.timeout_seconds = 5;
        HttpResponse response = fixture::sentinel_response();
        const Text result = http_fetch(request, response, ui);
        EXPECT_TRUE(result.empty()) << result.size() << " bytes";
        EXPECT_EQ(response.status, fixture::k713);
        EXPECT_EQ(response.response_headers, "keep-h");
        EXPECT_EQ(response.response_bytes, (Bytes{1, 2, 3}));
        // The body is dropped at the limit: at most the limit and the step that grew to it.
        if (kPeakMemoryIsOurs) {
            EXPECT_LT(peak_kib() - before, static_cast<long>(384 * 1024 + 64 * 1024));
        }
    }
}

}  // namespace
}  // namespace upm::http
