#pragma once
// The one request form of every plugin service request, and what its answer says about a failure.

#include <string>

#include "http/http_fetch.hpp"
#include "service/service_context.hpp"
#include "text/text.hpp"

namespace upm::service {

// What one request brought back.
struct ServiceAnswer {
    Text body;            // the engine's result: the service's bytes; empty after a failure
    Text status;          // the status line's code and phrase ("200 OK"), or the numbered failure
    Reason failure;       // why no answer came (the engine's reason, or why the call never went out)
    std::string address;  // the URL as a reason names it, without its query
};

// POST with an empty body, no cookies, no extra headers, the engine's other defaults.
ServiceAnswer post_service_request(const ServiceContext& context, const Text& url);

// That request, for the engine's asynchronous form.
http::HttpRequest service_request(const ServiceSettings& settings, const Text& url);

// The answer of a finished exchange of that form.
ServiceAnswer service_answer(const http::HttpRequest& request, const http::HttpResponse& response, Text body);

// How the caller reads a body: as a JSON object with "code", or as a short plain text.
enum class AnswerForm { json, plain };

// Why an answer its caller could not use failed, in UTF-8, after the address: the engine's
// reason, a status other than 2xx, an empty body, a body that is no JSON, the service's own
// "code" and "msg", or a short plain answer itself.
Reason reason_for_answer(const ServiceAnswer& answer, AnswerForm form);

// A /sort answer that cannot sign (no answer, a status other than 2xx, an empty body): why,
// with the call named as not sent. Empty for an answer that signs.
Reason sort_failure_of(const ServiceAnswer& answer);

}  // namespace upm::service
