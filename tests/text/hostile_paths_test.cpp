// Paths and files that the Windows build meets more than the Linux one: a long path, a name that
// code page 936 cannot spell, a link in the file's place, a file another program keeps locked or
// holds open without sharing, a file marked read-only, a game directory on another drive or
// behind a share path, a pipe or a device name where a file is expected. Each is written and read
// through the program's one way of doing so, on both systems: the Linux rule and its Windows form
// give the same answer.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "app/app_state.hpp"
#include "app/ini_file.hpp"
#include "app/settings.hpp"
#include "app/settings_location.hpp"
#include "elsewhere.hpp"
#include "links.hpp"
#include "servers/fixed_names.hpp"
#include "servers/plugin_manager_file.hpp"
#include "servers/server_discovery.hpp"
#include "system/file_lock.hpp"
#include "system/user_secret.hpp"
#include "temp_dir.hpp"
#include "text/atomic_file.hpp"
#include "text/file_read.hpp"
#include "text/file_tests.hpp"

namespace upm::text {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::string content(const fs::path& file) {
    const auto start = read_file_start(file, 1 << 20);
    return start ? std::string(start->bytes.begin(), start->bytes.end()) : std::string("<unreadable>");
}

TEST(HostilePaths, LongAndUnusualNamesAreWrittenAndReadWhole) {
    const TempDir dir;
    // Longer than MAX_PATH (260) in all, each folder name short enough for any file system.
    fs::path deep = dir.path();
    for (int i = 0; deep.native().size() < 300; ++i) deep /= "folder-" + std::to_string(i) + "-with-a-longer-name";
    std::error_code made;
    fs::create_directories(deep, made);
    ASSERT_FALSE(made) << made.message();
    const struct {
        const char* name;
        fs::path file;
    } cases[] = {
        {"a path longer than MAX_PATH", deep / "Config.ini"},
        // U+1D11E, U+00E4 and U+20AC: none of them is in code page 936.
        {"a name code page 936 cannot spell", dir.mkdir("a") / fs::path(u8"\U0001D11E-\u00E4-\u20AC.ini")},
        {"a Chinese name", dir.mkdir("b") / fs::path(u8"\u670D\u52A1\u5668.ini")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (upm::testing::running_under_wine() && c.file.native().size() > 260) {
            std::printf("skipped under Wine (its GetFinalPathNameByHandleW answers a path longer than MAX_PATH "
                        "with ERROR_MORE_DATA whatever the buffer): %s\n", c.name);
            continue;
        }
        AtomicWriteOptions create;
        create.create_missing = true;
        const auto first = write_file_atomically(c.file, "first", create);
        ASSERT_TRUE(first) << first.reason;
        EXPECT_EQ(content(c.file), "first");
        const auto second = write_file_atomically(c.file, "second");
        ASSERT_TRUE(second) << second.reason;
        EXPECT_EQ(content(c.file), "second");
        // Nothing but the file is left beside it.
        int entries = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(c.file.parent_path())) ++entries;
        EXPECT_EQ(entries, 1);
    }
}

TEST(HostilePaths, AFileMarkedReadOnlyIsRefusedAndKept) {
    const TempDir dir;
    const auto file = dir.write("Config.ini", "kept");
    // Windows: the read-only attribute; POSIX: no write bit.
    fs::permissions(file, fs::perms::owner_read, fs::perm_options::replace);
    AtomicWriteOptions options;
    options.require_write_bit = true;
    const auto written = write_file_atomically(file, "lost", options);
    EXPECT_FALSE(written);
    EXPECT_NE(written.reason.find(file.filename().string()), std::string::npos) << written.reason;
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    EXPECT_EQ(content(file), "kept");
}

TEST(HostilePaths, ALinkInTheFilesPlaceIsRefusedWhereLinksAreRefused) {
    const TempDir dir;
    const auto target = dir.write("elsewhere.txt", "kept");
    std::error_code error;
    upm::testing::create_symlink(target, dir / "RocketPluginManager.json", error);
    if (error) GTEST_SKIP() << "this system cannot make a symbolic link here: " << error.message();
    AtomicWriteOptions options;
    options.refuse_link = true;
    const auto written = write_file_atomically(dir / "RocketPluginManager.json", "lost", options);
    EXPECT_FALSE(written);
    EXPECT_FALSE(written.reason.empty());
    EXPECT_EQ(content(target), "kept");
    EXPECT_FALSE(read_file_start(dir / "RocketPluginManager.json", 100, nullptr, AtLink::refuse).has_value());
}

TEST(HostilePaths, ALockAnotherHolderKeepsIsWaitedForABoundedTime) {
    const TempDir dir;
    const auto lock_file = dir / "Config.ini.lock";
    const system::FileLock first(lock_file, std::chrono::milliseconds(100));
    ASSERT_TRUE(first.held()) << first.failure().reason;
    const auto before = std::chrono::steady_clock::now();
    const system::FileLock second(lock_file, std::chrono::milliseconds(200));
    EXPECT_TRUE(second.refused());
    EXPECT_NE(second.failure().reason.find("still locked by another program after 0.2 s"), std::string::npos)
        << second.failure().reason;
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
}

TEST(UserSecret, ComesBackForTheSameUserAndADamagedValueIsNoKey) {
    const TempDir dir;
    const auto key_file = dir / "keys" / "appkey.key";
    const auto stored = system::protect_for_user("an APPKEY", key_file);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->find("an APPKEY"), std::string::npos);
    const auto back = system::unprotect_for_user(*stored, key_file);
    EXPECT_EQ(back.state, system::Unprotected::State::unprotected);
    EXPECT_EQ(back.plain, "an APPKEY");
    EXPECT_EQ(system::unprotect_for_user("a plain key", key_file).state, system::Unprotected::State::not_protected);
    std::string damaged = *stored;
    damaged[damaged.size() - 3] = damaged[damaged.size() - 3] == 'A' ? 'B' : 'A';
    EXPECT_EQ(system::unprotect_for_user(damaged, key_file).state, system::Unprotected::State::failed);
}

