/*
 * Checks the byte-level text helpers on code page 936 text, where a character takes one or two
 * bytes and the second byte can equal an ASCII letter or sign. Searching, splitting, trimming and
 * replacing must therefore step from character to character, while left, right and middle count
 * plain bytes. Positions count from 1. The tables give each case a label that SCOPED_TRACE adds to
 * a failure, and several cases exist only to pin down an edge such as an empty marker or a start
 * outside the text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "text/text.hpp"

namespace upm::text {
namespace {

// Code page 936 bytes used below: 中 D6 D0, 文 CE C4, full-width space A1 A1, 引号 D2 FD BA C5.
ReplaceOptions with(std::optional<int> count, int start = 1, bool match_case = false) {
    // Filled by position, so the order must match the fields of ReplaceOptions. An empty count
    // means no limit, which differs from 0, where nothing is replaced.
    return {count, start, match_case};
}

// 81 61 is one double-byte character whose second byte is the letter a.

TEST(TextFromBytes, EndsAtTheFirstNul) {
    struct Case {
        const char* name;
        Bytes bytes;
        Text expected;
    };
    // The NUL ends the text even when more bytes follow: 61 00 62 gives "a", and a NUL in front
    // gives an empty text.
    const Case cases[] = {
        {"empty", {}, ""},
        {"no nul", {0x61, 0xD6, 0xD0}, "a\xD6\xD0"},
        {"nul inside", {0x61, 0x00, 0x62}, "a"},
        {"nul first", {0x00, 0x61}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text_from_bytes(c.bytes), c.expected);
    }
}

TEST(TextBytes, KeepEveryByte) {
    const Bytes expected{0x61, 0x80, 0xFF};
    // Bytes above 7F are negative where char is signed; they must still arrive as 80 and FF.
    const ByteView view = as_bytes("a\x80\xFF");
    EXPECT_EQ(Bytes(view.begin(), view.end()), expected);
    EXPECT_TRUE(as_bytes("").empty());
}

// Blanks here are the ASCII space and the full-width space A1 A1. Tabs and line breaks are content
// and stay.
TEST(Trim, RemovesOnlyBlanksAtBothEnds) {
    struct Case {
        const char* name;
        Text input;
        Text expected;
    };
    // Literals are split after a hex escape because the escape takes in every hex digit that
    // follows: "\xA1abc" would be read as one oversized number. In D6 A1 A1 the first two bytes
    // form a character and the last A1 stands alone, so looking only at the final two bytes would
    // wrongly cut it off.
    const Case cases[] = {
        {"full-width space removed, tab kept",
         "\xA1\xA1"
         "abc\t",
         "abc\t"},
        {"ascii spaces", "  a b  ", "a b"},
        {"mixed blanks", " \xA1\xA1 \xD6\xD0 \xA1\xA1", "\xD6\xD0"},
        {"only blanks", "\xA1\xA1  \xA1\xA1", ""},
        {"empty", "", ""},
        {"tab and line break kept", "\t x\r\n", "\t x\r\n"},
        {"A1 A1 that is not a full-width space", "\xD6\xA1\xA1", "\xD6\xA1\xA1"},
        {"single A1 kept", " \xA1", "\xA1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trim(c.input), c.expected);
    }
}

TEST(RemoveBlanks, RemovesEveryBlank) {
    struct Case {
        const char* name;
        Text input;
        Text expected;
    };
    // In D6 A1 A1 61 the characters are D6 A1 and A1 61. The two A1 bytes in the middle belong to
    // different characters, and a plain byte search for the full-width space would destroy both.
    const Case cases[] = {
        {"both kinds everywhere",
         " a b\xA1\xA1"
         "c \xD6\xD0\xA1\xA1",
         "abc\xD6\xD0"},
        {"tab kept", "a\tb", "a\tb"},
        {"A1 A1 across characters kept",
         "\xD6\xA1\xA1"
         "a",
         "\xD6\xA1\xA1"
         "a"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(remove_blanks(c.input), c.expected);
    }
}

// A piece is dropped only if it is empty and comes last: "a;;" gives "a" and one empty piece, ";"
// gives one empty piece, and an empty text gives none at all.
TEST(Split, CountsInnerEmptyPiecesAndDropsTheFinalOne) {
    struct Case {
        const char* name;
        Text input;
        Text separator;
        std::vector<Text> expected;
    };
    // In "a", 81, "|", "b" the bar is the second byte of a character, so it does not separate. An
    // empty separator returns the whole text as one piece.
    const Case cases[] = {
        {"a;;b;", "a;;b;", ";", {"a", "", "b"}},
        {"empty text", "", ";", {}},
        {"no separator", "abc", ";", {"abc"}},
        {"only a separator", ";", ";", {""}},
        {"leading separator", ";a", ";", {"", "a"}},
        {"two final separators", "a;;", ";", {"a", ""}},
        {"longer separator", "a, b, \xD6\xD0", ", ", {"a", "b", "\xD6\xD0"}},
        {"double-byte separator",
         "a\xD6\xD0"
         "b",
         "\xD6\xD0",
         {"a", "b"}},
        {"separator byte inside a character", "a\x81|b", "|", {"a\x81|b"}},
        {"empty separator", "ab", "", {"ab"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(split(c.input, c.separator), c.expected);
    }
}

// Lengths that are negative or too large are cut to what the text holds. Counting bytes means a
// cut may fall inside a double-byte character, so callers have to choose lengths that fit.
TEST(LeftRightMiddle, CountBytesWithinLimits) {
    struct Case {
        const char* name;
        Text result;
        Text expected;
    };
    // The helpers run while this table is built, before any trace is set. For middle, start 2 and
    // length 3 in "abcde" give bytes 2 to 4, "bcd". Start 0 gives an empty text here, whereas find
    // treats it as 1.
    const Case cases[] = {
        {"left 2", left("abc", 2), "ab"},
        {"left 0", left("abc", 0), ""},
        {"left negative", left("abc", -1), ""},
        {"left beyond", left("abc", 5), "abc"},
        {"left counts bytes",
         left("\xD6\xD0"
              "a",
              2),
         "\xD6\xD0"},
        {"right 2", right("abc", 2), "bc"},
        {"right 0", right("abc", 0), ""},
        {"right negative", right("abc", -3), ""},
        {"right beyond", right("abc", 9), "abc"},
        {"middle", middle("abcde", 2, 3), "bcd"},
        {"middle past end", middle("abcde", 4, 10), "de"},
        {"middle start 0", middle("abc", 0, 2), ""},
        {"middle start beyond", middle("abc", 4, 1), ""},
        {"middle last byte", middle("abc", 3, 1), "c"},
        {"middle n 0", middle("abc", 1, 0), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, c.expected);
    }
}

TEST(Find, TriesOnlyCharacterStarts) {
    struct Case {
        const char* name;
        Text text;
        Text needle;
        int start;
        bool ignore_case;
        // Byte position of the match counted from 1, or -1 when there is none.
        int expected;
    };
    // In 81 "abab" the first a belongs to the character 81 61, the b after it is at position 3,
    // and the match starts at 4. D0 and F0, like 41 and 61, differ by 20 hex, the distance between
    // ASCII cases, so folding byte by byte would wrongly equate those characters. An empty needle
    // matches at the start position if that lies within the text: 3 in "abc" gives 3, 4 gives -1.
    const Case cases[] = {
        {"first", "abcabc", "bc", 1, false, 2},
        {"from start", "abcabc", "bc", 3, false, 5},
        {"start at the match", "abcabc", "bc", 5, false, 5},
        {"start 0 means 1", "abcabc", "bc", 0, false, 2},
        {"negative start means 1", "abcabc", "bc", -5, false, 2},
        {"start past the last match", "abcabc", "bc", 6, false, -1},
        {"start beyond the text", "abcabc", "bc", 7, false, -1},
        {"missing", "abc", "x", 1, false, -1},
        {"needle longer than text", "ab", "abc", 1, false, -1},
        {"case kept", "xAbC", "abc", 1, false, -1},
        {"case ignored", "xAbC", "abc", 1, true, 2},
        {"only ASCII letters fold", "\xD6\xD0", "\xD6\xF0", 1, true, -1},
        {"double-byte needle", "\xD6\xD0\xCE\xC4", "\xCE\xC4", 1, false, 3},
        {"needle across two characters", "\xD6\xD0\xCE\xC4", "\xD0\xCE", 1, false, -1},
        {"second byte is not a start",
         "\x81"
         "ab",
         "ab", 1, false, -1},
        {"later character start",
         "\x81"
         "abab",
         "ab", 1, false, 4},
        {"second byte letter never folds", "\x81\x41", "\x81\x61", 1, true, -1},
        {"double-byte with ASCII case", "\x81\x61Z", "\x81\x61z", 1, true, 1},
        {"empty needle", "abc", "", 1, false, 1},
        {"empty needle from start", "abc", "", 3, false, 3},
        {"empty needle beyond", "abc", "", 4, false, -1},
        {"empty both", "", "", 1, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(find(c.text, c.needle, c.start, c.ignore_case), c.expected);
    }
}

// The end marker is looked for only after the start marker. A missing marker gives an empty text,
// the same answer as an empty value between two markers, so the result alone cannot tell them
// apart.
TEST(TextBetween, TakesTheBytesBetweenTheMarkers) {
    struct Case {
        const char* name;
        Text text;
        Text start_marker;
        Text end_marker;
        int start;
        bool ignore_case;
        Text expected;
    };
    // In "]a[b]" the bracket at position 1 is passed over and the one after b ends the value. With
    // the same marker on both sides, "xabx" needs a second x. The placeholder, # followed by D2 FD
    // BA C5, stands for a double quote in either marker. An empty start marker begins at the start
    // position, so "abc;" from 2 gives "bc"; an empty end marker finds nothing. The blank in "
    // a=1" shows that the result is not trimmed.
    const Case cases[] = {
        {"server key", "<a><serverKey>K-1\xD6\xD0</serverKey></a>", "<serverKey>", "</serverKey>", 1, false,
         "K-1\xD6\xD0"},
        {"only the start marker", "<serverKey>K-1", "<serverKey>", "</serverKey>", 1, false, ""},
        {"no start marker", "K-1</serverKey>", "<serverKey>", "</serverKey>", 1, false, ""},
        {"end marker right after", "<k></k>", "<k>", "</k>", 1, false, ""},
        {"first end marker after the start", "x=1;y=2;", "x=", ";", 1, false, "1"},
        {"end marker before the start is ignored", "]a[b]", "[", "]", 1, false, "b"},
        {"start position", "[a][b]", "[", "]", 2, false, "b"},
        {"start position below 1", "[a][b]", "[", "]", -3, false, "a"},
        {"quote placeholder", "value=\"abc\" x", "value=#\xD2\xFD\xBA\xC5", "#\xD2\xFD\xBA\xC5", 1, false, "abc"},
        {"start marker inside a character",
         "\x81"
         "abc",
         "ab", "c", 1, false, ""},
        {"case ignored", "Set-Cookie: a=1; path=/", "set-cookie:", ";", 1, true, " a=1"},
        {"case kept", "Set-Cookie: a=1; path=/", "set-cookie:", ";", 1, false, ""},
        {"same marker twice", "xabx", "x", "x", 1, false, "ab"},
        {"same marker once", "xab", "x", "x", 1, false, ""},
        {"empty start marker", "abc;", "", ";", 1, false, "abc"},
        {"empty start marker from start", "abc;", "", ";", 2, false, "bc"},
        {"empty start marker beyond the text", "abc", "", "c", 4, false, ""},
        {"empty end marker", "abc", "a", "", 1, false, ""},
        {"empty text", "", "a", "b", 1, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text_between(c.text, c.start_marker, c.end_marker, c.start, c.ignore_case), c.expected);
    }
}

TEST(TextBetween, DefaultsToTheFirstByteAndKeptCase) {
    // If case were ignored by default, <A> would match first and the answer would be "x".
    EXPECT_EQ(text_between("<A>x</A><a>y</a>", "<a>", "</a>"), "y");
}

// Case is ignored unless match_case is set, the reverse of the default in text_between. Pair order
// matters, since a later pair also searches what an earlier one put in.
TEST(ReplacePairs, AppliesEachPairToTheResultOfTheOneBefore) {
    struct Case {
        const char* name;
        Text result;
        Text expected;
    };
    // Count and start apply to each pair afresh. With count 1, "abab" becomes "xbab" after the
    // first pair and "xyab" after the second. With start 2, "ab" becomes "aa" and then "ac", the
    // first a being out of reach. Within one pair the search goes on behind the inserted text, so
    // replacing "a" by "aa" in "aaa" ends at six letters instead of running forever. An empty
    // search text changes nothing.
    const Case cases[] = {
        {"replacement is not searched again", replace_pairs("aaa", {{"a", "aa"}}), "aaaaaa"},
        {"later pair sees the earlier result", replace_pairs("a", {{"a", "b"}, {"b", "c"}}), "c"},
        {"case ignored by default", replace_pairs("id=&APPID&;", {{"&appid&", "X"}}), "id=X;"},
        {"match case", replace_pairs("&APPID&", {{"&appid&", "X"}}, with(std::nullopt, 1, true)), "&APPID&"},
        {"template fill",
         replace_pairs("<a>&appid&</a><k>&appkey&</k><s>&serverKey&</s>",
                       {{"&appid&", "1"}, {"&appkey&", "K"}, {"&serverKey&", "S"}}),
         "<a>1</a><k>K</k><s>S</s>"},
        {"T to blank", replace_pairs("2024-01-02T10:00:00", {{"T", " "}}), "2024-01-02 10:00:00"},
        {"removal", replace_pairs("a-b-c", {{"-", ""}}), "abc"},
        {"count 1", replace_pairs("aaa", {{"a", "b"}}, with(1)), "baa"},
        {"count per pair", replace_pairs("abab", {{"a", "x"}, {"b", "y"}}, with(1)), "xyab"},
        {"count 0", replace_pairs("aaa", {{"a", "b"}}, with(0)), "aaa"},
        {"negative count", replace_pairs("aaa", {{"a", "b"}}, with(-2)), "aaa"},
        {"count beyond", replace_pairs("aa", {{"a", "b"}}, with(5)), "bb"},
        {"start", replace_pairs("aaa", {{"a", "b"}}, with(std::nullopt, 2)), "abb"},
        {"start 0 stands for 1", replace_pairs("aaa", {{"a", "b"}}, with(std::nullopt, 0)), "bbb"},
        {"start and count", replace_pairs("aaaa", {{"a", "b"}}, with(2, 2)), "abba"},
        {"start beyond", replace_pairs("aaa", {{"a", "b"}}, with(std::nullopt, 4)), "aaa"},
        {"start for every pair", replace_pairs("ab", {{"b", "a"}, {"a", "c"}}, with(std::nullopt, 2)), "ac"},
        {"empty search", replace_pairs("abc", {{"", "x"}}), "abc"},
        {"empty template", replace_pairs("", {{"a", "b"}}), ""},
        {"no pairs", replace_pairs("abc", {}), "abc"},
        {"second byte is not a start",
         replace_pairs("\x81"
                       "aa",
                       {{"a", "b"}}),
         "\x81"
         "ab"},
        {"double-byte search", replace_pairs("\xD6\xD0\xCE\xC4\xD6\xD0", {{"\xD6\xD0", "z"}}), "z\xCE\xC4z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, c.expected);
    }
}

// One sign at most, then digits up to the first other byte; without a digit there the value is 0.
// Leading blanks are not skipped, so " 5" gives 0, unlike strtol.
TEST(IntegerValue, ReadsSignAndLeadingDigits) {
    constexpr std::int32_t max = std::numeric_limits<std::int32_t>::max();
    // The lower limit has no positive counterpart in 32 bits, so reading the digits as a positive
    // int32 and negating afterwards would fail for -2147483648.
    constexpr std::int32_t min = std::numeric_limits<std::int32_t>::min();
    struct Case {
        const char* text;
        std::int32_t expected;
    };
    // The values next to the limits catch an error of one. The long digit strings exceed even 64
    // bits, so a wider type alone would not be enough to saturate correctly.
    const Case cases[] = {
        {"12abc", 12},
        {"-5", -5},
        {"0.5", 0},
        {"abc", 0},
        {"", 0},
        {"+7", 7},
        {"007", 7},
        {"-", 0},
        {"--5", 0},
        {" 5", 0},
        {"2147483647", max},
        {"-2147483648", min},
        // Out of range saturates at the nearer end.
        {"2147483648", max},
        {"-2147483649", min},
        {"99999999999999999999999999", max},
        {"-99999999999999999999999999x", min},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(integer_value(c.text), c.expected);
    }
}

}  // namespace
}  // namespace upm::text
