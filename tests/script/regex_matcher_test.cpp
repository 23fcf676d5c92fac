/*
 * Checks RegexMatcher through its results: search runs a pattern over a subject and returns
 * whether it ran, and the count, texts, positions and replacement are then read from the same
 * matcher object. That order matters, since the readers report on the latest search, and a matcher
 * that has not searched gives empty texts. Many tests are tables of rows, with a SCOPED_TRACE
 * naming the row that fails. Patterns and subjects are byte strings in code page 936, so positions
 * count bytes and a double-byte character takes two. Together the rows pin down a dialect with
 * ECMAScript syntax and captures, a VBScript-like dot, and refusal of what neither has.
 */
#include "script/regex_matcher.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/encoding.hpp"

namespace upm::script {
namespace {

// Code page 936 bytes of the characters the cases use.
const std::string kZhong = "\xd6\xd0";           // 中
const std::string kWen = "\xce\xc4";             // 文
const std::string kZi = "\xd7\xd6";              // 字
const std::string kQuote = "#\xd2\xfd\xba\xc5";  // #引号

// The first match and each of its groups as the caller sees them: "text@position".
std::vector<std::string> first_match(const RegexMatcher& m) {
    std::vector<std::string> out;
    // No row expects 99, so a match_text call that leaves the position unwritten shows up as "@99"
    // instead of passing by chance.
    int position = 99;
    const Text text = m.match_text(1, &position);
    out.push_back(text + "@" + std::to_string(position));
    // Groups are numbered from 1, and one without a value is still listed, as "@0". The result
    // thus has group_count() + 1 entries, and an expected list has to name the unset groups too.
    for (int g = 1; g <= m.group_count(); ++g) {
        const Text group = m.group_text(1, g, &position);
        out.push_back(group + "@" + std::to_string(position));
    }
    return out;
}

struct CaptureCase {
    const char* name;
    std::string pattern;
    std::string subject;
    // Entry 0 is the match itself and entry n is group n, each in the "text@position" form of
    // first_match.
    std::vector<std::string> first;  // empty: no match
};

// Searches case-sensitively, with multiline on and global off, so one match at most is kept. A
// failed ASSERT_TRUE leaves only this helper, and the caller's loop goes on with its next row.
void expect_first_match(const CaptureCase& c) {
    SCOPED_TRACE(c.name);
    RegexMatcher m;
    ASSERT_TRUE(m.search(c.pattern, c.subject, true, true, false));
    if (c.first.empty()) {
        EXPECT_EQ(m.match_count(), 0);
    } else {
        EXPECT_EQ(first_match(m), c.first);
    }
}

TEST(RegexMatcherSearch, FlagsAndCounts) {
    struct Case {
        const char* name;
        std::string pattern;
        std::string subject;
        bool case_sensitive;
        bool multiline;
        bool global;
        // What search must return. False means the pattern was refused; a pattern that ran and
        // found nothing returns true with a count of 0, so the count alone cannot tell the two
        // apart.
        bool ran;
        int matches;
        const char* first;
    };
    // The row "empty matches move on" guards against an endless loop: x* on "ab" matches the empty
    // text before a, before b and at the end, three matches, so the search has to step forward
    // after each empty one. In the "word class is ASCII" row, \w passes over the four bytes of the
    // two double-byte characters and starts at "abc".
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
        // EXPECT rather than ASSERT, because a refused pattern must still give a count of 0 and an
        // empty first text on the next two lines.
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
    // In "a\r\nb" the pattern ^$ matches once, between CR and LF, because that spot follows one
    // line break and precedes another. In the group row, the b after CR matches with an empty
    // group, and the later b needs its comma, which gives "b" and ",b". The class row keeps ^ and
    // $ as plain characters, so a change to how anchors are handled must leave classes and escapes
    // alone.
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
        // The global argument is left at its default, which has to find every match: the rows
        // expect up to four.
        ASSERT_TRUE(m.search(c.pattern, c.subject, false, c.multiline));
        std::vector<std::string> found;
        for (int i = 1; i <= m.match_count(); ++i) found.push_back(m.match_text(i));
        EXPECT_EQ(found, c.matches);
        // The pattern reads back exactly as the caller gave it, so any rewriting done for the
        // engine must not show here.
        EXPECT_EQ(m.get_pattern(), c.pattern);
    }
}

// The regular-expression examples of the ECMAScript language definition, in the component's terms:
// a group without a value is an empty text, and a position is searched for from the match's
// character index taken as a byte offset (so an empty text is always at 0).
TEST(RegexMatcherEcmaScript, LanguageDefinitionExamples) {
    // Positions come from looking for the text, not from the capture itself. In "zaacbbbcac" the
    // last iteration captures "ac" at offset 8, but the first "ac" from the start of the match is
    // at 2, so "ac@2" is expected. In the row on alternatives, "aa" is taken before the longer
    // "aabaac" because it is listed first; then "ba" follows, and no alternative fits the
    // remaining "ac", which leaves "aaba".
    const CaptureCase cases[] = {
        {"greedy bounded repeat", "a[a-z]{2,4}", "abcdefghi", {"abcde@0"}},
        {"lazy bounded repeat", "a[a-z]{2,4}?", "abcdefghi", {"abc@0"}},
        {"alternatives in order", "(aa|aabaac|ba|b|c)*", "aabaac", {"aaba@0", "ba@2"}},
        {"captures cleared at each iteration", "(z)((a+)?(b+)?(c))*", "zaacbbbcac",
         {"zaacbbbcac@0", "z@0", "ac@2", "a@1", "@0", "c@3"}},
        {"an empty iteration ends the repeat", "(a*)*", "b", {"@0", "@0"}},
        {"empty group and repeated back-reference", "(a*)b\\1+", "baaaac", {"b@0", "@0"}},
        {"capture inside a lookahead", "(?=(a+))", "baaabac", {"@0", "aaa@1"}},
        {"back-reference to a lookahead's capture", "(?=(a+))a*b\\1", "baaabac", {"aba@3", "a@2"}},
        {"negative lookahead leaves no capture", "(.*?)a(?!(a+)b\\2c)\\2(.*)", "baaabaac",
         {"baaabaac@0", "ba@0", "@0", "abaac@3"}},
    };
    for (const auto& c : cases) expect_first_match(c);
}

TEST(RegexMatcherEcmaScript, CapturesOfRepeatedGroups) {
    // Two rules meet here. Each new iteration clears the groups inside the repeat: "(?:(a)|b)+" on
    // "ab" ends on b, so group 1 is empty. An iteration that matches nothing is refused once the
    // minimum is reached: "(?=(a))*a" has a minimum of 0, so the lookahead's capture is dropped,
    // while {1,2} needs one iteration and keeps "a". In "(a*|b)+" on "b", the first iteration may
    // be empty, and the second then has to take b.
    const CaptureCase cases[] = {
        {"group of an earlier iteration cleared", "(?:(a)|b)+", "ab", {"ab@0", "@0"}},
        {"empty iteration past the minimum refused", "(a*)+", "aa b", {"aa@0", "aa@0"}},
        {"empty first iteration, then a longer one", "(a*|b)+", "b", {"b@0", "b@0"}},
        {"nested groups of the last iteration only", "((a)|(b))+", "ab", {"ab@0", "b@1", "@0", "b@1"}},
        {"lazy repeat", "(?:(a)|b)*?c", "abc", {"abc@0", "@0"}},
        {"nested repeats", "(?:x(?:(a)|b)*)+", "xaxb", {"xaxb@0", "@0"}},
        {"nested repeats keep the inner last", "(?:x(?:(a)|b)*)+", "xbxa", {"xbxa@0", "a@3"}},
        {"bounded repeat", "(?:(a)|b){2,3}", "abb", {"abb@0", "@0"}},
        {"fixed repeat", "(?:(a)|(b)){2}", "ba", {"ba@0", "a@1", "@0"}},
        {"back-reference to a written-out group", "(a?)+\\1", "aaa", {"aaa@0", "a@0"}},
        {"own group of a plain repeat", "(\\w)+", "abc", {"abc@0", "c@2"}},
        {"repeated lookahead matches nothing", "(?=(a))*a", "a", {"a@0", "@0"}},
        {"repeated lookahead up to its minimum", "(?=(a)){1,2}a", "a", {"a@0", "a@0"}},
    };
    for (const auto& c : cases) expect_first_match(c);
}

// ECMAScript's syntax, as the component's engines read it; what only PCRE2 knows is refused.
TEST(RegexMatcherEcmaScript, Syntax) {
    struct Case {
        const char* name;
        std::string pattern;
        std::string subject;
        // Tells a refused pattern from one that finds nothing: "[]" and "(?<=a)b" both leave an
        // empty first text, but only "[]" runs.
        bool ran;
        std::string first;
    };
    // A number after a backslash is read against the count of groups: "(a)\\101" has one group, so
    // 101 is octal, 65 in decimal, the letter A. "[[:alpha:]]+" is a class of [ : a l p h followed
    // by one or more ], so in "ph:a]]" the match is "a]]". "\\x{3}" is the letter x three times,
    // not a character code. The rows from "lookbehind" on expect refusal, so constructs the engine
    // would accept by itself have to be caught beforehand.
    const Case cases[] = {
        {"\\A \\Z \\z are letters", "\\A\\Z\\z", "xAZz", true, "AZz"},
        {"other unknown escapes are their letter", "\\Q\\h\\R\\k\\e", "QhRke", true, "QhRke"},
        {"\\v is the vertical tab only", "\\v", "a\n\vb", true, "\v"},
        {"\\p is a letter and {L} literal", "\\p{L}", "p{L}", true, "p{L}"},
        {"\\x{41} repeats an x", "\\x{3}", "xxxx", true, "xxx"},
        {"\\x with one digit is a letter", "\\x4", "x4", true, "x4"},
        {"\\u with three digits is a letter", "\\u004", "u004", true, "u004"},
        {"hex escape", "\\x41", "zA", true, "A"},
        {"control escape", "a\\cJb", "a\nb", true, "a\nb"},
        {"\\c without a letter is a backslash", "\\c1", "\\c1", true, "\\c1"},
        {"octal beyond the groups", "(a)\\101", "aA", true, "aA"},
        {"\\8 beyond the groups", "(a)\\8", "a8", true, "a8"},
        {"forward reference matches empty", "\\1(a)", "a", true, "a"},
        {"reference to an unset group matches empty", "(a)|\\1b", "b", true, "b"},
        {"backspace in a class", "[\\b]", "a\bb", true, "\b"},
        {"class escape then dash", "[\\d-z]+", "1-z", true, "1-z"},
        {"dash then class escape", "[a-\\d]+", "-a1", true, "-a1"},
        {"dash at the end of a class", "[\\w-]+", "a-b", true, "a-b"},
        {"no POSIX classes: a class, then ] repeated", "[[:alpha:]]+", "ph:a]]", true, "a]]"},
        {"empty class matches nothing", "[]", "a", true, ""},
        {"optional empty class", "a[]?b", "ab", true, "ab"},
        {"negated empty class matches anything", "[^]", "\n", true, "\n"},
        {"brace without a quantifier", "a{,2}}", "a{,2}}", true, "a{,2}}"},
        {"lone bracket", "]", "a]", true, "]"},
        {"quantified lookahead", "(?=a)*b", "b", true, "b"},
        {"lookbehind", "(?<=a)b", "ab", false, ""},
        {"negative lookbehind", "(?<!a)b", "b", false, ""},
        {"named group", "(?<n>a)", "a", false, ""},
        {"Python named group", "(?P<n>a)", "a", false, ""},
        {"inline flag", "(?i)a", "a", false, ""},
        {"atomic group", "(?>a)", "a", false, ""},
        {"branch reset", "(?|a)", "a", false, ""},
        {"comment", "(?#x)a", "a", false, ""},
        {"callout", "(?C1)a", "a", false, ""},
        {"verb", "(*FAIL)", "a", false, ""},
        {"possessive", "a++", "aa", false, ""},
        {"possessive optional", "a?+", "aa", false, ""},
        {"doubled quantifier", "a**", "aa", false, ""},
        {"quantified quantifier", "a{2}{3}", "aaaaaa", false, ""},
        {"counts out of order", "a{3,2}", "aaa", false, ""},
        {"nothing to repeat", "*a", "a", false, ""},
        {"quantified anchor", "^*a", "a", false, ""},
        {"range out of order", "[b-a]", "a", false, ""},
        {"unclosed class", "[a", "a", false, ""},
        {"backslash at the end", "a\\", "a", false, ""},
        {"closing parenthesis alone", "a)", "a", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RegexMatcher m;
        EXPECT_EQ(m.search(c.pattern, c.subject, true), c.ran);
        EXPECT_EQ(m.match_text(1), c.first);
        // Holds for refused patterns as well: the text given to search is kept even when the
        // search fails.
        EXPECT_EQ(m.get_pattern(), c.pattern);
    }
}

// The rows fix only the two ends: 200 nested groups have to work and 100,000 have to be refused,
// with a return value of false and not a stack overflow. The last pattern is short, but three
// nested repeats of 60,000 would stand for 216,000,000,000,000 copies of a?.
TEST(RegexMatcherEcmaScript, NestingDepthIsBounded) {
    RegexMatcher m;
    EXPECT_TRUE(m.search(std::string(200, '(') + "a" + std::string(200, ')'), "a"));
    EXPECT_EQ(m.group_count(), 200);
    EXPECT_FALSE(m.search(std::string(100'000, '(') + "a" + std::string(100'000, ')'), "a"));
    // Written-out copies of repeats that may match nothing grow with each level; past a bound the
    // pattern is refused instead of exhausting memory.
    EXPECT_FALSE(m.search("((((a?){60000}){60000}){60000})", "a"));
}

// Letter case is ignored beyond ASCII: full-width, Greek and Cyrillic letters.
TEST(RegexMatcherSearch, IgnoreCaseFoldsBeyondAscii) {
    struct Case {
        const char* pattern;
        const char* subject;
    };
    // Pattern and subject differ only in letter case. The last row checks that a back-reference
    // folds case too: \1 holds the small letter and has to accept the capital after it.
    const Case cases[] = {
        {"ａｂｃ", "xＡＢＣx"},
        {"αβγ", "ΑΒΓ"},
        {"[а-я]+", "ДОМ"},
        {"(д)\\1", "дД"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        // The literals here are UTF-8 while the matcher works on code page 936 bytes, so pattern
        // and subject both have to be converted before the search.
        const std::string subject = text::utf8_to_gbk(std::string_view(c.subject));
        RegexMatcher m;
        ASSERT_TRUE(m.search(text::utf8_to_gbk(std::string_view(c.pattern)), subject));
        ASSERT_EQ(m.match_count(), 1);
        EXPECT_NE(subject.find(m.match_text(1)), std::string::npos);
        // The same pair searched with case counted has to find nothing, which shows that the match
        // above came from case folding and not from equal bytes.
        ASSERT_TRUE(m.search(text::utf8_to_gbk(std::string_view(c.pattern)), subject, true));
        EXPECT_EQ(m.match_count(), 0);
    }
}

// A repeated group over a long text is an ordinary pattern, not a runaway one.
TEST(RegexMatcherSearch, RepeatedGroupsOverLongTexts) {
    struct Case {
        const char* name;
        std::string pattern;
        std::string subject;
        // The text group 1 holds after the last iteration. It is empty where that iteration took
        // the other branch: the letters end in b, so (a) is cleared while (b) is kept.
        const char* last_group;
    };
    // The unit is four bytes long, so both 300,000 and the 5,000 taken by substr below end on a
    // whole "ab1_". That is why the last group is "_" in both rows; another length could end on a
    // different character.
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
        {"inner group cleared over 300,000 characters", "(?:(a)|b)+", letters, ""},
        {"inner group kept over 300,000 characters", "(?:(b)|a)+", letters, "b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RegexMatcher m;
        ASSERT_TRUE(m.search(c.pattern, c.subject, true));
        ASSERT_EQ(m.match_count(), 1);
        // Compares sizes, so a failure prints two numbers and not 300,000 characters. With a
        // single match, equal sizes mean that it covers the whole subject.
        EXPECT_EQ(m.match_text(1).size(), c.subject.size());
        EXPECT_EQ(m.group_text(1, 1), c.last_group);
    }
}

// Reading outside the results gives an empty text and does not fail. The group count follows the
// matches, not the pattern: "q(z)" has a group but no match, so the count is 0, while "(a)(x)?" on
// "ab" counts 2 although the second group took no part. Match numbers start at 1, so 0, -1 and 2
// are all out of range here.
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
    // The sixth argument turns each marker in the pattern into a double quote before matching, and
    // get_pattern then returns the changed pattern, unlike elsewhere in these tests.
    ASSERT_TRUE(m.search(pattern, "say \"hi\" now", false, true, true, true));
    EXPECT_EQ(m.group_text(1, 1), "hi");
    EXPECT_EQ(m.get_pattern(), "\"(\\w+)\"");
    // Without that argument the marker is ordinary text: it finds nothing in a subject with real
    // quotes, and matches only where the subject holds the marker's own bytes, as in the last
    // search.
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
    // Case is ignored by default, so the capital META matches, and [^\w]? takes the quote before
    // UTF-8 so that the group starts at the name. In the last two rows a line feed stands between
    // "<meta" and "charset=", and since the dot stops there, the search finds nothing and the
    // group is empty.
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
    // The two double-byte characters fill bytes 0 to 3, so a is at 4, b at 5 and c at 6; counted
    // in characters, b would be at 3.
    const std::string subject = kZhong + kWen + "abc";
    // A missing result has two positions: 0 when the subject has text but the match number is out
    // of range, and -2 when the subject is empty.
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
    // A matcher that has not searched behaves like one with an empty subject: empty text, position
    // -2.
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
    // Markers are read from left to right, and the longest valid one wins. With one group, "$10"
    // cannot be group 10, so it becomes $1 followed by "0", while "$01" is group 1. "$$1" gives a
    // dollar first, which leaves the 1 as plain text. The text before a match comes from the
    // subject, not from the result so far: in "abcb" the second b sees "abc". In the repeated
    // back-reference row, the group has to divide both 10 and 15 letters, and the longest such
    // length is 5.
    const Case cases[] = {
        {"groups swapped", "(\\w+)@(\\w+)", "me@host you@there", true, "$2.$1", "host.me there.you"},
        {"first only", "(\\w+)@(\\w+)", "me@host you@there", false, "$2.$1", "host.me you@there"},
        {"whole match and dollar", "b", "abc", true, "[$&$$]", "a[b$]c"},
        {"missing group stays literal", "(b)", "abc", true, "$2$0", "a$2$0c"},
        {"two-digit marker falls back to one digit", "(b)", "abc", true, "$10", "ab0c"},
        {"lone dollar", "b", "abc", true, "US$ 1", "aUS$ 1c"},
        {"unset group is empty", "(x)?b", "abc", true, "<$1>", "a<>c"},
        {"empty replacement", "b", "abcb", true, "", "ac"},
        {"text before and after the match", "b", "abc", true, "[$`|$']", "a[a|c]c"},
        {"text before is the whole subject's", "b", "abcb", true, "($`)", "a(a)c(abc)"},
        {"text after the last match is empty", "b", "ab", true, "[$']", "a[]"},
        {"two-digit group number", "(b)", "abc", true, "[$01]", "a[b]c"},
        {"group 00 stays literal", "(b)", "abc", true, "[$00]", "a[$00]c"},
        {"escaped dollar before a digit", "(b)", "abc", true, "$$1", "a$1c"},
        {"dollar at the end", "b", "abc", true, "x$", "ax$c"},
        {"group of an earlier iteration is empty", "(?:(a)|b)+", "xab", true, "[$1]", "x[]"},
        {"captures of the last iteration", "(z)((a+)?(b+)?(c))*", "zaacbbbcac", true, "$1|$2|$3|$4|$5",
         "z|ac|a||c"},
        {"repeated back-reference", "^(a+)\\1*,\\1+$", "aaaaaaaaaa,aaaaaaaaaaaaaaa", true, "$1", "aaaaa"},
        {"empty matches between characters", "x*", "ab", true, "-", "-a-b-"},
        {"double-byte text before the match", kWen, kZhong + kWen + "abc", true, "[$`]",
         kZhong + "[" + kZhong + "]abc"},
        {"double-byte text", kWen, kZhong + kWen + "abc", true, kZi, kZhong + kZi + "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RegexMatcher m;
        // Whether one match or all of them are replaced is settled here, by search's last
        // argument; replace itself takes only the replacement text.
        ASSERT_TRUE(m.search(c.pattern, c.subject, false, true, c.global));
        EXPECT_EQ(m.replace(c.replacement), c.result);
    }
    RegexMatcher fresh;
    EXPECT_EQ(fresh.replace("x"), "");
    EXPECT_EQ(fresh.get_pattern(), "");
    // After a refused pattern, replace returns an empty text and not the unchanged subject, so
    // callers have to look at search's result before using it. The pattern itself can still be
    // read.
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
    // The first three subjects cannot match at their end, so the engine would try a huge number of
    // ways to split the same letters. The last one could match, yet it has to fail as well:
    // running out of a limit is reported as false, not as zero matches. The tests on long texts
    // set the other side, since 300,000 characters still have to work.
    const Case cases[] = {
        {"(x+x+)+[yz]", std::string(40, 'x')},
        {"^(\\w+\\s?)*$", std::string(40, 'a') + "!"},
        {"(a|aa)+$", std::string(5000, 'a') + "!"},
        // Iterations that may match nothing, checked by a callout at each one.
        {"(a*)*b", std::string(4'000'000, 'a')},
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

// A copy starts with the matches and groups of the search it was copied from. A new search on the
// copy must replace its own results and leave the shared ones alone, or m would report one match
// for "b" instead of its two for "(a)".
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
