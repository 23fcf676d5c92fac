/*
 * Looks up each byte's digits high half first: 0x3F splits into 3 and 15, giving "3F".
 */
#include "text/hex.hpp"

namespace upm::text {

void append_hex(std::string& out, unsigned char byte) {
    static constexpr char digits[] = "0123456789ABCDEF";
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
}

std::string hex_text(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) append_hex(out, static_cast<unsigned char>(c));
    return out;
}

}  // namespace upm::text
