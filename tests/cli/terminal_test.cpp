/*
 * Feeds hostile and broken text to the terminal output path and checks that what comes out has
 * question marks where controls stood. The filter is tried first on its own, then after a code
 * page conversion, then through the two writers that print: the table on a stream and the message
 * sink on standard error. The writers' output is caught in temporary files, read back and compared
 * byte for byte. Line feeds are the one exception, kept only where the caller asks or where the
 * writer lays out lines.
 */
#include "cli/terminal.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "text/encoding.hpp"

namespace upm::cli {
namespace {

// Looks for bytes below 0x20, for DEL, and for C1 controls in their UTF-8 form, C2 80 to C2 9F. A
// lone 9B or a C2 at the very end is not reported, and C2 A0, the no-break space, is just outside
// the range.
bool has_control(std::string_view bytes, bool line_feed_allowed = false) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b == '\n' && line_feed_allowed) continue;
        if (b < 0x20 || b == 0x7F) return true;
        if (b == 0xC2 && i + 1 < bytes.size() && static_cast<unsigned char>(bytes[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(bytes[i + 1]) <= 0x9F)
            return true;
    }
    return false;
}

TEST(SafeForTerminal, ControlsAndBrokenUtf8BecomeQuestionMarks) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    // A C1 control is one character and gives one mark, while broken UTF-8 gives one per bad byte:
    // FF 9B becomes two. Some literals are split because a hex escape would swallow a following
    // digit or letter such as the 2 of 2J.
    const Case cases[] = {
        {"plain", "Main  插件 3", "Main  插件 3"},
        {"clear screen", "\x1b[2J\x1b[H", "?[2J?[H"},
        {"window title", "\x1b]0;pwned\x07", "?]0;pwned?"},
        {"clipboard write", "\x1b]52;c;cHduZWQ=\x1b\\", "?]52;c;cHduZWQ=?\\"},
        {"C1 CSI and OSC", "\xC2\x9B" "2J\xC2\x9D" "0;t\xC2\x9C", "?2J?0;t?"},
        {"DEL, CR, tab, backspace", "a\x7f\rb\tc\bd", "a??b?c?d"},
        {"line feed", "a\nb", "a?b"},
        {"not UTF-8", "a\xFF\x9B" "b\xC3", "a??b?"},
        {"an overlong C1", "\xC1\x9B", "??"},
        {"the last non-control characters", "\xC2\xA0~", "\xC2\xA0~"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(safe_for_terminal(c.in), c.out);
    }
    EXPECT_EQ(safe_for_terminal("a\nb\x1b", Lines::keep), "a\nb?");
}

// Code page 936's best-fit table maps U+FFE9 to ESC: a text that held no control before its
// conversion holds one after it, so the filter must come after every conversion.
TEST(SafeForTerminal, HoldsForWhatTheConversionsMake) {
    const std::string arrow = "\xEF\xBF\xA9]0;pwned\xEF\xBF\xA9\\";
    const std::string converted = utf8(from_utf8(arrow));
    ASSERT_TRUE(has_control(converted)) << "the conversion no longer makes a control; the case proves nothing";
    EXPECT_FALSE(has_control(safe_for_terminal(converted)));
}

// The rewind is needed because the writer left the position at the end, and a stream must be
// repositioned between writing and reading.
std::string read_all(std::FILE* file) {
    std::rewind(file);
    std::string all;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) all.append(buffer, n);
    return all;
}

TEST(SafeForTerminal, TableCellsAreShownWithoutControlsAndStayAligned) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    // Widths must come from the filtered cells: the longest name, ?]0;title?Evil, has 14
    // characters, so with two blanks the second column starts at 16. A line feed inside a cell
    // becomes a blank, as it would otherwise break the row.
    print_table(out, {"name", "author"},
                {{"\x1b]0;title\x07" "Evil", "\x1b[2J"}, {"ok", "\xC2\x9B" "31m"}, {"a\nb", "\xEF\xBF\xA9"}});
    const std::string table = read_all(out);
    std::fclose(out);
    EXPECT_FALSE(has_control(table, true));
    EXPECT_EQ(table,
              "name            author\n"
              "?]0;title?Evil  ?[2J\n"
              "ok              ?31m\n"
              "a b             \xEF\xBF\xA9\n");
}

// Standard error, caught in a file for the time of one call.
template <typename Work>
std::string standard_error_of(Work work) {
    // Text buffered earlier must go to the real standard error before the descriptor is switched.
    std::fflush(stderr);
    std::FILE* caught = std::tmpfile();
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(::fileno(caught), STDERR_FILENO);
    work();
    // Flushed while the descriptor still points at the file, or the caught text would come out on
    // the restored one.
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    const std::string all = read_all(caught);
    std::fclose(caught);
    return all;
}

TEST(SafeForTerminal, MessagesKeepTheirLinesAndLoseTheirControls) {
    MessageSink sink(false);
    const std::string written = standard_error_of([&] {
        sink.message("\x1b[1mMain: ", "line one\n\x1b]52;c;eA==\x07line two\r");
    });
    EXPECT_EQ(written, "?[1mMain: line one\n?]52;c;eA==?line two?\n");
}

}  // namespace
}  // namespace upm::cli
