// The lock every settings write holds, on both systems: two processes writing different keys of
// one settings file at the same moment keep every change, and a lock another holder keeps (flock
// or LockFileEx, in another program or on another handle of this one) is waited for a bounded
// time, after which the save fails naming the lock file instead of waiting for ever.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "app/settings.hpp"
#include "child_process.hpp"
#include "environment.hpp"
#include "lock_holder.hpp"
#include "temp_dir.hpp"

namespace upm::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string utf8_line(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end()) + "\n";
}

constexpr int kWrites = 300;

// Two copies of settings_writer, one writing 账户信息 and one 游戏目录, each checking after every
// write that its own latest value reads back; a lost update (one replacing the file from a read
// older than the other's write) or a write that failed counts in its exit code.
TEST(SettingsLock, TwoProcessesWritingDifferentKeysLoseNoWrite) {
    const upm::testing::TempDir tmp;
    const upm::testing::ScopedVariable xdg("XDG_CONFIG_HOME", (tmp / "xdg").string());
    AppState state;
    set_up_settings_location(state, tmp / "program");
    // The APPKEY's key file (on POSIX) is made once here, not raced for by the two writers.
    ASSERT_EQ(save_account(state, "id-start", "key-start"), SaveResult::Saved);

    std::vector<std::unique_ptr<upm::testing::ChildProcess>> writers;
    for (const char* key : {"account", "dir"})
        writers.push_back(std::make_unique<upm::testing::ChildProcess>(
            upm::testing::this_program().parent_path() / UPM_SETTINGS_WRITER,
            std::vector<std::string>{key, std::to_string(kWrites)}));
    // Both are running before either learns the file, so their writes overlap.
    for (const auto& writer : writers) ASSERT_TRUE(writer->write_input(utf8_line(state.settings_path)));
    for (const auto& writer : writers) {
        ASSERT_TRUE(writer->wait_for(240s)) << "a writer still runs";
        EXPECT_EQ(writer->exit_code(), 0) << "writes lost or failed (the writer says which first)";
    }
    const StoredSettings stored = load_settings(state);
    EXPECT_EQ(stored.app_id, "id-" + std::to_string(kWrites - 1));
    EXPECT_EQ(stored.app_key, "key-" + std::to_string(kWrites - 1));
    EXPECT_EQ(stored.game_directory, "dir-" + std::to_string(kWrites - 1));
    EXPECT_TRUE(fs::exists(settings_lock_path(state.settings_path)));
}

// The lock, held until the object goes: by a settings_writer in "hold" mode, or on a handle of
// this program's own.
class Holder {
public:
    Holder(bool other_program, const fs::path& settings_file) {
        if (!other_program) {
            own_ = std::make_unique<upm::testing::LockHolder>(settings_lock_path(settings_file));
            return;
        }
        upm::testing::ChildOptions options;
        options.output = upm::testing::ChildOutput::Pipe;
        child_ = std::make_unique<upm::testing::ChildProcess>(
            upm::testing::this_program().parent_path() / UPM_SETTINGS_WRITER, std::vector<std::string>{"hold"},
            options);
        child_->write_input(utf8_line(settings_file));
    }
    // Whether the lock is taken (the other program says so once it is).
    bool held() { return own_ ? own_->held() : child_->read_line() == "held"; }
    void release() {
        if (own_) own_->release();
        if (child_) child_->stop();
    }

private:
    std::unique_ptr<upm::testing::LockHolder> own_;
    std::unique_ptr<upm::testing::ChildProcess> child_;
};

TEST(SettingsLock, ALockHeldForeverEndsTheSaveAfterAFewSeconds) {
    for (const bool other_program : {true, false}) {
        SCOPED_TRACE(other_program ? "held by another program" : "held on another handle");
        const upm::testing::TempDir tmp;
        const upm::testing::ScopedVariable xdg("XDG_CONFIG_HOME", (tmp / "xdg").string());
        AppState state;
        set_up_settings_location(state, tmp / "program");
        ASSERT_EQ(save_game_directory(state, "before"), SaveResult::Saved);
        const fs::path lock = settings_lock_path(state.settings_path);
        EXPECT_EQ(lock, tmp / "program/Config/.Config.ini.lock");
        Holder holder(other_program, state.settings_path);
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
}

}  // namespace
}  // namespace upm::app
