/*
 * Turns a request's URL, verb and headers into the forms an HTTP exchange on libcurl needs. The
 * URL is converted from GBK to UTF-8, its scheme and authority are checked through curl's URL
 * parser, and the path is cut out by hand, so one result carries both the path as written and an
 * escaped URL for curl. The verb lookup and the header block are independent of that split and of
 * each other. Nothing is kept between calls, so they can run in any order.
 */
#include "http/request_target.hpp"

#include <curl/curl.h>

#include <array>
#include <memory>

#include "text/ascii_case.hpp"
#include "text/encoding.hpp"
#include "text/hex.hpp"

namespace upm::http {
namespace {

struct UrlCloser {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

struct CurlStringFree {
    void operator()(char* text) const { curl_free(text); }
};
using CurlString = std::unique_ptr<char, CurlStringFree>;

// Blanks, controls and non-ASCII bytes cannot go on a request line; they are sent escaped, the
// non-ASCII ones as their UTF-8 bytes. Everything else, '%' included, goes as written.
std::string escape_unsafe(std::string_view path) {
    // "/a b" becomes "/a%20b", while "/a%20b" passes unchanged because '%' is not escaped again.
    std::string escaped;
    escaped.reserve(path.size());
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F) {
            escaped += '%';
            text::append_hex(escaped, byte);
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// Gives nullopt when curl reports an error, which includes a part the URL does not have. The
// string curl allocates is copied and then released with curl_free.
std::optional<std::string> url_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
    char* raw = nullptr;
    if (curl_url_get(url, part, &raw, flags) != CURLUE_OK) return std::nullopt;
    CurlString owned(raw);
    return std::string(owned.get());
}

}  // namespace

std::optional<RequestTarget> split_url(std::string_view url) {
    // Converting first matters: the offsets below index the UTF-8 text, and escaping later works
    // on UTF-8 bytes rather than GBK ones.
    const std::string utf8 = text::gbk_to_utf8(url);
    const std::size_t scheme_end = utf8.find("://");
    if (scheme_end == std::string::npos) return std::nullopt;
    const std::string scheme = text::ascii_lowered(std::string_view(utf8).substr(0, scheme_end));
    if (scheme != "http" && scheme != "https") return std::nullopt;

    const std::size_t authority_start = scheme_end + 3;
    const std::size_t authority_end = utf8.find_first_of("/?#", authority_start);
    // With nothing after the host, authority_end is npos; the huge count that results is clamped
    // by substr to the end of the text.
    const std::string authority = utf8.substr(authority_start, authority_end - authority_start);
    if (authority.empty()) return std::nullopt;

    std::unique_ptr<CURLU, UrlCloser> parsed(curl_url());
    if (!parsed) return std::nullopt;
    // Only the origin is given to curl's parser, so blanks or other odd characters in the path
    // cannot make it reject the URL.
    const std::string origin = scheme + "://" + authority + "/";
    if (curl_url_set(parsed.get(), CURLUPART_URL, origin.c_str(), 0) != CURLUE_OK) return std::nullopt;
    std::optional<std::string> host = url_part(parsed.get(), CURLUPART_HOST);
    // CURLU_DEFAULT_PORT supplies 80 or 443 when the URL names no port; without the flag such a
    // URL would fail here.
    std::optional<std::string> port = url_part(parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!host || host->empty() || !port) return std::nullopt;

    RequestTarget target;
    target.secure = scheme == "https";
    target.host = std::move(*host);
    target.port = std::stol(*port);
    // Without a path the request goes to "/" and whatever followed the host is dropped.
    if (authority_end != std::string::npos && utf8[authority_end] == '/') {
        std::string rest = utf8.substr(authority_end);
        // The fragment belongs to the reader of the page, never to the request line.
        rest.resize(std::min(rest.size(), rest.find('#')));
        target.request_path = std::move(rest);
    } else {
        target.request_path = "/";
    }
    // Credentials written into the URL are not used; only host and port name the server.
    target.curl_url =
        scheme + "://" + target.host + ":" + std::to_string(target.port) + escape_unsafe(target.request_path);
    return target;
}

const char* verb_for(HttpMethod method) {
    // Indexed by the enum's value, so the order must match HttpMethod.
    static constexpr std::array<const char*, 8> verbs = {"GET",     "POST",   "HEAD",  "PUT",
                                                         "OPTIONS", "DELETE", "TRACE", "CONNECT"};
    const int number = static_cast<int>(method);
    if (number < 0 || number >= static_cast<int>(verbs.size())) return verbs[0];
    return verbs[static_cast<std::size_t>(number)];
}

Text build_header_block(const HttpRequest& request) {
    struct DefaultLine {
        std::string_view key;
        bool ignore_case;
        std::string_view line;
    };
    static constexpr std::array<DefaultLine, 6> defaults = {{
        {"User-Agent: ", true, "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)"},
        {"Accept: ", true, "Accept: text/html, application/xhtml+xml, */*"},
        {"Accept-Encoding: ", true, "Accept-Encoding: gbk, GB2312"},
        {"Accept-Language: ", true, "Accept-Language: zh-cn"},
        {"Content-Type:", false, "Content-Type: application/x-www-form-urlencoded"},
        {"Cache-Control: ", true, "Cache-Control: no-cache"},
    }};

    // The caller's lines carry no final CR LF; it is added here so the next line starts on its
    // own.
    Text block = request.extra_headers.empty() ? Text() : request.extra_headers + "\r\n";
    for (const DefaultLine& entry : defaults) {
        if (entry.key == "Content-Type:" && request.method != HttpMethod::Post) continue;
        // A default is added only if its key is not found in the block so far, so the caller's own
        // line wins.
        if (text::find(block, entry.key, 1, entry.ignore_case) != -1) continue;
        block += entry.line;
        block += "\r\n";
    }
    const Text& cookies = request.request_cookies.value_or(Text());
    // A Cookie line among the extra headers takes precedence over request_cookies; omitted and
    // empty cookies both add nothing.
    if (!cookies.empty() && text::find(block, "Cookie: ", 1, true) == -1) block += "Cookie: " + cookies + "\r\n";
    return block;
}

}  // namespace upm::http
