/*
 * Converts text to and from XML's predefined references. Both directions share one table, so
 * unescaping an escaped value gives that value back. Each builds a new text in one pass from the
 * left.
 */
#include "servers/xml_text.hpp"

#include <array>
#include <utility>

namespace upm::servers {
namespace {

constexpr std::array<std::pair<char, std::string_view>, 5> kReferences{
    {{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\'', "&apos;"}}};

}  // namespace

Text xml_escape(std::string_view value) {
    Text out;
    out.reserve(value.size());
    for (const char c : value) {
        std::string_view replacement;
        for (const auto& [plain, reference] : kReferences)
            if (c == plain) replacement = reference;
        if (replacement.empty())
            out.push_back(c);
        else
            out.append(replacement);
    }
    return out;
}

Text xml_unescape(std::string_view value) {
    Text out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size();) {
        bool replaced = false;
        if (value[i] == '&') {
            for (const auto& [plain, reference] : kReferences) {
                // Near the end substr yields fewer characters, so a cut-off "&am" matches nothing
                // and is copied as it is.
                if (value.substr(i, reference.size()) == reference) {
                    out.push_back(plain);
                    // Steps over the whole reference: in "&amp;lt;" i goes from 0 to 5, and "lt;"
                    // is then copied unchanged.
                    i += reference.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out.push_back(value[i++]);
    }
    return out;
}

}  // namespace upm::servers
