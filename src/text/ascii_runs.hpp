#pragma once
// Finding where runs of ASCII bytes start and end. Bytes below 0x80 stand for the same ASCII
// characters in code page 936 and in UTF-8, so such runs are copied as they are and only the
// rest is converted. Eight bytes at a time, since the texts run to megabytes; inline, since
// every conversion of a short value goes through here too.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace upm::text {

namespace ascii_runs_detail {

template <bool high>
inline std::size_t next_of_kind(std::string_view text, std::size_t pos) noexcept {
    // The lowest set mark is the first byte only in little-endian order.
    static_assert(std::endian::native == std::endian::little);
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    while (pos + 8 <= text.size()) {
        std::uint64_t chunk;
        std::memcpy(&chunk, text.data() + pos, 8);
        const std::uint64_t marks = (high ? chunk : ~chunk) & kHighBits;
        if (marks) return pos + static_cast<std::size_t>(std::countr_zero(marks)) / 8;
        pos += 8;
    }
    while (pos < text.size() && (static_cast<unsigned char>(text[pos]) >= 0x80) != high) ++pos;
    return pos;
}

}  // namespace ascii_runs_detail

// The first position at or after pos whose byte is 0x80 or above, or the size.
inline std::size_t next_high_byte(std::string_view text, std::size_t pos = 0) noexcept {
    return ascii_runs_detail::next_of_kind<true>(text, pos);
}

// The first position at or after pos whose byte is below 0x80, or the size.
inline std::size_t next_ascii_byte(std::string_view text, std::size_t pos = 0) noexcept {
    return ascii_runs_detail::next_of_kind<false>(text, pos);
}

inline bool is_ascii(std::string_view text) noexcept { return next_high_byte(text) == text.size(); }

}  // namespace upm::text
