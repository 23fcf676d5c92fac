#include "script/regex_translation.hpp"

#include <algorithm>
#include <limits>
#include <memory>

namespace upm::script {

namespace {

constexpr std::uint32_t kUnbounded = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint32_t kRepeatLimit = 65535;  // PCRE2's largest repeat count
constexpr int kNestLimit = 250;                // PCRE2's default nesting limit
constexpr std::size_t kOutputLimit = 1 << 20;  // written-out copies stop here

struct Term;
using Alternative = std::vector<Term>;
using Disjunction = std::vector<Alternative>;

struct Term {
    enum class Kind { Atom, Assertion, Backreference, Capture, Group, Ahead, NotAhead };
    Kind kind = Kind::Atom;
    std::string text;  // Atom and Assertion: their PCRE2 form
    std::uint32_t number = 0;  // Capture: the group; Backreference: the group referred to
    std::size_t reference = 0;  // Backreference: its index among the pattern's references
    std::unique_ptr<Disjunction> body;
    std::uint32_t min = 1;
    std::uint32_t max = 1;
    bool greedy = true;
    bool quantified = false;
    bool can_be_empty = false;  // the item itself, whatever its quantifier
    bool holds_capture = false;  // a capture group strictly inside
};

constexpr const char* kNothing = "(?:(?!))";  // matches nothing, and can be repeated

bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_octal(char32_t c) { return c >= '0' && c <= '7'; }
bool is_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
int hex_value(char32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
}
bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

std::u32string decode_utf8(std::string_view in) {
    std::u32string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size();) {
        const auto lead = static_cast<unsigned char>(in[i]);
        std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        for (std::size_t k = 1; k < length && i + k < in.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(in[i + k]) & 0x3F);
        out.push_back(c);
        i += length;
    }
    return out;
}

std::string hex_escape(char32_t c) {
    static constexpr char kDigits[] = "0123456789abcdef";
    char digits[8];
    std::size_t n = 0;
    do {
        digits[n++] = kDigits[c & 0xF];
        c >>= 4;
    } while (c && n < sizeof digits);
    std::string out = "\\x{";
    while (n) out += digits[--n];
    out += '}';
    return out;
}

// Joins pieces of the written-out pattern (GCC's -O3 misreads chains of string operator+).
template <typename... Pieces>
std::string concat(const Pieces&... pieces) {
    std::string out;
    (out.append(pieces), ...);
    return out;
}

std::string literal(char32_t c) {
    if (is_surrogate(c)) return kNothing;  // a subject never holds one
    if (is_letter(c) || is_digit(c)) return std::string(1, static_cast<char>(c));
    return hex_escape(c);
}

// Capture groups in the whole pattern, which decide what \N means wherever it stands.
std::uint32_t count_groups(std::u32string_view p) {
    std::uint32_t groups = 0;
    bool in_class = false;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const char32_t c = p[i];
        if (c == '\\') {
            ++i;
        } else if (in_class) {
            if (c == ']') in_class = false;
        } else if (c == '[') {
            in_class = true;
            if (i + 1 < p.size() && p[i + 1] == '^') ++i;
        } else if (c == '(' && (i + 1 >= p.size() || p[i + 1] != '?')) {
            ++groups;
        }
    }
    return groups;
}

class Parser {
public:
    Parser(std::u32string_view pattern, bool multiline)
        : p_(pattern), multiline_(multiline), total_groups_(count_groups(pattern)) {}

    bool parse(Disjunction& out) {
        if (!disjunction(out, 0)) return false;
        return i_ == p_.size();  // a ")" without its "("
    }
    std::uint32_t groups() const { return total_groups_; }
    // For each back-reference: whether it always meets its group cleared (see mark_cleared).
    std::vector<char> cleared_references() const {
        std::vector<char> out;
        for (const auto& r : references_) out.push_back(r.cleared);
        return out;
    }

private:
    bool at_end() const { return i_ >= p_.size(); }
    char32_t peek(std::size_t ahead = 0) const { return i_ + ahead < p_.size() ? p_[i_ + ahead] : 0; }

