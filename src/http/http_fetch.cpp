#include "http/http_fetch.hpp"

#include <curl/curl.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "http/fetch_status.hpp"
#include "http/request_target.hpp"
#include "http/response_processing.hpp"
#include "system/tcp_socket.hpp"
#include "system/thread_exit.hpp"
#include "system/tls_trust.hpp"
#include "text/ascii_case.hpp"
#include "text/encoding.hpp"
#include "text/messages.hpp"
#include "text/file_read.hpp"

namespace upm::http {

using Clock = std::chrono::steady_clock;

// Everything one exchange holds. Nothing here is shared with another exchange (each has its own
// connection), so a call started from a window event while this one waits does not disturb it.
struct PendingFetch::Exchange {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    bool added = false;  // to the thread's shared multi handle

    // Set once the transfer is over, or at once when it could not be set up.
    bool finished = false;
    std::optional<FetchFailure> setup_failure;
    CURLcode code = CURLE_OK;
    bool follow = true;
    bool cookie_engine = false;

    Bytes body;
    bool body_too_large = false;
    std::string header_block;  // of the response being received, lines ended by CR LF
    bool block_complete = false;
    bool any_status_line = false;
    long block_status = 0;
    bool block_has_location = false;

    // The per-phase limit on silence. Connecting has libcurl's own limit; from the moment a
    // request is about to go out, every byte sent or received starts the wait afresh.
    Clock::duration idle_limit{};
    Clock::duration whole_call_limit{};
    Clock::time_point started{};
    bool whole_call_expired = false;
    bool idle_clock_running = false;
    Clock::time_point last_activity{};
    curl_off_t seen_downloaded = 0;
    curl_off_t seen_uploaded = 0;

    // What the caller's file of extra trusted authorities holds (PEM); empty when none was named
    // or it could not be read.
    std::string authorities_pem;

    char error_detail[CURL_ERROR_SIZE] = {};  // libcurl's own words for a failure

