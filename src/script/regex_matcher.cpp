#define PCRE2_CODE_UNIT_WIDTH 8
#include "script/regex_matcher.hpp"

#include <pcre2.h>

#include <vector>

#include "script/code_page.hpp"
#include "script/regex_replacement.hpp"

namespace upm::script {

namespace {

// A pattern that backtracks catastrophically fails within the match limit instead of hanging the
// user-interface thread; one that nests deeper than the frames or stack below fails likewise.
// Ordinary patterns (a repeated group over a few hundred kilobytes) fit. Long subjects run on the
// JIT, which counts only backtracking against the limit and keeps a repeated group in about 55
// bytes a character of its stack (reserved up front, filled only as needed); a short one, such as
// the page head searched for its character set, is not worth the JIT's compile time, and the
// interpreter's frames for it stay small.
constexpr std::uint32_t kMatchLimit = 1'000'000;
constexpr std::uint32_t kHeapLimitKiB = 256 * 1024;
constexpr std::size_t kJitFromBytes = 8 * 1024;
constexpr PCRE2_SIZE kJitStackStart = 32 * 1024;
constexpr PCRE2_SIZE kJitStackMax = 64 * 1024 * 1024;

constexpr std::string_view kQuoteMarker = "#\xd2\xfd\xba\xc5";  // "#引号" in code page 936

struct CodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct MatchContextDeleter {
    void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};
struct CompileContextDeleter {
    void operator()(pcre2_compile_context* context) const { pcre2_compile_context_free(context); }
};
struct JitStackDeleter {
    void operator()(pcre2_jit_stack* stack) const { pcre2_jit_stack_free(stack); }
};

using CodePtr = std::unique_ptr<pcre2_code, CodeDeleter>;
using MatchDataPtr = std::unique_ptr<pcre2_match_data, MatchDataDeleter>;
using MatchContextPtr = std::unique_ptr<pcre2_match_context, MatchContextDeleter>;
using JitStackPtr = std::unique_ptr<pcre2_jit_stack, JitStackDeleter>;

Text replace_quote_marker(std::string_view pattern) {
    Text out;
    std::size_t from = 0;
    for (auto at = pattern.find(kQuoteMarker); at != std::string_view::npos; at = pattern.find(kQuoteMarker, from)) {
        out.append(pattern.substr(from, at - from)).push_back('"');
        from = at + kQuoteMarker.size();
    }
    out.append(pattern.substr(from));
    return out;
}

// ECMAScript behaviour where PCRE2 differs: \u escapes, [^] and [], unset back-references matching
// empty, $ only at the very end; \C could split a character and is refused.
std::uint32_t compile_options(bool ignore_case, bool multiline) {
    std::uint32_t options = PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_MATCH_UNSET_BACKREF |
                            PCRE2_DOLLAR_ENDONLY | PCRE2_NEVER_BACKSLASH_C;
    if (ignore_case) options |= PCRE2_CASELESS;
    if (multiline) options |= PCRE2_MULTILINE;
    return options;
}

// What one match or substitution runs with; the JIT stack must outlive it.
struct MatchLimits {
    JitStackPtr jit_stack;
    MatchContextPtr context;
};

// Empty context when memory runs out.
MatchLimits match_limits(const pcre2_code* code) {
    MatchLimits limits;
    limits.context.reset(pcre2_match_context_create(nullptr));
    if (!limits.context) return limits;
    pcre2_set_match_limit(limits.context.get(), kMatchLimit);
    pcre2_set_heap_limit(limits.context.get(), kHeapLimitKiB);
    std::size_t jit_size = 0;
    if (pcre2_pattern_info(code, PCRE2_INFO_JITSIZE, &jit_size) == 0 && jit_size > 0) {
        limits.jit_stack.reset(pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr));
        if (!limits.jit_stack) {
            limits.context.reset();
            return limits;
        }
        pcre2_jit_stack_assign(limits.context.get(), nullptr, limits.jit_stack.get());
    }
    return limits;
}

// In multiline mode ^ and $ hold at CR, at LF and between the two of CR LF, as in ECMAScript.
// PCRE2's newline conventions cannot give that while the dot still matches CR (VBScript's dot
// excludes only LF), so the newline stays LF and the two anchors become lookarounds. Escapes,
// \Q...\E, classes and (?#...) comments are copied as they stand.
std::string with_line_anchors(std::string_view pattern) {
    std::string out;
    out.reserve(pattern.size() + 32);
    const auto copy_to = [&](std::size_t& i, std::size_t end) {
        end = std::min(end, pattern.size());
        out.append(pattern.substr(i, end - i));
        i = end;
    };
    const auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    bool in_class = false;
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        if (c == '\\') {
            const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
            if (next == 'Q') {
                const std::size_t end = pattern.find("\\E", i + 2);
                copy_to(i, end == std::string_view::npos ? end : end + 2);
            } else if (next == 'c') {
                copy_to(i, i + 3);  // \c and its control letter, which may be any character
            } else if (is_letter(next) && i + 2 < pattern.size() && pattern[i + 2] == '{') {
                const std::size_t end = pattern.find('}', i + 3);  // \p{^L}, \x{41} and the like
                copy_to(i, end == std::string_view::npos ? end : end + 1);
            } else {
                copy_to(i, i + 2);
            }
        } else if (in_class) {
            if (c == ']') in_class = false;
            if (c == '[' && i + 1 < pattern.size() &&
                std::string_view(":.=").find(pattern[i + 1]) != std::string_view::npos) {
                const std::size_t end = pattern.find(std::string{pattern[i + 1], ']'}, i + 2);  // [:alpha:]
                copy_to(i, end == std::string_view::npos ? i + 1 : end + 2);
            } else {
                copy_to(i, i + 1);
            }
        } else if (c == '[') {
            in_class = true;
            // A ] right after [ or [^ closes the class, which is then empty (or takes everything).
            copy_to(i, i + 1 + (i + 1 < pattern.size() && pattern[i + 1] == '^'));
        } else if (pattern.substr(i, 3) == "(?#") {
            const std::size_t end = pattern.find(')', i + 3);
            copy_to(i, end == std::string_view::npos ? end : end + 1);
        } else if (pattern.substr(i, 3) == "(?^") {
            copy_to(i, i + 3);  // PCRE2's option reset, not an anchor
        } else if (c == '^') {
            out += "(?<![^\\n\\r])";
            ++i;
        } else if (c == '$') {
            out += "(?![^\\n\\r])";
            ++i;
        } else {
            copy_to(i, i + 1);
        }
    }
    return out;
}

