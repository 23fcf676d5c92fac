#include "gui/qt_text.hpp"

#include <gtest/gtest.h>

#include <QString>

namespace upm::gui {
namespace {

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

}  // namespace
}  // namespace upm::gui
