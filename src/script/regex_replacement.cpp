/*
 * Expands one replacement template for a single match, appending to the caller's string without
 * clearing it. A single left-to-right pass copies plain text up to each dollar sign, then decides
 * from the next character what to append. Inserted text is not scanned again, so a dollar sign
 * inside a captured group stays literal.
 */
#include "script/regex_replacement.hpp"

namespace upm::script {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void expand_replacement(std::string_view replacement, std::string_view subject, std::span<const std::size_t> offsets,
                        std::size_t unset, std::string& out) {
    // Pair 0 is the whole match, so 6 offsets mean 2 groups; fewer than 2 offsets would wrap this
    // unsigned subtraction.
    const std::size_t groups = offsets.size() / 2 - 1;
    const auto span = [&](std::size_t group) {
        const std::size_t begin = offsets[2 * group];
        const std::size_t end = offsets[2 * group + 1];
        return begin == unset || end < begin ? std::string_view() : subject.substr(begin, end - begin);
    };
    std::size_t i = 0;
    while (i < replacement.size()) {
        const std::size_t dollar = replacement.find('$', i);
        if (dollar == std::string_view::npos || dollar + 1 >= replacement.size()) {
            out.append(replacement.substr(i));
            break;
        }
        out.append(replacement.substr(i, dollar - i));
        const char next = replacement[dollar + 1];
        // Assumes a two-character marker; branches that consume more or less reset the position.
        i = dollar + 2;
        if (next == '$') {
            out += '$';
        } else if (next == '&') {
            out.append(span(0));
        } else if (next == '`') {
            out.append(subject.substr(0, offsets[0]));
        } else if (next == '\'') {
            out.append(subject.substr(offsets[1]));
        } else if (is_digit(next)) {
            const bool has_two = dollar + 2 < replacement.size() && is_digit(replacement[dollar + 2]);
            // Zero means no usable second digit. With 3 groups, "$10" fails as 10 and becomes
            // group 1 followed by "0", while "$03" is group 3.
            const std::size_t two = has_two ? static_cast<std::size_t>((next - '0') * 10 + (replacement[dollar + 2] - '0')) : 0;
            const auto one = static_cast<std::size_t>(next - '0');
            if (two >= 1 && two <= groups) {
                out.append(span(two));
                i = dollar + 3;
            } else if (one >= 1 && one <= groups) {
                out.append(span(one));
            } else {
                // Resuming just after the dollar sign lets the digit be copied as plain text.
                out += '$';
                i = dollar + 1;
            }
        } else {
            out += '$';
            i = dollar + 1;
        }
    }
}

}  // namespace upm::script
