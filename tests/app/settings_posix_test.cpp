// The settings rules that need POSIX itself: permission bits, a second user (as root), and the
// per-user file of a program installed under /usr.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/settings.hpp"
#include "as_nobody.hpp"
#include "links.hpp"
#include "service/service_address.hpp"
#include "settings_test_fixture.hpp"

namespace upm::app::settings_test {
namespace {

TEST_F(Settings, UnwritableProgramDirectoryFails) {
    tmp_.write("program/Config/Config.ini", windows_file());
    // Root passes every permission check, so the program runs as an ordinary user here.
    const auto outcome = upm::testing::run_unprivileged(tmp_.path(), [&] {
        fs::permissions(program() / "Config", fs::perms(0555));
        fs::permissions(program(), fs::perms(0555));
        AppState state = set_up();
        std::string got = load_settings(state).app_id;
        got += save_account(state, "2", "k") == SaveResult::Failed ? " failed" : " saved";
        got += save_game_directory(state, "/g/") == SaveResult::Failed ? " failed" : " saved";
        return got;
    });
    ASSERT_TRUE(outcome) << "could not run as an ordinary user";
    EXPECT_EQ(*outcome, "10086 failed failed");
    EXPECT_EQ(TempDir::read(settings_file()), windows_file());
}

// A POSIX name is bytes: one that is not UTF-8 has no code page 936 text, and is not stored.
TEST_F(Settings, AGameDirectoryWhoseNameIsNotUtf8IsNotStored) {
    tmp_.write("program/Config/Config.ini", windows_file());
    AppState state = set_up();
    EXPECT_EQ(save_game_directory(state, fs::path("/srv/\xff/")), SaveResult::Failed);
    EXPECT_EQ(TempDir::read(settings_file()), windows_file());
}

// The window program's set-up for its package: the per-user file, and nothing made beside the
// executable (a folder under /usr/ that is not there, so a fault could not touch a real one).
TEST_F(Settings, AProgramUnderUsrUsesThePerUserFileAndMakesNothingThere) {
    const fs::path program_dir = "/usr/lib/upm-settings-test-" + std::to_string(::getpid());
    AppState state;
    set_up_settings_location(state, program_dir);
    EXPECT_EQ(state.settings_path, tmp_ / "xdg/unturned-plugin-manager/Config.ini");
    EXPECT_FALSE(fs::exists(program_dir));
    EXPECT_FALSE(fs::exists(tmp_ / "xdg")) << "made at the first save, not at start-up";
    ASSERT_EQ(save_game_directory(state, "/games/u/"), SaveResult::Saved);
    EXPECT_EQ(load_settings(state).game_directory, "/games/u/");
    EXPECT_FALSE(fs::exists(program_dir));
}

TEST_F(Settings, AFirstSaveMakesTheFoldersOnTheWayPrivate) {
    AppState state;
    set_up_settings(state, SettingsLocation{tmp_ / "xdg-home/a/unturned-plugin-manager/Config.ini",
                                            SettingsOrigin::per_user, true});
    EXPECT_FALSE(fs::exists(tmp_ / "xdg-home")) << "nothing is made before a save";
    EXPECT_EQ(check_settings_file(state.settings_path).state, SettingsFileState::missing);
    ASSERT_EQ(save_game_directory(state, "/games/u/"), SaveResult::Saved);
    for (const char* folder : {"xdg-home", "xdg-home/a", "xdg-home/a/unturned-plugin-manager"}) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(fs::status(tmp_ / folder).permissions() & fs::perms::all, fs::perms::owner_all);
    }
    EXPECT_EQ(load_settings(state).game_directory, "/games/u/");
    EXPECT_EQ(check_settings_file(state.settings_path).state, SettingsFileState::usable);
}

// The file is used only while the user alone controls it, and the link to it and the folders
// they lie in. Another user's changes could send the account to their listener (地址), point
// key saves at their game directory, or (through a link of theirs) make the saves append to
// any file of the user's.
TEST_F(Settings, AFileTheUserDoesNotAloneControlIsNotUsed) {
    const bool root = ::geteuid() == 0;
    const uid_t nobody = upm::testing::kNobody;
    const fs::path profile = tmp_ / "home/.profile";
    const fs::path config = program() / "Config";
    enum class Is { refused, used };
    const struct {
        const char* name;
        bool needs_root;
        std::function<void()> make;
        Is is;
        fs::path named;  // in the reason
        std::string why;
    } cases[] = {
        {"others may write the file", false, [&] { fs::permissions(settings_file(), fs::perms(0646)); },
         Is::refused, settings_file(), "may be changed by everyone"},
        {"others may write its folder", false, [&] { fs::permissions(config, fs::perms(0777)); }, Is::refused,
         config, "may be changed by everyone"},
        {"others may write its folder, sticky", false, [&] { fs::permissions(config, fs::perms(01777)); },
         Is::refused, config, "may be changed by everyone"},
        {"the file is another user's", true, [&] { ASSERT_EQ(::chown(settings_file().c_str(), nobody, 0), 0); },
         Is::refused, settings_file(), "may be changed by owner 65534"},
        {"its folder is another user's", true, [&] { ASSERT_EQ(::chown(config.c_str(), nobody, 0), 0); }, Is::refused,
         config, "may be changed by owner 65534"},
        {"a group with another member may write the file", true,
         [&] {
             ASSERT_EQ(::chown(settings_file().c_str(), 0, nobody), 0);
             fs::permissions(settings_file(), fs::perms(0664));
         },
         Is::refused, settings_file(), "may be changed by group 65534 (nogroup)"},
        {"the file is a link of another user's to the user's profile", true,
         [&] {
             fs::remove(settings_file());
             upm::testing::create_symlink(profile, settings_file());
             ASSERT_EQ(::lchown(settings_file().c_str(), nobody, nobody), 0);
         },
         Is::refused, settings_file(), "a link of another user (65534)"},
        {"a link of the user's to a file in a folder others may write", false,
         [&] {
             fs::remove(settings_file());
             upm::testing::create_symlink(profile, settings_file());
             fs::permissions(profile.parent_path(), fs::perms(0777));
         },
         Is::refused, profile.parent_path(), "may be changed by everyone"},
        {"a group only the user and root are in may write the file", true,
         [&] {
             ASSERT_EQ(::chown(settings_file().c_str(), 0, 0), 0);
             fs::permissions(settings_file(), fs::perms(0664));
         },
         Is::used, {}, ""},
        {"a link of the user's to a file of theirs", false,
         [&] {
             fs::remove(settings_file());
             upm::testing::create_symlink(profile, settings_file());
         },
         Is::used, {}, ""},
    };
    int skipped = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_root && !root) {
            ++skipped;
            continue;
        }
        fs::remove_all(program());
        fs::remove_all(profile.parent_path());
        tmp_.write("program/Config/Config.ini", foreign_file());
        tmp_.write("home/.profile", foreign_file());
        fs::permissions(config, fs::perms(0755));
        fs::permissions(settings_file(), fs::perms(0644));
        c.make();
        AppState state;
        const service::ServiceSettings settings = set_up_settings_location(state, program());
        const std::optional<std::string> refusal = settings_file_refusal(settings_file());
        const SaveResult saved = save_game_directory(state, "/mine/");
        if (c.is == Is::used) {
            EXPECT_FALSE(refusal.has_value()) << *refusal;
            EXPECT_EQ(settings.base_url, "http://127.0.0.1:6666/apply");
            EXPECT_EQ(saved, SaveResult::Saved);
            continue;
        }
        ASSERT_TRUE(refusal.has_value());
        EXPECT_EQ(*refusal, c.named.string() + ": " + c.why);
        // No call: the address is not taken, and each call is told why instead.
        EXPECT_EQ(settings.base_url, "");
        EXPECT_EQ(settings.refusal, refusal_of(settings_file()));
        EXPECT_EQ(service::missing_service_message(settings), refusal_of(settings_file()));
        const StoredSettings stored = load_settings(state);
        EXPECT_EQ(stored.app_id, "");
        EXPECT_EQ(stored.game_directory, "");
        EXPECT_EQ(saved, SaveResult::Failed);
        EXPECT_EQ(saved.reason, *refusal);
        EXPECT_EQ(save_account(state, "1", "key"), SaveResult::Failed);
        EXPECT_EQ(TempDir::read(profile), foreign_file());
        if (!fs::is_symlink(settings_file())) {
            EXPECT_EQ(TempDir::read(settings_file()), foreign_file());
        }
    }
    if (skipped > 0) GTEST_SKIP() << skipped << " cases need root to give files to another user; the rest ran";
}

