// Inputs the fuzzers found, kept as cases. Both broke the JSON target's round trip (parse, text
// form, parse again) without being faults: the text form is the script engine's, passed through
// code page 936, and these are the two places where the result does not read back as it was.

#include <gtest/gtest.h>

#include <string>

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
