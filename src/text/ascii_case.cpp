/*
 * Folds both sides byte by byte through ascii_lower, so lengths never change and no locale is
 * consulted.
 */
#include "text/ascii_case.hpp"

#include <algorithm>

namespace upm::text {

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    // Sizes are compared first because std::equal reads as many bytes from b as a holds.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view start) {
    return text.size() >= start.size() && equals_ignoring_ascii_case(text.substr(0, start.size()), start);
}

std::string ascii_lowered(std::string_view text) {
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), ascii_lower);
    return lowered;
}

}  // namespace upm::text
