/*
 * Turns the raw header block and body of a finished response into the fields of HttpResponse and
 * the body text. The converted header block comes first, since the status, cookies and location
 * are cut from it. Cookies are merged only after the header lines are read, and the body is
 * decoded last.
 */
#include "http/response_processing.hpp"

#include "http/charset_decode.hpp"
#include "http/cookie_merge.hpp"
#include "script/regex_matcher.hpp"
#include "text/ascii_case.hpp"
#include "text/encoding.hpp"

namespace upm::http {
namespace {

constexpr std::string_view kSetCookie = "Set-Cookie";
constexpr std::string_view kLineEnd = "\r\n";

// The text starts at offset 9, just past "HTTP/1.1 ", so "HTTP/1.1 200 OK" gives "200 OK". A block
// too short or without a line end gives an empty status.
Text status_text(std::string_view headers) {
    if (headers.size() < 10) return {};
    const std::size_t end = headers.find(kLineEnd, 9);
    if (end == std::string_view::npos) return {};
    return Text(headers.substr(9, end - 9));
}

// Attributes after the first ";" are dropped: "Set-Cookie: a=1; Path=/" gives "a=1".
Text cookie_value(std::string_view line) {
    if (line.find(';') != std::string_view::npos) return text::trim(text::text_between(line, "Set-Cookie:", ";"));
    const Text stripped = text::replace_pairs(line, {{"Set-Cookie:", ""}});
    return text::trim(stripped);
}

bool is_location_line(std::string_view line) { return text::starts_with_ignoring_ascii_case(line, "location: "); }

void read_header_lines(const Text& headers, HttpResponse& response, UserInterface& ui) {
    for (const Text& line : text::split(headers, kLineEnd)) {
        if (line.find(kSetCookie) != Text::npos) {
            response.response_cookies += cookie_value(line);
            response.response_cookies += "; ";
        }
        // 10 is the length of "location: "; a later location line replaces an earlier one.
        if (is_location_line(line)) response.location = line.substr(10);
        ui.process_events();
    }
    Text& cookies = response.response_cookies;
    // Drops the separator after the last cookie: "a=1; b=2; " becomes "a=1; b=2". The size check
    // keeps the unsigned subtraction from wrapping.
    cookies.resize(cookies.size() >= 2 ? cookies.size() - 2 : 0);
}

Text declared_charset(const Text& body_text) {
    script::RegexMatcher matcher;
    if (!matcher.search(R"(<meta.+?charset=[^\w]?([-\w]+))", text::left(body_text, 1024))) return {};
    return matcher.group_text(1, 1);
}

}  // namespace

Text process_response(RawResponse raw, std::optional<Text>& request_cookies, bool merge_cookies, HttpResponse& response,
                      UserInterface& ui) {
    response.response_headers = text::utf16_to_gbk(raw.header_block_utf16);
    response.status = status_text(response.response_headers);
    response.response_headers = text::replace_pairs(response.response_headers, {{kSetCookie, kSetCookie}});
    read_header_lines(response.response_headers, response, ui);

    if (merge_cookies && request_cookies)
        response.response_cookies = merge_cookie_texts(*request_cookies, response.response_cookies);

    response.response_bytes = std::move(raw.body);
    Text text = text::text_from_bytes(response.response_bytes);

    const Text charset = declared_charset(text);
    // Program text is already code page 936, so these two names need no conversion. When decoding
    // fails, the text taken from the raw bytes stays.
    if (!charset.empty() && charset != "gbk" && charset != "gb2312") {
        if (std::optional<Text> decoded = decode_charset(response.response_bytes, charset)) text = std::move(*decoded);
    }
    ui.process_events();
    return text;
}

}  // namespace upm::http
