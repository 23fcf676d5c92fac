// Table tests of the pure parts of signing and of what the plugin views show.

#include <gtest/gtest.h>

#include "service/permute_digest.hpp"
#include "service/plugin_views.hpp"
#include "service/query_encoding.hpp"
#include "service/sign_request.hpp"
#include "service/sign_texts.hpp"
#include "text/encoding.hpp"

namespace upm::service {
namespace {

// Read as four groups: four outer pieces, one half of the digest, the other half, four outer
// pieces. That makes 24 numbers.
constexpr const char* kDefaultArrangement = "1 15 2 16 9 10 11 12 13 14 15 16 1 2 3 4 5 6 7 8 16 2 15 1";

// Literals in this source are UTF-8 while the code under test holds its text in code page 936, so
// expected and actual values are converted on the way in and out.
Text gbk(const char* utf8) { return text::utf8_to_gbk(std::string_view(utf8)); }
std::string utf8(const Text& gbk_text) { return text::gbk_to_utf8(gbk_text); }

TEST(PermuteDigest, RearrangesPiecesAsTheArrangementNames) {
    struct Case {
        const char* name;
        const char* arrangement;
        const char* digest;
        const char* sign;
    };
    // A piece is two characters of the digest, counted from 1. In the counting digest 1 is "01", 2
    // is "23", 15 is "32" and 16 is "10", so "1 15 2 16" opens the sign with "01322310" and "16 2
    // 15 1" closes it with "10233201". Between them stand the halves, pieces 9 to 16 before 1 to
    // 8. The 24 pieces give 48 characters.
    const Case cases[] = {
        {"md5 of nothing, default", kDefaultArrangement, "D41D8CD98F00B204E9800998ECF8427E",
         "D4421D7EE9800998ECF8427ED41D8CD98F00B2047E1D42D4"},
        {"counting digest, default", kDefaultArrangement, "0123456789ABCDEFFEDCBA9876543210",
         "01322310FEDCBA98765432100123456789ABCDEF10233201"},
        {"halves in order, other outer groups", "16 15 2 1 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 2 1 16 15",
         "0123456789ABCDEFFEDCBA9876543210", "103223010123456789ABCDEFFEDCBA987654321023011032"},
        {"extra blanks between numbers", "  1 15 2 16  9 10 11 12 13 14 15 16 1 2 3 4 5 6 7 8 16 2 15 1 ",
         "0123456789ABCDEFFEDCBA9876543210", "01322310FEDCBA98765432100123456789ABCDEF10233201"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto arrangement = parse_arrangement(c.arrangement);
        // The assertion must come before the dereference below, which is undefined on an empty
        // optional; a failure also ends the remaining cases.
        ASSERT_TRUE(arrangement.has_value());
        EXPECT_EQ(permute_digest(c.digest, *arrangement), c.sign);
    }
}

TEST(PermuteDigest, RefusesArrangementsOfAnotherForm) {
    struct Case {
        const char* name;
        const char* arrangement;
    };
    // Count and range are not enough. An outer group must hold 1, 2, 15 and 16 once each, so "1 1
    // 2 16" and "1 15 2 3" fail although their numbers lie within 1 to 16. The middle must hold
    // both halves, each in rising order. Only blanks may separate numbers: a comma, a tab or a
    // plus sign refuses the whole text.
    const Case cases[] = {
        {"empty", ""},
        {"23 numbers", "1 15 2 16 9 10 11 12 13 14 15 16 1 2 3 4 5 6 7 8 16 2 15"},
        {"25 numbers", "1 15 2 16 9 10 11 12 13 14 15 16 1 2 3 4 5 6 7 8 16 2 15 1 1"},
        {"piece 0", "0 15 2 16 9 10 11 12 13 14 15 16 1 2 3 4 5 6 7 8 16 2 15 1"},
        {"piece 17", "1 15 2 17 9 10 11 12 13 14 15 16 1 2 3 4 5 6 7 8 16 2 15 1"},
        {"outer group repeats a piece", "1 1 2 16 9 10 11 12 13 14 15 16 1 2 3 4 5 6 7 8 16 2 15 1"},
        {"outer group uses piece 3", "1 15 2 3 9 10 11 12 13 14 15 16 1 2 3 4 5 6 7 8 16 2 15 1"},
        {"half out of order", "1 15 2 16 10 9 11 12 13 14 15 16 1 2 3 4 5 6 7 8 16 2 15 1"},
        {"one half twice", "1 15 2 16 1 2 3 4 5 6 7 8 1 2 3 4 5 6 7 8 16 2 15 1"},
        {"commas", "1,15,2,16,9,10,11,12,13,14,15,16,1,2,3,4,5,6,7,8,16,2,15,1"},
        {"letter", "1 15 2 16 9 10 11 12 13 14 15 16 1 2 3 4 5 6 7 8 16 2 15 a"},
        {"sign", "+1 15 2 16 9 10 11 12 13 14 15 16 1 2 3 4 5 6 7 8 16 2 15 1"},
        {"tab separated", "1\t15 2 16 9 10 11 12 13 14 15 16 1 2 3 4 5 6 7 8 16 2 15 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(parse_arrangement(c.arrangement).has_value());
    }
}

TEST(SigningKey, IsExactlySixDigits) {
    struct Case {
        const char* key;
        bool valid;
    };
    // The key is checked as text, not as a number: "000000" passes with its leading zeros, while
    // "408 97" fails although it has six characters.
    const Case cases[] = {{"408197", true},  {"000000", true}, {"40819", false},   {"4081970", false},
                          {"40819a", false}, {"", false},      {" 408197", false}, {"408 97", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(valid_signing_key(c.key), c.valid);
    }
}

TEST(Md5UpperHex, GivesTheReferenceDigests) {
    struct Case {
        const char* input;
        const char* digest;
    };
    // The comparison is case-sensitive, which matters because permute_digest carries the digest's
    // letters unchanged into the sign. The digest of the empty input is the one rearranged in the
    // first PermuteDigest case.
    const Case cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(md5_upper_hex(c.input), c.digest);
    }
}

TEST(QueryEncoding, KeepsUnreservedBytesAndEncodesTheRestAsUtf8) {
    struct Case {
        const char* name;
        Text value;
        const char* encoded;
    };
    // Conversion to UTF-8 comes before percent-encoding: the four code page 936 bytes B2 E5 BC FE
    // turn into six UTF-8 bytes and so into six escapes. "=" is kept although it is not an
    // unreserved character, and "%" itself becomes "%25", so encoding a value twice would change
    // it.
    const Case cases[] = {
        {"letters and digits", "abcXYZ0189", "abcXYZ0189"},
        {"kept marks", "-._~=", "-._~="},
        {"blank", "a b", "a%20b"},
        {"query marks", "&#+/?%", "%26%23%2B%2F%3F%25"},
        {"line break", "12\n/shutdown", "12%0A%2Fshutdown"},
        {"code page 936 text", "\xB2\xE5\xBC\xFE", "%E6%8F%92%E4%BB%B6"},  // 插件
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encode_query_value(c.value), c.encoded);
    }
}

// Values enter the signed text raw: "a&b #" stays as it is here, whereas encode_query_value would
// escape the "&", the blank and the "#". An empty value keeps its name and "=", so the shape of
// the text does not depend on what is filled in.
TEST(SignTexts, FollowTheQueriesWithYsqBetweenPairs) {
    EXPECT_EQ(account_sign_text("10001", "k3y"), "appid=10001ysqappkey=k3y");
    EXPECT_EQ(account_sign_text("", ""), "appid=ysqappkey=");
    EXPECT_EQ(server_plugins_sign_text("10001", "k3y", "srv"), "appid=10001ysqappkey=k3yysqserverKey=srv");
    EXPECT_EQ(server_plugins_sign_text("10001", "k3y", ""), "appid=10001ysqappkey=k3yysqserverKey=");
    EXPECT_EQ(plugin_change_sign_text("12", "srv"), "pluginId=12ysqserverKey=srv");
    EXPECT_EQ(plugin_change_sign_text("a&b #", "s"), "pluginId=a&b #ysqserverKey=s");
}

TEST(PluginViews, PluginTypeFollowsTheIntegerValueOfThePrice) {
    struct Case {
        Text price;
        const char* type;
    };
    // Only the leading integer counts, and it must be above zero: "0.5" reads as 0 and is free,
    // "9.9" reads as 9 and is VIP, and "10元" stops after 10. Text with no leading number, such as
    // "abc" or "", counts as 0.
    const Case cases[] = {{"0", "免费"}, {"-5", "免费"}, {"0.5", "免费"},      {"", "免费"},
                          {"1", "VIP"},  {"9.9", "VIP"}, {gbk("10元"), "VIP"}, {"abc", "免费"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.price);
        EXPECT_EQ(utf8(plugin_type(c.price)), c.type);
    }
}

TEST(PluginViews, MembershipCaptionShowsTheDateOnlyWhenNotExpired) {
    struct Case {
        const char* name;
        MembershipInfo info;
        const char* caption;
    };
    // Only the exact value "否" counts as not expired; a trailing blank is enough to lose the date.
    // In the date the "T" is replaced by a blank.
    const Case cases[] = {
        {"not expired", {gbk("否"), "2025-01-31T08:00:00"}, "2025-01-31 08:00:00"},
        {"expired", {gbk("是"), "2025-01-31T08:00:00"}, "已到期/未开通"},
        {"false", {"false", "2025-01-31T08:00:00"}, "已到期/未开通"},
        {"empty", {"", ""}, "已到期/未开通"},
        {"not expired with blank", {gbk("否 "), "2025-01-31T08:00:00"}, "已到期/未开通"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8(membership_caption(c.info)), c.caption);
        // The expected state is derived from the caption: a shown date starts with the "2" of its
        // year, the other caption with a Chinese character. A new case with a date must keep to
        // that.
        EXPECT_EQ(membership_active(c.info), c.caption[0] == '2');
    }
}

TEST(PluginViews, ReloadCommandOnlyForOnePlainToken) {
    struct Case {
        const char* name;
        Text id;
        std::optional<Text> command;
    };
    // A line break in an id could put a second command on its own line, so such an id gives no
    // command at all. Byte 81 starts a two-byte character in code page 936, but a line break
    // cannot complete one; a scan that skipped two bytes at every lead byte would miss it. A1 A1
    // is the full-width blank, refused like the ordinary one, while "传送" passes.
    const Case cases[] = {
        {"number", "12", Text("/tovreload plugin 12")},
        {"token with marks", "Kit-2.x_1", Text("/tovreload plugin Kit-2.x_1")},
        {"chinese token", gbk("传送"), "/tovreload plugin " + gbk("传送")},
        {"line break and command", "12\n/shutdown", std::nullopt},
        {"carriage return", "12\r", std::nullopt},
        {"blank", "12 3", std::nullopt},
        {"tab", "12\t", std::nullopt},
        {"full-width blank", "12\xA1\xA1", std::nullopt},
        {"line break after a lead byte", "12\x81\n/shutdown", std::nullopt},
        {"delete", "12\x7F", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reload_command(c.id), c.command);
    }
}

TEST(PluginViews, AccountMustBeComplete) {
    Account account;
    account.app_id = "10001";
    // An absent message becomes empty text here, so it shows up as a failed comparison instead of
    // an exception. The later steps fill in the key and then clear the id, which shows that either
    // gap alone is reported.
    EXPECT_EQ(utf8(missing_account_message(account).value_or("")), "请先填写APPID和APPKEY");
    account.app_key = "k";
    EXPECT_FALSE(missing_account_message(account).has_value());
    account.app_id.clear();
    EXPECT_TRUE(missing_account_message(account).has_value());
}

}  // namespace
}  // namespace upm::service
