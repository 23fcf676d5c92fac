// The rule for a listener of another user, shown with one run as "nobody": POSIX, as root.
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "as_nobody.hpp"
#include "rcon/rcon_client.hpp"
#include "rcon/rcon_messages.hpp"
#include "rcon_client_cases.hpp"
#include "stand_in_listener.hpp"
#include "system/user_identity.hpp"
#include "temp_dir.hpp"

namespace upm::rcon {
namespace {

using namespace client_tests;
using testing::StandInListener;
using testing::TempDir;

// Any user may listen on the port of a server that is not running, and greet like the framework:
// only a listener of the server's user (the settings file's owner), of the user or of root gets
// the password.
TEST(RconClient, ThePasswordGoesOnlyToAListenerOfTheRightUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "a listener of another user needs root to run one as \"nobody\"";
    const system::UserId nobody{std::to_string(testing::kNobody)};
    struct Case {
        const char* name;
        testing::ListenerUser listener_user;
        std::optional<system::UserId> file_owner;
        RconOutcome outcome;
    };
    const Case cases[] = {
        {"another user's listener", testing::ListenerUser::nobody, system::current_user(), RconOutcome::ForeignListener},
        {"another user's listener, owner unknown", testing::ListenerUser::nobody, std::nullopt,
         RconOutcome::ForeignListener},
        {"the settings file owner's listener", testing::ListenerUser::nobody, nobody, RconOutcome::Sent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StandInListener listener({"--password", "s3cret", "--version", "1.0.0"}, c.listener_user);
        ASSERT_TRUE(listener.running());
        RconSettings settings = enabled(listener.port());
        settings.owner = c.file_owner;
        CountingUi ui;
        const RconResult result = send_rcon_command(settings, kCommand, ui, fast_options());
        EXPECT_EQ(result.outcome, c.outcome);
        const Events lines = received(listener.wait_until_closed());
        if (c.outcome == RconOutcome::ForeignListener) {
            EXPECT_EQ(result.banner, "RocketRcon v1.0.0");
            EXPECT_EQ(result.listener_owner, nobody.value);
            EXPECT_TRUE(result.answer.empty());
            EXPECT_EQ(lines, Events{});  // not the login, not the command, not even "quit"
            EXPECT_NE(rcon_outcome_message(result).find("65534"), Text::npos);
        } else {
            EXPECT_EQ(lines, (Events{"login s3cret", "/tovreload plugin 3", "quit"}));
        }
    }
}

// The owner that counts is the one of the file the password came from.
TEST(RconClient, TheSettingsFileOwnersListenerGetsThePasswordFromTheFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "a listener of another user needs root to run one as \"nobody\"";
    StandInListener listener({"--password", "s3cret"}, testing::ListenerUser::nobody);
    ASSERT_TRUE(listener.running());
    TempDir server;
    const auto file = server.write("Rocket/Rocket.config.xml", "<RocketSettings><RCON Enabled=\"true\" Port=\"" +
                                                                    std::to_string(listener.port()) +
                                                                    "\" Password=\"s3cret\" /></RocketSettings>");
    CountingUi ui;
    EXPECT_EQ(send_rcon_command(server.path(), kCommand, ui, fast_options()).outcome, RconOutcome::ForeignListener);
    ASSERT_EQ(::chown(file.c_str(), testing::kNobody, testing::kNobody), 0);
    EXPECT_EQ(send_rcon_command(server.path(), kCommand, ui, fast_options()).outcome, RconOutcome::Sent);
    EXPECT_EQ(received(listener.wait_until_closed(2)), (Events{"login s3cret", "/tovreload plugin 3", "quit"}));
}

}  // namespace
}  // namespace upm::rcon
