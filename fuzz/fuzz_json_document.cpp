// parse, the text form and path reads over arbitrary text; the first line, when there is one,
// is also taken as a path.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "script/json_document.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string_view path = "PluginList[0].id";
    if (auto line = input.find('\n'); line != std::string_view::npos && line < 64) {
        path = input.substr(0, line);
        input.remove_prefix(line + 1);
    }
    upm::script::JsonDocument doc;
    if (doc.parse(input)) {
        // The text form never writes a control character itself; one in the result came from the
        // code page's best-fit table (U+FFEA becomes 0x18), and reads back as the escape \u0018.
        const std::string text = doc.to_text();
        const bool best_fit_control =
            std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
        // A root number too large for a double is written as null, which does not parse as a root.
        const bool null_root = text == "null";
        upm::script::JsonDocument again;
        if (!best_fit_control && !null_root && (!again.parse(text) || again.to_text() != text)) __builtin_trap();
    }
    doc.get_text(path);
    doc.get_text(path, true);
    doc.get_text("[0]");
    doc.get_count(path);
    doc.type_of(path);
    doc.get_number(path);
    doc.get_object(path).to_text();
    return 0;
}