    Exchange() = default;
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;
    ~Exchange();
};

namespace {

using Exchange = PendingFetch::Exchange;

constexpr long kDefaultTimeoutMs = 30000;
// However steadily a server trickles, a whole call takes at most this many per-phase limits.
constexpr long kWholeCallPhases = 10;
constexpr long kWholeCallBackstopMs = 1000;
// WinHTTP's own limit on automatic redirects.
constexpr long kMaxRedirects = 10;
// Far above any real answer; an endless body stops here instead of exhausting memory.
constexpr std::size_t kMaxBody = 256L * 1024 * 1024;
// A large declared length is reserved up front, but a lying server cannot make us reserve more.
constexpr curl_off_t kMaxReserve = 64L * 1024 * 1024;
// Bounds how long window events wait while the transfer sleeps; data wakes the poll at once.
constexpr int kEventLatencyMs = 10;

bool client_usable() {
    static const bool usable = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return usable;
}

void mark_activity(Exchange& exchange) { exchange.last_activity = Clock::now(); }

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
    mark_activity(exchange);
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
    mark_activity(exchange);
    if (length > kMaxBody - exchange.body.size()) {
        exchange.body_too_large = true;
        return 0;  // the transfer fails as a read failure
    }
    try {
        if (exchange.body.empty()) {
            curl_off_t declared = -1;
            curl_easy_getinfo(exchange.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
            // A body announced past the limit is refused before any of it is kept.
            if (declared > static_cast<curl_off_t>(kMaxBody)) {
                exchange.body_too_large = true;
                return 0;
            }
            if (declared > 0) exchange.body.reserve(static_cast<std::size_t>(std::min(declared, kMaxReserve)));
        }
        const std::size_t old_size = exchange.body.size();
        if (old_size + length > exchange.body.capacity()) {
            // Doubling, but never past the limit: growing near it would otherwise hold almost twice
            // the limit at once.
            std::size_t grown = std::max(2 * exchange.body.capacity(), old_size + length);
            if (grown > kMaxBody / 2) grown = kMaxBody;
            exchange.body.reserve(grown);
        }
        exchange.body.resize(old_size + length);
        std::memcpy(exchange.body.data() + old_size, data, length);
    } catch (const std::bad_alloc&) {
        return 0;  // the transfer fails as a read failure
    }
    return length;
}

// A new connection is being made: libcurl's connect limit applies until its request goes out.
int on_socket(void* user, curl_socket_t, curlsocktype) {
    static_cast<Exchange*>(user)->idle_clock_running = false;
    return CURL_SOCKOPT_OK;
}

// Connected (or reusing a connection), the request is about to be sent.
int on_request_ready(void* user, char*, char*, int, int) {
    auto& exchange = *static_cast<Exchange*>(user);
    exchange.idle_clock_running = true;
    mark_activity(exchange);
    return CURL_PREREQFUNC_OK;
}

// Ends the transfer once it has been silent for the per-phase limit while a request is out, or
// once the whole call has taken its limit.
int on_progress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
    auto& exchange = *static_cast<Exchange*>(user);
    if (downloaded != exchange.seen_downloaded || uploaded != exchange.seen_uploaded) {
        exchange.seen_downloaded = downloaded;
        exchange.seen_uploaded = uploaded;
        mark_activity(exchange);
    }
    const Clock::time_point now = Clock::now();
    if (now - exchange.started >= exchange.whole_call_limit) {
        exchange.whole_call_expired = true;
        return 1;
    }
    return exchange.idle_clock_running && now - exchange.last_activity > exchange.idle_limit ? 1 : 0;
}

// The authorities of the caller's file join the ones libcurl loaded from the system, so both
// are trusted. Setting CURLOPT_CAINFO instead would replace the system's bundle, and whether the
// system's folder (CURLOPT_CAPATH) still stood in for it would depend on how libcurl was built;
// CURLSSLOPT_NATIVE_CA does nothing with OpenSSL outside Windows in this libcurl. This hook needs
// a libcurl on OpenSSL (ours); on another, setting it fails and so does the call. The file was
// read by us beforehand (OpenSSL opening it itself would wait for ever on a FIFO there); what it
// holds is added as OpenSSL would add the file's certificates and revocation lists.
CURLcode add_extra_authorities(CURL*, void* ssl_context, void* user) {
    const auto& exchange = *static_cast<const Exchange*>(user);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_context));
    const std::string& pem = exchange.authorities_pem;
    if (!store || pem.empty() || pem.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return CURLE_SSL_CACERT_BADFILE;
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    STACK_OF(X509_INFO)* infos = bio ? PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr) : nullptr;
    int added = 0;
    bool failed = infos == nullptr;
    for (int i = 0; infos && i < sk_X509_INFO_num(infos); ++i) {
        const X509_INFO* info = sk_X509_INFO_value(infos, i);
        if (info->x509) {
            if (X509_STORE_add_cert(store, info->x509) != 1) failed = true;
            ++added;
        }
        if (info->crl) {
            if (X509_STORE_add_crl(store, info->crl) != 1) failed = true;
            ++added;
        }
    }
    if (infos) sk_X509_INFO_pop_free(infos, X509_INFO_free);
    if (bio) BIO_free(bio);
    return failed || added == 0 ? CURLE_SSL_CACERT_BADFILE : CURLE_OK;
}

// Far above any bundle of authorities (the system's whole one is a few hundred KiB).
constexpr std::size_t kMaxAuthoritiesFile = 16L * 1024 * 1024;

// A regular file, read whole without waiting on it; empty when it is anything else, cannot be
// read, or exceeds the limit (the handshake then fails as for a file of no authorities).
std::string read_authorities(const std::filesystem::path& file) {
    auto content = text::read_file_start(file, kMaxAuthoritiesFile);
    if (!content || !content->regular || content->cut) return {};
    return std::string(content->bytes.begin(), content->bytes.end());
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
    if (system::tls_uses_native_store() && !set(easy, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA)))
        return false;
    if (!request.ca_file.empty()) {
        exchange.authorities_pem = read_authorities(request.ca_file);
        if (!set(easy, CURLOPT_SSL_CTX_FUNCTION, add_extra_authorities) || !set(easy, CURLOPT_SSL_CTX_DATA, &exchange))
            return false;
    }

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

long phase_limit_ms(int timeout_seconds) {
    return timeout_seconds > 0 ? static_cast<long>(timeout_seconds) * 1000 : kDefaultTimeoutMs;
}

