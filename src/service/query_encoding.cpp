/*
 * Makes a code page 936 text fit for a URL query by converting it to UTF-8 and then
 * percent-encoding it byte by byte.
 */
#include "service/query_encoding.hpp"

#include "text/encoding.hpp"
#include "text/hex.hpp"

namespace upm::service {

namespace {

bool kept_as_is(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '=';
}

}  // namespace

Text encode_query_value(std::string_view value) {
    const std::string utf8 = text::gbk_to_utf8(value);
    Text out;
    out.reserve(utf8.size());
    for (const char ch : utf8) {
        // Unsigned, so bytes above 0x7F don't turn negative; "a b" becomes "a%20b".
        const auto c = static_cast<unsigned char>(ch);
        if (kept_as_is(c)) {
            out += ch;
        } else {
            out += '%';
            text::append_hex(out, c);
        }
    }
    return out;
}

}  // namespace upm::service
