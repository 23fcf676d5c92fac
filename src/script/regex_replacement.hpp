#pragma once
// ECMAScript replacement markers in PCRE2's (non-extended) substitution syntax.

#include <cstdint>
#include <string>
#include <string_view>

namespace upm::script {

// "$$" a dollar sign, "$&" the match, "$n" and "$nn" a group when the pattern has it; any other
// dollar sign stands for itself.
std::string pcre2_replacement(std::string_view ecmascript, std::uint32_t group_count);

}  // namespace upm::script
