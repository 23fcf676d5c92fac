#pragma once
// The lines an RCON listener sends, taken apart with bounded memory and made fit to show.

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "text/text.hpp"

namespace upm::rcon {

// The listener's own limit on a line; the client keeps the same one.
inline constexpr std::size_t kRconMaxLineBytes = 2048;

// A line ends at CR or at LF (a CR LF pair is one end). A longer line than the limit keeps its
// first max_line_bytes bytes and the rest of it is dropped. Trailing blanks and NULs are removed
// and empty lines skipped, as the listener itself trims what it reads.
class RconLineReader {
public:
    explicit RconLineReader(std::size_t max_line_bytes = kRconMaxLineBytes) : max_line_(max_line_bytes) {}

    void feed(std::string_view bytes);
    // The unterminated rest, when there is one, becomes the last line.
    void finish();

    bool has_line() const { return !lines_.empty(); }
    std::string take_line();                                         // the oldest complete line, bytes as received
    bool cut() const { return cut_; }                                // some line was longer than the limit
    bool partial() const { return !partial_.empty() || dropping_; }  // a line has begun but not ended

private:
    void end_line();

    std::size_t max_line_;
    std::string partial_;
    std::deque<std::string> lines_;
    bool dropping_ = false;  // past the limit of the current line
    bool after_cr_ = false;
    bool cut_ = false;
};

// A received line as program text: bytes that are not UTF-8 become U+FFFD, and so do control
// characters (C0 but tab, DEL, C1), so a server cannot move a terminal's cursor or hide text;
// a control that the conversion to code page 936 makes becomes "?".
Text display_line(std::string_view utf8);

}  // namespace upm::rcon