    bool disjunction(Disjunction& out, int depth) {
        if (depth > kNestLimit) return false;
        out.emplace_back();
        while (!at_end() && peek() != ')') {
            if (peek() == '|') {
                ++i_;
                out.emplace_back();
                continue;
            }
            if (!term(out.back(), depth)) return false;
        }
        return true;
    }

    // {n}, {n,} or {n,m} at the current position; leaves the position after it when `consume`.
    bool braced_quantifier(std::uint32_t& min, std::uint32_t& max, bool& valid_counts) {
        std::size_t j = i_ + 1;
        const auto number = [&](std::uint32_t& value) {
            const std::size_t from = j;
            std::uint64_t v = 0;
            while (j < p_.size() && is_digit(p_[j])) {
                v = std::min<std::uint64_t>(v * 10 + (p_[j] - '0'), std::uint64_t{kUnbounded} - 1);
                ++j;
            }
            value = static_cast<std::uint32_t>(v);
            return j > from;
        };
        if (!number(min)) return false;
        max = min;
        if (j < p_.size() && p_[j] == ',') {
            ++j;
            if (!number(max)) max = kUnbounded;
        }
        if (j >= p_.size() || p_[j] != '}') return false;
        i_ = j + 1;
        valid_counts = min <= max && min <= kRepeatLimit && (max == kUnbounded || max <= kRepeatLimit);
        return true;
    }

    bool starts_quantifier() {
        const char32_t c = peek();
        if (c == '*' || c == '+' || c == '?') return true;
        if (c != '{') return false;
        const std::size_t at = i_;
        std::uint32_t min = 0, max = 0;
        bool valid = false;
        const bool braced = braced_quantifier(min, max, valid);
        i_ = at;
        return braced;
    }

    bool quantifier(Term& t) {
        const char32_t c = peek();
        if (c == '*' || c == '+' || c == '?') {
            t.min = c == '+' ? 1 : 0;
            t.max = c == '?' ? 1 : kUnbounded;
            ++i_;
        } else if (c == '{') {
            bool valid = false;
            if (!braced_quantifier(t.min, t.max, valid)) return true;  // a literal "{" follows
            if (!valid) return false;
        } else {
            return true;
        }
        t.quantified = true;
        if (peek() == '?' && !at_end()) {
            t.greedy = false;
            ++i_;
        }
        return true;
    }

    // A back-reference inside a repeat that also holds its group, met before the group closes,
    // always finds the group cleared by the start of the iteration: no loop inside the iteration
    // can bring the matching back to it after the group. PCRE2 would see the previous iteration's
    // capture.
    void mark_cleared(std::size_t from, std::size_t to) {
        auto it = std::lower_bound(references_.begin(), references_.end(), from,
                                   [](const Reference& r, std::size_t at) { return r.at < at; });
        for (; it != references_.end() && it->at < to; ++it) {
            const auto& [open, close] = spans_[it->group];
            if (open >= from && close <= to && it->at < close) it->cleared = 1;
        }
    }

