/*
 * Pins what JsonDocument accepts, what its paths read and how it writes itself back. Most tests
 * run a table of cases, each on a freshly parsed document or on one shared by read-only lookups.
 * Two text forms are kept apart: get_text gives a value the way the Windows script runtime prints
 * it, while to_text and get_json give JSON. Text goes in and comes out in code page 936, so the
 * expected bytes are not UTF-8.
 */
#include "script/json_document.hpp"

#include <gtest/gtest.h>

#include <string>

namespace upm::script {
namespace {

// Seven root members, one for each kind of value that the path tests need; the root count below
// depends on that number.
constexpr const char* kAnswer =
    R"({"code":"200","n":200,"PluginList":[{"id":"a1","price":9.9},{"id":"b2","price":0}],)"
    R"("data":[{"isexpire":false,"end_time":"2025-01-01"}],"nul":null,"s":"text","o":{"x":true}})";

// A false result does not always mean bad JSON: the valid text null also gives false, and either
// way the document then reads as null. Callers that must tell the two apart have to look at the
// text itself.
TEST(JsonDocumentParse, ResultAndRoot) {
    struct Case {
        const char* name;
        std::string text;
        bool parsed;
        const char* to_text;
    };
    // The nesting rows bracket the depth limit, 500 levels accepted and 1001 refused, without
    // fixing its exact place. The NUL row passes its length of 4 because a plain literal would end
    // at the NUL and parse as a valid [1]. An exponent too large for a double still parses, but
    // JSON has no infinity, so it is written as null.
    const Case cases[] = {
        {"empty text", "", false, "null"},
        {"the text null", "null", false, "null"},
        {"zero", "0", true, "0"},
        {"empty array", "[]", true, "[]"},
        {"blanks around", " \r\n\t{\"a\" : [1, 2]} \n", true, "{\"a\":[1,2]}"},
        {"trailing comma", "[1,]", false, "null"},
        {"text after the value", "[1] x", false, "null"},
        {"single quotes", "['a']", false, "null"},
        {"leading zero", "01", false, "null"},
        {"comment", "[1]//x", false, "null"},
        {"NUL inside", std::string("[1]\0", 4), false, "null"},
        {"duplicate member: last wins at the first place", R"({"a":1,"b":2,"a":3})", true, R"({"a":3,"b":2})"},
        {"member order kept", R"({"z":1,"a":2,"m":3})", true, R"({"z":1,"a":2,"m":3})"},
        {"100000 open brackets", std::string(100000, '['), false, "null"},
        {"nesting of 1001", std::string(1001, '[') + std::string(1001, ']'), false, "null"},
        {"nesting of 500", std::string(500, '[') + std::string(500, ']'), true, nullptr},
        {"huge exponent", "[1e99999,-1e99999]", true, "[null,null]"},
        {"long integer", "123456789012345678901234567890", true, "1.2345678901234568e+29"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JsonDocument doc;
        EXPECT_EQ(doc.parse(c.text), c.parsed);
        // A null expectation skips the check of the text form; the 500-level row tests acceptance
        // alone.
        if (c.to_text) {
            EXPECT_EQ(doc.to_text(), c.to_text);
        }
    }
}

// A service answer is read as json2's parse reads it: a raw control character other than CR and
// LF inside a string is taken as it stands, and a lone surrogate escape is a character that code
// page 936 cannot hold, so it reads as "?". Nothing else beyond JSON is taken.
TEST(JsonDocumentParse, StringsAsJson2TakesThem) {
    struct Case {
        const char* name;
        std::string text;
        bool parsed;
        const char* first;  // get_text of "[0]"
        const char* to_text;
    };
    const Case cases[] = {
        {"raw tab in a string", "[\"a\tb\"]", true, "a\tb", R"(["a\tb"])"},
        {"raw control characters", "[\"\x01x\x1f\",\"\x7f\"]", true, "\x01x\x1f", R"(["\u0001x\u001f","\u007f"])"},
        {"raw tab in a member name", "{\"a\tb\":\"\t\"}", true, "", R"({"a\tb":"\t"})"},
        {"tab and escapes side by side", "[\"\\\"\t\\\\\t\\u0041\"]", true, "\"\t\\\tA", R"(["\"\t\\\tA"])"},
        {"raw line feed stays refused", "[\"a\nb\"]", false, "", "null"},
        {"raw carriage return stays refused", "[\"a\rb\"]", false, "", "null"},
        {"tab after a backslash stays refused", "[\"\\\t\"]", false, "", "null"},
        {"raw tab outside a string is white space", "[\t1]", true, "1", "[1]"},
        {"lone high surrogate", R"(["\ud800"])", true, "?", R"(["?"])"},
        {"lone low surrogate", R"(["\uDFAAx"])", true, "?x", R"(["?x"])"},
        {"high surrogate before another escape", R"(["\uD800\n"])", true, "?\n", R"(["?\n"])"},
        {"inverted pair", R"(["\udd1e\ud834"])", true, "??", R"(["??"])"},
        {"lone high surrogate, then a pair", R"(["\ud800\ud83d\ude00"])", true, "???", R"(["???"])"},
        {"lone surrogate in a member name", R"({"\ud800":1})", true, "", R"({"?":1})"},
        // As on Windows, each UTF-16 unit that the code page cannot hold gives one "?".
        {"a pair, for comparison", R"(["\ud83d\ude00"])", true, "??", R"(["??"])"},
        {"surrogate before a broken escape stays refused", R"(["\uD800\u"])", false, "", "null"},
        {"elision stays refused", "[1,,2]", false, "", "null"},
        {"trailing comma in an object stays refused", R"({"a":1,})", false, "", "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JsonDocument doc;
        EXPECT_EQ(doc.parse(c.text), c.parsed);
        EXPECT_EQ(doc.get_text("[0]"), c.first);
        EXPECT_EQ(doc.to_text(), c.to_text);
    }
}

TEST(JsonDocumentParse, EmptyTextLeavesNothingToRead) {
    JsonDocument doc;
    EXPECT_FALSE(doc.parse(""));
    EXPECT_EQ(doc.get_text("code"), "");
    EXPECT_EQ(doc.get_count("PluginList"), 0);
    // The root is null after a refused text, unlike the empty object that a new document starts
    // with.
    EXPECT_EQ(doc.type_of(), kJsonNull);
}

TEST(JsonDocumentParse, NewDocumentIsAnEmptyObject) {
    JsonDocument doc;
    EXPECT_EQ(doc.to_text(), "{}");
    EXPECT_EQ(doc.type_of(), kJsonObject);
}

// A path that ends on something absent has type null, but one that must step through something
// null or absent is invalid. So PluginList[2] is null while PluginList[2].id is invalid. A text or
// number can be stepped into once: s.x is null, and n.x.y fails at its second step. Malformed
// paths are invalid too. Text and count stay empty and 0 in all these cases, so only type_of tells
// them apart.
TEST(JsonDocumentRead, PathsTypesAndCounts) {
    JsonDocument doc;
    ASSERT_TRUE(doc.parse(kAnswer));
    struct Case {
        const char* path;
        const char* text;
        int type;
        int count;
    };
    // Booleans read as the script runtime's numbers, -1 for true and 0 for false. An index too
    // long for an integer is handled as a missing element, not as a malformed path.
    const Case cases[] = {
        {"code", "200", kJsonText, 0},
        {"n", "200", kJsonNumber, 0},
        {"PluginList", R"([{"id":"a1","price":9.9},{"id":"b2","price":0}])", kJsonArray, 2},
        {"PluginList[0].id", "a1", kJsonText, 0},
        {"PluginList[1].id", "b2", kJsonText, 0},
        {"PluginList[0].price", "9.9", kJsonNumber, 0},
        {"PluginList[2].id", "", kJsonInvalid, 0},
        {"PluginList[2]", "", kJsonNull, 0},
        {"PluginList[-1]", "", kJsonNull, 0},
        {"PluginList[99999999999999999999]", "", kJsonNull, 0},
        {"data[0].isexpire", "0", kJsonBool, 0},
        {"data[0].end_time", "2025-01-01", kJsonText, 0},
        {"o", R"({"x":true})", kJsonObject, 1},
        {"o.x", "-1", kJsonBool, 0},
        {"nul", "", kJsonNull, 0},
        {"nul.x", "", kJsonInvalid, 0},
        {"missing", "", kJsonNull, 0},
        {"missing.x", "", kJsonInvalid, 0},
        {"s.x", "", kJsonNull, 0},
        {"s[0]", "", kJsonNull, 0},
        {"n.x.y", "", kJsonInvalid, 0},
        {"PluginList.", "", kJsonInvalid, 0},
        {"PluginList[x]", "", kJsonInvalid, 0},
        {"PluginList[0]id", "", kJsonInvalid, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(doc.get_text(c.path), c.text);
        EXPECT_EQ(doc.type_of(c.path), c.type);
        EXPECT_EQ(doc.get_count(c.path), c.count);
    }
    // Without a path the calls work on the root.
    EXPECT_EQ(doc.get_count(), 7);
    EXPECT_EQ(doc.type_of(), kJsonObject);
}

// The root needs no name: a path may open with a bracket and go on with a member, as in [1].id.
TEST(JsonDocumentRead, RootArrayThroughBracketPaths) {
    JsonDocument doc;
    ASSERT_TRUE(doc.parse(R"(["first",{"id":"x"},[1,2,3]])"));
    EXPECT_EQ(doc.get_text("[0]"), "first");
    EXPECT_EQ(doc.get_text("[1].id"), "x");
    EXPECT_EQ(doc.get_count("[2]"), 3);
    EXPECT_EQ(doc.get_object("[1]").to_text(), R"({"id":"x"})");
    EXPECT_EQ(doc.get_count(), 3);
}

// At most 13 significant digits are kept, and an exponent has at least three. The exponent form
// starts at 1e13 and below 0.0001: 1234567890123 has 13 digits and stays plain, while
// 12345678901234 has 14 and becomes 1.234567890123e+013.
TEST(JsonDocumentRead, NumbersAsTheWindowsRuntimePrintsThem) {
    struct Case {
        const char* json;
        const char* text;
    };
    const Case cases[] = {
        {"200", "200"},
        {"9.9", "9.9"},
        {"0.3333333333333333", "0.3333333333333"},
        {"10000000000000", "1e+013"},
        {"12345678901234", "1.234567890123e+013"},
        {"1234567890123", "1234567890123"},
        {"0.0001", "0.0001"},
        {"0.00001", "1e-005"},
        {"-2.5e-300", "-2.5e-300"},
        {"1.7976931348623157e308", "1.797693134862e+308"},
        {"1e400", "1.#INF"},
        {"-1e400", "-1.#INF"},
        {"0", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        JsonDocument doc;
        // The value 1e400 must parse here, since get_text reads the infinity as 1.#INF although
        // to_text would write null.
        ASSERT_TRUE(doc.parse(std::string("{\"v\":") + c.json + "}"));
        EXPECT_EQ(doc.get_text("v"), c.text);
    }
}

// Reading a number never fails: whatever has no numeric value gives 0. Blanks around a numeric
// text are ignored, but the whole text must be a decimal number, so 12abc gives 0 and not 12, and
// 0x10 is not read as hexadecimal.
TEST(JsonDocumentRead, NumberValues) {
    JsonDocument doc;
    ASSERT_TRUE(doc.parse(R"({"n":-12.5,"t":true,"f":false,"s":" 42.5 ","h":"0x10","w":"12abc","nul":null,"a":[1]})"));
    struct Case {
        const char* path;
        double number;
    };
    const Case cases[] = {
        {"n", -12.5}, {"t", -1},  {"f", 0}, {"s", 42.5},    {"h", 0},
        {"w", 0},     {"nul", 0}, {"a", 0}, {"missing", 0}, {"missing.x", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(doc.get_number(c.path), c.number);
    }
}

// Unlike get_text, the JSON form keeps every digit needed to read the same double back, so
// 0.30000000000000004 survives. Plain digits are used up to 1e20 and down to 0.000001; 1e21 and
// 1e-7 take an exponent. Negative zero loses its sign.
TEST(JsonDocumentTextForm, NumbersInEcmaScriptForm) {
    JsonDocument doc;
    ASSERT_TRUE(
        doc.parse("[1e21,1e-7,-0,0.30000000000000004,100,1.0,-1.5,123456789012345680000,"
                  "1.5e300,0.000001,5e-324,0.1,1e20,1.2e-6]"));
    EXPECT_EQ(doc.to_text(),
              "[1e+21,1e-7,0,0.30000000000000004,100,1,-1.5,123456789012345680000,"
              "1.5e+300,0.000001,5e-324,0.1,100000000000000000000,0.0000012]");
}

// The characters of the first string come out as lowercase escapes and so are not replaced by
// question marks. An escaped slash loses its backslash, and the two characters of the last string,
// which the code page does hold, come out as its raw bytes.
TEST(JsonDocumentTextForm, Json2Escapes) {
    JsonDocument doc;
    ASSERT_TRUE(doc.parse(R"(["\u007F\u0085\u009f\u00AD\u2028\u2029\uFEFF\u0600\u070f\u17b4\u200c\u2060\ufff0\uffff",)"
                          R"("\u0000\u001f\b\t\n\f\r\"\\\/",)"
                          R"("\u00e9\u4e2d"])"));
    EXPECT_EQ(doc.to_text(),
              R"(["\u007f\u0085\u009f\u00ad\u2028\u2029\ufeff\u0600\u070f\u17b4\u200c\u2060\ufff0\uffff",)"
              R"("\u0000\u001f\b\t\n\f\r\"\\/",)"
              "\"\xa8\xa6\xd6\xd0\"]");
}

// Names follow the same rules as values: code page bytes pass through unchanged, also when used as
// a path, and U+2028 stays escaped.
TEST(JsonDocumentTextForm, MemberNamesAreEscapedAndCodePage936Kept) {
    JsonDocument doc;
    ASSERT_TRUE(doc.parse("{\"\xb2\xe5\xbc\xfe\":\"\xd6\xd0\",\"a\\u2028\":1}"));
    EXPECT_EQ(doc.to_text(), "{\"\xb2\xe5\xbc\xfe\":\"\xd6\xd0\",\"a\\u2028\":1}");
    EXPECT_EQ(doc.get_text("\xb2\xe5\xbc\xfe"), "\xd6\xd0");
    EXPECT_EQ(doc.get_json("\xb2\xe5\xbc\xfe"), "\"\xd6\xd0\"");
}

// The JSON form separates what the plain text merges: a stored null gives the word null, while a
// missing member gives an empty text. The flag on get_text and the call get_json must agree for
// every path.
TEST(JsonDocumentRead, AsJsonAndGetJson) {
    JsonDocument doc;
    ASSERT_TRUE(doc.parse(kAnswer));
    struct Case {
        const char* path;
        const char* json;
    };
    const Case cases[] = {
        {"code", "\"200\""},
        {"n", "200"},
        {"nul", "null"},
        {"missing", ""},
        {"missing.x", ""},
        {"PluginList[1]", R"({"id":"b2","price":0})"},
        {"data[0].isexpire", "false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(doc.get_text(c.path, true), c.json);
        EXPECT_EQ(doc.get_json(c.path), c.json);
    }
}

// Just the exact names parseJSON and toJSONString are left out, so xparseJSON still counts and
// five members give a count of 3.
TEST(JsonDocumentRead, RuntimeMethodNamesAreNeverCounted) {
    JsonDocument doc;
    ASSERT_TRUE(doc.parse(R"({"a":1,"parseJSON":2,"b":3,"toJSONString":4,"xparseJSON":5})"));
    EXPECT_EQ(doc.get_count(), 3);
    // The stale entry proves that member_names replaces the list rather than adding to it.
    std::vector<Text> names{"stale"};
    EXPECT_EQ(doc.member_names(names), 3);
    EXPECT_EQ(names, (std::vector<Text>{"a", "b", "xparseJSON"}));
    // The text form still holds them.
    EXPECT_EQ(doc.to_text(), R"({"a":1,"parseJSON":2,"b":3,"toJSONString":4,"xparseJSON":5})");
}

// The result of parse is left unchecked because some of these texts are accepted; what matters is
// that every later call still returns.
TEST(JsonDocumentRead, BadInputNeverBreaksTheDocument) {
    const std::string cases[] = {
        "\"\x81\"",  // a lone lead byte
        "[\"\xff\xfe\"]", "{\"a\":\"\\ud800\"}", std::string(200000, '{'), "[" + std::string(5000, '9') + "]", "[-]",
    };
    for (const auto& text : cases) {
        // Cut to 20 characters, since one case is 200,000 long and would flood a failure message.
        SCOPED_TRACE(text.substr(0, 20));
        JsonDocument doc;
        doc.parse(text);
        doc.to_text();
        doc.get_text("a[0].b");
        // Zero for the accepted texts too: where the member a exists, it holds a text, which has
        // no members to count.
        EXPECT_EQ(doc.get_count("a"), 0);
    }
}

// Construction and assignment both share, so an edit through one object shows in the others. Code
// that needs an independent document must not rely on a copy.
TEST(JsonDocumentCopy, CopiesShareOneDocument) {
    JsonDocument source;
    ASSERT_TRUE(source.parse(R"({"a":1})"));
    JsonDocument copy(source);
    copy.set_text("b", "through the copy");
    EXPECT_EQ(source.get_text("b"), "through the copy");
    JsonDocument assigned;
    assigned = source;
    source.set_number("a", 2);
    EXPECT_EQ(assigned.get_text("a"), "2");
    // A parse starts a document of its own.
    ASSERT_TRUE(copy.parse("[5]"));
    // The edits made before the parse stay with the source; the reparsed copy has left the shared
    // document.
    EXPECT_EQ(source.to_text(), R"({"a":2,"b":"through the copy"})");
    EXPECT_EQ(copy.to_text(), "[5]");
}

}  // namespace
}  // namespace upm::script