// Length of the UTF-8 sequence that starts with this byte.
std::size_t utf8_length(unsigned char lead) {
    if (lead < 0xC0) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    return 4;
}

// UTF-16 code units of the UTF-8 text, the unit in which the Windows component counts positions.
std::size_t utf16_units(std::string_view utf8) {
    std::size_t units = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) != 0x80) ++units;
        if (c >= 0xF0) ++units;
    }
    return units;
}

}  // namespace

struct RegexMatcher::Search {
    struct Match {
        std::size_t first_index = 0;  // in UTF-16 code units
        // Start and end byte offsets into the UTF-8 subject; group 0 is the whole match.
        std::vector<PCRE2_SIZE> offsets;
    };

    Text pattern;
    Text subject;
    std::string subject_utf8;
    bool ignore_case = true;
    bool global = true;
    CodePtr code;
    std::uint32_t groups = 0;
    std::vector<Match> matches;

    // The found text and the position the Windows component's caller computes for it.
    Text found_text(std::size_t match, std::uint32_t group) const;
    int position_of(std::string_view found, std::size_t first_index) const;
    bool run();
};

bool RegexMatcher::Search::run() {
    MatchDataPtr data(pcre2_match_data_create_from_pattern(code.get(), nullptr));
    const MatchLimits limits = match_limits(code.get());
    if (!data || !limits.context) return false;
    const auto* bytes = reinterpret_cast<PCRE2_SPTR>(subject_utf8.data());
    const std::size_t length = subject_utf8.size();
    std::size_t start = 0;
    std::size_t counted_to = 0;
    std::size_t units = 0;
    std::uint32_t check = 0;  // the subject's UTF-8 is checked once, on the first call
    while (start <= length) {
        int rc = pcre2_match(code.get(), bytes, length, start, check, data.get(), limits.context.get());
        check = PCRE2_NO_UTF_CHECK;
        if (rc == PCRE2_ERROR_NOMATCH) break;
        if (rc < 0) {
            matches.clear();
            return false;
        }
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
        Match match;
        match.offsets.assign(ovector, ovector + 2 * (groups + 1));
        units += utf16_units(std::string_view(subject_utf8).substr(counted_to, ovector[0] - counted_to));
        counted_to = ovector[0];
        match.first_index = units;
        const std::size_t end = ovector[1];
        const bool empty = ovector[1] == ovector[0];
        matches.push_back(std::move(match));
        if (!global) break;
        // As in ECMAScript, an empty match moves the next search on by one character.
        if (empty) {
            if (end >= length) break;
            start = end + utf8_length(static_cast<unsigned char>(subject_utf8[end]));
        } else {
            start = end;
        }
    }
    return true;
}

Text RegexMatcher::Search::found_text(std::size_t match, std::uint32_t group) const {
    const auto& offsets = matches[match].offsets;
    PCRE2_SIZE begin = offsets[2 * group];
    PCRE2_SIZE end = offsets[2 * group + 1];
    if (begin == PCRE2_UNSET || end < begin) return {};
    return to_gbk(std::string_view(subject_utf8).substr(begin, end - begin));
}

int RegexMatcher::Search::position_of(std::string_view found, std::size_t first_index) const {
    // The character position is taken as a byte offset; a character is at least one byte, so the
    // byte search that follows never starts after the text.
    const std::size_t from = first_index > 0 ? first_index - 1 : 0;
    if (found.empty()) return from < subject.size() ? 0 : -2;
    int at = text::find(subject, found, static_cast<int>(from) + 1, ignore_case);
    return at < 0 ? -2 : at - 1;
}

