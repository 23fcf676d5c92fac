#include "service/service_request.hpp"

#include "http/http_fetch.hpp"

namespace upm::service {

Text post_service_request(const ServiceContext& context, const Text& url) {
    http::HttpRequest request;
    request.url = url;
    request.method = http::HttpMethod::Post;
    request.timeout_seconds = context.settings.timeout_seconds;
    request.ca_file = context.settings.ca_file;
    http::HttpResponse response;
    return http::http_fetch(request, response, context.ui);
}

}  // namespace upm::service
