#pragma once
// Code page 936 <-> UTF-8 at the boundary of the JSON and regular-expression libraries. Plain
// ASCII, by far the most common case for paths and wire values, is passed through untouched.

#include <string>
#include <string_view>

#include "text/text.hpp"

namespace upm::script {

// Always valid UTF-8: what ICU cannot convert it substitutes.
std::string to_utf8(std::string_view gbk);
// Ends at the first NUL, as every Text does.
Text to_gbk(std::string_view utf8);

}  // namespace upm::script