// Two users: in a game folder both may write, the other one replaces the user's settings file
// with theirs, naming their own listener. The user's next start makes no call with it.
TEST_F(Settings, ASettingsFileAnotherUserPutInASharedFolderSendsNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "a second user needs root to act as one";
    tmp_.write("program/Config/Config.ini", windows_file());
    fs::permissions(program() / "Config", fs::perms(0777));
    fs::permissions(tmp_.path(), fs::perms(0755));
    fs::permissions(program(), fs::perms(0755));
    const auto replaced = upm::testing::run_as_nobody([&] {
        const fs::path theirs = program() / "Config/.theirs";
        std::FILE* out = std::fopen(theirs.c_str(), "wb");
        if (!out) return std::string("cannot write");
        const std::string bytes = foreign_file();
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
        ::chmod(theirs.c_str(), 0644);
        return std::string(std::rename(theirs.c_str(), settings_file().c_str()) == 0 ? "replaced" : "refused");
    });
    ASSERT_EQ(replaced, "replaced");
    AppState state;
    const service::ServiceSettings settings = set_up_settings_location(state, program());
    EXPECT_EQ(settings.base_url, "");
    EXPECT_EQ(service::missing_service_message(settings), refusal_of(settings_file()));
    EXPECT_EQ(load_settings(state).game_directory, "");
    EXPECT_EQ(save_account(state, "10086", "secret"), SaveResult::Failed);
    EXPECT_EQ(TempDir::read(settings_file()), foreign_file());
}

}  // namespace
}  // namespace upm::app::settings_test
