// A save cut short by the process dying: a child saves two contents in turn as fast as it can and
// is killed with SIGKILL at a random moment, many times over. Whenever it dies, the file holds one
// of the two whole contents, never a mix, a truncated or an empty file, and the next save works
// and leaves nothing but the file behind.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "app/app_state.hpp"
#include "app/settings.hpp"
#include "servers/plugin_manager_file.hpp"
#include "temp_dir.hpp"

namespace upm {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

constexpr int kRounds = 150;

// save(round) writes one of two contents, chosen by the round's parity; it returns false on failure.
using Save = std::function<bool(int round)>;

// Runs save in a child that loops forever and kills it after a random pause; after each kill the
// file must read as one of the two contents the parent recorded beforehand.
void kill_during_saves(const fs::path& file, const Save& save) {
    ASSERT_TRUE(save(0));
    const std::string even = TempDir::read(file);
    ASSERT_TRUE(save(1));
    const std::string odd = TempDir::read(file);
    ASSERT_NE(even, odd);

    std::mt19937 random(20261222);
    std::uniform_int_distribution<int> pause_us(0, 4000);
    int mid_run_kills = 0;
    for (int round = 0; round < kRounds; ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            const char go = 'g';
            if (::write(ready[1], &go, 1) != 1) ::_exit(2);
            for (int i = 0;; ++i)
                if (!save(i)) ::_exit(3);
        }
        ::close(ready[1]);
        char go = 0;
        ASSERT_EQ(::read(ready[0], &go, 1), 1);  // the child runs its loop now
        ::close(ready[0]);
        ::usleep(static_cast<useconds_t>(pause_us(random)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            ++mid_run_kills;
        else
            ADD_FAILURE() << "the saving child stopped by itself, status " << status;

        const std::string now = TempDir::read(file);
        ASSERT_TRUE(now == even || now == odd) << "round " << round << ": " << now.size() << " bytes\n" << now;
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

TEST(KilledSave, SettingsFileIsAlwaysOldOrNew) {
    TempDir program;
    app::AppState state;
    state.settings_path = (program.path() / "Config.ini").native();
    // A long value makes each write take many bytes, so kills land inside writes too.
    const Text even_path = "/games/even/" + std::string(8000, 'e') + "/";
    const Text odd_path = "/games/odd/" + std::string(9000, 'o') + "/";
    kill_during_saves(program / "Config.ini", [&](int round) {
        return app::save_game_directory(state, round % 2 == 0 ? even_path : odd_path) == app::SaveResult::Saved;
    });
}

TEST(KilledSave, PluginManagerFileIsAlwaysOldOrNew) {
    TempDir game;
    const fs::path file = game.write("Servers/A/Rocket/Rocket.Velmora.Plugins.xml", "<PluginsManager/>");
    const Text even_key = std::string(20000, 'E');
    const Text odd_key = "odd<&>" + std::string(30000, 'O');
    kill_during_saves(file, [&](int round) {
        return servers::save_server_key(file, game.path(), "10001", "key", round % 2 == 0 ? even_key : odd_key) ==
               servers::SaveOutcome::Saved;
    });
}

}  // namespace
}  // namespace upm