// Each phase may be silent for the limit: connecting has libcurl's connect limit, sending and
// receiving our own wait for the next byte (libcurl's low-speed check compares an average rate
// instead, and cuts a server that sends a byte every second and a half under a three-second
// limit). The whole call is bound as well, so that a steady trickle cannot hold it open.
bool set_timeouts(Exchange& exchange, int timeout_seconds) {
    const long ms = phase_limit_ms(timeout_seconds);
    exchange.idle_limit = std::chrono::milliseconds(ms);
    exchange.whole_call_limit = std::chrono::milliseconds(ms * kWholeCallPhases);
    CURL* easy = exchange.easy;
    // libcurl's own limit on the whole transfer stays behind ours, for a phase in which it would
    // not report progress.
    return set(easy, CURLOPT_CONNECTTIMEOUT_MS, ms) &&
           set(easy, CURLOPT_TIMEOUT_MS, ms * kWholeCallPhases + kWholeCallBackstopMs) &&
           set(easy, CURLOPT_SOCKOPTFUNCTION, on_socket) && set(easy, CURLOPT_SOCKOPTDATA, &exchange) &&
           set(easy, CURLOPT_PREREQFUNCTION, on_request_ready) && set(easy, CURLOPT_PREREQDATA, &exchange) &&
           set(easy, CURLOPT_XFERINFOFUNCTION, on_progress) && set(easy, CURLOPT_XFERINFODATA, &exchange) &&
           set(easy, CURLOPT_NOPROGRESS, 0L);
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

// One header line as it will go out: name=value, or a removal of the header of that name.
struct HeaderLine {
    std::string_view name;  // without the colon and the blanks before it
    Text line;
    bool removal;
};

std::optional<HeaderLine> parse_header_line(const Text& line) {
    const std::size_t colon = line.find(':');
    if (colon == Text::npos || colon == 0 || line.find_first_of("\r\n") != Text::npos) return std::nullopt;
    std::string_view name(line.data(), colon);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    if (name.empty()) return std::nullopt;
    const bool removal = line.find_first_not_of(" \t", colon + 1) == Text::npos;
    return HeaderLine{name, line, removal};
}

HeaderLine* find_header(std::vector<HeaderLine>& lines, std::string_view name) {
    for (HeaderLine& line : lines)
        if (text::equals_ignoring_ascii_case(line.name, name)) return &line;
    return nullptr;
}

// As the add-and-replace flags have it: a caller's line replaces a header of the same name,
// letter case aside (an earlier line of the caller's, a default line or the client's own), and
// a line with an empty value removes that header. The default lines fill in what the caller
// left out. libcurl's own Accept, Content-Type and "Expect: 100-continue" are withheld when the
// result has none, so only these lines and the protocol's Host and Content-Length go out. When
// the exchange keeps its own cookies, the Cookie line goes to libcurl as CURLOPT_COOKIE, which
// joins it with the cookies a redirect set into one line.
bool set_headers(Exchange& exchange, const HttpRequest& request, bool cookie_engine) {
    const Text block = build_header_block(request);
    const std::size_t caller_part = request.extra_headers.empty() ? 0 : request.extra_headers.size() + 2;
    // The texts the lines point into stay alive until the list is built.
    const std::vector<Text> caller_texts = text::split(std::string_view(block).substr(0, caller_part), "\r\n");
    const std::vector<Text> default_texts = text::split(std::string_view(block).substr(caller_part), "\r\n");

    std::vector<HeaderLine> lines;
    for (const Text& text_line : caller_texts) {
        if (text_line.empty()) continue;
        std::optional<HeaderLine> line = parse_header_line(text_line);
        if (!line) return false;
        if (HeaderLine* earlier = find_header(lines, line->name))
            *earlier = std::move(*line);
        else
            lines.push_back(std::move(*line));
    }
    for (const Text& text_line : default_texts) {
        if (text_line.empty()) continue;
        std::optional<HeaderLine> line = parse_header_line(text_line);
        if (!line) return false;
        if (!find_header(lines, line->name)) lines.push_back(std::move(*line));
    }
    for (std::string_view own : {"Accept", "Content-Type", "Expect"})
        if (!find_header(lines, own)) lines.push_back({own, Text(own) + ":", true});

    auto append = [&](const std::string& line) {
        curl_slist* grown = curl_slist_append(exchange.headers, line.c_str());
        if (!grown) return false;
        exchange.headers = grown;
        return true;
    };
    for (const HeaderLine& line : lines) {
        if (cookie_engine && text::equals_ignoring_ascii_case(line.name, "Cookie")) {
            if (line.removal) continue;
            const std::size_t value = line.line.find_first_not_of(" \t", line.line.find(':') + 1);
            if (!set(exchange.easy, CURLOPT_COOKIE, line.line.c_str() + value)) return false;
            continue;
        }
        // "Name:" is libcurl's spelling of "send no header of this name".
        if (!append(line.removal ? std::string(line.name) + ":" : line.line)) return false;
    }
    return set(exchange.easy, CURLOPT_HTTPHEADER, exchange.headers);
}

bool request_written(CURL* easy, std::size_t body_size, bool sends_body) {
    curl_off_t pretransfer = 0;
    curl_off_t uploaded = 0;
    curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &uploaded);
    return pretransfer > 0 && (!sends_body || uploaded >= static_cast<curl_off_t>(body_size));
}

