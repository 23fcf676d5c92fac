#pragma once
// ECMAScript's replacement text, expanded for one match over the match's own offsets.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace upm::script {

// Appends the replacement for the match whose start and end offsets into `subject` are
// `offsets[0..1]`, group n's `offsets[2n..2n+1]` (`unset` when the group has no value):
// "$$" a dollar sign, "$&" the match, "$`" the subject before it, "$'" the subject after it,
// "$n" and "$nn" the group when the pattern has it (empty when it has no value; two digits first,
// then one); any other dollar sign stands for itself.
void expand_replacement(std::string_view replacement, std::string_view subject, std::span<const std::size_t> offsets,
                        std::size_t unset, std::string& out);

}  // namespace upm::script
