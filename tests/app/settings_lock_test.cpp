// Two processes writing different keys of one settings file at the same moment: the advisory
// lock around each read-modify-write keeps every change.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/settings.hpp"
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

}  // namespace
}  // namespace upm::app
