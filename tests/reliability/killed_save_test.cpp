// A save cut short by the process dying: a copy of the test saves two contents in turn as fast as
// it can and is killed outright (SIGKILL, TerminateProcess) at a random moment, many times over.
// Whenever it dies, the file holds one of the two whole contents, never a mix, a truncated or an
// empty file, and the next save works and leaves nothing but the file behind.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>

#include "app/app_state.hpp"
#include "app/settings.hpp"
#include "servers/plugin_manager_file.hpp"
#include "links.hpp"
#include "temp_dir.hpp"
#include "test_copy.hpp"

namespace upm {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

constexpr int kRounds = 150;

// save(round) writes one of two contents, chosen by the round's parity; it returns false on failure.
using Save = std::function<bool(int round)>;

// What a folder holds, for a failure's message: each name with its size.
std::string listing(const fs::path& folder) {
    std::string text;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::error_code error;
        const auto size = entry.is_regular_file(error) ? entry.file_size(error) : 0;
        text += entry.path().filename().string() + " (" + std::to_string(size) + " bytes) ";
    }
    return text;
}

// The test's folder: a new one, or in a copy of the test the one its parent made.
class TestFolder {
public:
    TestFolder() {
        if (const auto parent = testing::TestCopy::parent_folder()) {
            path_ = *parent;
        } else {
            own_.emplace();
            path_ = own_->path();
        }
    }
    const fs::path& path() const { return path_; }
    fs::path operator/(const fs::path& relative) const { return path_ / relative; }
    // Writes the file in a folder of its own; a copy finds it written already.
    fs::path write(const fs::path& relative, std::string_view bytes) const {
        return own_ ? own_->write(relative, bytes) : path_ / relative;
    }

private:
    std::optional<TempDir> own_;
    fs::path path_;
};

// Runs save in a copy of the test that loops forever and kills it after a random pause; after each
// kill the file must read as one of the two contents recorded beforehand. In the copy itself it
// only saves, until killed.
// With may_be_missing the file may also be absent after a kill (each save makes it anew).
void kill_during_saves(const TestFolder& folder, const fs::path& file, const Save& save, bool may_be_missing = false) {
    int next = 0;
    const auto save_on = [&] { return save(next++); };
    testing::TestCopy::run_as_copy(save_on);
    ASSERT_TRUE(save(0));
    const std::string even = TempDir::read(file);
    ASSERT_TRUE(save(1));
    const std::string odd = TempDir::read(file);
    ASSERT_NE(even, odd);

    std::mt19937 random(20261222);
    std::uniform_int_distribution<int> pause_us(0, 4000);
    int mid_run_kills = 0;
    for (int round = 0; round < kRounds; ++round) {
        testing::TestCopy copy(folder.path(), save_on);
        ASSERT_TRUE(copy.wait_until_working(std::chrono::seconds(60)));  // the copy runs its loop now
        std::this_thread::sleep_for(std::chrono::microseconds(pause_us(random)));
        if (copy.kill(std::chrono::seconds(60)))
            ++mid_run_kills;
        else
            ADD_FAILURE() << "the saving copy stopped by itself";

        const std::string now = TempDir::read(file);
        const bool absent = may_be_missing && !fs::exists(file);
        ASSERT_TRUE(now == even || now == odd || absent)
            << "round " << round << ": " << now.size() << " bytes\n" << now << "\nbeside it: " << listing(file.parent_path());
    }
    EXPECT_EQ(mid_run_kills, kRounds);
    // Whatever a kill left behind, saving still works and gives the expected content, and no
    // other file beside it holds any part of what was being written (a lock file may stay).
    ASSERT_TRUE(save(0));
    EXPECT_EQ(TempDir::read(file), even);
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        if (entry.path() == file) continue;
        const std::string content = TempDir::read(entry.path());
        EXPECT_TRUE(content.empty() || (!even.starts_with(content) && !odd.starts_with(content)))
            << entry.path().filename() << " holds " << content.size() << " bytes of a save";
    }
}

// Tried: under Wine a copy killed at a random moment left the file missing within the first
// rounds, its whole new content in the save's temporary file beside it.
constexpr const char* kWineReplacesInTwoSteps =
    "Wine's ReplaceFileW moves the old file aside and deletes it before it moves the new one in, so a "
    "save killed between the two leaves no file at all; Windows replaces it in one step";

TEST(KilledSave, SettingsFileIsAlwaysOldOrNew) {
    if (upm::testing::running_under_wine())
        GTEST_SKIP() << kWineReplacesInTwoSteps;
    const TestFolder program;
    app::AppState state;
    state.settings_path = (program / "Config.ini").native();
    // A long value makes each write take many bytes, so kills land inside writes too.
    const Text even_path = "/games/even/" + std::string(8000, 'e') + "/";
    const Text odd_path = "/games/odd/" + std::string(9000, 'o') + "/";
    kill_during_saves(program, program / "Config.ini", [&](int round) {
        return app::save_game_directory(state, round % 2 == 0 ? even_path : odd_path) == app::SaveResult::Saved;
    });
}

// The settings file made anew by each save (MoveFileExW on Windows, rename on POSIX): a kill
// leaves it missing or whole, never begun.
TEST(KilledSave, AFileBeingMadeIsMissingOrWhole) {
    const TestFolder program;
    app::AppState state;
    state.settings_path = (program / "Config.ini").native();
    const Text even_path = "/games/even/" + std::string(8000, 'e') + "/";
    const Text odd_path = "/games/odd/" + std::string(9000, 'o') + "/";
    kill_during_saves(
        program, program / "Config.ini",
        [&](int round) {
            std::error_code gone;
            fs::remove(state.settings_path, gone);
            return !gone &&
                   app::save_game_directory(state, round % 2 == 0 ? even_path : odd_path) == app::SaveResult::Saved;
        },
        true);
}

TEST(KilledSave, PluginManagerFileIsAlwaysOldOrNew) {
    if (upm::testing::running_under_wine())
        GTEST_SKIP() << kWineReplacesInTwoSteps;
    const TestFolder game;
    const fs::path file = game.write("Servers/A/Rocket/Rocket.Velmora.Plugins.xml", "<PluginsManager/>");
    const Text even_key = std::string(20000, 'E');
    const Text odd_key = "odd<&>" + std::string(30000, 'O');
    kill_during_saves(game, file, [&](int round) {
        return servers::save_server_key(file, game.path(), "10001", "key", round % 2 == 0 ? even_key : odd_key) ==
               servers::SaveOutcome::Saved;
    });
}

}  // namespace
}  // namespace upm
