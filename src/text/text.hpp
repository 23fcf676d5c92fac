#pragma once
// The text model every part of the program shares: a Text is a std::string holding code page
// 936 (GBK) bytes and never a NUL; positions are 1-based byte positions and a failed search is -1.
// Bytes is a separate type for byte arrays that may hold NUL (bodies, UTF-16, UTF-8).

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace upm {

using Text = std::string;
using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

}  // namespace upm

namespace upm::text {

// Bytes as text: everything up to the first NUL byte (or all of them when there is none).
Text text_from_bytes(ByteView bytes);
ByteView as_bytes(std::string_view text);

// Blanks are the ASCII space and the full-width space A1 A1; nothing else is removed.
Text trim(std::string_view text);
Text remove_blanks(std::string_view text);

// An empty piece between two separators counts; an empty piece after a final separator does not;
// the empty text gives no pieces.
std::vector<Text> split(std::string_view text, std::string_view separator);

Text left(std::string_view text, int n);
Text right(std::string_view text, int n);
Text middle(std::string_view text, int start, int n);

// 1-based position of the first occurrence at or after start (below 1 means 1), or -1. Only
// character starts are tried: a double-byte character is stepped over as a whole.
int find(std::string_view text, std::string_view needle, int start = 1, bool ignore_case = false);

// The bytes between the first start marker at or after start and the first end marker after it;
// "#引号" in either marker stands for a double quote.
Text text_between(std::string_view text, std::string_view start_marker, std::string_view end_marker, int start = 1,
                  bool ignore_case = false);

struct ReplacePair {
    std::string_view search;
    std::string_view replacement;
};

struct ReplaceOptions {
    std::optional<int> count;  // at most this many replacements per pair; all when empty
    int start = 1;             // bytes before it are copied unchanged; 0 stands for 1
    bool match_case = false;
};

// Applies the pairs one after another, each to the result of the one before.
Text replace_pairs(std::string_view templ, std::initializer_list<ReplacePair> pairs,
                   const ReplaceOptions& options = {});

// An optional sign and the decimal digits after it; 0 without leading digits.
std::int32_t integer_value(std::string_view text);

}  // namespace upm::text
