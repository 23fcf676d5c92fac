#include "script/code_page.hpp"

#include <bit>
#include <cstdint>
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

namespace {

// Where the first NUL is (or the size), and whether a byte of 0x80 or above comes before it, in
// one pass eight bytes at a time: every value read goes through here.
struct TextScan {
    std::size_t length;
    bool ascii;
};

TextScan scan_text(std::string_view bytes) noexcept {
    // The lowest marked byte is the first one only in little-endian order.
    static_assert(std::endian::native == std::endian::little);
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    bool ascii = true;
    std::size_t pos = 0;
    for (; pos + 8 <= bytes.size(); pos += 8) {
        std::uint64_t chunk;
        std::memcpy(&chunk, bytes.data() + pos, 8);
        // Marks every zero byte's high bit, and maybe bytes after the first zero, never before.
        const std::uint64_t zeros = (chunk - kOnes) & ~chunk & kHighBits;
        if (zeros) {
            const int shift = std::countr_zero(zeros) - 7;
            const std::uint64_t before = shift ? chunk & ((std::uint64_t{1} << shift) - 1) : 0;
            return {pos + static_cast<std::size_t>(shift) / 8, ascii && !(before & kHighBits)};
        }
        if (chunk & kHighBits) ascii = false;
    }
    for (; pos < bytes.size() && bytes[pos] != '\0'; ++pos)
        if (static_cast<unsigned char>(bytes[pos]) >= 0x80) ascii = false;
    return {pos, ascii};
}

}  // namespace

Text to_gbk(std::string_view utf8) {
    const TextScan scan = scan_text(utf8);
    utf8 = utf8.substr(0, scan.length);
    if (scan.ascii) return Text(utf8);
    return text::utf8_to_gbk(utf8);
}

}  // namespace upm::script
