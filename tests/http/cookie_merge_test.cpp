/*
 * Checks merge_cookie_texts against a table of old and new cookie texts in code page 936 bytes.
 * Each row compares the returned text and what the call leaves in both arguments. The response's
 * items come first, followed by the old ones whose names it lacks.
 */
#include "http/cookie_merge.hpp"

#include <gtest/gtest.h>

namespace upm::http {
namespace {

struct Case {
    const char* name;
    Text old_cookies;
    Text new_cookies;
    Text merged;
    // new_cookies as the call leaves it. Blanks are taken out of it, so the full-width blank row
    // ends as "t=1", but a deleted item or a final separator stays.
    Text new_after;
};

TEST(CookieMerge, MergesAsTheRulesSay) {
    const Case cases[] = {
        {"response replaces the sent cookie", "a=1; b=2", "b=3", "b=3; a=1", "b=3"},
        {"deleted cookie disappears", "a=1", "a=deleted", "", "a=deleted"},
        {"empty new keeps old", "x=1", "", "x=1", ""},
        {"two empty texts", "", "", "", ""},
        {"blanks inside values removed", "s=hello world", "", "s=helloworld", ""},
        {"full-width blank removed",
         "s=a\xA1\xA1"
         "b",
         "t=\xA1\xA1"
         "1",
         "t=1; s=ab", "t=1"},
        {"same name different items both stay", "", "a=1;a=2", "a=1; a=2", "a=1;a=2"},
        {"identical items once", "", "a=1;a=1", "a=1", "a=1;a=1"},
        {"deleted compared in exact case", "", "a=DELETED", "a=DELETED", "a=DELETED"},
        {"only the last 8 bytes count", "", "a=x=deleted", "", "a=x=deleted"},
        {"empty item kept between old items", "a=1;;b=2", "", "a=1; ; b=2", ""},
        {"item without = is named by itself", "secure; a=1", "secure", "secure; a=1", "secure"},
        {"only the first old item of a name is added", "a=1;a=2", "b=1", "b=1; a=1", "b=1"},
        {"old deleted cookie dropped", "a=deleted; b=2", "", "b=2", ""},
        {"final separator gives no item", "a=1;", "b=2;", "b=2; a=1", "b=2;"},
        {"Chinese value bytes kept", "n=\xD6\xD0", "", "n=\xD6\xD0", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Copies, since the call rewrites both arguments and the rows are const.
        Text old_cookies = c.old_cookies;
        Text new_cookies = c.new_cookies;
        EXPECT_EQ(merge_cookie_texts(old_cookies, new_cookies), c.merged);
        EXPECT_EQ(old_cookies, c.merged);
        EXPECT_EQ(new_cookies, c.new_after);
    }
}

}  // namespace
}  // namespace upm::http
