/*
 * Searches, cuts, trims and replaces in code page 936 text kept as raw bytes. The scanning
 * functions advance by char_length(), so the second byte of a double-byte character is not
 * mistaken for a character of its own. find(), split(), text_between() and replace_pairs() reach
 * their matches through find_from(), which asks matches_at() at each character start. left(),
 * right() and middle() count plain bytes instead. Public positions are 1-based and internal ones
 * 0-based; start_index() and find() convert between them.
 */
#include "text/text.hpp"

#include <algorithm>
#include <limits>

#include "text/ascii_case.hpp"

namespace upm::text {

namespace {

constexpr std::string_view full_width_space = "\xA1\xA1";
constexpr std::string_view quote_placeholder = "#\xD2\xFD\xBA\xC5";  // "#引号"

// The cast matters where char is signed: 0xA1 would otherwise be negative and fail the comparison.
bool is_lead_byte(char c) { return static_cast<unsigned char>(c) >= 0x80; }

// Length of the character that starts at pos: two for a lead byte with a byte after it.
std::size_t char_length(std::string_view text, std::size_t pos) {
    // A lead byte that ends the text counts as one byte, so pos plus the result never passes
    // text.size().
    return is_lead_byte(text[pos]) && pos + 1 < text.size() ? 2 : 1;
}

// Case folding applies to single-byte characters only: the second byte of a double-byte
// character may be an ASCII letter, and folding it would confuse two different characters.
bool matches_at(std::string_view text, std::size_t pos, std::string_view needle, bool ignore_case) {
    // pos must not exceed text.size(): the subtraction is unsigned and would wrap.
    if (text.size() - pos < needle.size()) return false;
    if (!ignore_case) return text.compare(pos, needle.size(), needle) == 0;
    for (std::size_t i = 0; i < needle.size();) {
        if (is_lead_byte(needle[i])) {
            const std::size_t n = std::min<std::size_t>(2, needle.size() - i);
            // Both bytes compare exactly, so 0x81 0x41 and 0x81 0x61 stay different although their
            // second bytes are "A" and "a".
            if (text.compare(pos + i, n, needle.substr(i, n)) != 0) return false;
            i += n;
        } else {
            if (ascii_lower(text[pos + i]) != ascii_lower(needle[i])) return false;
            ++i;
        }
    }
    return true;
}

// 0-based position of the first match at a character start at or after from, or npos. The
// scan treats from itself as a character start. An empty needle matches at from unless nothing
// is left to search.
std::size_t find_from(std::string_view text, std::string_view needle, std::size_t from, bool ignore_case) {
    if (from >= text.size()) return std::string_view::npos;
    if (needle.empty()) return from;
    // Stepping by whole characters keeps D0 C4 from being found in D6 D0 C4 E3, where those bytes
    // belong to two neighbouring characters.
    for (std::size_t pos = from; pos < text.size(); pos += char_length(text, pos)) {
        if (matches_at(text, pos, needle, ignore_case)) return pos;
    }
    return std::string_view::npos;
}

std::size_t start_index(int start) { return start < 1 ? 0 : static_cast<std::size_t>(start - 1); }

bool blank_at(std::string_view text, std::size_t pos) {
    // compare() clips at the end of the text, so a lone final A1 is not a blank. pos must be a
    // character start.
    return text[pos] == ' ' || text.compare(pos, full_width_space.size(), full_width_space) == 0;
}

Text replace_one_pair(std::string_view text, const ReplacePair& pair, const ReplaceOptions& options) {
    const std::size_t from = start_index(options.start);
    if (pair.search.empty() || from >= text.size()) return Text(text);
    // A negative count replaces nothing; an absent one sets no practical limit.
    long long budget = options.count ? std::max(*options.count, 0) : std::numeric_limits<long long>::max();
    Text out(text.substr(0, from));
    std::size_t copied = from;
    while (budget > 0) {
        const std::size_t pos = find_from(text, pair.search, copied, !options.match_case);
        if (pos == std::string_view::npos) break;
        out.append(text.substr(copied, pos - copied)).append(pair.replacement);
        // The search goes on behind the match in the input, so a replacement is not searched
        // again: "a" to "aa" turns "aba" into "aabaa" and ends.
        copied = pos + pair.search.size();
        --budget;
    }
    out.append(text.substr(copied));
    return out;
}

}  // namespace

Text text_from_bytes(ByteView bytes) {
    const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    return Text(bytes.begin(), end);
}

// The view borrows the bytes of text, which must outlive it.
ByteView as_bytes(std::string_view text) { return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}; }

