#pragma once
// ECMAScript patterns checked and rewritten for PCRE2, and the captures of a PCRE2 match read
// back as ECMAScript leaves them.
//
// The syntax is ECMAScript's, with the readings every engine of the component's kind takes where
// the letter of the language would refuse: an escaped letter with no meaning is the letter (\A is
// "A"), a `]`, `{` or `}` that is no quantifier is literal, `-` after a class escape in a class is
// literal, and \N beyond the number of groups is an octal escape (\8 and \9 the digits). What only
// PCRE2 knows (lookbehind, named groups, inline flags, possessive and doubled quantifiers, verbs,
// callouts) is refused.
//
// Two things ECMAScript does at each iteration of a repeat that PCRE2 does not:
//   - the captures inside the repeated item are cleared, so after the match a group holds what
//     the last iteration captured or nothing: each such repeat gets an empty marker group at the
//     start of its iteration, and a capture that began before the marker of the last iteration
//     is dropped when the captures are read back;
//   - an iteration past the minimum that matches nothing fails: a callout after the item fails it
//     when the current position is still the marker's. Iterations up to the minimum may be empty,
//     so an item that can match nothing is written out that many times before its loop.
// A group written out more than once gets a PCRE2 group for each copy; a back-reference to it
// takes the last copy that is set. What this does not give: a back-reference inside a repeat still
// sees a previous iteration's capture, and a capture made by a lookahead at the very end of one
// iteration survives into the next one that starts there.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace upm::script {

class RegexTranslation {
public:
    // Empty when the pattern is not ECMAScript, nests more than 250 groups deep or writes out too
    // large. `pattern` is UTF-8.
    static std::optional<RegexTranslation> translate(std::string_view pattern, bool multiline);

    // To compile with PCRE2_UTF; its callouts are strings holding a marker group's number.
    const std::string& pcre2_pattern() const { return pcre2_; }
    bool has_callouts() const { return has_callouts_; }
    // The pattern's own capture groups.
    std::uint32_t group_count() const { return groups_; }

    // The whole match and each of the pattern's groups (start and end offsets, `unset` for a group
    // with no value) from the ovector of a match of the translated pattern. `scratch` is working
    // space kept between calls.
    void read_captures(const std::size_t* ovector, std::size_t unset, std::vector<std::size_t>& out,
                       std::vector<char>& scratch) const;

private:
    struct Instance {
        std::uint32_t marker = 0;  // the group that marks its start; 0: the whole pattern, which has none
    };
    struct RepeatSet {
        std::size_t parent = 0;
        std::vector<std::size_t> instances;  // the written-out copies, then the loop
    };
    friend class RegexEmitter;

    std::string pcre2_;
    bool has_callouts_ = false;
    std::uint32_t groups_ = 0;
    std::vector<Instance> instances_;
    std::vector<RepeatSet> sets_;
    // For each group of the pattern (index 0 unused): its PCRE2 groups and the instance of each.
    std::vector<std::vector<std::pair<std::uint32_t, std::size_t>>> copies_;
};

}  // namespace upm::script
