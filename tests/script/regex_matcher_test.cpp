#include "script/regex_matcher.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace upm::script {
namespace {

// Code page 936 bytes of the characters the cases use.
const std::string kZhong = "\xd6\xd0";           // 中
const std::string kWen = "\xce\xc4";             // 文
const std::string kZi = "\xd7\xd6";              // 字
const std::string kQuote = "#\xd2\xfd\xba\xc5";  // #引号

TEST(RegexMatcherSearch, FlagsAndCounts) {
    struct Case {
        const char* name;
        std::string pattern;
        std::string subject;
        bool case_sensitive;
        bool multiline;
        bool global;
        bool ran;
        int matches;
        const char* first;
    };
    const Case cases[] = {
        {"case ignored by default", "abc", "xxABCxx", false, true, true, true, 1, "ABC"},
        {"case sensitive finds nothing", "abc", "xxABCxx", true, true, true, true, 0, ""},
        {"unbalanced parenthesis", "(ab", "ab", false, true, true, false, 0, ""},
        {"no match", "q(z)", "abc", false, true, true, true, 0, ""},
        {"global", "a", "aXaXa", false, true, true, true, 3, "a"},
        {"not global", "a", "aXaXa", false, true, false, true, 1, "a"},
        {"dot never matches a line feed", "a.b", "a\nb", false, true, true, true, 0, ""},
        {"dot matches a carriage return", "a.b", "a\rb", false, true, true, true, 1, "a\rb"},
        {"multiline caret", "^b", "a\nb", false, true, true, true, 1, "b"},
        {"single-line caret", "^b", "a\nb", false, false, true, true, 0, ""},
        {"dollar only at the very end", "a$", "a\n", false, false, true, true, 0, ""},
        {"word class is ASCII", "\\w+", kZhong + kWen + "abc", false, true, true, true, 1, "abc"},
        {"double-byte literal", kWen, kZhong + kWen + kWen, false, true, true, true, 2, "\xce\xc4"},
        {"empty matches move on", "x*", "ab", false, true, true, true, 3, ""},
        {"unicode escape", "\\u0041", "zA", true, true, true, true, 1, "A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RegexMatcher m;
        EXPECT_EQ(m.search(c.pattern, c.subject, c.case_sensitive, c.multiline, c.global), c.ran);
        EXPECT_EQ(m.match_count(), c.matches);
        EXPECT_EQ(m.match_text(1), c.first);
    }
}

// Multiline anchors take CR, LF and CR LF as line breaks, as ECMAScript does; the dot still
// excludes only LF, as VBScript's does.
TEST(RegexMatcherSearch, MultilineAnchorsAtEveryLineBreak) {
    struct Case {
        const char* name;
        std::string pattern;
        std::string subject;
        bool multiline;
        std::vector<std::string> matches;
    };
    const Case cases[] = {
        {"caret after CR, LF and CR LF", "^\\w", "a\rb\nc\r\nd", true, {"a", "b", "c", "d"}},
        {"dollar before CR, LF and CR LF", "\\w$", "a\rb\nc\r\nd", true, {"a", "b", "c", "d"}},
        {"an empty line between CR and LF", "^$", "a\r\nb", true, {""}},
        {"caret inside a group", "(^|,)b", "a\rb,b", true, {"b", ",b"}},
        {"the dot takes CR but not LF", "^.+$", "ab\rcd\nef", true, {"ab\rcd", "ef"}},
        {"anchors in a class or escaped are literal", "[$^]|\\^|\\$", "x^$\r^", true, {"^", "$", "^"}},
        {"single-line caret only at the start", "^\\w", "a\rb\nc", false, {"a"}},
        {"single-line dollar only at the end", "\\w$", "a\rb\nc", false, {"c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RegexMatcher m;
        ASSERT_TRUE(m.search(c.pattern, c.subject, false, c.multiline));
        std::vector<std::string> found;
        for (int i = 1; i <= m.match_count(); ++i) found.push_back(m.match_text(i));
        EXPECT_EQ(found, c.matches);
        EXPECT_EQ(m.get_pattern(), c.pattern);
    }
}

// A repeated group over a long text is an ordinary pattern, not a runaway one.
TEST(RegexMatcherSearch, RepeatedGroupsOverLongTexts) {
    struct Case {
        const char* name;
        std::string pattern;
        std::string subject;
        const char* last_group;
    };
    std::string words;
    while (words.size() < 300'000) words += "ab1_";
    std::string lines;
    while (lines.size() < 300'000) lines += "x y\r";
    std::string letters;
    while (letters.size() < 300'000) letters += "ab";
    const Case cases[] = {
        {"word class over 5,000 characters", "(\\w)+", words.substr(0, 5'000), "_"},
        {"word class over 300,000 characters", "(\\w)+", words, "_"},
        {"dot over 300,000 characters", "(.)+", lines, "\r"},
        {"alternation over 300,000 characters", "(a|b)+c", letters + "c", "b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RegexMatcher m;
        ASSERT_TRUE(m.search(c.pattern, c.subject, true));
        ASSERT_EQ(m.match_count(), 1);
        EXPECT_EQ(m.match_text(1).size(), c.subject.size());
        EXPECT_EQ(m.group_text(1, 1), c.last_group);
    }
}

TEST(RegexMatcherSearch, GroupsOfNoMatchAndOutOfRange) {
    RegexMatcher m;
    ASSERT_TRUE(m.search("q(z)", "abc"));
    EXPECT_EQ(m.group_count(), 0);
    EXPECT_EQ(m.group_text(1, 1), "");
    ASSERT_TRUE(m.search("(a)(x)?", "ab"));
    EXPECT_EQ(m.group_count(), 2);
    EXPECT_EQ(m.group_text(1, 1), "a");
    EXPECT_EQ(m.group_text(1, 2), "");
    EXPECT_EQ(m.group_text(1, 3), "");
    EXPECT_EQ(m.group_text(2, 1), "");
    EXPECT_EQ(m.group_text(0, 1), "");
    EXPECT_EQ(m.match_text(-1), "");
}

TEST(RegexMatcherSearch, QuoteMarker) {
    RegexMatcher m;
    const std::string pattern = kQuote + "(\\w+)" + kQuote;
    ASSERT_TRUE(m.search(pattern, "say \"hi\" now", false, true, true, true));
    EXPECT_EQ(m.group_text(1, 1), "hi");
    EXPECT_EQ(m.get_pattern(), "\"(\\w+)\"");
    ASSERT_TRUE(m.search(pattern, "say \"hi\" now"));
    EXPECT_EQ(m.match_count(), 0);
    EXPECT_EQ(m.get_pattern(), pattern);
    ASSERT_TRUE(m.search(pattern, "say " + kQuote + "hi" + kQuote));
    EXPECT_EQ(m.group_text(1, 1), "hi");
}

TEST(RegexMatcherSearch, DeclaredCharset) {
    struct Case {
        const char* page;
        const char* charset;
    };
    const Case cases[] = {
        {R"(<html><head><meta http-equiv="Content-Type" content="text/html; charset=gbk"></head>)", "gbk"},
        {R"(<META CHARSET="UTF-8">)", "UTF-8"},
        {"<meta\n charset=big5>", ""},
        {"<meta name=x>\n<title>charset=x</title>", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        RegexMatcher m;
        ASSERT_TRUE(m.search("<meta.+?charset=[^\\w]?([-\\w]+)", c.page));
        EXPECT_EQ(m.group_text(1, 1), c.charset);
    }
}

TEST(RegexMatcherPosition, ByteOffsetsInCodePage936Text) {
    struct Case {
        const char* name;
        std::string pattern;
        std::string subject;
        int match;
        int group;  // 0: the match itself
        const char* text;
        int position;
    };
    const std::string subject = kZhong + kWen + "abc";
    const Case cases[] = {
        {"after two double-byte characters", "b", subject, 1, 0, "b", 5},
        {"group from its match", "a(b)(c)", subject, 1, 2, "c", 6},
        {"double-byte match", kWen, subject, 1, 0, "\xce\xc4", 2},
        {"at the start", "\\S", subject, 1, 0, "\xd6\xd0", 0},
        {"case ignored in the byte search", "ABC", "x" + kZhong + "abc", 1, 0, "abc", 3},
        {"second of repeated texts", "a", "a" + kZhong + "a", 2, 0, "a", 3},
        {"empty group", "a(x?)", subject, 1, 1, "", 0},
        {"match out of range", "b", subject, 2, 0, "", 0},
        {"no match in an empty subject", "b", "", 1, 0, "", -2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RegexMatcher m;
        ASSERT_TRUE(m.search(c.pattern, c.subject));
        int position = 99;
        const Text found = c.group == 0 ? m.match_text(c.match, &position) : m.group_text(c.match, c.group, &position);
        EXPECT_EQ(found, c.text);
        EXPECT_EQ(position, c.position);
    }
    RegexMatcher fresh;
    int position = 99;
    EXPECT_EQ(fresh.match_text(1, &position), "");
    EXPECT_EQ(position, -2);
}

TEST(RegexMatcherReplace, Markers) {
    struct Case {
        const char* name;
        std::string pattern;
        std::string subject;
        bool global;
        std::string replacement;
        std::string result;
    };
    const Case cases[] = {
        {"groups swapped", "(\\w+)@(\\w+)", "me@host you@there", true, "$2.$1", "host.me there.you"},
        {"first only", "(\\w+)@(\\w+)", "me@host you@there", false, "$2.$1", "host.me you@there"},
        {"whole match and dollar", "b", "abc", true, "[$&$$]", "a[b$]c"},
        {"missing group stays literal", "(b)", "abc", true, "$2$0", "a$2$0c"},
        {"two-digit marker falls back to one digit", "(b)", "abc", true, "$10", "ab0c"},
        {"lone dollar", "b", "abc", true, "US$ 1", "aUS$ 1c"},
        {"unset group is empty", "(x)?b", "abc", true, "<$1>", "a<>c"},
        {"empty replacement", "b", "abcb", true, "", "ac"},
        {"double-byte text", kWen, kZhong + kWen + "abc", true, kZi, kZhong + kZi + "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RegexMatcher m;
        ASSERT_TRUE(m.search(c.pattern, c.subject, false, true, c.global));
        EXPECT_EQ(m.replace(c.replacement), c.result);
    }
    RegexMatcher fresh;
    EXPECT_EQ(fresh.replace("x"), "");
    EXPECT_EQ(fresh.get_pattern(), "");
    RegexMatcher broken;
    EXPECT_FALSE(broken.search("(", "abc"));
    EXPECT_EQ(broken.replace("x"), "");
    EXPECT_EQ(broken.get_pattern(), "(");
}

TEST(RegexMatcherSearch, CatastrophicBacktrackingFailsCleanly) {
    RegexMatcher m;
    struct Case {
        const char* pattern;
        std::string subject;
    };
    const Case cases[] = {
        {"(x+x+)+[yz]", std::string(40, 'x')},
        {"^(\\w+\\s?)*$", std::string(40, 'a') + "!"},
        {"(a|aa)+$", std::string(5000, 'a') + "!"},
        // Not exponential, but deeper than the engine's stack allows.
        {"(\\w)+", std::string(4'000'000, 'a')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_FALSE(m.search(c.pattern, c.subject));
        EXPECT_EQ(m.match_count(), 0);
        EXPECT_EQ(m.get_pattern(), c.pattern);
    }
}

TEST(RegexMatcherCopy, CopiesShareTheLastSearch) {
    RegexMatcher m;
    ASSERT_TRUE(m.search("(a)", "aa"));
    RegexMatcher copy(m);
    EXPECT_EQ(copy.match_count(), 2);
    EXPECT_EQ(copy.group_text(2, 1), "a");
    copy.reserved();
    ASSERT_TRUE(copy.search("b", "abc"));
    EXPECT_EQ(copy.match_count(), 1);
    EXPECT_EQ(m.match_count(), 2);
    EXPECT_EQ(m.get_pattern(), "(a)");
}

}  // namespace
}  // namespace upm::script
