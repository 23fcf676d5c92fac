// Response processing and cookie merging on arbitrary bytes. The input is split at the first
// 0xFF 0xFE pair into a header block (taken as code page 936 text, handed over as UTF-16), a
// body, and the cookies the request sent (after a second pair).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "http/cookie_merge.hpp"
#include "http/response_processing.hpp"
#include "text/encoding.hpp"

namespace {

class QuietUi : public upm::UserInterface {
public:
    using upm::UserInterface::show_message;
    void show_message(const upm::Text&, upm::MessageIcon, const upm::Reason&) override {}
    void process_events() override {}
};

std::string_view take(std::string_view& rest) {
    const std::size_t cut = rest.find("\xFF\xFE");
    std::string_view piece = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 2);
    return piece;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const std::string_view headers = take(rest);
    const std::string_view body = take(rest);
    const std::string_view cookies = rest;

    QuietUi ui;
    const upm::Bytes block = upm::text::gbk_to_utf16(upm::text::text_from_bytes(upm::text::as_bytes(headers)));
    std::optional<upm::Text> request_cookies;
    if (!cookies.empty()) request_cookies = upm::text::text_from_bytes(upm::text::as_bytes(cookies));
    upm::http::HttpResponse response;
    upm::http::process_response({block, upm::Bytes(body.begin(), body.end())}, request_cookies, true, response, ui);

    upm::Text old_cookies = upm::text::text_from_bytes(upm::text::as_bytes(headers));
    upm::Text new_cookies = upm::text::text_from_bytes(upm::text::as_bytes(body.substr(0, 4096)));
    upm::http::merge_cookie_texts(old_cookies, new_cookies);
    return 0;
}
