#include "http/http_fetch.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "http/fetch_status.hpp"
#include "http/request_target.hpp"
#include "http/response_processing.hpp"
#include "text/ascii_case.hpp"
#include "text/encoding.hpp"

namespace upm::http {
namespace {

constexpr long kDefaultTimeoutMs = 30000;
// WinHTTP's own limit on automatic redirects.
constexpr long kMaxRedirects = 10;
// A large declared length is reserved up front, but a lying server cannot make us reserve more.
constexpr curl_off_t kMaxReserve = 64L * 1024 * 1024;
// Bounds how long window events wait while the transfer sleeps; data wakes the poll at once.
constexpr int kEventLatencyMs = 10;

bool client_usable() {
    static const bool usable = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return usable;
}

// Everything one exchange holds. Nothing here is shared with another call, so a call started
// from a window event while this one waits does not disturb it.
struct Exchange {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    bool added = false;

    Bytes body;
    std::string header_block;  // of the response being received, lines ended by CR LF
    bool block_complete = false;
    bool any_status_line = false;
    long block_status = 0;
    bool block_has_location = false;

    Exchange() = default;
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;
    ~Exchange() {
        if (added) curl_multi_remove_handle(multi, easy);
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
        curl_slist_free_all(headers);
    }
};

long status_code_of(std::string_view status_line) {
    const std::size_t space = status_line.find(' ');
    if (space == std::string_view::npos || status_line.size() < space + 4) return 0;
    long code = 0;
    for (std::size_t i = space + 1; i < space + 4; ++i) {
        if (status_line[i] < '0' || status_line[i] > '9') return 0;
        code = code * 10 + (status_line[i] - '0');
    }
    return code;
}

// Keeps the header block of the latest response only: an interim or redirect response is
// replaced by the next status line, and trailers after a complete block are not part of it.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    const std::size_t length = size * count;
    std::string_view line(data, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);

