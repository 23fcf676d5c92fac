// Arbitrary bytes from an RCON listener, fed in arbitrary pieces: the reader keeps its limits
// (no line longer than the limit, no line end or trailing blank inside a line) and every line
// made fit to show holds no control character but tab, after its conversion to code page 936.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "rcon/rcon_lines.hpp"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

void check_line(std::string_view line, std::size_t limit) {
    require(!line.empty() && line.size() <= limit);
    require(line.find_first_of("\r\n") == std::string_view::npos);
    require(line.back() != ' ' && line.back() != '\t' && line.back() != '\0');
    for (const char c : upm::rcon::display_line(line)) {
        const auto b = static_cast<unsigned char>(c);
        require((b >= 0x20 || b == '\t') && b != 0x7F);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first byte sets the line limit, the second the size of the pieces fed at a time.
    const std::size_t limit = 1 + data[0] % 64;
    const std::size_t piece = 1 + data[1] % 16;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
    upm::rcon::RconLineReader reader(limit);
    std::size_t kept = 0;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        reader.feed(bytes.substr(at, piece));
        while (reader.has_line()) {
            const std::string line = reader.take_line();
            check_line(line, limit);
            kept += line.size();
        }
    }
    reader.finish();
    while (reader.has_line()) {
        const std::string line = reader.take_line();
        check_line(line, limit);
        kept += line.size();
    }
    require(!reader.partial());
    require(kept <= bytes.size());
    return 0;
}