    bool term(Alternative& seq, int depth) {
        Term t;
        const std::size_t term_start = i_;
        const char32_t c = peek();
        if (c == '^' || c == '$' || (c == '\\' && (peek(1) == 'b' || peek(1) == 'B'))) {
            t.kind = Term::Kind::Assertion;
            t.can_be_empty = true;
            // In multiline mode ^ and $ hold at CR, at LF and between the two of CR LF, as in
            // ECMAScript. PCRE2's newline conventions cannot give that while the dot still matches
            // CR (VBScript's dot excludes only LF), so the anchors are lookarounds.
            std::string_view text;
            if (c == '^') {
                text = multiline_ ? "(?<![^\\n\\r])" : "\\A";
                ++i_;
            } else if (c == '$') {
                text = multiline_ ? "(?![^\\n\\r])" : "\\z";
                ++i_;
            } else {
                text = peek(1) == 'b' ? "\\b" : "\\B";
                i_ += 2;
            }
            t.text.append(text);
            if (starts_quantifier()) return false;  // nothing to repeat
            seq.push_back(std::move(t));
            return true;
        }
        if (c == '(') {
            ++i_;
            t.kind = Term::Kind::Capture;
            if (peek() == '?') {
                const char32_t kind = peek(1);
                if (kind == ':') t.kind = Term::Kind::Group;
                else if (kind == '=') t.kind = Term::Kind::Ahead;
                else if (kind == '!') t.kind = Term::Kind::NotAhead;
                else return false;  // lookbehind, names, flags and the rest are not ECMAScript
                i_ += 2;
            } else {
                t.number = ++groups_seen_;
            }
            t.body = std::make_unique<Disjunction>();
            if (!disjunction(*t.body, depth + 1) || peek() != ')' || at_end()) return false;
            ++i_;
            if (t.number) spans_[t.number] = {term_start, i_};
            t.can_be_empty = t.kind == Term::Kind::Ahead || t.kind == Term::Kind::NotAhead || empty_able(*t.body);
            t.holds_capture = holds_capture(*t.body);
        } else if (c == '.') {
            ++i_;
            t.text = ".";
        } else if (c == '[') {
            if (!character_class(t.text)) return false;
        } else if (c == '\\') {
            if (!atom_escape(t)) return false;
        } else if (c == '*' || c == '+' || c == '?' || (c == '{' && starts_quantifier())) {
            return false;  // nothing to repeat
        } else {
            ++i_;
            t.text = literal(c);
        }
        if (!quantifier(t)) return false;
        if (t.quantified) mark_cleared(term_start, i_);
        seq.push_back(std::move(t));
        return true;
    }

    static bool empty_able(const Disjunction& d) {
        for (const auto& alternative : d) {
            bool all = true;
            for (const auto& t : alternative) all = all && (t.can_be_empty || (t.quantified && t.min == 0));
            if (all) return true;
        }
        return false;
    }
    static bool holds_capture(const Disjunction& d) {
        for (const auto& alternative : d)
            for (const auto& t : alternative)
                if (t.kind == Term::Kind::Capture || t.holds_capture) return true;
        return false;
    }

    // An octal escape of up to three digits, the value at most 0377.
    char32_t legacy_octal() {
        char32_t value = p_[i_++] - '0';
        if (!at_end() && is_octal(peek())) {
            value = value * 8 + (p_[i_++] - '0');
            if (value < 040 && !at_end() && is_octal(peek())) value = value * 8 + (p_[i_++] - '0');
        }
        return value;
    }

    // After the backslash: \xHH, \uHHHH, or false with the position unchanged.
    bool hex_escape_value(char32_t& value) {
        const std::size_t digits = peek() == 'x' ? 2 : 4;
        value = 0;
        for (std::size_t k = 1; k <= digits; ++k) {
            const int v = hex_value(peek(k));
            if (v < 0) return false;
            value = value * 16 + static_cast<char32_t>(v);
        }
        i_ += digits + 1;
        return true;
    }

    // The escapes shared by atoms and classes, after the backslash; false when the escape is not
    // one of them.
    bool character_escape(char32_t& value, bool in_class) {
        const char32_t c = peek();
        switch (c) {
        case 'f': value = 0x0C; break;
        case 'n': value = 0x0A; break;
        case 'r': value = 0x0D; break;
        case 't': value = 0x09; break;
        case 'v': value = 0x0B; break;
        case 'x':
        case 'u':
            if (hex_escape_value(value)) return true;
            value = c;  // no digits: the letter itself
            break;
        case 'c':
            if (is_letter(peek(1)) || (in_class && (is_digit(peek(1)) || peek(1) == '_'))) {
                value = peek(1) % 32;
                i_ += 2;
                return true;
            }
            value = '\\';  // a backslash, and the "c" is read next as itself
            return true;
        default:
            if (is_digit(c)) {
                if (c == '8' || c == '9') {
                    value = c;
                    break;
                }
                value = legacy_octal();
                return true;
            }
            value = c;  // any other character stands for itself
            break;
        }
        ++i_;
        return true;
    }

