// Inputs the fuzzers found, kept as cases. Both broke the JSON target's round trip (parse, text
// form, parse again) without being faults: the text form is the script engine's, passed through
// code page 936, and these are the two places where the result does not read back as it was.

#include <gtest/gtest.h>

#include <string>

#include "rcon/rcon_lines.hpp"
#include "script/json_document.hpp"

namespace upm::script {
namespace {

// U+FFEA (halfwidth upwards arrow) has no code page 936 form; the code page's best-fit table
// gives it 0x18, a control character the text form never writes itself. The document still
// reads, the rest of the text is untouched, and the text parses back as json2 would take it (a
// raw control character in a string), its text form then writing the escape.
TEST(FuzzFindings, BestFitControlCharacterInTheTextForm) {
    JsonDocument document;
    ASSERT_TRUE(document.parse(R"(["`u2028Luf00\uffea3d",null,{"a":[]}])"));
    EXPECT_EQ(document.to_text(),
              "[\"`u2028Luf00\x18"
              "3d\",null,{\"a\":[]}]");
    EXPECT_EQ(document.get_text("[0]"),
              "`u2028Luf00\x18"
              "3d");
    EXPECT_EQ(document.get_count("[2].a"), 0);
    JsonDocument again;
    ASSERT_TRUE(again.parse(document.to_text()));
    EXPECT_EQ(again.to_text(), R"(["`u2028Luf00\u00183d",null,{"a":[]}])");
}

// A root number beyond the double range is infinite; the text form writes it as null, and the
// text null does not parse as a document (its root would be null).
TEST(FuzzFindings, InfiniteRootNumberIsWrittenAsNull) {
    JsonDocument document;
    ASSERT_TRUE(document.parse("1e730"));
    EXPECT_EQ(document.to_text(), "null");
    JsonDocument again;
    EXPECT_FALSE(again.parse("null"));
    ASSERT_TRUE(document.parse("[1e730,-1e730]"));
    EXPECT_EQ(document.to_text(), "[null,null]");
}

}  // namespace
}  // namespace upm::script

namespace upm::rcon {
namespace {

// The RCON line target's find (in under two seconds from its seed answers): U+FFEC, halfwidth
// black square, which code page 936's best-fit table turns into EM (0x19), a control made by the
// conversion after the line's own controls were replaced. The line is fed as the target fed it:
// a byte at a time to a reader whose line limit is 17.
TEST(FuzzFindings, BestFitControlInAnRconLine) {
    const std::string found(
        "\x0a\xbd\x04\x10\x63\x04\x52\x6f\x0a\xbd\xeb\x4a\x00\x00\x53\x0a\x62\x79\x6f\x6f\xff\xff"
        "\xff\x69\xff\x65\x21\x0a\x00\x73\xa0\xbc\x20\xef\xbf\xac\x30\x36\x39\x0d\x6a\x69\x70\x73\x0a",
        45);
    RconLineReader reader(17);
    for (const char c : found) reader.feed(std::string_view(&c, 1));
    reader.finish();
    int lines = 0;
    bool shown_square = false;
    while (reader.has_line()) {
        const Text shown = display_line(reader.take_line());
        SCOPED_TRACE(shown);
        ++lines;
        shown_square = shown_square || shown.ends_with(" ?069");
        for (const char c : shown) EXPECT_TRUE((static_cast<unsigned char>(c) >= 0x20 || c == '\t') && c != 0x7F);
    }
    EXPECT_EQ(lines, 5);
    EXPECT_TRUE(shown_square) << "the square is shown as \"?\"";
}

}  // namespace
}  // namespace upm::rcon