    const bool status_line = line.starts_with("HTTP/");
    if (status_line && (exchange.block_complete || exchange.header_block.empty())) {
        if (exchange.block_complete) exchange.body.clear();
        exchange.header_block.clear();
        exchange.block_complete = false;
        exchange.block_has_location = false;
        exchange.block_status = status_code_of(line);
        exchange.any_status_line = true;
    } else if (exchange.block_complete) {
        return length;
    }
    try {
        exchange.header_block.append(line);
        exchange.header_block += "\r\n";
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (text::starts_with_ignoring_ascii_case(line, "location:")) exchange.block_has_location = true;
    if (line.empty()) exchange.block_complete = true;
    return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    const std::size_t length = size * count;
    try {
        if (exchange.body.empty()) {
            curl_off_t declared = -1;
            curl_easy_getinfo(exchange.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
            if (declared > 0) exchange.body.reserve(static_cast<std::size_t>(std::min(declared, kMaxReserve)));
        }
        const std::size_t old_size = exchange.body.size();
        exchange.body.resize(old_size + length);
        std::memcpy(exchange.body.data() + old_size, data, length);
    } catch (const std::bad_alloc&) {
        return 0;  // the transfer fails as a read failure
    }
    return length;
}

bool interim_or_followed(const Exchange& exchange, bool follow) {
    const long code = exchange.block_status;
    if (code >= 100 && code < 200) return true;
    return follow && exchange.block_has_location && code >= 300 && code < 400 && code != 304;
}

bool redirect_response(const Exchange& exchange) {
    const long code = exchange.block_status;
    return exchange.block_has_location && code >= 300 && code < 400 && code != 304;
}

template <typename Value>
bool set(CURL* easy, CURLoption option, Value value) {
    return curl_easy_setopt(easy, option, value) == CURLE_OK;
}

std::string proxy_url(const Text& proxy) {
    const std::string utf8 = text::gbk_to_utf8(proxy);
    // "host:port" is a plain-HTTP proxy for every scheme; a tunnel carries https through it.
    return utf8.find("://") == std::string::npos ? "http://" + utf8 : utf8;
}

bool set_session(Exchange& exchange, const HttpRequest& request) {
    CURL* easy = exchange.easy;
    if (request.proxy.empty()) return set(easy, CURLOPT_PROXY, "");  // also ignores *_proxy variables
    const std::string url = proxy_url(request.proxy);
    return set(easy, CURLOPT_PROXY, url.c_str()) && set(easy, CURLOPT_NOPROXY, "") &&
           set(easy, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP)) &&
           set(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
}

bool set_request(Exchange& exchange, const HttpRequest& request, const RequestTarget& target) {
    CURL* easy = exchange.easy;
    bool ok = set(easy, CURLOPT_URL, target.curl_url.c_str()) && set(easy, CURLOPT_PROTOCOLS_STR, "http,https") &&
              // As WinHTTP: redirects may go from http to https, never from https back to http.
              set(easy, CURLOPT_REDIR_PROTOCOLS_STR, target.secure ? "https" : "http,https") &&
              set(easy, CURLOPT_PATH_AS_IS, 1L) &&
              set(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)) &&
              set(easy, CURLOPT_SSL_VERIFYPEER, 1L) && set(easy, CURLOPT_SSL_VERIFYHOST, 2L) &&
              set(easy, CURLOPT_PROXY_SSL_VERIFYPEER, 1L) && set(easy, CURLOPT_PROXY_SSL_VERIFYHOST, 2L) &&
              set(easy, CURLOPT_NOSIGNAL, 1L) && set(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L) &&
              set(easy, CURLOPT_HEADERFUNCTION, on_header) && set(easy, CURLOPT_HEADERDATA, &exchange) &&
              set(easy, CURLOPT_WRITEFUNCTION, on_body) && set(easy, CURLOPT_WRITEDATA, &exchange);
    if (!ok) return false;

    const HttpMethod method = request.method;
    const auto body_size = static_cast<curl_off_t>(request.body.size());
    auto set_body = [&] {
        return set(easy, CURLOPT_POSTFIELDSIZE_LARGE, body_size) && set(easy, CURLOPT_POSTFIELDS, request.body.data());
    };
    if (method == HttpMethod::Post) return set(easy, CURLOPT_POST, 1L) && set_body();  // 302/303 then turn to GET
    if (method == HttpMethod::Head) return set(easy, CURLOPT_NOBODY, 1L);
    if (!set(easy, CURLOPT_CUSTOMREQUEST, verb_for(method))) return false;
    return (method == HttpMethod::Put || !request.body.empty()) ? set_body() : true;
}

bool set_timeouts(CURL* easy, int timeout_seconds) {
    const long ms = timeout_seconds > 0 ? static_cast<long>(timeout_seconds) * 1000 : kDefaultTimeoutMs;
    // Idle limits, never a limit on the whole transfer: a large body may take as long as it needs
    // while bytes keep moving.
    return set(easy, CURLOPT_CONNECTTIMEOUT_MS, ms) && set(easy, CURLOPT_LOW_SPEED_LIMIT, 1L) &&
           set(easy, CURLOPT_LOW_SPEED_TIME, ms / 1000);
}

bool set_credentials(CURL* easy, const HttpRequest& request) {
    // Credentials travel as the caller's bytes, as the system always sent them.
    if (!request.user_name.empty() && !request.password.empty()) {
        if (!set(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC)) ||
            !set(easy, CURLOPT_USERNAME, request.user_name.c_str()) ||
            !set(easy, CURLOPT_PASSWORD, request.password.c_str()))
            return false;
    }
    if (!request.proxy_user_name.empty() && !request.proxy_password.empty()) {
        if (!set(easy, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC)) ||
            !set(easy, CURLOPT_PROXYUSERNAME, request.proxy_user_name.c_str()) ||
            !set(easy, CURLOPT_PROXYPASSWORD, request.proxy_password.c_str()))
            return false;
    }
    return true;
}

bool has_header_line(const Text& block, std::string_view name_with_colon) {
    for (const Text& line : text::split(block, "\r\n"))
        if (text::starts_with_ignoring_ascii_case(line, name_with_colon)) return true;
    return false;
}

// Each line replaces the header libcurl would send under that name. libcurl's own Accept,
// Content-Type and "Expect: 100-continue" are withheld when the block has none, so only the
// block and the protocol's Host and Content-Length go out.
bool set_headers(Exchange& exchange, const Text& block) {
    auto append = [&](const std::string& line) {
        curl_slist* grown = curl_slist_append(exchange.headers, line.c_str());
        if (!grown) return false;
        exchange.headers = grown;
        return true;
    };
    for (const Text& line : text::split(block, "\r\n")) {
        if (line.empty()) continue;
        const std::size_t colon = line.find(':');
        if (colon == Text::npos || colon == 0 || line.find_first_of("\r\n") != Text::npos) return false;
        // A line with an empty value is sent as such, not taken as "remove this header".
        const bool empty_value = line.find_first_not_of(" \t", colon + 1) == Text::npos;
        if (!append(empty_value ? line.substr(0, colon) + ";" : line)) return false;
    }
    for (const char* name : {"Accept:", "Content-Type:", "Expect:"})
        if (!has_header_line(block, name) && !append(name)) return false;
    return set(exchange.easy, CURLOPT_HTTPHEADER, exchange.headers);
}

