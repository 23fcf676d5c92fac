#include "script/regex_replacement.hpp"

namespace upm::script {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string pcre2_replacement(std::string_view in, std::uint32_t group_count) {
    std::string out;
    out.reserve(in.size());
    std::size_t i = 0;
    while (i < in.size()) {
        char c = in[i];
        if (c != '$' || i + 1 >= in.size()) {
            out += c == '$' ? "$$" : std::string(1, c);
            ++i;
            continue;
        }
        char next = in[i + 1];
        if (next == '$') {
            out += "$$";
            i += 2;
        } else if (next == '&') {
            out += "${0}";
            i += 2;
        } else if (is_digit(next)) {
            // Two digits name a group when the pattern has that many, else one digit may.
            unsigned two = i + 2 < in.size() && is_digit(in[i + 2])
                               ? static_cast<unsigned>((next - '0') * 10 + (in[i + 2] - '0'))
                               : 0;
            unsigned one = static_cast<unsigned>(next - '0');
            if (two >= 1 && two <= group_count) {
                out += "${" + std::to_string(two) + "}";
                i += 3;
            } else if (one >= 1 && one <= group_count) {
                out += "${" + std::to_string(one) + "}";
                i += 2;
            } else {
                out += "$$";
                ++i;
            }
        } else {
            out += "$$";
            ++i;
        }
    }
    return out;
}

}  // namespace upm::script
