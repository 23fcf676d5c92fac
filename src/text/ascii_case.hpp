#pragma once
// Comparing names without ASCII letter case (header names, URL schemes, settings keys, the fixed
// names of a game directory). Bytes outside A-Z, code page 936 trail bytes among them, compare
// exactly; callers that walk double-byte characters fold single bytes with ascii_lower.

#include <string>
#include <string_view>

namespace upm::text {

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);
bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view start);
std::string ascii_lowered(std::string_view text);

}  // namespace upm::text