bool request_written(CURL* easy, std::size_t body_size, bool sends_body) {
    curl_off_t pretransfer = 0;
    curl_off_t uploaded = 0;
    curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &uploaded);
    return pretransfer > 0 && (!sends_body || uploaded >= static_cast<curl_off_t>(body_size));
}

// Runs the transfer to its end, letting window events run whenever it would wait.
CURLcode run_transfer(Exchange& exchange, UserInterface& ui) {
    int running = 1;
    for (;;) {
        if (curl_multi_perform(exchange.multi, &running) != CURLM_OK) return CURLE_RECV_ERROR;
        if (running == 0) break;
        if (curl_multi_poll(exchange.multi, nullptr, 0, kEventLatencyMs, nullptr) != CURLM_OK) return CURLE_RECV_ERROR;
        ui.process_events();
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(exchange.multi, &queued))
        if (message->msg == CURLMSG_DONE && message->easy_handle == exchange.easy) return message->data.result;
    return CURLE_RECV_ERROR;
}

Text fail(FetchFailure failure, HttpResponse& response, UserInterface& ui) {
    response.status = failure_message(failure);
    ui.process_events();
    return {};
}

}  // namespace

Text http_fetch(HttpRequest& request, HttpResponse& response, UserInterface& ui) {
    if (!client_usable()) return fail(FetchFailure::ClientUnusable, response, ui);
    const std::optional<RequestTarget> target = split_url(request.url);
    if (!target) return fail(FetchFailure::BadUrl, response, ui);
    ui.process_events();

    Exchange exchange;
    exchange.multi = curl_multi_init();
    if (!exchange.multi) return fail(FetchFailure::Session, response, ui);
    exchange.easy = curl_easy_init();
    if (!exchange.easy) return fail(FetchFailure::Connection, response, ui);
    if (!set_session(exchange, request)) return fail(FetchFailure::Session, response, ui);
    if (!set_request(exchange, request, *target)) return fail(FetchFailure::Request, response, ui);
    if (!set_timeouts(exchange.easy, request.timeout_seconds)) return fail(FetchFailure::Timeouts, response, ui);
    if (!set_credentials(exchange.easy, request)) return fail(FetchFailure::Credentials, response, ui);
    // libcurl keeps no cookies unless asked. When the caller manages cookies itself, the
    // exchange keeps the ones a redirect sets for its next hop, as WinHTTP's engine does;
    // they are gone with the handle.
    if (request.request_cookies && !set(exchange.easy, CURLOPT_COOKIEFILE, ""))
        return fail(FetchFailure::Cookies, response, ui);
    const bool follow = !request.no_redirect;
    if (!set(exchange.easy, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L) ||
        !set(exchange.easy, CURLOPT_MAXREDIRS, kMaxRedirects))
        return fail(FetchFailure::Redirects, response, ui);
    if (!set_headers(exchange, build_header_block(request))) return fail(FetchFailure::Headers, response, ui);
    ui.process_events();

    if (curl_multi_add_handle(exchange.multi, exchange.easy) != CURLM_OK)
        return fail(FetchFailure::Request, response, ui);
    exchange.added = true;
    const CURLcode code = run_transfer(exchange, ui);

    const bool final_headers = exchange.block_complete && !interim_or_followed(exchange, follow);
    // A redirect that would leave https for http is not followed; its response is the answer.
    const bool refused_redirect =
        code == CURLE_UNSUPPORTED_PROTOCOL && exchange.block_complete && redirect_response(exchange);
    if (code != CURLE_OK && !refused_redirect) {
        TransferProgress progress;
        progress.request_sent = request_written(exchange.easy, request.body.size(), request.method != HttpMethod::Head);
        progress.status_line_seen = exchange.any_status_line;
        progress.final_headers = final_headers;
        const FetchFailure failure = failure_for(code, progress);
        if (failure != FetchFailure::Read) return fail(failure, response, ui);
        response.status = failure_message(failure);
        ui.process_events();
    }
    if (!exchange.block_complete) return {};

    const Bytes header_utf16 = text::gbk_to_utf16(text::text_from_bytes(text::as_bytes(exchange.header_block)));
    RawResponse raw{header_utf16, std::move(exchange.body)};
    return process_response(std::move(raw), request.request_cookies, request.merge_cookies, response, ui);
}

bool prepare_http_client() {
#ifdef CURL_VERSION_THREADSAFE
    const curl_version_info_data* version = curl_version_info(CURLVERSION_NOW);
    if (!version || !(version->features & CURL_VERSION_THREADSAFE)) return false;
    return client_usable();
#else
    return false;
#endif
}

}  // namespace upm::http
