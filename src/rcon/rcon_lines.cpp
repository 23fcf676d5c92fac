#include "rcon/rcon_lines.hpp"

#include "text/encoding.hpp"

namespace upm::rcon {

void RconLineReader::feed(std::string_view bytes) {
    for (const char c : bytes) {
        if (c == '\n' && after_cr_) {
            after_cr_ = false;
            continue;
        }
        after_cr_ = c == '\r';
        if (c == '\r' || c == '\n') {
            end_line();
        } else if (!dropping_ && partial_.size() < max_line_) {
            partial_.push_back(c);
        } else {
            dropping_ = true;
            cut_ = true;
        }
    }
}

void RconLineReader::finish() {
    if (partial()) end_line();
}

void RconLineReader::end_line() {
    const auto last = partial_.find_last_not_of(std::string_view(" \t\0", 3));
    partial_.resize(last == std::string::npos ? 0 : last + 1);
    if (!partial_.empty()) lines_.push_back(std::move(partial_));
    partial_.clear();
    dropping_ = false;
}

std::string RconLineReader::take_line() {
    if (lines_.empty()) return {};
    std::string line = std::move(lines_.front());
    lines_.pop_front();
    return line;
}

Text display_line(std::string_view utf8) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string clean;
    clean.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        // C1 controls are exactly C2 80 to C2 9F in UTF-8; a lone C2 is left to the converter.
        const bool c1 = b == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(utf8[i + 1]) <= 0x9F;
        if ((b < 0x20 && b != '\t') || b == 0x7F || c1) {
            clean += kReplacement;
            if (c1) ++i;
        } else {
            clean.push_back(static_cast<char>(b));
        }
    }
    // Once more after the conversion: code page 936's best-fit mappings turn a few harmless
    // characters into controls (U+FFE9, a halfwidth arrow, becomes ESC).
    Text shown = text::utf8_to_gbk(std::string_view(clean));
    for (char& c : shown)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) c = '?';
    return shown;
}

}  // namespace upm::rcon
