#pragma once
// One regular-expression search (ECMAScript syntax and captures, \w and \s ASCII only) over a
// code page 936 subject, and questions about its result. Matches and groups count from 1; positions are 0-based
// byte offsets into the subject, -2 when not found. Copies share the last search.

#include <memory>
#include <string_view>

#include "text/text.hpp"

namespace upm::script {

class RegexMatcher {
public:
    struct Search;

    RegexMatcher();
    RegexMatcher(const RegexMatcher& other) noexcept;
    RegexMatcher& operator=(const RegexMatcher& other) noexcept;
    ~RegexMatcher();

    // True when the pattern compiled and the search ran, even when nothing matched. With
    // quote_marker every "#引号" in the pattern stands for a double quote. The dot never matches
    // a line feed.
    bool search(std::string_view pattern, std::string_view subject, bool case_sensitive = false, bool multiline = true,
                bool global = true, bool quote_marker = false);
    void reserved() const;
    Text get_pattern() const;
    // The last subject with the matches of the last search replaced; ECMAScript's markers are
    // understood: "$$", "$&", "$`", "$'", "$n" and "$nn".
    Text replace(std::string_view replacement = {}) const;
    int match_count() const;
    Text match_text(int match, int* position = nullptr) const;
    // A group that took no part in its match, and every number out of range, give an empty text.
    Text group_text(int match, int group, int* position = nullptr) const;
    int group_count() const;

private:
    std::shared_ptr<const Search> search_;
};

}  // namespace upm::script
