#define PCRE2_CODE_UNIT_WIDTH 8
#include "script/regex_matcher.hpp"

#include <pcre2.h>

#include <charconv>
#include <optional>
#include <vector>

#include "script/code_page.hpp"
#include "script/regex_replacement.hpp"
#include "script/regex_translation.hpp"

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

// The translated pattern spells out its anchors and escapes; the options keep PCRE2 from reading
// anything more into it: [^] matches any character, and a back-reference to a group without a
// value matches the empty text, as in ECMAScript.
std::uint32_t compile_options(bool ignore_case) {
    std::uint32_t options = PCRE2_UTF | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_MATCH_UNSET_BACKREF | PCRE2_NEVER_BACKSLASH_C;
    if (ignore_case) options |= PCRE2_CASELESS;
    return options;
}

// An iteration of a repeat past its minimum that matched nothing fails, as in ECMAScript. The
// callout stands at the end of the iteration and names the empty group that marks its start.
int fail_empty_iteration(pcre2_callout_block* block, void*) {
    const auto* text = reinterpret_cast<const char*>(block->callout_string);
    std::uint32_t marker = 0;
    std::from_chars(text, text + block->callout_string_length, marker);
    if (marker == 0 || marker >= block->capture_top) return 0;
    return block->offset_vector[2 * marker] == block->current_position ? 1 : 0;
}

// What one match or substitution runs with; the JIT stack must outlive it.
struct MatchLimits {
    JitStackPtr jit_stack;
    MatchContextPtr context;
};

// Empty context when memory runs out.
MatchLimits match_limits(const pcre2_code* code, bool callouts) {
    MatchLimits limits;
    limits.context.reset(pcre2_match_context_create(nullptr));
    if (!limits.context) return limits;
    pcre2_set_match_limit(limits.context.get(), kMatchLimit);
    pcre2_set_heap_limit(limits.context.get(), kHeapLimitKiB);
    if (callouts) pcre2_set_callout(limits.context.get(), fail_empty_iteration, nullptr);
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
        // Start and end byte offsets into the UTF-8 subject of the match and of each of the
        // pattern's groups, as ECMAScript leaves them (PCRE2_UNSET: no value).
        std::vector<PCRE2_SIZE> offsets;
    };

    Text pattern;
    Text subject;
    std::string subject_utf8;
    bool ignore_case = true;
    bool global = true;
    std::optional<RegexTranslation> translation;
    CodePtr code;
    std::uint32_t groups = 0;
    bool ran = false;
    std::vector<Match> matches;

    // The found text and the position the Windows component's caller computes for it.
    Text found_text(std::size_t match, std::uint32_t group) const;
    int position_of(std::string_view found, std::size_t first_index) const;
    bool run();
};

bool RegexMatcher::Search::run() {
    MatchDataPtr data(pcre2_match_data_create_from_pattern(code.get(), nullptr));
    const MatchLimits limits = match_limits(code.get(), translation->has_callouts());
    if (!data || !limits.context) return false;
    const auto* bytes = reinterpret_cast<PCRE2_SPTR>(subject_utf8.data());
    const std::size_t length = subject_utf8.size();
    std::size_t start = 0;
    std::size_t counted_to = 0;
    std::size_t units = 0;
    std::uint32_t check = 0;  // the subject's UTF-8 is checked once, on the first call
    std::vector<char> scratch;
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
        translation->read_captures(ovector, PCRE2_UNSET, match.offsets, scratch);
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
    ran = true;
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
        // The dot excludes LF only, as VBScript's does; the anchors are spelt out by the translation.
        pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);
        search->translation = RegexTranslation::translate(to_utf8(search->pattern), multiline);
        if (!search->translation) return false;
        const std::string& translated = search->translation->pcre2_pattern();
        int error = 0;
        PCRE2_SIZE error_offset = 0;
        search->code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated.data()), translated.size(),
                                         compile_options(search->ignore_case), &error, &error_offset, context.get()));
        if (!search->code) return false;
        // Where the JIT cannot run (no support, or no executable memory) the interpreter does.
        if (search->subject_utf8.size() >= kJitFromBytes) pcre2_jit_compile(search->code.get(), PCRE2_JIT_COMPLETE);
        search->groups = search->translation->group_count();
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
        if (!search_ || !search_->ran) return {};
        const std::string marker_text = to_utf8(replacement);
        const std::string& subject = search_->subject_utf8;
        std::string out;
        out.reserve(subject.size());
        std::size_t from = 0;
        for (const auto& match : search_->matches) {
            out.append(subject, from, match.offsets[0] - from);
            expand_replacement(marker_text, subject, match.offsets, PCRE2_UNSET, out);
            from = match.offsets[1];
        }
        out.append(subject, from);
        return to_gbk(out);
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
