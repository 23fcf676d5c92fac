/*
 * Runs send_rcon_command against sockets on the loopback interface and checks both ends of the
 * exchange: the RconResult the client returns and the lines the listener recorded. A
 * StandInListener speaks the protocol, optionally with a fault, while a bare LoopbackPort serves
 * where nobody answers. The client checks settings and command first, then connects, reads the
 * greeting, asks who owns the listener, and only then sends login, command and quit. An exchange
 * that ends before the login must leave the record empty. Under Wine the owner cannot be told, so
 * cases that need a login are skipped there.
 */
#include "rcon/rcon_client.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "links.hpp"
#include "rcon/rcon_messages.hpp"
#include "rcon_client_cases.hpp"
#include "system/user_identity.hpp"
#include "stand_in_listener.hpp"
#include "temp_dir.hpp"

namespace upm::rcon {
namespace {

using namespace client_tests;
using testing::LoopbackPort;
using testing::running_under_wine;
using testing::StandInListener;
using testing::TempDir;

// One complete exchange, run against both listener variants. The expectations are shared, so
// banner, answer and received lines must not depend on the variant.
TEST(RconClient, LogsInReloadsCollectsTheAnswerAndSaysQuit) {
    if (running_under_wine()) GTEST_SKIP() << kWineNamesNoOwner;
    for (const bool compatible : {false, true}) {
        SCOPED_TRACE(compatible ? "compatible listener" : "framework listener");
        std::vector<std::string> args{"--password", "s3cret"};
        if (compatible) args.push_back("--compatible");
        // enabled() is called below without a password and must then supply s3cret, the one this
        // listener is started with; otherwise the login would be refused.
        StandInListener listener(args);
        ASSERT_TRUE(listener.running());
        CountingUi ui;
        const RconResult result = send_rcon_command(enabled(listener.port()), kCommand, ui, fast_options());
        EXPECT_EQ(result.outcome, RconOutcome::Sent);
        EXPECT_FALSE(result.default_password);
        // The banner is kept without the CR LF that ends it on the wire.
        EXPECT_EQ(result.banner, "RocketRcon v4.9.3.0");
        // Both parts of the answer, the unrelated log line among them; no login confirmation.
        EXPECT_EQ(result.answer,
                  (std::vector<Text>{gbk("[TovLib] 正在重载插件 3 ..."), gbk("[World] 玩家 Nelson 加入了服务器"),
                                     gbk("[TovLib] 插件 3 已重载")}));
        EXPECT_FALSE(result.answer_cut);
        // The report is text meant for the user, so the password must not turn up in it even after
        // a successful login.
        EXPECT_EQ(rcon_report(result).find("s3cret"), Text::npos);
        EXPECT_EQ(ui.messages, 0);
        EXPECT_GT(ui.events, 0);  // window events ran while it waited
        // The record is complete only when the connection has ended. Read earlier, it could still
        // lack the quit.
        const auto events = listener.wait_until_closed();
        // received() keeps just the lines the client sent, which is why the connect record is
        // looked for in the unfiltered list below.
        EXPECT_EQ(received(events), (Events{"login s3cret", "/tovreload plugin 3", "quit"}));
        EXPECT_EQ(events.front(), "connect");
    }
}

// Takes the server folder instead of ready-made settings, so finding the file, parsing it and
// using its port and password are tested as one path.
TEST(RconClient, ReadsTheSettingsFromTheServerFolder) {
    if (running_under_wine()) GTEST_SKIP() << kWineNamesNoOwner;
    StandInListener listener({"--password", "from-file"});
    ASSERT_TRUE(listener.running());
    TempDir server;
    // The names differ in letter case from Rocket/Rocket.config.xml. The file must still be found,
    // and settings_file must give the spelling used here.
    server.write("rocket/Rocket.Config.xml", "<RocketSettings><RCON Enabled=\"true\" Port=\"" +
                                                 std::to_string(listener.port()) +
                                                 "\" Password=\"from-file\"/></RocketSettings>");
    CountingUi ui;
    const RconResult result = send_rcon_command(server.path(), kCommand, ui, fast_options());
    EXPECT_EQ(result.outcome, RconOutcome::Sent);
    EXPECT_EQ(result.port, listener.port());
    EXPECT_EQ(result.settings_file, (server / "rocket/Rocket.Config.xml").string());
    EXPECT_EQ(received(listener.wait_until_closed()), (Events{"login from-file", "/tovreload plugin 3", "quit"}));
}

TEST(RconClient, TheDemoGameDirectoryReloadsOnMainOnly) {
    // The listener has to be up before the demo directory is made, because its port is written
    // into the demo's settings.
    StandInListener listener({"--password", "demo0rcon"});
    ASSERT_TRUE(listener.running());
    TempDir demo;
    const auto program = demo.write("program-file", "");
    // Everything after this reads what the tool wrote, so a non-zero exit ends the test here.
    ASSERT_EQ(testing::run_tool("make_demo.py", {testing::peer_path(demo.path()), testing::peer_path(program),
                                                 "127.0.0.1:1", std::to_string(listener.port()), "demo0rcon"}),
              0);
    const auto servers = demo / "game/Servers";
    // The three servers cover three different statuses. These checks need no login and stand
    // before the Wine skip, so they run there too.
    EXPECT_EQ(read_rcon_settings(servers / "PvP").status, SettingsStatus::NotEnabled);
    EXPECT_EQ(read_rcon_settings(servers / "Test").status, SettingsStatus::NoFile);
    EXPECT_EQ(read_rcon_settings(servers / "Main").status, SettingsStatus::Enabled);
    if (running_under_wine()) GTEST_SKIP() << kWineNamesNoOwner;
    CountingUi ui;
    const RconResult result = send_rcon_command(servers / "Main", kCommand, ui, fast_options());
    EXPECT_EQ(result.outcome, RconOutcome::Sent);
    EXPECT_FALSE(result.default_password);
    EXPECT_TRUE(contains(result.answer, gbk("[TovLib] 插件 3 已重载")));
}

// The framework's default password is no reason to refuse: the login and the command go out as
// usual, and default_password alone marks the result so that the report can warn.
TEST(RconClient, DefaultPasswordIsSentWithAWarning) {
    if (running_under_wine()) GTEST_SKIP() << kWineNamesNoOwner;
    StandInListener listener({"--password", "changeme"});
    ASSERT_TRUE(listener.running());
    CountingUi ui;
    const RconResult result = send_rcon_command(enabled(listener.port(), "changeme"), kCommand, ui, fast_options());
    EXPECT_EQ(result.outcome, RconOutcome::Sent);
    EXPECT_TRUE(result.default_password);
    EXPECT_TRUE(contains(result.answer, gbk("[TovLib] 插件 3 已重载")));
    EXPECT_EQ(received(listener.wait_until_closed()), (Events{"login changeme", "/tovreload plugin 3", "quit"}));
}

// A refused login must be told apart from a listener that gives no answer, with either listener
// variant.
TEST(RconClient, WrongPasswordIsReported) {
    if (running_under_wine()) GTEST_SKIP() << kWineNamesNoOwner;
    for (const bool compatible : {false, true}) {
        SCOPED_TRACE(compatible ? "compatible listener" : "framework listener");
        std::vector<std::string> args{"--password", "right"};
        if (compatible) args.push_back("--compatible");
        StandInListener listener(args);
        ASSERT_TRUE(listener.running());
        CountingUi ui;
        // The listener expects "right" and is sent "wrong", so the exchange gets past the greeting
        // and the owner check and fails at the login itself.
        const RconResult result = send_rcon_command(enabled(listener.port(), "wrong"), kCommand, ui, fast_options());
        EXPECT_EQ(result.outcome, RconOutcome::WrongPassword);
        EXPECT_TRUE(result.answer.empty());
        // The listener stops at the refused login: the command behind it is never run.
        const auto events = listener.wait_for_record(
            [](const Events& e) { return std::find(e.begin(), e.end(), "refused") != e.end(); });
        // The refused record is the listener's own note and is filtered out by received(), which
        // leaves the login as the one line taken in.
        EXPECT_EQ(received(events), (Events{"login wrong"}));
    }
}

// Needs no Wine skip: without a connection the question of the listener's owner never comes up.
TEST(RconClient, NothingListeningMeansTheServerIsNotRunning) {
    // Passing false gives a port number on which nothing listens. It is checked for 0 because that
    // would mean no port was obtained.
    const LoopbackPort closed(false);
    ASSERT_NE(closed.port(), 0);
    CountingUi ui;
    const RconResult result = send_rcon_command(enabled(closed.port()), kCommand, ui, fast_options());
    EXPECT_EQ(result.outcome, RconOutcome::NotRunning);
    // The port is filled in for a failed exchange too, since the message for this outcome names
    // it.
    EXPECT_EQ(result.port, closed.port());
}

TEST(RconClient, AConnectionThatIsNotTakenUpEndsAtTheConnectTimeout) {
    LoopbackPort full(true, 0);
    ASSERT_NE(full.port(), 0);
    // With the queue of pending connections full, a new attempt is left waiting. That must end as
    // ConnectFailed, not as NotRunning, because something does hold the port.
    full.fill_queue();
    CountingUi ui;
    const RconResult result = send_rcon_command(enabled(full.port()), kCommand, ui, fast_options());
    EXPECT_EQ(result.outcome, RconOutcome::ConnectFailed);
    // Window events must also be handled while the connection is still being made, or the window
    // would freeze until the timeout.
    EXPECT_GT(ui.events, 0);
}

// Settings, password and command are all judged before a socket is opened. Each case spoils one of
// them and leaves the others usable, so the outcome names the one at fault.
TEST(RconClient, RefusedBeforeConnectingWhenTheExchangeCouldNeverWork) {
    struct Case {
        const char* name;
        RconSettings settings;
        Text command;
        RconOutcome outcome;
    };
    // This port does listen, so a connection made by mistake would succeed and be noticed by
    // connected().
    const LoopbackPort port(true);
    ASSERT_NE(port.port(), 0);
    // Both copies keep a working port and password and change just the status, which shows that
    // the status alone is enough to stop the exchange.
    RconSettings disabled = enabled(port.port());
    disabled.status = SettingsStatus::NotEnabled;
    RconSettings bad_port = enabled(port.port());
    bad_port.status = SettingsStatus::BadPort;
    // The limits follow from the listener's 2048-byte line. "login " takes 6 bytes, so a password
    // of 2043 makes 2049 and is refused. "/tovreload plugin " takes 18, so 2040 digits make 2058.
    // A line break in the command is refused because the listener would run what follows it as a
    // second command.
    const Case cases[] = {
        {"RCON not enabled", disabled, kCommand, RconOutcome::NotEnabled},
        {"bad port", bad_port, kCommand, RconOutcome::BadPort},
        {"password with a blank", enabled(port.port(), "two words"), kCommand, RconOutcome::PasswordHasBlank},
        {"password with a tab", enabled(port.port(), "tab\there"), kCommand, RconOutcome::PasswordHasBlank},
        {"password with a line break", enabled(port.port(), "line\nbreak"), kCommand, RconOutcome::PasswordHasBlank},
        {"empty password", enabled(port.port(), ""), kCommand, RconOutcome::PasswordEmpty},
        {"password beyond the line limit", enabled(port.port(), std::string(2043, 'p')), kCommand,
         RconOutcome::PasswordTooLong},
        {"empty command", enabled(port.port()), "", RconOutcome::CommandInvalid},
        {"second line in the command", enabled(port.port()), "/tovreload plugin 3\r\nshutdown",
         RconOutcome::CommandInvalid},
        {"control character in the command", enabled(port.port()),
         "/tovreload plugin \x1b"
         "3",
         RconOutcome::CommandInvalid},
        {"command beyond the line limit", enabled(port.port()), "/tovreload plugin " + std::string(2040, '3'),
         RconOutcome::CommandInvalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CountingUi ui;
        const RconResult result = send_rcon_command(c.settings, c.command, ui, fast_options());
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_FALSE(port.connected());  // not even a connection was made
    }
    // The longest password and command that fit the listener's line do go out.
    CountingUi ui;
    // Both lines are exactly 2048 bytes: 6 + 2042 for the login and 18 + 2030 for the command.
    // Getting as far as NoGreeting proves that neither was refused for its length.
    const RconResult fits = send_rcon_command(enabled(port.port(), std::string(2042, 'p')),
                                              "/tovreload plugin " + std::string(2030, '3'), ui, fast_options());
    EXPECT_TRUE(port.connected());
    EXPECT_EQ(fits.outcome, RconOutcome::NoGreeting);  // this socket never greets
}

// A password goes to a listener of the user's own whoever owns the settings file (a listener of
// another user is refused: rcon_client_posix_test shows that with one run as "nobody").
TEST(RconClient, TheUsersOwnListenerGetsThePasswordWhoeverOwnsTheFile) {
    // The listener is started by this test and so belongs to the current user. Only the owner
    // noted for the settings file changes from case to case.
    if (running_under_wine()) GTEST_SKIP() << kWineNamesNoOwner;
    struct Case {
        const char* name;
        std::optional<system::UserId> file_owner;
    };
    const Case cases[] = {
        {"the user's own file", system::current_user()},
        {"another user's file", system::UserId{"not-a-user"}},
        {"owner unknown", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new listener for each case keeps its record down to one exchange.
        StandInListener listener({"--password", "s3cret"});
        ASSERT_TRUE(listener.running());
        RconSettings settings = enabled(listener.port());
        // Set by hand after enabled(), so no file of another user has to exist for the test.
        settings.owner = c.file_owner;
        CountingUi ui;
        EXPECT_EQ(send_rcon_command(settings, kCommand, ui, fast_options()).outcome, RconOutcome::Sent);
        EXPECT_EQ(received(listener.wait_until_closed()), (Events{"login s3cret", "/tovreload plugin 3", "quit"}));
    }
}

// Where the system's socket table names no owner for the listener (Wine's), nothing goes to it:
// not the login, not the command, not even "quit".
TEST(RconClient, AListenerWhoseOwnerCannotBeToldGetsNothing) {
    // The reverse of the skip in the other tests: this one runs only where the owner cannot be
    // found out.
    if (!running_under_wine()) GTEST_SKIP() << "this system's socket table names the owner of a loopback listener";
    StandInListener listener({"--password", "s3cret"});
    ASSERT_TRUE(listener.running());
    CountingUi ui;
    const RconResult result = send_rcon_command(enabled(listener.port()), kCommand, ui, fast_options());
    EXPECT_EQ(result.outcome, RconOutcome::ListenerOwnerUnknown);
    // The greeting has been read by then, so the banner is filled in although the exchange stops
    // before the login.
    EXPECT_EQ(result.banner, "RocketRcon v4.9.3.0");
    EXPECT_TRUE(result.answer.empty());
    EXPECT_EQ(received(listener.wait_until_closed()), Events{});
}

// Each fault breaks the exchange at a different step, and the lines column shows how far the
// client had got by then.
TEST(RconClient, MisbehavingListenersEndInAClearOutcome) {
    struct Case {
        const char* fault;
        RconOutcome outcome;
        Events lines;  // what the listener received
    };
    // In the first three cases no line is sent, as the greeting is absent or wrong. A listener
    // that stays silent after the command still gets the quit; one that hangs up gets none,
    // because the connection is gone.
    const Case cases[] = {
        {"close", RconOutcome::ClosedAtOnce, {}},
        {"mute", RconOutcome::NoGreeting, {}},
        {"banner", RconOutcome::NotRocketRcon, {}},  // the password never goes to a stranger
        {"no-answer", RconOutcome::NoAnswer, {"login s3cret", "/tovreload plugin 3", "quit"}},
        {"hang-up", RconOutcome::ClosedWithoutAnswer, {"login s3cret", "/tovreload plugin 3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        // Those that greet as the framework does reach the question of the listener's owner.
        if (running_under_wine() && c.outcome != RconOutcome::ClosedAtOnce && c.outcome != RconOutcome::NoGreeting &&
            c.outcome != RconOutcome::NotRocketRcon) {
            // GTEST_SKIP would leave the whole test and lose the remaining cases, so the skipped
            // one is printed and the loop goes on.
            std::printf("skipped under Wine (%s): %s\n", kWineNamesNoOwner, c.fault);
            continue;
        }
        StandInListener listener({"--password", "s3cret", "--fault", c.fault});
        ASSERT_TRUE(listener.running());
        CountingUi ui;
        const auto start = std::chrono::steady_clock::now();
        const RconResult result = send_rcon_command(enabled(listener.port()), kCommand, ui, fast_options());
        // Taken before wait_until_closed(), so the time the listener needs to finish is not
        // counted against the client.
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_TRUE(result.answer.empty());
        // Bounded by the limits given (a generous margin: this is no speed test).
        EXPECT_LT(took, fast_options().overall_timeout + fast_options().close_timeout + std::chrono::seconds(5));
        EXPECT_EQ(received(listener.wait_until_closed()), c.lines);
    }
}

// Too much data is not a failure: the outcome stays Sent, answer_cut tells that something was
// dropped, and what is kept obeys the limits in the options.
TEST(RconClient, FloodsAndBinaryAnswersStayBounded) {
    if (running_under_wine()) GTEST_SKIP() << kWineNamesNoOwner;
    struct Case {
        const char* fault;
        bool cut;
    };
    // The first two exceed a limit, one by the amount of data and one by a single long line. The
    // binary answer fits and must come through uncut, with its control characters replaced.
    for (const auto& c : {Case{"endless", true}, Case{"huge-line", true}, Case{"binary", false}}) {
        SCOPED_TRACE(c.fault);
        StandInListener listener({"--password", "s3cret", "--fault", c.fault});
        ASSERT_TRUE(listener.running());
        CountingUi ui;
        const RconOptions options = fast_options();
        const RconResult result = send_rcon_command(enabled(listener.port()), kCommand, ui, options);
        EXPECT_EQ(result.outcome, RconOutcome::Sent);
        EXPECT_EQ(result.answer_cut, c.cut);
        std::size_t total = 0;
        // Limits are checked per line and for the sum, since many short lines could each pass and
        // still add up to too much.
        for (const auto& line : result.answer) {
            total += line.size();
            EXPECT_LE(line.size(), options.max_line_bytes);
            EXPECT_TRUE(std::none_of(line.begin(), line.end(), [](char ch) {
                // Without the cast, bytes from 0x80 up would be negative where char is signed. The
                // GBK byte 0xB2 would become -78, fall below 0x20 and count as a control
                // character.
                const auto b = static_cast<unsigned char>(ch);
                return (b < 0x20 && b != '\t') || b == 0x7F;
            }));
        }
        EXPECT_LE(total, options.max_received_bytes);
        // front() below must not be called on an empty vector, hence ASSERT and not EXPECT.
        ASSERT_FALSE(result.answer.empty());
        // Wrapped in std::string because comparing two const char* with == would compare
        // addresses, not text.
        if (std::string(c.fault) == "huge-line") {
            // The start of the long line is kept up to the limit exactly, rather than the line
            // being dropped.
            EXPECT_EQ(result.answer.front(), std::string(options.max_line_bytes, 'x'));
        }
        if (std::string(c.fault) == "binary") {
            // The readable line must survive among the binary bytes around it.
            EXPECT_TRUE(contains(result.answer, gbk("[TovLib] 插件已重载")));
        }
        // Even a flooding listener hears the goodbye.
        EXPECT_EQ(received(listener.wait_until_closed()), (Events{"login s3cret", "/tovreload plugin 3", "quit"}));
    }
}

}  // namespace
}  // namespace upm::rcon