void write_bytes(const fs::path& file, std::string_view bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The names in the folder, for a failure's message.
std::string names_in(const fs::path& folder) {
    std::error_code error;
    std::string names;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names += " " + it->path().filename().string();
    return names;
}

std::size_t entries_in(const fs::path& folder) {
    std::error_code error;
    std::size_t count = 0;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) ++count;
    return count;
}

std::string plugin_manager_bytes(std::string_view key) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<PluginsManager>\r\n  <serverKey>" + std::string(key) +
           "</serverKey>\r\n</PluginsManager>";
}

// Code page 936 bytes of the game directory's section and key in the settings file.
const std::string kSettingsBytes = "[\xd3\xce\xcf\xb7\xc4\xbf\xc2\xbc]\r\n\xc2\xb7\xbe\xb6=old\r\n";

using Kind = testing::Elsewhere::Kind;

class GameDirectoryElsewhere : public ::testing::TestWithParam<Kind> {};

// The game directory and the settings file where the user keeps them: the servers are found and
// their keys read, a key is saved into a server, and the settings file there is saved and read
// back, the game directory with its own text.
TEST_P(GameDirectoryElsewhere, ServersAreFoundKeysSavedAndSettingsKept) {
    const testing::Elsewhere place(GetParam());
    if (place.path().empty()) GTEST_SKIP() << place.why_not();
    const fs::path game = place.path() / "Unturned";
    const fs::path rocket = game / "Servers" / "Main" / "Rocket";
    write_bytes(rocket / servers::kPluginManagerFile, plugin_manager_bytes("main-key"));
    const auto game_text = text::exact_text_from_path(game);
    ASSERT_TRUE(game_text.has_value());
    const Text game_dir = *game_text + std::string(servers::kSeparator);

    const auto entries = servers::discover_servers(servers::servers_root(game_dir), servers::game_folder(game_dir));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "Main");
    EXPECT_EQ(entries[0].key, "main-key");

    const auto saved = servers::save_server_key(rocket / servers::kPluginManagerFile, servers::game_folder(game_dir),
                                                "10001", "an APPKEY", "new-key");
    EXPECT_EQ(saved, servers::SaveOutcome::Saved) << saved.reason;
    EXPECT_EQ(servers::read_server_key(entries[0].folder, servers::game_folder(game_dir)), "new-key");
    EXPECT_EQ(content(rocket / servers::kPluginManagerFile),
              servers::fill_plugin_manager_file("10001", "an APPKEY", "new-key"));
    EXPECT_EQ(entries_in(rocket), 1u) << "nothing but the file is left beside it:" << names_in(rocket);

    // Named by UPM_CONFIG, the settings file stays where the path says.
    const fs::path settings = place.path() / "Config" / "Config.ini";
    app::SettingsEnvironment environment;
    environment.upm_config = settings.string();
    const auto location = app::find_settings_location(place.path(), environment);
    ASSERT_TRUE(location.has_value());
    EXPECT_EQ(location->file, settings);
    app::AppState state;
    state.settings_path = location->file;
    const auto game_saved = app::save_game_directory(state, text::path_from_text(game_dir));
    EXPECT_EQ(game_saved, app::SaveResult::Saved) << game_saved.reason;
    const auto account_saved = app::save_account(state, "10001", "an APPKEY");
    EXPECT_EQ(account_saved, app::SaveResult::Saved) << account_saved.reason;
    const auto stored = app::load_settings(state);
    EXPECT_EQ(stored.game_directory, game_dir);
    EXPECT_EQ(stored.app_id, "10001");
    EXPECT_EQ(stored.app_key, "an APPKEY");
}

