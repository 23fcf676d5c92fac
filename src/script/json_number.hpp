#pragma once
// The number texts of a JSON document.

#include <optional>
#include <string>
#include <string_view>

namespace upm::script {

// ECMAScript Number::toString: shortest round-trip digits, 1e+21, 1e-7, -0 as 0; non-finite
// numbers give "null" as the JSON text form writes them.
std::string ecmascript_number_text(double number);

// printf "%.13g" as the Windows C runtime writes it: the exponent has at least three digits
// (1e+013, 1e-005), and infinities read 1.#INF.
std::string windows_g13_text(double number);

// The number "%.13g" keeps: at most 13 significant digits.
double round_to_13_digits(double number);

// A decimal number, optionally signed and surrounded by blanks; nothing else.
std::optional<double> spelled_number(std::string_view text);

}  // namespace upm::script
