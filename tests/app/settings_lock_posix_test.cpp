// The settings lock on POSIX: two forked processes writing different keys of one settings file at
// the same moment keep every change, and a lock file that is a link, a FIFO or another user's is
// refused.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

constexpr int kWrites = 300;

// Writes one key kWrites times; after every write its own latest value must read back, which a
// lost update (the other process replacing the file from an older read) would break. The exit
// status counts the writes that were lost or failed.
[[noreturn]] void write_many(const AppState& state, bool account) {
    int lost = 0;
    for (int i = 0; i < kWrites; ++i) {
        const Text value = (account ? "id-" : "dir-") + std::to_string(i);
        const SaveResult result =
            account ? save_account(state, value, "key-" + std::to_string(i)) : save_game_directory(state, value);
        const StoredSettings stored = load_settings(state);
        const Text& read = account ? stored.app_id : stored.game_directory;
        if (result != SaveResult::Saved || read != value) ++lost;
    }
    std::_Exit(lost > 255 ? 255 : lost);
}

TEST(SettingsLock, TwoProcessesWritingDifferentKeysLoseNoWrite) {
    const upm::testing::TempDir tmp;
    ::setenv("XDG_CONFIG_HOME", (tmp / "xdg").c_str(), 1);
    AppState state;
    set_up_settings_location(state, tmp / "program");
    // The APPKEY's key file is made once here, not raced for by the two writers.
    ASSERT_EQ(save_account(state, "id-start", "key-start"), SaveResult::Saved);

    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = ::fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] == 0) write_many(state, w == 0);
    }
    for (const pid_t writer : writers) {
        int status = 0;
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "writes lost by process " << writer;
    }
    const StoredSettings stored = load_settings(state);
    EXPECT_EQ(stored.app_id, "id-" + std::to_string(kWrites - 1));
    EXPECT_EQ(stored.app_key, "key-" + std::to_string(kWrites - 1));
    EXPECT_EQ(stored.game_directory, "dir-" + std::to_string(kWrites - 1));
    EXPECT_TRUE(fs::exists(settings_lock_path(tmp / "program/Config/Config.ini")));
    EXPECT_EQ(settings_lock_path(tmp / "program/Config/Config.ini"), tmp / "program/Config/.Config.ini.lock");
}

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
