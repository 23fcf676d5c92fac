/*
 * Checks two text steps separately: RconLineReader, which cuts a byte stream arriving in pieces
 * into lines of limited length, and display_line, which turns one UTF-8 line into code page 936
 * text without control characters.
 */
#include "rcon/rcon_lines.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace upm::rcon {
namespace {

struct LinesCase {
    const char* name;
    std::vector<std::string> pieces;  // fed one after another
    std::vector<std::string> lines;
    bool cut = false;
};

// Every case runs with a limit of 10 bytes. Thirteen bytes before the line end keep the first ten
// and set cut, while exactly ten pass unmarked. In the NUL case the length 12 also takes in the
// literal's own terminator, so a lone NUL follows the LF and must not become a line.
TEST(RconLineReader, SplitsTrimsAndCutsAsTheListenerDoes) {
    const LinesCase cases[] = {
        {"CR LF, LF and CR each end a line", {"one\r\ntwo\nthree\rfour\r\n"}, {"one", "two", "three", "four"}},
        {"a CR LF pair split between reads is one end", {"one\r", "\ntwo\r\n"}, {"one", "two"}},
        {"empty lines are skipped", {"\r\n\r\n\n\rone\n\n"}, {"one"}},
        {"trailing blanks and NULs go, leading blanks stay", {std::string("  one \t\0\0\r\n", 12)}, {"  one"}},
        {"the unterminated rest is a line at the end", {"one\r\ntw", "o"}, {"one", "two"}},
        {"a line over the limit keeps its start",
         {std::string(10, 'a') + "bbb\r\nnext\n"},
         {"aaaaaaaaaa", "next"},
         true},
        {"exactly the limit is not cut", {std::string(10, 'a') + "\n"}, {"aaaaaaaaaa"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RconLineReader reader(10);
        for (const auto& piece : c.pieces) reader.feed(piece);
        // Turns the unterminated rest into a line. Without it "one\r\ntw" followed by "o" would
        // yield "one" alone.
        reader.finish();
        std::vector<std::string> lines;
        while (reader.has_line()) lines.push_back(reader.take_line());
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(reader.cut(), c.cut);
        // After finish() nothing may be left over, whether or not the input ended with a line end.
        EXPECT_FALSE(reader.partial());
    }
}

TEST(DisplayLine, ControlCharactersAndBrokenUtf8AreReplaced) {
    // U+FFFD has no code page 936 form; what the converter makes of it, once, for comparison.
    const Text replaced = display_line("\xEF\xBF\xBD");
    // An empty replacement would let the cases below pass even if bad bytes were silently dropped.
    ASSERT_FALSE(replaced.empty());
    struct Case {
        const char* name;
        std::string utf8;
        Text shown;
    };
    // Some literals are split because a hex escape takes in all hex digits after it: "\x9B2J"
    // would not be the byte 9B followed by "2J". The last two cases expect "?", not the usual
    // replacement, as these characters are valid UTF-8 and turn into controls only through
    // conversion.
    const Case cases[] = {
        {"plain ASCII", "[TovLib] reloaded", "[TovLib] reloaded"},
        {"Chinese", "\xE6\x8F\x92\xE4\xBB\xB6 3 \xE5\xB7\xB2\xE9\x87\x8D\xE8\xBD\xBD",
         "\xB2\xE5\xBC\xFE 3 \xD2\xD1\xD6\xD8\xD4\xD8"},  // 插件 3 已重载
        {"tab kept", "a\tb", "a\tb"},
        {"escape sequence", "\x1b[2Jx", replaced + "[2Jx"},
        {"NUL and DEL", std::string("a\0b\x7f", 4), "a" + replaced + "b" + replaced},
        {"C1 control",
         "\xC2\x9B"
         "2J",
         replaced + "2J"},
        {"not UTF-8",
         "a\xFF"
         "b",
         "a" + replaced + "b"},
        // Code page 936's best-fit forms of the halfwidth arrows and the square are ESC, CAN,
        // SUB and EM: controls once converted.
        {"best-fit escape", "\xEF\xBF\xA9]52;c;cHduZWQ=\xEF\xBF\xA9\\", "?]52;c;cHduZWQ=?\\"},
        {"best-fit controls", "\xEF\xBF\xAA\xEF\xBF\xAB\xEF\xBF\xAC.", "???."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(display_line(c.utf8), c.shown);
    }
}

}  // namespace
}  // namespace upm::rcon
