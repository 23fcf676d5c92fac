// Arbitrary bytes through the text helpers and the conversions: nothing may crash, and the
// results must keep the text model (no NUL in a text, terminators where promised).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "text/encoding.hpp"
#include "text/text.hpp"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

bool holds_no_nul(std::string_view text) { return text.find('\0') == std::string_view::npos; }

// The input is cut into a text and two markers at the first two 0x01 bytes.
struct Pieces {
    std::string_view text;
    std::string_view first;
    std::string_view second;
};

Pieces cut(std::string_view input) {
    Pieces pieces;
    const auto a = input.find('\x01');
    pieces.text = input.substr(0, a);
    if (a == std::string_view::npos) return pieces;
    const auto rest = input.substr(a + 1);
    const auto b = rest.find('\x01');
    pieces.first = rest.substr(0, b);
    if (b != std::string_view::npos) pieces.second = rest.substr(b + 1);
    return pieces;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace upm;
    const ByteView bytes(data, size);
    const Text input = text::text_from_bytes(bytes);
    const Pieces p = cut(input);
    const int start = size > 0 ? static_cast<int>(data[0] % 8) - 1 : 1;

    const Text between = text::text_between(p.text, p.first, p.second, start, size % 2 == 0);
    require(between.size() <= p.text.size());

    const std::optional<int> count = size % 3 == 0 ? std::nullopt : std::optional<int>(static_cast<int>(size % 5));
    const Text replaced =
        text::replace_pairs(p.text, {{p.first, p.second}, {p.second, p.first}}, {count, start, size % 2 == 1});
    require(holds_no_nul(replaced));

    std::size_t joined = 0;
    const auto pieces = text::split(p.text, p.first);
    for (const Text& piece : pieces) joined += piece.size();
    require(joined <= p.text.size());

    const int found = text::find(p.text, p.first, start, true);
    require(found == -1 || (found >= 1 && static_cast<std::size_t>(found) <= p.text.size() + 1));
    (void)text::integer_value(p.text);
    (void)text::trim(p.text);
    (void)text::remove_blanks(p.text);

    const Bytes utf16 = text::gbk_to_utf16(input);
    require(utf16.empty() || (utf16.size() % 2 == 0 && utf16[utf16.size() - 1] == 0 && utf16[utf16.size() - 2] == 0));
    require(holds_no_nul(text::utf16_to_gbk(bytes)));
    require(holds_no_nul(text::utf8_to_gbk(bytes)));
    // Decoding what the encoder produced and encoding it again gives the same text.
    const Text encoded = text::utf16_to_gbk(bytes);
    require(text::u16_to_gbk(text::gbk_to_u16(encoded)) == encoded);
    require(holds_no_nul(text::gbk_to_utf8(input)));
    return 0;
}