INSTANTIATE_TEST_SUITE_P(Places, GameDirectoryElsewhere,
                         ::testing::Values(Kind::other_drive, Kind::share, Kind::share_long_form),
                         [](const ::testing::TestParamInfo<Kind>& param_info) {
                             switch (param_info.param) {
                             case Kind::other_drive: return std::string("OtherDrive");
                             case Kind::share: return std::string("Share");
                             case Kind::share_long_form: return std::string("ShareLongForm");
                             }
                             return std::string("Unknown");
                         });

// Another program (an editor, a backup tool) holds a file open sharing nothing: the save fails
// and says which file, the file keeps its bytes, nothing is left beside it, and once the other
// program lets go the next save goes through: the program held nothing itself.
TEST(HeldWithoutSharing, ASettingsFileOrItsLockIsNotSavedOverAndComesBackWhole) {
    const struct {
        const char* name;
        bool hold_lock_file;
    } cases[] = {{"the settings file", false}, {"its lock file", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        const auto settings = dir.write("Config/Config.ini", kSettingsBytes);
        app::AppState state;
        state.settings_path = settings;
        // A first save makes the lock file.
        ASSERT_EQ(app::save_account(state, "10001", ""), app::SaveResult::Saved);
        const std::string before = content(settings);
        const fs::path held_file = c.hold_lock_file ? app::settings_lock_path(settings) : settings;
        testing::HeldWithoutSharing holder(held_file);
        if (!holder.held()) GTEST_SKIP() << holder.why_not();
        const auto refused = app::save_game_directory(state, dir.path() / "Unturned");
        EXPECT_EQ(refused, app::SaveResult::Failed);
        EXPECT_NE(refused.reason.find(held_file.filename().string()), std::string::npos) << refused.reason;
        holder.release();
        EXPECT_EQ(content(settings), before);
        EXPECT_EQ(entries_in(settings.parent_path()), 2u)
            << "the settings file and its lock file alone:" << names_in(settings.parent_path());
        const auto saved = app::save_game_directory(state, dir.path() / "Unturned");
        EXPECT_EQ(saved, app::SaveResult::Saved) << saved.reason;
        EXPECT_EQ(app::load_settings(state).game_directory, text::text_from_path(dir.path() / "Unturned"));
    }
}

TEST(HeldWithoutSharing, APluginManagerFileIsNeitherReadNorSavedOverAndComesBackWhole) {
    const TempDir game;
    const auto file = game.write(fs::path("Servers/Main/Rocket") / servers::kPluginManagerFile,
                                 plugin_manager_bytes("old-key"));
    const fs::path server = game / "Servers/Main";
    testing::HeldWithoutSharing holder(file);
    if (!holder.held()) GTEST_SKIP() << holder.why_not();
    EXPECT_EQ(servers::read_server_key(server, game.path()), "") << "a file that cannot be opened holds no key";
    const auto refused = servers::save_server_key(file, game.path(), "10001", "an APPKEY", "new-key");
    EXPECT_EQ(refused, servers::SaveOutcome::Failed);
    EXPECT_NE(refused.reason.find(file.filename().string()), std::string::npos) << refused.reason;
    holder.release();
    EXPECT_EQ(content(file), plugin_manager_bytes("old-key"));
    EXPECT_EQ(entries_in(file.parent_path()), 1u) << "nothing but the file is left beside it:" << names_in(file.parent_path());
    EXPECT_EQ(servers::read_server_key(server, game.path()), "old-key");
    const auto saved = servers::save_server_key(file, game.path(), "10001", "an APPKEY", "new-key");
    EXPECT_EQ(saved, servers::SaveOutcome::Saved) << saved.reason;
    EXPECT_EQ(servers::read_server_key(server, game.path()), "new-key");
}

// A pipe given as the settings file, its writer there and silent: neither the read nor the save
// waits on it, and the save fails naming it.
TEST(StandInsForFiles, APipeIsNeitherWaitedOnNorWrittenThrough) {
    const TempDir dir;
    testing::PipeStandIn pipe(dir.path());
    ASSERT_TRUE(pipe.made());
    app::AppState state;
    state.settings_path = pipe.path();
    auto done = std::async(std::launch::async, [&] {
        const bool read = app::IniFile::load(pipe.path()).has_value();
        return std::make_pair(read, app::save_game_directory(state, dir.path() / "Unturned"));
    });
    const bool in_time = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!in_time) pipe.release();  // the waiting call sees the pipe's end and returns
    const auto [read, saved] = done.get();
    EXPECT_TRUE(in_time) << "a call waited on the pipe";
    EXPECT_FALSE(read) << "a pipe that holds nothing yet is no settings file";
    EXPECT_EQ(saved, app::SaveResult::Failed);
    EXPECT_NE(saved.reason.find(pipe.path().filename().string()), std::string::npos) << saved.reason;
}

