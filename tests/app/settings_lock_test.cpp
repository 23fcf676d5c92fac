// The lock every settings write holds, on both systems: a lock another holder keeps (flock or
// LockFileEx on a descriptor or handle of its own) is waited for a bounded time, and the save then
// fails naming the lock file instead of waiting for ever.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>

#include "app/settings.hpp"
#include "environment.hpp"
#include "lock_holder.hpp"
#include "temp_dir.hpp"

namespace upm::app {
namespace {

namespace fs = std::filesystem;

TEST(SettingsLock, ALockHeldForeverEndsTheSaveAfterAFewSeconds) {
    const upm::testing::TempDir tmp;
    const upm::testing::ScopedVariable xdg("XDG_CONFIG_HOME", (tmp / "xdg").string());
    AppState state;
    set_up_settings_location(state, tmp / "program");
    ASSERT_EQ(save_game_directory(state, "before"), SaveResult::Saved);
    const fs::path lock = settings_lock_path(state.settings_path);
    EXPECT_EQ(lock, tmp / "program/Config/.Config.ini.lock");
    upm::testing::LockHolder holder(lock);
    ASSERT_TRUE(holder.held());

    auto save = std::async(std::launch::async, [&] { return save_game_directory(state, "after"); });
    // Far past the program's own bound; a save still waiting then would wait for ever.
    const bool ended = save.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    holder.release();
    ASSERT_TRUE(ended) << "the save still waits for the lock";
    const SaveResult result = save.get();
    EXPECT_EQ(result, SaveResult::Failed);
    EXPECT_EQ(result.reason.rfind(lock.string() + ": still locked by another program after 5 s", 0), 0u)
        << result.reason;
    EXPECT_EQ(load_settings(state).game_directory, "before");
    // Once it is free again, saves go through.
    EXPECT_EQ(save_game_directory(state, "after"), SaveResult::Saved);
    EXPECT_EQ(load_settings(state).game_directory, "after");
}

}  // namespace
}  // namespace upm::app