// The thread's one multi handle, which every pending exchange of the thread is added to. It
// keeps no connection between exchanges: each asks for a fresh one and forbids its reuse.
struct SharedMulti {
    CURLM* handle = nullptr;
    int pending = 0;                   // exchanges added and not finished
    std::vector<Exchange*> exchanges;  // those exchanges
    SharedMulti() = default;
    SharedMulti(const SharedMulti&) = delete;
    SharedMulti& operator=(const SharedMulti&) = delete;
    ~SharedMulti() {
        if (handle) curl_multi_cleanup(handle);
    }
};

// Kept by the thread until it ends (see system/thread_exit.hpp for why not a thread_local object).
SharedMulti& shared_multi() {
    thread_local SharedMulti* const multi = [] {
        auto* made = new SharedMulti;
        system::release_at_thread_exit([](void* kept) { delete static_cast<SharedMulti*>(kept); }, made);
        return made;
    }();
    return *multi;
}

void finish_transfer(SharedMulti& multi, Exchange& exchange, CURLcode code) {
    if (exchange.added) {
        curl_multi_remove_handle(multi.handle, exchange.easy);
        exchange.added = false;
        --multi.pending;
        std::erase(multi.exchanges, &exchange);
    }
    exchange.code = code;
    exchange.finished = true;
}

void collect_finished(SharedMulti& multi) {
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.handle, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        char* owner = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &owner);
        if (owner) finish_transfer(multi, *reinterpret_cast<Exchange*>(owner), message->data.result);
    }
}

// A failing multi handle ends every transfer on it, each as a read failure.
void fail_all(SharedMulti& multi) {
    const std::vector<Exchange*> unfinished = multi.exchanges;
    for (Exchange* exchange : unfinished) finish_transfer(multi, *exchange, CURLE_RECV_ERROR);
}

void set_up(Exchange& exchange, HttpRequest& request) {
    auto failed = [&](FetchFailure failure) {
        exchange.setup_failure = failure;
        exchange.finished = true;
    };
    if (!client_usable()) return failed(FetchFailure::ClientUnusable);
    const std::optional<RequestTarget> target = split_url(request.url);
    if (!target) return failed(FetchFailure::BadUrl);

    SharedMulti& multi = shared_multi();
    if (!multi.handle) multi.handle = curl_multi_init();
    if (!multi.handle) return failed(FetchFailure::Session);
    exchange.easy = curl_easy_init();
    if (!exchange.easy) return failed(FetchFailure::Connection);
    if (!set(exchange.easy, CURLOPT_PRIVATE, reinterpret_cast<char*>(&exchange)) ||
        !set(exchange.easy, CURLOPT_ERRORBUFFER, exchange.error_detail) ||
        !set(exchange.easy, CURLOPT_FRESH_CONNECT, 1L) || !set(exchange.easy, CURLOPT_FORBID_REUSE, 1L) ||
        !set(exchange.easy, CURLOPT_SSL_SESSIONID_CACHE, 0L) || !set_session(exchange, request))
        return failed(FetchFailure::Session);
    if (!set_request(exchange, request, *target)) return failed(FetchFailure::Request);
    if (!set_timeouts(exchange, request.timeout_seconds)) return failed(FetchFailure::Timeouts);
    if (!set_credentials(exchange.easy, request)) return failed(FetchFailure::Credentials);
    // libcurl keeps no cookies unless asked. When the caller manages cookies itself, the
    // exchange keeps the ones a redirect sets for its next hop, as WinHTTP's engine does;
    // they are gone with the handle.
    exchange.cookie_engine = request.request_cookies.has_value();
    if (exchange.cookie_engine && !set(exchange.easy, CURLOPT_COOKIEFILE, "")) return failed(FetchFailure::Cookies);
    exchange.follow = !request.no_redirect;
    if (!set(exchange.easy, CURLOPT_FOLLOWLOCATION, exchange.follow ? 1L : 0L) ||
        !set(exchange.easy, CURLOPT_MAXREDIRS, kMaxRedirects))
        return failed(FetchFailure::Redirects);
    if (!set_headers(exchange, request, exchange.cookie_engine)) return failed(FetchFailure::Headers);

    exchange.started = Clock::now();
    if (curl_multi_add_handle(multi.handle, exchange.easy) != CURLM_OK) return failed(FetchFailure::Request);
    exchange.added = true;
    ++multi.pending;
    multi.exchanges.push_back(&exchange);
}

