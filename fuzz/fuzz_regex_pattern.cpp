// Arbitrary patterns over arbitrary subjects: the first line is the pattern, the rest the subject;
// the first byte's low bits choose case, multiline and global. Replacing every match by itself
// must give the subject back (as the matcher holds it, after the code page round trip).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "script/code_page.hpp"
#include "script/regex_matcher.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 4096) return 0;
    const unsigned flags = data[0];
    std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    input = input.substr(0, input.find('\0'));  // a Text never holds a NUL
    const std::size_t line = input.find('\n');
    const std::string_view pattern = std::string_view(input).substr(0, line);
    const std::string_view subject =
        line == std::string::npos ? std::string_view() : std::string_view(input).substr(line + 1);
    upm::script::RegexMatcher matcher;
    if (!matcher.search(pattern, subject, flags & 1, flags & 2, flags & 4)) return 0;
    int position = 0;
    for (int i = 1; i <= matcher.match_count(); ++i) {
        matcher.match_text(i, &position);
        for (int g = 0; g <= matcher.group_count() + 1; ++g) matcher.group_text(i, g, &position);
    }
    matcher.replace("$`$'$1$12$$$");
    if (matcher.replace("$&") != upm::script::to_gbk(upm::script::to_utf8(subject))) std::abort();
    return 0;
}
