#include "script/code_page.hpp"

#include <cstring>

#include "text/encoding.hpp"

namespace upm::script {

bool is_ascii(std::string_view bytes) noexcept {
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    while (n >= 8) {
        std::uint64_t chunk;
        std::memcpy(&chunk, p, 8);
        if (chunk & 0x8080808080808080ULL) return false;
        p += 8;
        n -= 8;
    }
    for (; n > 0; --n, ++p)
        if (static_cast<unsigned char>(*p) >= 0x80) return false;
    return true;
}

std::string to_utf8(std::string_view gbk) {
    if (is_ascii(gbk)) return std::string(gbk);
    return text::gbk_to_utf8(gbk);
}

Text to_gbk(std::string_view utf8) {
    if (auto nul = utf8.find('\0'); nul != std::string_view::npos) utf8 = utf8.substr(0, nul);
    if (is_ascii(utf8)) return Text(utf8);
    return text::utf8_to_gbk(utf8);
}

}  // namespace upm::script