// NUL, CON and COM1 name devices in every folder on Windows: as the settings file or as a
// server's plugin-manager file one is neither read (the console would wait for typing) nor
// written through.
TEST(StandInsForFiles, ADeviceNameIsNeitherReadNorWrittenThrough) {
    const auto names = testing::device_names();
    if (names.empty()) GTEST_SKIP() << "this system has no device names that stand in every folder";
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const TempDir dir;
        const fs::path device = dir.mkdir("Config") / name;
        EXPECT_FALSE(read_file_start(device, 100).has_value());
        EXPECT_FALSE(app::IniFile::load(device).has_value());
        app::AppState state;
        state.settings_path = device;
        const auto saved = app::save_game_directory(state, dir.path() / "Unturned");
        EXPECT_EQ(saved, app::SaveResult::Failed);
        EXPECT_NE(saved.reason.find(name), std::string::npos) << saved.reason;
        const fs::path in_rocket = dir.mkdir("Servers/Main/Rocket") / name;
        const auto key_saved = servers::save_server_key(in_rocket, dir.path(), "10001", "an APPKEY", "new-key");
        EXPECT_NE(key_saved, servers::SaveOutcome::Saved);
        const auto written = write_file_atomically(device, "lost", {.create_missing = true});
        EXPECT_FALSE(written);
        // No temporary file is left: at most the settings save's lock file.
        for (const auto& entry : fs::directory_iterator(dir / "Config"))
            EXPECT_EQ(entry.path().filename(), app::settings_lock_path(device).filename());
    }
}

}  // namespace
}  // namespace upm::text
