#include "service/service_request.hpp"

namespace upm::service {

http::HttpRequest service_request(const ServiceSettings& settings, const Text& url) {
    http::HttpRequest request;
    request.url = url;
    request.method = http::HttpMethod::Post;
    request.timeout_seconds = settings.timeout_seconds;
    request.ca_file = settings.ca_file;
    return request;
}

Text post_service_request(const ServiceContext& context, const Text& url) {
    http::HttpRequest request = service_request(context.settings, url);
    http::HttpResponse response;
    return http::http_fetch(request, response, context.ui);
}

}  // namespace upm::service