RegexMatcher::RegexMatcher() = default;
RegexMatcher::RegexMatcher(const RegexMatcher& other) noexcept = default;
RegexMatcher& RegexMatcher::operator=(const RegexMatcher& other) noexcept = default;
RegexMatcher::~RegexMatcher() = default;

bool RegexMatcher::search(std::string_view pattern, std::string_view subject, bool case_sensitive, bool multiline,
                          bool global, bool quote_marker) {
    try {
        search_.reset();
        auto search = std::make_shared<Search>();
        search->pattern = quote_marker ? replace_quote_marker(pattern) : Text(pattern);
        search->subject = Text(subject);
        search->subject_utf8 = to_utf8(subject);
        search->ignore_case = !case_sensitive;
        search->global = global;
        search_ = search;

        std::unique_ptr<pcre2_compile_context, CompileContextDeleter> context(pcre2_compile_context_create(nullptr));
        if (!context) return false;
        pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);
        const std::string pattern_utf8 =
            multiline ? with_line_anchors(to_utf8(search->pattern)) : to_utf8(search->pattern);
        int error = 0;
        PCRE2_SIZE error_offset = 0;
        search->code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern_utf8.data()), pattern_utf8.size(),
                                         compile_options(search->ignore_case, multiline), &error, &error_offset,
                                         context.get()));
        if (!search->code) return false;
        // Where the JIT cannot run (no support, or no executable memory) the interpreter does.
        if (search->subject_utf8.size() >= kJitFromBytes) pcre2_jit_compile(search->code.get(), PCRE2_JIT_COMPLETE);
        pcre2_pattern_info(search->code.get(), PCRE2_INFO_CAPTURECOUNT, &search->groups);
        return search->run();
    } catch (...) {
        if (search_) std::const_pointer_cast<Search>(search_)->matches.clear();
        return false;
    }
}

void RegexMatcher::reserved() const {}

Text RegexMatcher::get_pattern() const { return search_ ? search_->pattern : Text(); }

Text RegexMatcher::replace(std::string_view replacement) const {
    try {
        if (!search_ || !search_->code) return {};
        const std::string substitute = pcre2_replacement(to_utf8(replacement), search_->groups);
        MatchDataPtr data(pcre2_match_data_create_from_pattern(search_->code.get(), nullptr));
        const MatchLimits limits = match_limits(search_->code.get());
        if (!data || !limits.context) return {};
        std::uint32_t options = PCRE2_SUBSTITUTE_OVERFLOW_LENGTH | PCRE2_SUBSTITUTE_UNSET_EMPTY;
        if (search_->global) options |= PCRE2_SUBSTITUTE_GLOBAL;
        const std::string& subject = search_->subject_utf8;
        std::string out(subject.size() + substitute.size() + 64, '\0');
        for (int attempt = 0; attempt < 2; ++attempt) {
            PCRE2_SIZE length = out.size();
            int rc = pcre2_substitute(search_->code.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(),
                                      0, options, data.get(), limits.context.get(),
                                      reinterpret_cast<PCRE2_SPTR>(substitute.data()), substitute.size(),
                                      reinterpret_cast<PCRE2_UCHAR*>(out.data()), &length);
            if (rc >= 0) {
                out.resize(length);
                return to_gbk(out);
            }
            if (rc != PCRE2_ERROR_NOMEMORY) return {};
            out.assign(length, '\0');
        }
        return {};
    } catch (...) {
        return {};
    }
}

int RegexMatcher::match_count() const { return search_ ? static_cast<int>(search_->matches.size()) : 0; }

Text RegexMatcher::match_text(int match, int* position) const {
    try {
        Text found;
        std::size_t first_index = 0;
        if (match >= 1 && match <= match_count()) {
            const auto index = static_cast<std::size_t>(match - 1);
            found = search_->found_text(index, 0);
            first_index = search_->matches[index].first_index;
        }
        if (position) *position = search_ ? search_->position_of(found, first_index) : -2;
        return found;
    } catch (...) {
        if (position) *position = -2;
        return {};
    }
}

Text RegexMatcher::group_text(int match, int group, int* position) const {
    try {
        Text found;
        std::size_t first_index = 0;
        if (match >= 1 && match <= match_count()) {
            const auto index = static_cast<std::size_t>(match - 1);
            first_index = search_->matches[index].first_index;
            if (group >= 1 && static_cast<std::uint32_t>(group) <= search_->groups)
                found = search_->found_text(index, static_cast<std::uint32_t>(group));
        }
        if (position) *position = search_ ? search_->position_of(found, first_index) : -2;
        return found;
    } catch (...) {
        if (position) *position = -2;
        return {};
    }
}

int RegexMatcher::group_count() const {
    return search_ && !search_->matches.empty() ? static_cast<int>(search_->groups) : 0;
}

}  // namespace upm::script
