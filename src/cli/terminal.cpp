#include "cli/terminal.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "text/encoding.hpp"

namespace upm::cli {

std::string utf8(const Text& text) { return text::gbk_to_utf8(text); }

Text from_utf8(std::string_view utf8_text) { return text::utf8_to_gbk(utf8_text); }

int display_width(std::string_view utf8_text) {
    int width = 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8_text.data());
    const auto length = static_cast<int32_t>(utf8_text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) {
            ++width;  // a malformed byte shows as one replacement character
            continue;
        }
        const auto category = static_cast<UCharCategory>(u_charType(c));
        if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK || category == U_FORMAT_CHAR) continue;
        const auto east_asian = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
        width += (east_asian == U_EA_WIDE || east_asian == U_EA_FULLWIDTH) ? 2 : 1;
    }
    return width;
}

std::string padded(std::string_view utf8_text, int width) {
    std::string line(utf8_text);
    line.append(static_cast<std::size_t>(std::max(0, width - display_width(utf8_text))), ' ');
    return line;
}

void print_table(std::FILE* out, const std::vector<std::string>& header,
                 const std::vector<std::vector<std::string>>& rows) {
    std::vector<int> widths(header.size(), 0);
    const auto measure = [&](const std::vector<std::string>& row) {
        for (std::size_t c = 0; c < row.size() && c < widths.size(); ++c)
            widths[c] = std::max(widths[c], display_width(row[c]));
    };
    measure(header);
    for (const auto& row : rows) measure(row);
    std::string all;
    const auto line = [&](std::vector<std::string> row) {
        // A line break or tab inside a value (a plugin's description) must not break the row.
        for (auto& cell : row)
            for (char& c : cell)
                if (c == '\n' || c == '\r' || c == '\t') c = ' ';
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c + 1 < row.size()) {
                all += padded(row[c], widths[c]);
                all += "  ";
            } else {
                all += row[c];
            }
        }
        while (all.ends_with(' ')) all.pop_back();
        all += '\n';
    };
    line(header);
    for (const auto& row : rows) line(row);
    std::fwrite(all.data(), 1, all.size(), out);
    std::fflush(out);
}

namespace {

// A progress line redraws itself with a carriage return and an erase sequence: only for a
// terminal that understands them, never a dumb one (an editor's shell buffer) or one that names
// no type at all.
bool progress_terminal() {
    if (::isatty(STDERR_FILENO) != 1) return false;
    const char* type = std::getenv("TERM");
    return type && *type && std::string_view(type) != "dumb";
}

}  // namespace

MessageSink::MessageSink(bool progress_allowed) : terminal_(progress_allowed && progress_terminal()) {}

void MessageSink::clear_progress_locked() {
    if (!progress_.empty()) std::fputs("\r\033[K", stderr);
}

void MessageSink::message(std::string_view prefix, std::string_view utf8_text) {
    const std::lock_guard lock(mutex_);
    clear_progress_locked();
    std::string line(prefix);
    line += utf8_text;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    if (!progress_.empty()) std::fputs(progress_.c_str(), stderr);
    std::fflush(stderr);
}

void MessageSink::output(std::string_view line) {
    const std::lock_guard lock(mutex_);
    clear_progress_locked();
    std::fflush(stderr);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    if (!progress_.empty()) {
        std::fputs(progress_.c_str(), stderr);
        std::fflush(stderr);
    }
}

void MessageSink::progress(int done, int total) {
    if (!terminal_) return;
    const std::lock_guard lock(mutex_);
    clear_progress_locked();
    progress_ = "[" + std::to_string(done) + "/" + std::to_string(total) + "]";
    std::fputs(progress_.c_str(), stderr);
    std::fflush(stderr);
}

void MessageSink::end_progress() {
    const std::lock_guard lock(mutex_);
    clear_progress_locked();
    progress_.clear();
    std::fflush(stderr);
}

}  // namespace upm::cli
