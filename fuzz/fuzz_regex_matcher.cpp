// The declared-charset search of the response processing over arbitrary page text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "script/regex_matcher.hpp"

// Searches at most the first 1024 bytes and, on a match, exercises group, match and replacement
// reads, whose results are not compared.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view page(reinterpret_cast<const char*>(data), size);
    upm::script::RegexMatcher matcher;
    if (matcher.search("<meta.+?charset=[^\\w]?([-\\w]+)", page.substr(0, 1024))) {
        int position = 0;
        matcher.group_text(1, 1, &position);
        // Matches count from 1, so the count is itself the last index.
        matcher.match_text(matcher.match_count(), &position);
        matcher.replace("[$1]");
    }
    return 0;
}
