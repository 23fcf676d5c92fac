#include "service/query_encoding.hpp"

#include "text/encoding.hpp"

namespace upm::service {

namespace {

bool kept_as_is(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '=';
}

}  // namespace

Text encode_query_value(std::string_view value) {
    static constexpr char hex[] = "0123456789ABCDEF";
    const std::string utf8 = text::gbk_to_utf8(value);
    Text out;
    out.reserve(utf8.size());
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if (kept_as_is(c)) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

}  // namespace upm::service
