#pragma once
// What the command line writes: UTF-8 whatever the locale, tables aligned by display width, and
// messages on standard error that never tear a progress line or each other.

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.hpp"

namespace upm::cli {

// A code page 936 text as the terminal shows it.
std::string utf8(const Text& text);
Text from_utf8(std::string_view utf8_text);

// The UTF-8 text as it may reach a terminal: every control character (C0, DEL, C1) and every
// byte that is no part of UTF-8 becomes "?", so nothing from outside (a plugin's name, a folder
// name, a server's answer) can clear the screen, set the window title or write the clipboard.
// With Lines::keep a line feed stays (a message of several lines). Applied last, to the text
// as written: a conversion before it (code page 936's best-fit maps U+FFE9 to ESC) cannot undo it.
enum class Lines { replace, keep };
std::string safe_for_terminal(std::string_view utf8_text, Lines lines = Lines::replace);

// Columns a terminal gives the UTF-8 text: East Asian wide and full-width characters take two,
// combining marks none, everything else one (ambiguous ones too, as most terminals do).
int display_width(std::string_view utf8_text);

// The text followed by blanks up to width columns.
std::string padded(std::string_view utf8_text, int width);

// A header line and one line per row, the columns two blanks apart; the last column is not
// padded, so no line ends in blanks.
void print_table(std::FILE* out, const std::vector<std::string>& header,
                 const std::vector<std::vector<std::string>>& rows);

// Standard error, shared by every thread of a run.
class MessageSink {
public:
    explicit MessageSink(bool progress_allowed);
    // One message line (a prefix such as "Main: " before it).
    void message(std::string_view prefix, std::string_view utf8_text);
    // A line of data on standard output, written whole and kept clear of the progress line.
    void output(std::string_view line);
    // On a terminal, "[done/total]" on one line that each call redraws; nothing otherwise.
    void progress(int done, int total);
    void end_progress();

private:
    void clear_progress_locked();
    std::mutex mutex_;
    bool terminal_;
    std::string progress_;
};

}  // namespace upm::cli
