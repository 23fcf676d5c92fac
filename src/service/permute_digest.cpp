/*
 * Checks a list of piece numbers and uses it to rearrange a digest text. permute_digest() does not
 * check the numbers itself, so it must be given an arrangement that parse_arrangement() accepted.
 */
#include "service/permute_digest.hpp"

#include <algorithm>
#include <charconv>

namespace upm::service {

namespace {

bool is_outer_group(const int* first) {
    std::array<int, 4> group{first[0], first[1], first[2], first[3]};
    // Sorting a copy leaves the order free but still catches repeats: 16 2 1 15 passes, 1 1 2 16
    // does not.
    std::sort(group.begin(), group.end());
    return group == std::array<int, 4>{1, 2, 15, 16};
}

bool is_half(const int* first, int start) {
    for (int i = 0; i < 8; ++i) {
        if (first[i] != start + i) return false;
    }
    return true;
}

}  // namespace

std::optional<Arrangement> parse_arrangement(std::string_view text) {
    Arrangement pieces{};
    std::size_t count = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] == ' ') {
            ++pos;
            continue;
        }
        const std::size_t end = std::min(text.find(' ', pos), text.size());
        int value = 0;
        const auto [ptr, ec] = std::from_chars(text.data() + pos, text.data() + end, value);
        // Stopping short of end refuses a token such as "7x", and the count test refuses a 25th
        // number before it is written past the array.
        if (ec != std::errc{} || ptr != text.data() + end || count == pieces.size()) return std::nullopt;
        pieces[count++] = value;
        pos = end;
    }
    if (count != pieces.size()) return std::nullopt;
    const int* p = pieces.data();
    const bool halves = (is_half(p + 4, 1) && is_half(p + 12, 9)) || (is_half(p + 4, 9) && is_half(p + 12, 1));
    if (!halves || !is_outer_group(p) || !is_outer_group(p + 20)) return std::nullopt;
    return pieces;
}

bool valid_signing_key(std::string_view key) {
    return key.size() == 6 && std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Text permute_digest(std::string_view digest, const Arrangement& arrangement) {
    Text sign;
    sign.reserve(48);
    for (const int piece : arrangement) {
        // Piece 16 starts at offset 30, the last pair of 32 characters. A pair that a shorter
        // digest lacks adds nothing.
        const auto at = static_cast<std::size_t>(2 * (piece - 1));
        sign += at + 2 <= digest.size() ? digest.substr(at, 2) : std::string_view{};
    }
    return sign;
}

}  // namespace upm::service
