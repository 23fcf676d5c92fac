/*
 * Sends one service call as a POST, gathers what came back into a ServiceAnswer and words the
 * reason when a caller cannot use it. post_service_request runs the blocking path:
 * service_request, the fetch, then service_answer. A caller with an asynchronous exchange uses the
 * first and last around its own fetch. Success is not judged on the way; callers ask
 * reason_for_answer or sort_failure_of afterwards.
 */
#include "service/service_request.hpp"

#include "script/json_document.hpp"
#include "text/encoding.hpp"
#include "text/messages.hpp"

namespace upm::service {
namespace {

// The longest plain answer a reason quotes whole; a longer one is only measured.
constexpr std::size_t kQuotedAnswer = 64;

// The status is text, so its first three characters decide and the rest is ignored: "204 No
// Content" passes, "302 Found" and "20" do not.
bool successful_status(const Text& status) {
    return status.size() >= 3 && status[0] == '2' && status[1] >= '0' && status[1] <= '9' && status[2] >= '0' &&
           status[2] <= '9';
}

// The limit counts UTF-8 bytes, so 64 holds 21 three-byte characters. The cast keeps bytes from
// 0x80 up from turning negative, and so failing as control characters, where char is signed.
bool quotable(std::string_view answer) {
    if (answer.size() > kQuotedAnswer) return false;
    for (const char c : answer)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    return true;
}

// The service's own words go on one line with the rest of the reason.
std::string one_line(std::string said) {
    for (char& c : said)
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    return said;
}

std::string size_note(std::size_t bytes) {
    return "（" + std::to_string(bytes) + std::string(messages::reason_bytes) + "）";
}

}  // namespace

http::HttpRequest service_request(const ServiceSettings& settings, const Text& url) {
    http::HttpRequest request;
    request.url = url;
    request.method = http::HttpMethod::Post;
    request.timeout_seconds = settings.timeout_seconds;
    request.ca_file = settings.ca_file;
    return request;
}

ServiceAnswer service_answer(const http::HttpRequest& request, const http::HttpResponse& response, Text body) {
    return ServiceAnswer{std::move(body), response.status, response.failure_reason, http::shown_address(request.url)};
}

ServiceAnswer post_service_request(const ServiceContext& context, const Text& url) {
    http::HttpRequest request = service_request(context.settings, url);
    http::HttpResponse response;
    Text body = http::http_fetch(request, response, context.ui);
    return service_answer(request, response, std::move(body));
}

Reason reason_for_answer(const ServiceAnswer& answer, AnswerForm form) {
    // The checks run from the transport inward, and the body is read only once the exchange, the
    // status and a non-empty body are settled.
    if (!answer.failure.empty()) return answer.failure;
    Reason reason = answer.address + std::string(messages::reason_separator);
    if (!successful_status(answer.status))
        return reason + std::string(messages::reason_http_status) + text::gbk_to_utf8(answer.status);
    if (answer.body.empty()) return reason + std::string(messages::reason_empty_answer);
    // The document is parsed as GBK, so "code" and "msg" are turned back to UTF-8 below. Sizes are
    // still those of the bytes received.
    const Text text = text::utf8_to_gbk(std::string_view(answer.body));
    script::JsonDocument document;
    const bool json = document.parse(text);
    if (json && document.type_of() == script::kJsonObject && document.has_value("code")) {
        reason += std::string(messages::reason_service_code) + one_line(text::gbk_to_utf8(document.get_text("code")));
        // "message" is read only when "msg" gives no text; when both are empty the reason ends
        // after the code.
        Text said = document.get_text("msg");
        if (said.empty()) said = document.get_text("message");
        if (!said.empty()) reason += std::string(messages::reason_separator) + one_line(text::gbk_to_utf8(said));
        return reason;
    }
    // In plain form, JSON without "code" goes on and may be quoted whole, as {"a":1} would be.
    if (json && form == AnswerForm::json) return reason + std::string(messages::reason_no_code) + size_note(answer.body.size());
    const std::string utf8 = text::gbk_to_utf8(text);
    if (form == AnswerForm::plain && quotable(utf8)) return reason + std::string(messages::reason_service_answer) + utf8;
    const std::string_view wrong = form == AnswerForm::json ? messages::reason_not_json : messages::reason_unexpected_answer;
    return reason + std::string(wrong) + size_note(answer.body.size());
}

// These are the conditions reason_for_answer tests first, so it returns before parsing and the
// form passed here makes no difference.
Reason sort_failure_of(const ServiceAnswer& answer) {
    if (answer.failure.empty() && successful_status(answer.status) && !answer.body.empty()) return {};
    return std::string(messages::reason_sign_failed) + reason_for_answer(answer, AnswerForm::plain);
}

}  // namespace upm::service