    bool atom_escape(Term& t) {
        ++i_;
        if (at_end()) return false;
        const char32_t c = peek();
        if (c >= '1' && c <= '9') {
            std::size_t j = i_;
            std::uint64_t n = 0;
            while (j < p_.size() && is_digit(p_[j]) && n <= total_groups_) n = n * 10 + (p_[j++] - '0');
            if (n <= total_groups_) {
                t.kind = Term::Kind::Backreference;
                t.number = static_cast<std::uint32_t>(n);
                t.reference = references_.size();
                references_.push_back({i_ - 1, t.number, 0});
                t.can_be_empty = true;
                i_ = j;
                return true;
            }
        }
        if (c == 'd' || c == 'D' || c == 'w' || c == 'W' || c == 's' || c == 'S') {
            t.text = std::string{'\\', static_cast<char>(c)};
            ++i_;
            return true;
        }
        char32_t value = 0;
        character_escape(value, false);
        t.text = literal(value);
        return true;
    }

    // One member of a class: a character, or a class escape such as \d (`set` then holds it).
    bool class_atom(char32_t& value, std::string& set) {
        set.clear();
        if (p_[i_] != '\\') {
            value = p_[i_++];
            return true;
        }
        ++i_;
        if (at_end()) return false;
        const char32_t c = peek();
        if (c == 'd' || c == 'D' || c == 'w' || c == 'W' || c == 's' || c == 'S') {
            set = std::string{'\\', static_cast<char>(c)};
            ++i_;
            return true;
        }
        if (c == 'b') {
            value = 0x08;
            ++i_;
            return true;
        }
        return character_escape(value, true);
    }

    static void add_range(std::string& out, char32_t from, char32_t to) {
        // Surrogates never occur in a subject and PCRE2 refuses them: the range skips them.
        if (from <= 0xDFFF && to >= 0xD800) {
            if (from < 0xD800) add_range(out, from, 0xD7FF);
            if (to > 0xDFFF) add_range(out, 0xE000, to);
            return;
        }
        out += hex_escape(from);
        if (to == from) return;
        out += '-';
        out += hex_escape(to);
    }

    bool character_class(std::string& out) {
        ++i_;
        bool negated = false;
        if (peek() == '^' && !at_end()) {
            negated = true;
            ++i_;
        }
        std::string items;
        while (true) {
            if (at_end()) return false;
            if (peek() == ']') break;
            char32_t from = 0;
            std::string from_set;
            if (!class_atom(from, from_set)) return false;
            if (peek() == '-' && i_ + 1 < p_.size() && p_[i_ + 1] != ']') {
                ++i_;
                char32_t to = 0;
                std::string to_set;
                if (!class_atom(to, to_set)) return false;
                if (from_set.empty() && to_set.empty()) {
                    if (from > to) return false;  // a range out of order
                    add_range(items, from, to);
                } else {
                    // A class escape at either end: the "-" is itself.
                    if (from_set.empty()) add_range(items, from, from);
                    items += from_set + hex_escape('-');
                    if (to_set.empty()) add_range(items, to, to);
                    items += to_set;
                }
            } else if (from_set.empty()) {
                add_range(items, from, from);
            } else {
                items += from_set;
            }
        }
        ++i_;
        // PCRE2's empty class fails even where its quantifier allows no iteration: a class that
        // holds nothing is written as a group that fails.
        out = !negated && items.empty() ? kNothing : concat(negated ? "[^" : "[", items, "]");
        return true;
    }

    std::u32string_view p_;
    std::size_t i_ = 0;
    bool multiline_;
    std::uint32_t total_groups_;
    std::uint32_t groups_seen_ = 0;
    struct Reference {
        std::size_t at;
        std::uint32_t group;
        char cleared;
    };
    std::vector<Reference> references_;  // in the order of the pattern
    // Each group's opening and closing position (index 0 unused); a later group's is 0 to 0.
    std::vector<std::pair<std::size_t, std::size_t>> spans_ = std::vector<std::pair<std::size_t, std::size_t>>(total_groups_ + 1);
};

