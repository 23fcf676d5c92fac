/*
 * Checks the conversions between Text, whose bytes are in code page 936, and Qt's UTF-16 strings,
 * mostly through tables of named cases. to_qstring and from_qstring always give a result, and
 * from_qstring may substitute or cut what doesn't fit. from_qstring_exactly gives nothing unless
 * the bytes would read back as the same string. Paths go through their own pair of functions and
 * never pass through the code page.
 */
#include "gui/qt_text.hpp"

#include <gtest/gtest.h>

#include <QString>
#include <filesystem>
#include <optional>
#include <string>

namespace upm::gui {
namespace {

// Two bytes such as D6 D0 make one character, while 80 and FF each stand alone; FF maps to a
// private-use character rather than being dropped.
TEST(QtText, ToQString) {
    struct Case {
        const char* name;
        Text text;
        QString expected;
    };
    const Case cases[] = {
        {"empty", "", QString()},
        {"ascii", "abc", QStringLiteral("abc")},
        {"chinese", "\xD6\xD0\xCE\xC4", QStringLiteral(u"\u4E2D\u6587")},
        {"euro and FF", "\x80\xFF", QStringLiteral(u"\u20AC\uF8F5")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(to_qstring(c.text), c.expected);
    }
}

// The emoji is two UTF-16 units, hence two question marks. The letter e with a combining accent is
// joined into U+00E9, which has the bytes A8 A6.
TEST(QtText, FromQString) {
    struct Case {
        const char* name;
        QString text;
        Text expected;
    };
    const Case cases[] = {
        {"empty", QString(), ""},
        {"chinese", QStringLiteral(u"\u4E2D\u6587"), "\xD6\xD0\xCE\xC4"},
        {"euro", QStringLiteral(u"\u20AC"), "\x80"},
        {"emoji", QStringLiteral(u"a\U0001F600"), "a??"},
        {"decomposed accent", QStringLiteral(u"e\u0301"), "\xA8\xA6"},
        {"embedded nul ends the text", QString(QStringLiteral(u"a")) + QChar(u'\0') + QStringLiteral(u"b"), "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(from_qstring(c.text), c.expected);
    }
}

// An empty string succeeds with an empty Text, which differs from nullopt. The decomposed accent
// fails because A8 A6 reads back as the single character U+00E9.
TEST(QtText, FromQStringExactlyOnlyWhatReadsBackTheSame) {
    struct Case {
        const char* name;
        QString text;
        std::optional<Text> expected;
    };
    const Case cases[] = {
        {"empty", QString(), ""},
        {"chinese", QStringLiteral(u"\u4E2D\u6587"), "\xD6\xD0\xCE\xC4"},
        {"precomposed accent", QStringLiteral(u"\u00E9"), "\xA8\xA6"},
        {"letter code page 936 lacks", QStringLiteral(u"j\u00F6rg"), std::nullopt},
        {"emoji", QStringLiteral(u"a\U0001F600"), std::nullopt},
        {"decomposed accent", QStringLiteral(u"e\u0301"), std::nullopt},
        {"yen sign, a best-fit substitute", QStringLiteral(u"\u00A5"), std::nullopt},
        {"embedded nul", QString(QStringLiteral(u"a")) + QChar(u'\0') + QStringLiteral(u"b"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(from_qstring_exactly(c.text), c.expected);
    }
}

TEST(QtText, PathsKeepTheFileSystemsOwnNames) {
    // The file system's own form: UTF-8 bytes on POSIX, UTF-16 on Windows.
    const std::filesystem::path native(u8"/tmp/x/j\u00F6rg/\u4E2D/");
    EXPECT_EQ(qstring_from_path(native), QStringLiteral(u"/tmp/x/j\u00F6rg/\u4E2D/"));
    // The ö has no place in code page 936, so this holds only if the path isn't converted by way
    // of Text.
    EXPECT_EQ(path_from_qstring(QStringLiteral(u"/tmp/x/j\u00F6rg/\u4E2D/")).native(), native.native());
}

}  // namespace
}  // namespace upm::gui
