// Arbitrary bytes as text from outside on its way to a terminal, through each conversion it may
// take (UTF-8 to code page 936 and back, an RCON line made fit to show): what the filter lets
// out holds no control character (C0, DEL, C1) and is UTF-8, and text without any keeps its bytes.

#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cli/terminal.hpp"
#include "rcon/rcon_lines.hpp"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

// Every character is whole UTF-8 and no control; a line feed only where kept.
bool fit_for_terminal(std::string_view text, bool line_feeds) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) return false;
        if (c == '\n' && line_feeds) continue;
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
    }
    return true;
}

void check(std::string_view text) {
    using upm::cli::Lines;
    using upm::cli::safe_for_terminal;
    const std::string shown = safe_for_terminal(text);
    require(fit_for_terminal(shown, false));
    require(fit_for_terminal(safe_for_terminal(text, Lines::keep), true));
    if (fit_for_terminal(text, false)) require(shown == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    check(input);
    // A service text or folder name: UTF-8 to the program's code page 936 text, and out again.
    check(upm::cli::utf8(upm::cli::from_utf8(input)));
    // An RCON answer line: made fit to show (no controls in the program's text either), then out.
    const upm::Text line = upm::rcon::display_line(input);
    for (const char c : line) require((static_cast<unsigned char>(c) >= 0x20 || c == '\t') && c != 0x7F);
    check(upm::cli::utf8(line));
    return 0;
}