Text trim(std::string_view text) {
    // Walk by characters so that A1 A1 is only taken where it really is a full-width space.
    std::size_t first = text.size();
    std::size_t last_end = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t len = char_length(text, pos);
        if (!blank_at(text, pos)) {
            first = std::min(first, pos);
            last_end = pos + len;
        }
        pos += len;
    }
    // A text of blanks alone leaves first at text.size() and last_end at 0, which gives the empty
    // result.
    return first < last_end ? Text(text.substr(first, last_end - first)) : Text();
}

Text remove_blanks(std::string_view text) {
    Text out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t len = char_length(text, pos);
        if (!blank_at(text, pos)) out.append(text.substr(pos, len));
        pos += len;
    }
    return out;
}

std::vector<Text> split(std::string_view text, std::string_view separator) {
    std::vector<Text> pieces;
    if (text.empty()) return pieces;
    // An empty separator would match at from again and again without advancing, so it is handled
    // before the loop.
    if (separator.empty()) return {Text(text)};
    std::size_t from = 0;
    for (std::size_t pos = find_from(text, separator, 0, false); pos != std::string_view::npos;
         pos = find_from(text, separator, from, false)) {
        pieces.emplace_back(text.substr(from, pos - from));
        from = pos + separator.size();
    }
    // "a,,b," gives "a", "" and "b": after the last comma from equals text.size(), so no piece
    // follows.
    if (from < text.size()) pieces.emplace_back(text.substr(from));
    return pieces;
}

Text left(std::string_view text, int n) {
    if (n <= 0) return {};
    return Text(text.substr(0, static_cast<std::size_t>(n)));
}

Text right(std::string_view text, int n) {
    if (n <= 0) return {};
    const auto count = std::min(text.size(), static_cast<std::size_t>(n));
    return Text(text.substr(text.size() - count));
}

Text middle(std::string_view text, int start, int n) {
    if (start < 1 || static_cast<std::size_t>(start) > text.size() || n <= 0) return {};
    return Text(text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(n)));
}

int find(std::string_view text, std::string_view needle, int start, bool ignore_case) {
    const std::size_t pos = find_from(text, needle, start_index(start), ignore_case);
    return pos == std::string_view::npos ? -1 : static_cast<int>(pos + 1);
}

Text text_between(std::string_view text, std::string_view start_marker, std::string_view end_marker, int start,
                  bool ignore_case) {
    const ReplaceOptions every_placeholder{std::nullopt, 1, true};
    const Text opening = replace_one_pair(start_marker, {quote_placeholder, "\""}, every_placeholder);
    const Text closing = replace_one_pair(end_marker, {quote_placeholder, "\""}, every_placeholder);
    // An empty end marker would match right at the content's start. An empty start marker is
    // allowed and makes the content begin at start.
    if (closing.empty()) return {};
    const std::size_t found = find_from(text, opening, start_index(start), ignore_case);
    if (found == std::string_view::npos) return {};
    const std::size_t content = found + opening.size();
    // Searching from content lets one marker serve as both: with a double quote for each, a"b"c
    // gives b.
    const std::size_t end = find_from(text, closing, content, ignore_case);
    if (end == std::string_view::npos) return {};
    return Text(text.substr(content, end - content));
}

Text replace_pairs(std::string_view templ, std::initializer_list<ReplacePair> pairs, const ReplaceOptions& options) {
    Text result(templ);
    if (result.empty()) return result;
    // Order matters: "a" to "b" followed by "b" to "c" turns "a" into "c".
    for (const ReplacePair& pair : pairs) result = replace_one_pair(result, pair, options);
    return result;
}

std::int32_t integer_value(std::string_view text) {
    // Digits beyond the 32-bit range saturate at its nearer end rather than wrap.
    constexpr long long max = std::numeric_limits<std::int32_t>::max();
    constexpr long long min = std::numeric_limits<std::int32_t>::min();
    std::size_t pos = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) pos = 1;
    long long value = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        value = value * 10 + (text[pos] - '0');
        // Capping in each round keeps value from overflowing. The cap is max + 1, or 2147483648,
        // so that "-2147483648" still reaches min exactly, while the same digits without a sign
        // are clamped to 2147483647.
        if (value > max + 1) value = max + 1;
    }
    if (negative) value = -value;
    return static_cast<std::int32_t>(std::clamp(value, min, max));
}

}  // namespace upm::text
