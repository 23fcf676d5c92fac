#pragma once
// Turning a completely read response into what http_fetch hands back. Touches no network.

#include <optional>

#include "http/http_fetch.hpp"
#include "text/text.hpp"
#include "text/user_interface.hpp"

namespace upm::http {

struct RawResponse {
    ByteView header_block_utf16;  // status line and header lines, each ended by CR LF, then CR LF
    Bytes body;
};

// Writes response_headers, status, response_cookies (appended to what it holds), location and
// response_bytes, merges into request_cookies when asked and supplied, and returns the body
// text, decoded from the charset a meta tag in its first 1024 bytes declares.
Text process_response(RawResponse raw, std::optional<Text>& request_cookies, bool merge_cookies, HttpResponse& response,
                      UserInterface& ui);

}  // namespace upm::http
