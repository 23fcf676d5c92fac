// The settings lock file in its Windows form: a link or junction at its name, a folder there, or
// a lock file another user owns is refused, and the save fails naming it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "access_list.hpp"
#include "app/settings.hpp"
#include "environment.hpp"
#include "links.hpp"
#include "temp_dir.hpp"

namespace upm::app {
namespace {

namespace fs = std::filesystem;

TEST(SettingsLock, ALockFileThatIsNotPlainlyTheUsersIsRefused) {
    const upm::testing::TempDir tmp;
    const fs::path elsewhere = tmp.mkdir("elsewhere");
    enum class Make { link_to_a_new_file, folder, other_users_file };
    const struct {
        const char* name;
        Make make;
        std::string why;
    } cases[] = {
        {"a link to a file the save would make", Make::link_to_a_new_file, "is a symbolic link or junction"},
        {"a folder", Make::folder, "is not a regular file"},
        {"another user's file", Make::other_users_file, "belongs to another user"},
    };
    std::string not_shown;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppState state;
        set_up_settings_file(state, tmp.mkdir("program-" + std::to_string(static_cast<int>(c.make))) / "Config.ini");
        const fs::path lock = settings_lock_path(state.settings_path);
        std::string refused;
        switch (c.make) {
        case Make::link_to_a_new_file: {
            std::error_code error;
            upm::testing::create_symlink(elsewhere / "made", lock, error);
            refused = error ? error.message() : "";
            // Wine answers that it made the link, and makes nothing.
            if (!error && upm::testing::running_under_wine() && !fs::is_symlink(lock))
                refused = "Wine makes no link";
            break;
        }
        case Make::folder: fs::create_directory(lock); break;
        case Make::other_users_file:
            tmp.write(lock.lexically_relative(tmp.path()), "");
            refused = upm::testing::set_owner(lock, "S-1-5-21-1004336348-1177238915-682003330-1001");
            // Wine takes a new owner and then answers with the one it makes up from the Unix owner.
            if (refused.empty() && upm::testing::running_under_wine()) refused = "Wine keeps no other owner";
            break;
        }
        if (!refused.empty()) {
            not_shown += std::string(not_shown.empty() ? "" : "; ") + c.name + ": " + refused;
            continue;
        }
        const SaveResult result = save_game_directory(state, "dir");
        EXPECT_EQ(result, SaveResult::Failed);
        EXPECT_EQ(result.reason, lock.string() + ": " + c.why);
        EXPECT_FALSE(fs::exists(state.settings_path));
        EXPECT_FALSE(fs::exists(elsewhere / "made"));
    }
    if (!not_shown.empty()) GTEST_SKIP() << "not shown here: " << not_shown << "; the rest ran";
}

}  // namespace
}  // namespace upm::app
