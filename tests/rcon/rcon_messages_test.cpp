/*
 * Checks the texts and the icon shown to the user for the result of an exchange. A result with
 * fixed values is built for an outcome, turned into a message, a report or an icon, and searched
 * for the fragments the user needs. The messages are in code page 936 and the expected fragments
 * in UTF-8, so each fragment is converted before the search.
 */
#include "rcon/rcon_messages.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "text/encoding.hpp"

namespace upm::rcon {
namespace {

// The loop over all outcomes relies on these two being the first and last enumerators and on the
// values between them having no gaps. An outcome added outside this range would go untested.
constexpr int kFirst = static_cast<int>(RconOutcome::NoSettingsFile);
constexpr int kLast = static_cast<int>(RconOutcome::Sent);

// Lets the tests write Chinese text as UTF-8 literals and compare it with what the program
// produces.
Text gbk(std::string_view utf8) { return text::utf8_to_gbk(utf8); }

bool holds(const Text& message, std::string_view utf8) { return message.find(gbk(utf8)) != Text::npos; }

RconResult result_for(RconOutcome outcome) {
    RconResult result;
    result.outcome = outcome;
    result.port = 28016;
    result.settings_file = "/srv/game/Servers/Main/Rocket/Rocket.config.xml";
    result.command = "/tovreload plugin 3";
    // Only this outcome has an owner to name; the others leave the field at its default.
    if (outcome == RconOutcome::ForeignListener) result.listener_owner = "65534";
    return result;
}

// Walks the whole enum, so an outcome without a text of its own fails here as empty or as a
// repetition.
TEST(RconMessages, EveryOutcomeHasItsOwnMessage) {
    std::set<Text> seen;
    for (int i = kFirst; i <= kLast; ++i) {
        const auto outcome = static_cast<RconOutcome>(i);
        SCOPED_TRACE(i);
        const Text message = rcon_outcome_message(result_for(outcome));
        EXPECT_FALSE(message.empty());
        // insert() returns false in second when the same text is already in the set.
        EXPECT_TRUE(seen.insert(message).second) << "shared with another outcome";
        // A message has to stay on one line, because the report puts the lines of the answer below
        // it.
        EXPECT_EQ(text::gbk_to_utf8(message).find('\n'), std::string::npos);
    }
}

// Fixes the facts a message must contain rather than its wording, so a text can be rephrased as
// long as these fragments stay.
TEST(RconMessages, SayWhatIsWrongAndWhatToDo) {
    struct Case {
        RconOutcome outcome;
        std::vector<std::string_view> fragments;  // UTF-8
    };
    // The parts of a working RCON entry. Cases pick by index what their message has to explain:
    // with no file at all the user needs all six, including the default port 27115, while a wrong
    // port needs just the attribute and its upper limit.
    const std::string_view kHow[] = {"RocketSettings", "RCON", "Enabled=\"true\"", "Port", "Password", "27115"};
    // Must equal the path set in result_for(), as the messages take it from there.
    const std::string_view kFile = "/srv/game/Servers/Main/Rocket/Rocket.config.xml";
    const Case cases[] = {
        {RconOutcome::NoSettingsFile, {kFile, kHow[0], kHow[1], kHow[2], kHow[3], kHow[4], kHow[5]}},
        {RconOutcome::SettingsNotXml, {kFile, "XML", kHow[2], kHow[3], kHow[4]}},
        {RconOutcome::NoRocketSettings, {kFile, "RocketSettings", kHow[2]}},
        {RconOutcome::NoRconElement, {kFile, "RCON", kHow[2], kHow[3], kHow[4]}},
        {RconOutcome::NotEnabled, {kFile, "Enabled", kHow[2], kHow[3], kHow[4]}},
        {RconOutcome::BadPort, {kFile, "Port", "65535"}},
        {RconOutcome::SettingsTooLarge, {kFile, "1 MiB"}},
        {RconOutcome::PasswordHasBlank, {kFile, "空格", "第一个词", "永远无法登录", "没有连接"}},
        {RconOutcome::PasswordEmpty, {kFile, "Password", "没有连接"}},
        {RconOutcome::NotRunning, {"127.0.0.1:28016", "没有程序在这个端口监听", "没有运行"}},
        {RconOutcome::WrongPassword, {kFile, "密码错误", "Password"}},
        {RconOutcome::NoAnswer, {"127.0.0.1:28016", "时限内没有回应"}},
        {RconOutcome::NotRocketRcon, {"127.0.0.1:28016", "RocketRcon", "没有发送任何内容"}},
        {RconOutcome::ForeignListener, {"127.0.0.1:28016", "另一个用户", "65534", kFile, "所有者", "没有发送任何内容"}},
        {RconOutcome::ListenerOwnerUnknown, {"127.0.0.1:28016", "无法确定", "没有发送任何内容"}},
        {RconOutcome::Sent, {"127.0.0.1:28016", "/tovreload plugin 3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.outcome));
        const Text message = rcon_outcome_message(result_for(c.outcome));
        // The fragment is printed on failure because SCOPED_TRACE gives no more than the number of
        // the outcome.
        for (const auto fragment : c.fragments) EXPECT_TRUE(holds(message, fragment)) << fragment;
    }
}

// Fills in everything a report can hold at once: default password, answer and cut mark. The order
// is then checked by position.
TEST(RconMessages, ReportPutsTheWarningFirstAndTheAnswerLast) {
    RconResult sent = result_for(RconOutcome::Sent);
    sent.default_password = true;
    sent.answer = {gbk("[TovLib] 插件 3 已重载"), "[World] tick"};
    sent.answer_cut = true;
    const Text report = rcon_report(sent);
    const auto warning = report.find(gbk("警告"));
    const auto headline = report.find(rcon_outcome_message(sent));
    // Searching for both lines joined by a line break also proves that they keep their order and
    // that nothing stands between them.
    const auto answer = report.find(gbk("[TovLib] 插件 3 已重载") + "\n[World] tick");
    // npos is the largest value of its type, so an absent answer would pass the LT check below.
    // The three positions are therefore verified first.
    ASSERT_NE(warning, Text::npos);
    ASSERT_NE(headline, Text::npos);
    ASSERT_NE(answer, Text::npos);
    EXPECT_LT(warning, headline);
    EXPECT_LT(headline, answer);
    EXPECT_TRUE(holds(report, "changeme"));
    EXPECT_TRUE(holds(report, "任何知道"));
    // Either wording will do for telling that the answer was cut.
    EXPECT_TRUE(holds(report, "截断") || holds(report, "开头部分"));

    // Without the warning and for an outcome that sent nothing, the report is the message alone.
    const RconResult refused = result_for(RconOutcome::NotRunning);
    // With no warning and no answer to add, not even a trailing line break may be appended.
    EXPECT_EQ(rcon_report(refused), rcon_outcome_message(refused));
}

// An enabled server is described by its port. Any other status has no usable port to show and gets
// an explanation instead.
TEST(RconMessages, SettingsMessageNamesThePortOnlyWhenEnabled) {
    RconSettings settings;
    settings.status = SettingsStatus::Enabled;
    settings.port = 28016;
    settings.password = "hunter2";
    settings.file = "/srv/Rocket.config.xml";
    EXPECT_TRUE(holds(rcon_settings_message(settings), "28016"));
    settings.status = SettingsStatus::NotEnabled;
    const Text disabled = rcon_settings_message(settings);
    EXPECT_TRUE(holds(disabled, "Enabled=\"true\""));
    // Built with the same file name, so the text shown for the settings and the one for a failed
    // exchange must match to the byte.
    EXPECT_EQ(disabled, rcon_outcome_message([&] {
                  RconResult r = result_for(RconOutcome::NotEnabled);
                  r.settings_file = settings.file;
                  return r;
              }()));
}

// Three groups: problems found in settings or command before connecting give a Warning, failures
// from the connection on give an Error, and Sent gives Information.
TEST(RconMessages, IconTellsAnAnswerFromAFailure) {
    struct Case {
        RconOutcome outcome;
        bool default_password;
        MessageIcon icon;
    };
    // The default password raises Sent to a Warning but never lowers an Error, which the two Error
    // cases with true show.
    const Case cases[] = {
        {RconOutcome::Sent, false, MessageIcon::Information},
        {RconOutcome::Sent, true, MessageIcon::Warning},  // sent, with the warning first
        {RconOutcome::NoSettingsFile, false, MessageIcon::Warning},
        {RconOutcome::SettingsNotXml, false, MessageIcon::Warning},
        {RconOutcome::NotEnabled, false, MessageIcon::Warning},
        {RconOutcome::BadPort, false, MessageIcon::Warning},
        {RconOutcome::PasswordHasBlank, false, MessageIcon::Warning},
        {RconOutcome::CommandInvalid, false, MessageIcon::Warning},
        {RconOutcome::NotRunning, false, MessageIcon::Error},
        {RconOutcome::ClosedAtOnce, false, MessageIcon::Error},
        {RconOutcome::NotRocketRcon, false, MessageIcon::Error},
        {RconOutcome::ForeignListener, false, MessageIcon::Error},
        {RconOutcome::ListenerOwnerUnknown, true, MessageIcon::Error},
        {RconOutcome::WrongPassword, true, MessageIcon::Error},
        {RconOutcome::NoAnswer, false, MessageIcon::Error},
        {RconOutcome::ClosedWithoutAnswer, false, MessageIcon::Error},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.outcome));
        RconResult result = result_for(c.outcome);
        result.default_password = c.default_password;
        EXPECT_EQ(rcon_report_icon(result), c.icon);
    }
}

}  // namespace
}  // namespace upm::rcon
