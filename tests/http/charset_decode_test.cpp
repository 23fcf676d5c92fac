#include "http/charset_decode.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace upm::http {
namespace {

Bytes bytes(std::string_view raw) { return Bytes(raw.begin(), raw.end()); }

struct CharsetCase {
    const char* charset;
    std::string_view body;
    Text text;
};

// One case for each encoding a web page declares: the bytes of a word in that charset, and the
// same word in code page 936 (characters it lacks become "?"; the euro sign is its byte 0x80). A
// converter that the build's ICU data lacks fails its case, since the body would stay undecoded.
TEST(CharsetDecode, DecodesEachEncodingOfTheWeb) {
    const CharsetCase cases[] = {
        {"GBK", "\xD6\xD0\xCE\xC4", "\xD6\xD0\xCE\xC4"},
        {"gb18030", "\xD6\xD0\xCE\xC4", "\xD6\xD0\xCE\xC4"},
        {"GB2312", "\xD6\xD0\xCE\xC4", "\xD6\xD0\xCE\xC4"},
        {"big5", "\xA4\xA4\xA4\xE5", "\xD6\xD0\xCE\xC4"},
        {"big5-hkscs", "\xA4\xA4\xA4\xE5", "\xD6\xD0\xCE\xC4"},
        {"euc-jp", "\xC3\xE6\xCA\xB8", "\xD6\xD0\xCE\xC4"},
        {"shift_jis", "\x92\x86\x95\xB6", "\xD6\xD0\xCE\xC4"},
        {"iso-2022-jp", "\x1B$BCfJ8\x1B(B", "\xD6\xD0\xCE\xC4"},
        {"euc-kr", "\xF1\xE9\xD9\xFE", "\xD6\xD0\xCE\xC4"},
        {"windows-949", "\xF1\xE9\xD9\xFE", "\xD6\xD0\xCE\xC4"},
        {"ibm866", "\x86\xA6", "\xA7\xA8\xA7\xD8"},
        {"koi8-r", "\xF6\xD6", "\xA7\xA8\xA7\xD8"},
        {"koi8-u", "\xF6\xD6", "\xA7\xA8\xA7\xD8"},
        {"iso-8859-2", "\xE9", "\xA8\xA6"},
        {"iso-8859-3", "\xE9", "\xA8\xA6"},
        {"iso-8859-4", "\xE9", "\xA8\xA6"},
        {"iso-8859-5", "\xB6\xD6", "\xA7\xA8\xA7\xD8"},
        {"iso-8859-6", "\xA4", "\xA1\xE8"},
        {"iso-8859-7", "\xD9", "\xA6\xB8"},
        {"iso-8859-8", "\xAA", "\xA1\xC1"},
        {"iso-8859-9", "\xE9", "\xA8\xA6"},
        {"iso-8859-10", "\xE9", "\xA8\xA6"},
        {"iso-8859-11", "\xA1", "?"},
        {"iso-8859-13", "\xE9", "\xA8\xA6"},
        {"iso-8859-14", "\xE9", "\xA8\xA6"},
        {"iso-8859-15", "\xE9\xA4", "\xA8\xA6\x80"},
        {"windows-874", "\x85", "\xA1\xAD"},
        {"windows-1250", "\xE9", "\xA8\xA6"},
        {"windows-1251", "\xC6\xE6", "\xA7\xA8\xA7\xD8"},
        {"windows-1252", "\xE9\x80", "\xA8\xA6\x80"},
        {"windows-1253", "\xD9", "\xA6\xB8"},
        {"windows-1254", "\xE9", "\xA8\xA6"},
        {"windows-1255", "\xAA", "\xA1\xC1"},
        {"windows-1256", "\xD7", "\xA1\xC1"},
        {"windows-1257", "\xE9", "\xA8\xA6"},
        {"windows-1258", "\xE9", "\xA8\xA6"},
        {"macintosh", "\x8E", "\xA8\xA6"},
        {"x-mac-cyrillic", "\x86\xE6", "\xA7\xA8\xA7\xD8"},
    };
    for (const CharsetCase& c : cases) {
        SCOPED_TRACE(c.charset);
        const std::optional<Text> text = decode_charset(bytes(c.body), c.charset);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, c.text);
    }
}

TEST(CharsetDecode, GivesNothingForANameNoConverterHas) {
    for (const char* name : {"x-no-such-set", ""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(decode_charset(bytes("\xE4\xB8\xAD"), name).has_value());
    }
}

}  // namespace
}  // namespace upm::http
