/*
 * Pins down the conversions between code page 936 text, UTF-16 and UTF-8 with tables of exact
 * bytes. The cases cover the terminator, embedded nuls, malformed input, characters the code page
 * lacks and the joining of combining marks. The UTF-16 and UTF-8 routes into the code page differ
 * on combining marks, so each has its own table. The last test runs the conversions on several
 * threads at once.
 */
#include "text/encoding.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace upm::text {
namespace {

// Lets the UTF-8 cases also be passed as raw bytes, so both overloads of utf8_to_gbk face the same
// table.
Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Reference bytes are those of Windows' code page 936 (MultiByteToWideChar /
// WideCharToMultiByte).

TEST(GbkToUtf16, GivesUtf16leWithTerminator) {
    struct Case {
        const char* name;
        Text text;
        Bytes expected;
    };
    // Units are little-endian: U+4E2D is written 2D 4E, then 00 00 ends the text. Empty input
    // gives no bytes at all, not a lone terminator.
    const Case cases[] = {
        {"empty", "", {}},
        {"a", "a", {0x61, 0x00, 0x00, 0x00}},
        {"abc", "abc", {0x61, 0x00, 0x62, 0x00, 0x63, 0x00, 0x00, 0x00}},
        {"zhong", "\xD6\xD0", {0x2D, 0x4E, 0x00, 0x00}},
        {"euro is 80", "\x80", {0xAC, 0x20, 0x00, 0x00}},
        {"FF is U+F8F5", "\xFF", {0xF5, 0xF8, 0x00, 0x00}},
        {"middle dot", "\xA1\xA4", {0xB7, 0x00, 0x00, 0x00}},
        {"em dash", "\xA1\xAA", {0x14, 0x20, 0x00, 0x00}},
        {"full-width space", "\xA1\xA1", {0x00, 0x30, 0x00, 0x00}},
        {"full-width yen", "\xA3\xA4", {0xE5, 0xFF, 0x00, 0x00}},
        {"horizontal bar", "\xA8\x44", {0x15, 0x20, 0x00, 0x00}},
        {"private use", "\xFE\x50", {0x15, 0xE8, 0x00, 0x00}},
        {"compatibility ideograph", "\xFE\x40", {0x0C, 0xFA, 0x00, 0x00}},
        {"mixed",
         "a\xD6\xD0"
         "b",
         {0x61, 0x00, 0x2D, 0x4E, 0x62, 0x00, 0x00, 0x00}},
        // Not valid code page 936: our decoder gives U+FFFD and keeps the ASCII byte.
        {"invalid second byte", "\x81 ", {0xFD, 0xFF, 0x20, 0x00, 0x00, 0x00}},
        {"lone lead byte at the end", "a\xD6", {0x61, 0x00, 0xFD, 0xFF, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gbk_to_utf16(c.text), c.expected);
    }
}

TEST(GbkToUtf16, DropsTheTerminatorOnRequest) {
    EXPECT_EQ(gbk_to_utf16("a", true), (Bytes{0x61, 0x00}));
    // Only the two terminator bytes go: 2D 4E 00 00 becomes 2D 4E.
    EXPECT_EQ(gbk_to_utf16("\xD6\xD0", true), (Bytes{0x2D, 0x4E}));
    EXPECT_TRUE(gbk_to_utf16("", true).empty());
}

TEST(GbkToUtf16, EndsAtAnEmbeddedNul) {
    // The explicit length 3 carries the nul and the b into the call; a plain literal would be cut
    // at the nul before the conversion saw it. The b is dropped and a single terminator follows
    // the a.
    EXPECT_EQ(gbk_to_utf16(std::string_view("a\0b", 3)), (Bytes{0x61, 0x00, 0x00, 0x00}));
}

TEST(Utf16ToGbk, EncodesAsWindowsDoes) {
    struct Case {
        const char* name;
        Bytes utf16le;
        Text expected;
    };
    // Unmapped input costs one "?" per UTF-16 unit, so the pair D83D DE00 gives two. A mark is
    // joined to its base first and the result is then encoded: A with U+0300 becomes A grave,
    // whose best fit is A8 A4. If the code page lacks the joined character, as with A and U+030A,
    // base and mark are encoded apart as "A?". Only one mark joins: u, U+0308, U+0301 gives A8 B9
    // and a "?" for the second mark.
    const Case cases[] = {
        {"empty", {}, ""},
        {"stops at the zero unit", {0x61, 0x00, 0x62, 0x00, 0x00, 0x00, 0x63, 0x00}, "ab"},
        {"odd last byte ignored", {0x61, 0x00, 0x62}, "a"},
        {"single byte", {0x61}, ""},
        {"zhong", {0x2D, 0x4E}, "\xD6\xD0"},
        {"euro", {0xAC, 0x20}, "\x80"},
        {"U+F8F5", {0xF5, 0xF8}, "\xFF"},
        {"middle dot", {0xB7, 0x00}, "\xA1\xA4"},
        {"em dash", {0x14, 0x20}, "\xA1\xAA"},
        {"ideographic space", {0x00, 0x30}, "\xA1\xA1"},
        {"e acute", {0xE9, 0x00}, "\xA8\xA6"},
        {"u diaeresis", {0xFC, 0x00}, "\xA8\xB9"},
        {"best fit: yen sign", {0xA5, 0x00}, "\xA3\xA4"},
        {"best fit: A grave", {0xC0, 0x00}, "\xA8\xA4"},
        {"compatibility ideograph kept", {0x0C, 0xFA}, "\xFE\x40"},
        {"no mapping", {0xFD, 0xFF}, "?"},
        {"emoji: one default character per unit", {0x3D, 0xD8, 0x00, 0xDE}, "??"},
        {"unpaired high surrogate", {0x00, 0xD8, 0x61, 0x00}, "?a"},
        {"unpaired low surrogate at the end", {0x61, 0x00, 0x00, 0xDC}, "a?"},
        {"unpaired high surrogate at the end", {0x61, 0x00, 0x3D, 0xD8}, "a?"},
        // Composite check: base + combining mark becomes the precomposed character.
        {"e + combining acute", {0x65, 0x00, 0x01, 0x03}, "\xA8\xA6"},
        {"a + combining grave", {0x61, 0x00, 0x00, 0x03}, "\xA8\xA4"},
        {"composed to a best-fit character", {0x41, 0x00, 0x00, 0x03}, "\xA8\xA4"},
        {"composed character missing stays separate", {0x41, 0x00, 0x0A, 0x03}, "A?"},
        {"only one mark is joined", {0x75, 0x00, 0x08, 0x03, 0x01, 0x03}, "\xA8\xB9?"},
        {"nothing to compose with", {0x2D, 0x4E, 0x01, 0x03}, "\xD6\xD0?"},
        {"kana + voicing mark", {0x4B, 0x30, 0x99, 0x30}, "\xA4\xAC"},
        {"mark after a space", {0x20, 0x00, 0x01, 0x03}, " ?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf16_to_gbk(c.utf16le), c.expected);
    }
}

TEST(Utf8ToGbk, EncodesAsWindowsDoes) {
    struct Case {
        const char* name;
        std::string utf8;
        Text expected;
    };
    // The number of "?" depends on the kind of fault: the cut sequence E4 B8 gives one for both
    // bytes, while the overlong C0 AF gives one for each. A valid emoji gives two, as its UTF-16
    // form has two units. Here e and a combining acute stay apart as "e?", where utf16_to_gbk
    // would join them into A8 A6.
    const Case cases[] = {
        {"empty", "", ""},
        {"cut at the nul", std::string("a\0b", 3), "a"},
        {"zhong", "\xE4\xB8\xAD", "\xD6\xD0"},
        {"euro", "\xE2\x82\xAC", "\x80"},
        {"middle dot", "\xC2\xB7", "\xA1\xA4"},
        {"U+F8F5", "\xEF\xA3\xB5", "\xFF"},
        {"ascii", "{\"code\":\"200\"}", "{\"code\":\"200\"}"},
        {"emoji",
         "a\xF0\x9F\x98\x80"
         "b",
         "a??b"},
        {"byte-order mark kept",
         "\xEF\xBB\xBF"
         "a",
         "?a"},
        {"invalid byte",
         "a\xFF"
         "b",
         "a?b"},
        {"truncated sequence",
         "\xE4\xB8"
         "a",
         "?a"},
        {"overlong form", "\xC0\xAF", "??"},
        {"no composite check", "e\xCC\x81", "e?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8_to_gbk(c.utf8), c.expected);
        // The view points into the temporary that bytes_of returns, which lives until the end of
        // this full expression and so outlasts the call.
        EXPECT_EQ(utf8_to_gbk(ByteView(bytes_of(c.utf8))), c.expected);
    }
}

TEST(BoundaryConversions, GbkToUtf8AndBack) {
    struct Case {
        const char* name;
        Text text;
        std::string utf8;
    };
    // Each pair must hold in both directions, so a character that only maps by best fit cannot be
    // listed here.
    const Case cases[] = {
        {"empty", "", ""},
        {"ascii", "abc", "abc"},
        {"zhong wen", "\xD6\xD0\xCE\xC4", "\xE4\xB8\xAD\xE6\x96\x87"},
        {"euro", "\x80", "\xE2\x82\xAC"},
        {"FF", "\xFF", "\xEF\xA3\xB5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gbk_to_utf8(c.text), c.utf8);
        EXPECT_EQ(utf8_to_gbk(c.utf8), c.text);
    }
}

TEST(BoundaryConversions, Utf16Strings) {
    EXPECT_EQ(gbk_to_u16("a\xD6\xD0\x80"), u"a\u4E2D\u20AC");
    EXPECT_EQ(gbk_to_u16(""), u"");
    EXPECT_EQ(u16_to_gbk(u"a\u4E2D\u20AC"), "a\xD6\xD0\x80");
    // The length is given again so that the nul reaches the conversion, which must stop there.
    EXPECT_EQ(u16_to_gbk(std::u16string_view(u"a\0b", 3)), "a");
    EXPECT_EQ(u16_to_gbk(u"\U0001F600"), "??");
    // This route joins combining marks as utf16_to_gbk does, so e and U+0301 give the single
    // character A8 A6.
    EXPECT_EQ(u16_to_gbk(u"e\u0301"), "\xA8\xA6");
}

TEST(Encodings, AreSafeOnManyThreads) {
    std::vector<std::thread> threads;
    // One counter per thread, so no two threads write the same element and no lock is needed. The
    // vector must keep its size while the threads run, since they hold a reference to it.
    std::vector<int> failures(8, 0);
    for (std::size_t t = 0; t < failures.size(); ++t) {
        // The index is captured by value because the loop changes t while earlier threads still
        // use theirs.
        threads.emplace_back([&failures, t] {
            for (int i = 0; i < 2000; ++i) {
                if (utf8_to_gbk("\xE4\xB8\xAD\xF0\x9F\x98\x80") != "\xD6\xD0??") ++failures[t];
                if (gbk_to_utf16("\x80", true) != Bytes{0xAC, 0x20}) ++failures[t];
                if (utf16_to_gbk(Bytes{0x65, 0x00, 0x01, 0x03}) != "\xA8\xA6") ++failures[t];
            }
        });
    }
    // Joining comes before the counters are read; otherwise the reads would race with the threads'
    // writes.
    for (auto& thread : threads) thread.join();
    for (const int count : failures) EXPECT_EQ(count, 0);
}

}  // namespace
}  // namespace upm::text