std::string catalogue(std::string_view utf8_text) { return std::string(utf8_text); }

// What went wrong on the way, in the words of the phase it happened in.
std::string transport_kind(const Exchange& exchange, CURLcode code, const TransferProgress& progress) {
    if (progress.whole_call_expired) return catalogue(messages::reason_whole_call);
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST: return catalogue(messages::reason_not_resolved);
    case CURLE_COULDNT_RESOLVE_PROXY: return catalogue(messages::reason_proxy_not_resolved);
    case CURLE_COULDNT_CONNECT: {
        long os_error = 0;
        if (exchange.easy) curl_easy_getinfo(exchange.easy, CURLINFO_OS_ERRNO, &os_error);
        return catalogue(system::is_connection_refused(os_error) ? messages::reason_refused
                                                                 : messages::reason_cannot_connect);
    }
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED: return catalogue(messages::reason_tls);
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_ABORTED_BY_CALLBACK:
        if (progress.final_headers && !exchange.body_too_large) return catalogue(messages::reason_read_timeout);
        if (progress.request_sent || progress.status_line_seen) return catalogue(messages::reason_answer_timeout);
        if (code == CURLE_OPERATION_TIMEDOUT) {
            curl_off_t connected = 0;
            if (exchange.easy) curl_easy_getinfo(exchange.easy, CURLINFO_CONNECT_TIME_T, &connected);
            if (connected == 0) return catalogue(messages::reason_connect_timeout);
        }
        return catalogue(messages::reason_send_timeout);
    case CURLE_PARTIAL_FILE: return catalogue(messages::reason_body_cut);
    case CURLE_GOT_NOTHING: return catalogue(messages::reason_closed_without_answer);
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL: return catalogue(messages::reason_not_http);
    case CURLE_TOO_MANY_REDIRECTS: return catalogue(messages::reason_redirects);
    case CURLE_SEND_ERROR: return catalogue(messages::reason_send_failed);
    case CURLE_RECV_ERROR:
        return catalogue(progress.final_headers ? messages::reason_body_cut : messages::reason_receive_failed);
    case CURLE_WRITE_ERROR:
        if (exchange.body_too_large) return catalogue(messages::reason_body_too_large);
        break;
    default: break;
    }
    return {};
}

// libcurl's detail names hosts and ports, never a query; should a later version quote a URL,
// its query is cut off all the same.
std::string detail_of(const Exchange& exchange, CURLcode code, const TransferProgress& progress) {
    // Our own limits stopped it: libcurl only knows that a callback did.
    const auto seconds = [](Clock::duration limit) {
        return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count());
    };
    if (progress.whole_call_expired) return seconds(exchange.whole_call_limit) + std::string(messages::reason_seconds_in_all);
    if (code == CURLE_ABORTED_BY_CALLBACK)
        return seconds(exchange.idle_limit) + std::string(messages::reason_seconds_silent);
    if (exchange.body_too_large) return {};
    std::string detail = exchange.error_detail[0] ? exchange.error_detail : curl_easy_strerror(code);
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == ' ')) detail.pop_back();
    for (std::size_t mark = detail.find('?'); mark != std::string::npos; mark = detail.find('?', mark + 1)) {
        const std::size_t end = detail.find_first_of(" '\"", mark);
        detail.erase(mark + 1, end == std::string::npos ? std::string::npos : end - mark - 1);
    }
    return detail;
}

std::string reason_of(const Text& url, FetchFailure failure, std::string_view kind, std::string_view detail) {
    std::string reason = shown_address(url);
    reason += messages::reason_separator;
    reason += text::gbk_to_utf8(failure_message(failure));
    if (!kind.empty()) reason += " " + std::string(kind);
    if (!detail.empty()) reason += "（" + std::string(detail) + "）";
    return reason;
}

