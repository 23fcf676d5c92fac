#pragma once
// Shared pieces of the tests that drive http_fetch over real sockets.

#include <gtest/gtest.h>

#include <string>

#include "http/http_fetch.hpp"
#include "local_servers.hpp"
#include "recording_ui.hpp"

namespace upm::http::fixture {

// The six default header lines of a POST, and the five of any other verb, as they go out.
inline const std::string kUserAgent =
    "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n";
inline const std::string kDefaults = kUserAgent +
                                     "Accept: text/html, application/xhtml+xml, */*\r\n"
                                     "Accept-Encoding: gbk, GB2312\r\n"
                                     "Accept-Language: zh-cn\r\n";
inline const std::string kCache = "Cache-Control: no-cache\r\n";
inline const std::string kForm = "Content-Type: application/x-www-form-urlencoded\r\n";

// Message texts in code page 936.
inline const Text k701 = "701 \xBD\xE2\xCE\xF6URL\xB5\xD8\xD6\xB7\xCA\xA7\xB0\xDC!";
inline const Text k711 = "711 \xB7\xA2\xCB\xCD\xC7\xEB\xC7\xF3\xCA\xA7\xB0\xDC!";
inline const Text k712 = "712 \xB7\xFE\xCE\xF1\xC6\xF7\xCE\xB4\xCF\xEC\xD3\xA6!";
inline const Text k713 = "713 \xB6\xC1\xC8\xA1\xCA\xFD\xBE\xDD\xCA\xA7\xB0\xDC!";

// Outputs filled with values a failure must leave alone.
inline HttpResponse sentinel_response() {
    HttpResponse response;
    response.response_cookies = "keep-c";
    response.response_headers = "keep-h";
    response.location = "keep-l";
    response.response_bytes = {1, 2, 3};
    return response;
}

// A failure wrote its message and nothing else.
inline void expect_only_the_message(const HttpResponse& response, const Text& message) {
    EXPECT_EQ(response.status, message);
    EXPECT_EQ(response.response_cookies, "keep-c");
    EXPECT_EQ(response.response_headers, "keep-h");
    EXPECT_EQ(response.location, "keep-l");
    EXPECT_EQ(response.response_bytes, (Bytes{1, 2, 3}));
}

}  // namespace upm::http::fixture
