#pragma once
// A file named as the extra authorities' file that is no regular file fails the call after the
// handshake, and no request goes out (http_tls_test and its POSIX-only part).

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "fetch_fixture.hpp"
#include "http/http_fetch.hpp"

namespace upm::http::fixture {

// run takes the call and gives its answer, or nothing when the call was still blocked on the
// file at its deadline.
template <typename Run>
void expect_no_file_of_authorities(const testing::TlsServer& server, int connection, const std::filesystem::path& file,
                                   Run run) {
    testing::RecordingUserInterface ui;
    HttpRequest request;
    request.url = server.url("/secret?appkey=abc");
    request.timeout_seconds = 5;
    request.ca_file = file;
    HttpResponse response = sentinel_response();
    const std::optional<Text> answer = run([&] { return http_fetch(request, response, ui); });
    ASSERT_TRUE(answer.has_value()) << "the call waited on the file";
    EXPECT_EQ(*answer, "");
    expect_only_the_message(response, k711);
    EXPECT_TRUE(server.handshake(connection).has_value());
    EXPECT_FALSE(server.request_arrived(connection));
}

}  // namespace upm::http::fixture