Text fail(FetchFailure failure, Reason reason, HttpResponse& response, UserInterface& ui) {
    response.status = failure_message(failure);
    response.failure_reason = std::move(reason);
    ui.process_events();
    return {};
}

}  // namespace

PendingFetch::Exchange::~Exchange() {
    if (added) {
        SharedMulti& multi = shared_multi();
        curl_multi_remove_handle(multi.handle, easy);
        --multi.pending;
        std::erase(multi.exchanges, this);
    }
    if (easy) curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
}

PendingFetch::PendingFetch(HttpRequest& request, HttpResponse& response)
    : request_(request), response_(response), exchange_(std::make_unique<Exchange>()) {
    set_up(*exchange_, request_);
}

PendingFetch::~PendingFetch() = default;

bool PendingFetch::done() const { return exchange_->finished; }

Text PendingFetch::finish(UserInterface& ui) {
    Exchange& exchange = *exchange_;
    const auto failure = [&](FetchFailure which, std::string_view kind = {}, std::string_view detail = {}) {
        failed_ = true;
        return fail(which, reason_of(request_.url, which, kind, detail), response_, ui);
    };
    if (exchange.setup_failure) return failure(*exchange.setup_failure);
    if (!exchange.finished) return failure(FetchFailure::NoResponse);
    const CURLcode code = exchange.code;
    const HttpRequest& request = request_;

    const bool final_headers = exchange.block_complete && !interim_or_followed(exchange, exchange.follow);
    // A redirect to a scheme other than http and https, or from https to http, is not followed;
    // its response is the answer (libcurl has dropped its body already).
    const bool refused_redirect =
        code == CURLE_UNSUPPORTED_PROTOCOL && exchange.block_complete && redirect_response(exchange);
    if (code != CURLE_OK && !refused_redirect) {
        TransferProgress progress;
        progress.request_sent = request_written(exchange.easy, request.body.size(), request.method != HttpMethod::Head);
        progress.status_line_seen = exchange.any_status_line;
        progress.final_headers = final_headers || exchange.body_too_large;
        progress.whole_call_expired =
            exchange.whole_call_expired ||
            (code == CURLE_OPERATION_TIMEDOUT && Clock::now() - exchange.started >= exchange.whole_call_limit);
        return failure(failure_for(code, progress), transport_kind(exchange, code, progress), detail_of(exchange, code, progress));
    }
    if (!exchange.block_complete) return {};

    const Bytes header_utf16 = text::gbk_to_utf16(text::text_from_bytes(text::as_bytes(exchange.header_block)));
    RawResponse raw{header_utf16, std::move(exchange.body)};
    return process_response(std::move(raw), request_.request_cookies, request_.merge_cookies, response_, ui);
}

std::string shown_address(std::string_view url) {
    const std::optional<RequestTarget> target = split_url(url);
    if (!target) {
        // Not an http URL at all: shown up to its query, which may still hold the account.
        const std::string utf8 = text::gbk_to_utf8(Text(url.substr(0, url.find('?'))));
        const std::size_t at = utf8.find('@');
        return at == std::string::npos ? utf8 : utf8.substr(at + 1);
    }
    std::string shown = target->secure ? "https://" : "http://";
    shown += target->host + ":" + std::to_string(target->port);
    shown += target->request_path.substr(0, target->request_path.find('?'));
    return shown;
}

bool drive_fetches(int wait_ms) {
    SharedMulti& multi = shared_multi();
    if (!multi.handle || multi.pending == 0) return false;
    int running = 0;
    if (curl_multi_perform(multi.handle, &running) != CURLM_OK) fail_all(multi);
    collect_finished(multi);
    if (multi.pending == 0) return false;
    if (wait_ms > 0 && curl_multi_poll(multi.handle, nullptr, 0, wait_ms, nullptr) != CURLM_OK) fail_all(multi);
    return multi.pending > 0;
}

Text http_fetch(HttpRequest& request, HttpResponse& response, UserInterface& ui) {
    PendingFetch pending(request, response);
    ui.process_events();
    // Window events run whenever the transfer would wait; other pending exchanges move on too.
    while (!pending.done()) {
        drive_fetches(kEventLatencyMs);
        if (pending.done()) break;
        ui.process_events();
    }
    return pending.finish(ui);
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
