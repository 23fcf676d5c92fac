/*
 * Converts text between code page 936 and UTF-8, cleans and measures it for a terminal, and writes
 * tables, messages and the progress line. print_table cleans its cells before it measures and pads
 * them, so the widths fit what is printed. MessageSink guards its writes to both streams with one
 * mutex and keeps the drawn progress text in progress_, to erase it before other output and redraw
 * it after. print_table takes no such lock, so end a progress line before printing a table to the
 * terminal.
 */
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

std::string safe_for_terminal(std::string_view utf8_text, Lines lines) {
    std::string out;
    out.reserve(utf8_text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8_text.data());
    const auto length = static_cast<int32_t>(std::min<std::size_t>(utf8_text.size(), INT32_MAX));
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        // An escape sequence loses only its lead: ESC followed by [2J comes out as ?[2J, which is
        // plain text.
        const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);  // c < 0: a byte that is not UTF-8
        if (control && !(c == '\n' && lines == Lines::keep))
            out += '?';
        else
            out.append(utf8_text.data() + start, static_cast<std::size_t>(i - start));
    }
    return out;
}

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
        // Tested before the width, since some combining marks, such as U+3099, are also East Asian
        // wide. An "e" followed by U+0301 counts 1 + 0.
        if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK || category == U_FORMAT_CHAR) continue;
        const auto east_asian = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
        width += (east_asian == U_EA_WIDE || east_asian == U_EA_FULLWIDTH) ? 2 : 1;
    }
    return width;
}

std::string padded(std::string_view utf8_text, int width) {
    std::string line(utf8_text);
    // A text of 4 columns padded to 6 gets 2 blanks. One wider than width gets none: max keeps a
    // negative difference from becoming a huge size_t.
    line.append(static_cast<std::size_t>(std::max(0, width - display_width(utf8_text))), ' ');
    return line;
}

namespace {

// A value as one table cell: a line break or tab inside it (a plugin's description) must not
// break the row, and nothing in it may reach the terminal as a control.
std::string cell_text(std::string cell) {
    // Done before safe_for_terminal, which would turn these characters into "?" instead of blanks.
    for (char& c : cell)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    return safe_for_terminal(cell);
}

}  // namespace

void print_table(std::FILE* out, const std::vector<std::string>& header,
                 const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::vector<std::string>> lines;
    lines.reserve(rows.size() + 1);
    const auto add = [&](const std::vector<std::string>& row) {
        auto& cells = lines.emplace_back();
        for (const auto& cell : row) cells.push_back(cell_text(cell));
    };
    add(header);
    for (const auto& row : rows) add(row);
    // One width for each header cell, so rows are expected to be no longer than the header.
    std::vector<int> widths(header.size(), 0);
    for (const auto& row : lines)
        for (std::size_t c = 0; c < row.size() && c < widths.size(); ++c)
            widths[c] = std::max(widths[c], display_width(row[c]));
    std::string all;
    for (const auto& row : lines) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c + 1 < row.size()) {
                all += padded(row[c], widths[c]);
                all += "  ";
            } else {
                // The last cell goes in unpadded, yet if it is empty the blanks of the cell before
                // it end the line; the loop below strips them.
                all += row[c];
            }
        }
        while (all.ends_with(' ')) all.pop_back();
        all += '\n';
    }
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

// The caller must hold mutex_, which is not recursive. progress_ is kept, so the caller can draw
// the same text again.
void MessageSink::clear_progress_locked() {
    if (!progress_.empty()) std::fputs("\r\033[K", stderr);
}

void MessageSink::message(std::string_view prefix, std::string_view utf8_text) {
    const std::lock_guard lock(mutex_);
    clear_progress_locked();
    std::string line = safe_for_terminal(prefix);
    line += safe_for_terminal(utf8_text, Lines::keep);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    if (!progress_.empty()) std::fputs(progress_.c_str(), stderr);
    std::fflush(stderr);
}

void MessageSink::output(std::string_view line) {
    const std::lock_guard lock(mutex_);
    clear_progress_locked();
    // The two streams are separate: unless the erase is flushed first, it could reach the terminal
    // after the line and wipe it.
    std::fflush(stderr);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    if (!progress_.empty()) {
        std::fputs(progress_.c_str(), stderr);
        std::fflush(stderr);
    }
}

void MessageSink::progress(int done, int total) {
    // Without a suitable terminal progress_ stays empty, so the other methods write no erase
    // sequence either.
    if (!terminal_) return;
    const std::lock_guard lock(mutex_);
    clear_progress_locked();
    progress_ = "[" + std::to_string(done) + "/" + std::to_string(total) + "]";
    std::fputs(progress_.c_str(), stderr);
    std::fflush(stderr);
}

void MessageSink::end_progress() {
    const std::lock_guard lock(mutex_);
    // Must come before the clear below: with progress_ already empty, nothing would be erased.
    clear_progress_locked();
    progress_.clear();
    std::fflush(stderr);
}

}  // namespace upm::cli
