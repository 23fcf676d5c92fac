// The settings lock file on POSIX: a link, a FIFO or another user's file at its name is refused.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/settings.hpp"
#include "as_nobody.hpp"
#include "links.hpp"
#include "temp_dir.hpp"

namespace upm::app {
namespace {

namespace fs = std::filesystem;

// A save that cannot take the lock fails, naming the lock file, instead of waiting for ever or
// making whatever file a link at the lock's name points to.
TEST(SettingsLock, ALockFileThatIsNotPlainlyTheUsersIsRefused) {
    const upm::testing::TempDir tmp;
    ::setenv("XDG_CONFIG_HOME", (tmp / "xdg").c_str(), 1);
    const fs::path elsewhere = tmp.mkdir("elsewhere");
    enum class Make { link_to_a_new_file, fifo, other_users_file };
    const struct {
        const char* name;
        Make make;
        std::string why;
    } cases[] = {
        {"a link to a file the save would make", Make::link_to_a_new_file, "is a symbolic link"},
        {"a FIFO", Make::fifo, "is not a regular file"},
        {"another user's file anyone may open", Make::other_users_file, "belongs to another user"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppState state;
        set_up_settings_file(state, tmp.mkdir(std::string("program-") + std::to_string(static_cast<int>(c.make))) /
                                        "Config.ini");
        const fs::path lock = settings_lock_path(state.settings_path);
        switch (c.make) {
        case Make::link_to_a_new_file: upm::testing::create_symlink(elsewhere / "made", lock); break;
        case Make::fifo: ASSERT_EQ(::mkfifo(lock.c_str(), 0666), 0); break;
        case Make::other_users_file:
            if (::geteuid() != 0) continue;  // only root can give a file away; shown by the skip below
            tmp.write(lock.lexically_relative(tmp.path()), "");
            ASSERT_EQ(::chown(lock.c_str(), upm::testing::kNobody, upm::testing::kNobody), 0);
            ASSERT_EQ(::chmod(lock.c_str(), 0666), 0);
            break;
        }
        const SaveResult result = save_game_directory(state, "dir");
        EXPECT_EQ(result, SaveResult::Failed);
        EXPECT_EQ(result.reason, lock.string() + ": " + c.why);
        EXPECT_FALSE(fs::exists(state.settings_path));
        EXPECT_FALSE(fs::exists(elsewhere / "made"));
    }
    if (::geteuid() != 0) GTEST_SKIP() << "another user's lock file needs root to make; the other cases ran";
}

}  // namespace
}  // namespace upm::app
