#pragma once
// Splitting the caller's URL into what the request needs, and the fixed request vocabulary.

#include <optional>
#include <string>
#include <string_view>

#include "http/http_fetch.hpp"
#include "text/text.hpp"

namespace upm::http {

struct RequestTarget {
    bool secure = false;
    std::string host;          // UTF-8, IPv6 literals in brackets
    long port = 0;             // explicit, or the scheme's default
    std::string request_path;  // path with query, "/" alone when the URL has no path
    std::string curl_url;      // what libcurl is given: scheme, host, port, escaped request path
};

// Empty when the URL is not an absolute http or https URL with a host.
std::optional<RequestTarget> split_url(std::string_view url);

// The verb of a method; any number outside the table is "GET".
const char* verb_for(HttpMethod method);

// extra_headers (with CR LF) followed by each default line whose search key is not yet in it.
Text build_header_block(const HttpRequest& request);

}  // namespace upm::http