std::string quantifier_text(std::uint32_t min, std::uint32_t max, bool greedy) {
    std::string out;
    if (min == 0 && max == kUnbounded) {
        out.push_back('*');
    } else if (min == 1 && max == kUnbounded) {
        out.push_back('+');
    } else if (min == 0 && max == 1) {
        out.push_back('?');
    } else {
        out.push_back('{');
        out.append(std::to_string(min));
        if (max != min) out.push_back(',');
        if (max != min && max != kUnbounded) out.append(std::to_string(max));
        out.push_back('}');
    }
    if (!greedy) out.push_back('?');
    return out;
}

}  // namespace

class RegexEmitter {
public:
    RegexEmitter(RegexTranslation& result, std::vector<char> cleared) : r_(result), cleared_(std::move(cleared)) {
        r_.instances_.push_back({});
        r_.copies_.resize(r_.groups_ + 1);
    }

    bool emit(const Disjunction& d) {
        disjunction(d, 0);
        if (overflow_) return false;
        // Back-references are written last: the copies of a group after them are known only now.
        std::string& out = r_.pcre2_;
        out.reserve(pending_.size() + references_.size() * 8);
        std::size_t from = 0;
        for (const auto& [at, group] : references_) {
            out.append(pending_, from, at - from);
            const auto& copies = r_.copies_[group];
            std::string reference = concat("\\g{", std::to_string(copies.front().first), "}");
            for (std::size_t k = 1; k < copies.size(); ++k) {
                const std::string n = std::to_string(copies[k].first);
                reference = concat("(?(", n, ")\\g{", n, "}|", reference, ")");
            }
            out += copies.size() > 1 ? concat("(?:", reference, ")") : reference;
            from = at;
        }
        out.append(pending_, from);
        r_.has_callouts_ = has_callouts_;
        return true;
    }

private:
    void disjunction(const Disjunction& d, std::size_t instance) {
        for (std::size_t k = 0; k < d.size() && !overflow_; ++k) {
            if (k) pending_ += '|';
            for (const auto& t : d[k]) term(t, instance);
        }
    }

    void atom(const Term& t, std::size_t instance) {
        switch (t.kind) {
        case Term::Kind::Atom:
        case Term::Kind::Assertion: pending_ += t.text; break;
        case Term::Kind::Backreference:
            if (cleared_[t.reference]) pending_ += "(?:)";
            else references_.emplace_back(pending_.size(), t.number);
            break;
        case Term::Kind::Capture:
            r_.copies_[t.number].emplace_back(++pcre2_groups_, instance);
            pending_ += "(";
            disjunction(*t.body, instance);
            pending_ += ")";
            break;
        case Term::Kind::Group:
        case Term::Kind::Ahead:
        case Term::Kind::NotAhead:
            pending_ += t.kind == Term::Kind::Group ? "(?:" : t.kind == Term::Kind::Ahead ? "(?=" : "(?!";
            disjunction(*t.body, instance);
            pending_ += ")";
            break;
        }
    }

    // One iteration of a repeat, its start marked by an empty group.
    std::size_t marked_iteration(const Term& t, std::size_t set, bool check) {
        const std::size_t instance = r_.instances_.size();
        const std::uint32_t marker = ++pcre2_groups_;
        r_.instances_.push_back({marker});
        r_.sets_[set].instances.push_back(instance);
        pending_ += "(?:()";
        atom(t, instance);
        if (check) {
            pending_ += concat("(?C\"", std::to_string(marker), "\")");
            has_callouts_ = true;
        }
        pending_ += ")";
        return instance;
    }

