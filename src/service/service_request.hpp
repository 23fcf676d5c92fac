#pragma once
// The one request form of every plugin service request.

#include "http/http_fetch.hpp"
#include "service/service_context.hpp"
#include "text/text.hpp"

namespace upm::service {

// POST with an empty body, no cookies, no extra headers, the engine's other defaults; the
// answer text, empty when the request failed.
Text post_service_request(const ServiceContext& context, const Text& url);

// That request, for the engine's asynchronous form.
http::HttpRequest service_request(const ServiceSettings& settings, const Text& url);

}  // namespace upm::service
