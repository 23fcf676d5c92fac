#pragma once
// The rearrangement of a 32-character digest text into the 48-character sign.

#include <array>
#include <optional>
#include <string_view>

#include "text/text.hpp"

namespace upm::service {

// Piece numbers 1 to 16; piece n is characters 2n-1 and 2n of the digest text.
using Arrangement = std::array<int, 24>;

// 24 numbers separated by blanks, forming groups of 4, 8, 8 and 4 pieces: the middle groups are
// pieces 1-8 and 9-16 (each in order, the two in either order) and each outer group uses
// pieces 1, 2, 15 and 16 once. Anything else is no arrangement.
std::optional<Arrangement> parse_arrangement(std::string_view text);

// Exactly six decimal digits.
bool valid_signing_key(std::string_view key);

// Expects 32 characters; returns the 48 characters the arrangement names.
Text permute_digest(std::string_view digest, const Arrangement& arrangement);

}  // namespace upm::service