    void term(const Term& t, std::size_t instance) {
        if (pending_.size() > kOutputLimit) overflow_ = true;
        if (overflow_) return;
        if (!t.quantified) {
            atom(t, instance);
            return;
        }
        const bool lookahead = t.kind == Term::Kind::Ahead || t.kind == Term::Kind::NotAhead;
        const bool marks = t.holds_capture;
        const bool check = t.max > t.min && t.can_be_empty;
        if (t.max == 0 || (!marks && !check)) {
            if (lookahead || t.max == 0) pending_ += "(?:";
            atom(t, instance);
            if (lookahead || t.max == 0) pending_ += ")";
            pending_ += quantifier_text(t.min, t.max, t.greedy);
            return;
        }
        const std::size_t set = r_.sets_.size();
        r_.sets_.push_back({instance, {}});
        // Iterations up to the minimum may match nothing; past it they may not.
        const std::uint32_t written = check ? t.min : 0;
        if (written > 0 && !t.holds_capture && t.kind != Term::Kind::Capture) {
            // Nothing to read back from those iterations: PCRE2 may repeat the item itself.
            pending_ += "(?:";
            atom(t, instance);
            pending_ += ")";
            pending_ += quantifier_text(written, written, true);
        } else {
            for (std::uint32_t k = 0; k < written && !overflow_; ++k) {
                marked_iteration(t, set, false);
                if (pending_.size() > kOutputLimit) overflow_ = true;
            }
        }
        marked_iteration(t, set, check);
        pending_ += quantifier_text(t.min - written, t.max == kUnbounded ? kUnbounded : t.max - written, t.greedy);
    }

    RegexTranslation& r_;
    std::vector<char> cleared_;
    std::string pending_;
    std::vector<std::pair<std::size_t, std::uint32_t>> references_;
    std::uint32_t pcre2_groups_ = 0;
    bool has_callouts_ = false;
    bool overflow_ = false;
};

std::optional<RegexTranslation> RegexTranslation::translate(std::string_view pattern, bool multiline) {
    const std::u32string code_points = decode_utf8(pattern);
    Parser parser(code_points, multiline);
    Disjunction tree;
    if (!parser.parse(tree)) return std::nullopt;
    RegexTranslation result;
    result.groups_ = parser.groups();
    RegexEmitter emitter(result, parser.cleared_references());
    if (!emitter.emit(tree)) return std::nullopt;
    return result;
}

void RegexTranslation::read_captures(const std::size_t* ovector, std::size_t unset, std::vector<std::size_t>& out,
                                     std::vector<char>& scratch) const {
    out.assign(2 * (groups_ + 1), unset);
    out[0] = ovector[0];
    out[1] = ovector[1];
    if (sets_.empty()) {
        // No repeat needed marking: each group was written once and PCRE2's capture is the one.
        for (std::uint32_t g = 1; g <= groups_; ++g) {
            out[2 * g] = ovector[2 * copies_[g].front().first];
            out[2 * g + 1] = ovector[2 * copies_[g].front().first + 1];
        }
        return;
    }
    const auto start = [&](std::uint32_t group) { return ovector[2 * group]; };
    // The iteration that counts in each repeat: the last one that ran within the iteration of the
    // repeat around it that counts. Sets come in the order written, so a set's parent is decided
    // before it.
    std::vector<char>& counts = scratch;
    counts.assign(instances_.size(), 0);
    counts[0] = 1;
    for (const auto& set : sets_) {
        if (!counts[set.parent]) continue;
        const std::size_t floor = set.parent == 0 ? 0 : start(instances_[set.parent].marker);
        for (auto it = set.instances.rbegin(); it != set.instances.rend(); ++it) {
            const std::size_t at = start(instances_[*it].marker);
            if (at != unset && at >= floor) {
                counts[*it] = 1;
                break;
            }
        }
    }
    for (std::uint32_t g = 1; g <= groups_; ++g) {
        for (const auto& [group, instance] : copies_[g]) {
            if (!counts[instance] || start(group) == unset) continue;
            if (instance != 0 && start(group) < start(instances_[instance].marker)) continue;
            out[2 * g] = ovector[2 * group];
            out[2 * g + 1] = ovector[2 * group + 1];
            break;
        }
    }
}

}  // namespace upm::script
