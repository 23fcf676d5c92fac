#include "app/settings.hpp"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/secret_protection.hpp"
#include "as_nobody.hpp"
#include "service/service_address.hpp"
#include "links.hpp"
#include "temp_dir.hpp"
#include "text/messages.hpp"

namespace upm::app {
namespace {

namespace fs = std::filesystem;
using upm::testing::TempDir;

const std::string account = "\xd5\xcb\xbb\xa7\xd0\xc5\xcf\xa2";      // 账户信息
const std::string game = "\xd3\xce\xcf\xb7\xc4\xbf\xc2\xbc";         // 游戏目录
const std::string path_key = "\xc2\xb7\xbe\xb6";                     // 路径
const std::string service = "\xb2\xe5\xbc\xfe\xb7\xfe\xce\xf1";      // 插件服务
const std::string address = "\xb5\xd8\xd6\xb7";                      // 地址
const std::string signing_key = "\xc7\xa9\xc3\xfb\xc3\xdc\xd4\xbf";  // 签名密钥
const std::string arrangement = "\xc7\xa9\xc3\xfb\xc5\xc5\xc1\xd0";  // 签名排列
const std::string authority = "CA\xd6\xa4\xca\xe9";                  // CA证书
const std::string default_arrangement = "1 15 2 16 9 10 11 12 13 14 15 16 1 2 3 4 5 6 7 8 16 2 15 1";

// Each test gets its own per-user config folder, so key files never mix between tests.
class Settings : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        saved_xdg_ = old ? old : "";
        had_xdg_ = old != nullptr;
        ::setenv("XDG_CONFIG_HOME", (tmp_ / "xdg").c_str(), 1);
    }
    void TearDown() override {
        if (had_xdg_)
            ::setenv("XDG_CONFIG_HOME", saved_xdg_.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }
    fs::path program() const { return tmp_ / "program"; }
    fs::path settings_file() const { return program() / "Config/Config.ini"; }
    AppState set_up() {
        AppState state;
        set_up_settings_location(state, program());
        return state;
    }
    TempDir tmp_;
    std::string saved_xdg_;
    bool had_xdg_ = false;
};

TEST_F(Settings, ProgramDirectoryHoldsTheRunningExecutable) {
    const fs::path dir = program_directory();
    EXPECT_TRUE(dir.is_absolute());
    EXPECT_TRUE(fs::is_regular_file(dir / program_invocation_short_name));
}

TEST_F(Settings, FirstRunMakesTheFolderButNoFile) {
    AppState state;
    const auto got = set_up_settings_location(state, tmp_ / "deep/program");
    EXPECT_TRUE(fs::is_directory(tmp_ / "deep/program/Config"));
    EXPECT_FALSE(fs::exists(tmp_ / "deep/program/Config/Config.ini"));
    EXPECT_EQ(state.settings_path, tmp_ / "deep/program/Config/Config.ini");
    EXPECT_EQ(got.base_url, "") << "no service is set, and there is no built-in one";
    EXPECT_EQ(got.signing_key, "408197");
    EXPECT_EQ(got.arrangement, default_arrangement);
    const StoredSettings stored = load_settings(state);
    EXPECT_EQ(stored.app_id, "");
    EXPECT_EQ(stored.app_key, "");
    EXPECT_EQ(stored.game_directory, "");
}

TEST_F(Settings, ServiceSectionIsReadWithDefaults) {
    const struct {
        const char* name;
        std::string lines;
        std::string url, key, arrangement;
    } cases[] = {
        {"nothing set: no service", "", "", "408197", default_arrangement},
        {"empty values: no service", address + "=\r\n" + signing_key + "= \r\n" + arrangement + "=\r\n", "", "408197",
         default_arrangement},
        {"host and port", address + "=svc.example:9000\r\n", "http://svc.example:9000/apply", "408197",
         default_arrangement},
        {"https URL as it is", address + "=https://svc.example/apply/\r\n", "https://svc.example/apply", "408197",
         default_arrangement},
        {"http URL without trailing slashes", address + "=http://127.0.0.1:5/x//\r\n", "http://127.0.0.1:5/x", "408197",
         default_arrangement},
        {"scheme in capitals", address + "=HTTPS://svc.example/api\r\n", "HTTPS://svc.example/api", "408197",
         default_arrangement},
        {"key and arrangement passed on unchecked", signing_key + "=12ab\r\n" + arrangement + "=1 2 3\r\n", "", "12ab",
         "1 2 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tmp_.write("program/Config/Config.ini", "[" + service + "]\r\n" + c.lines);
        AppState state;
        const auto got = set_up_settings_location(state, program());
        EXPECT_EQ(got.base_url, c.url);
        EXPECT_EQ(got.signing_key, c.key);
        EXPECT_EQ(got.arrangement, c.arrangement);
    }
}

TEST_F(Settings, ExtraAuthorityFileIsReadAsANativePath) {
    const struct {
        const char* name;
        std::string lines;
        fs::path file;
    } cases[] = {
        {"not set", "", {}},
        {"empty", authority + "=\r\n", {}},
        {"a file", authority + "=/etc/upm/private-ca.pem\r\n", "/etc/upm/private-ca.pem"},
        {"a folder name in Chinese", authority + "=/srv/\xd6\xd0/ca.pem\r\n", "/srv/\xe4\xb8\xad/ca.pem"},
        {"relative, from the settings folder", authority + "=certs/ca.pem\r\n", program() / "Config/certs/ca.pem"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tmp_.write("program/Config/Config.ini", "[" + service + "]\r\n" + c.lines);
        AppState state;
        EXPECT_EQ(set_up_settings_location(state, program()).ca_file, c.file);
    }
}

// As the Windows program leaves it, with a plain APPKEY from an old copy.
std::string windows_file() {
    return "[" + account + "]\r\nAPPID=10086\r\nAPPKEY=plain-key\r\n[" + game + "]\r\n" + path_key +
           "=C:\\Games\\\xd6\xd0\\\r\n[" + service + "]\r\n" + address + "=svc.example\r\n";
}

TEST_F(Settings, LoadsAWindowsFileAndUpdatesItInPlace) {
    tmp_.write("program/Config/Config.ini", windows_file());
    AppState state;
    EXPECT_EQ(set_up_settings_location(state, program()).base_url, "http://svc.example/apply");
    StoredSettings stored = load_settings(state);
    EXPECT_EQ(stored.app_id, "10086");
    EXPECT_EQ(stored.app_key, "plain-key");
    EXPECT_EQ(stored.game_directory, "C:\\Games\\\xd6\xd0\\");

    ASSERT_EQ(save_game_directory(state, fs::path(u8"/srv/\u4e2d/")), SaveResult::Saved);
    const std::string expected = "[" + account + "]\r\nAPPID=10086\r\nAPPKEY=plain-key\r\n[" + game + "]\r\n" +
                                 path_key + "=/srv/\xd6\xd0/\r\n[" + service + "]\r\n" + address + "=svc.example\r\n";
    EXPECT_EQ(TempDir::read(settings_file()), expected);

    // The plain key is stored protected on the next save, on its own line.
    ASSERT_EQ(save_account(state, "20000", "plain-key"), SaveResult::Saved);
    const std::string after = TempDir::read(settings_file());
    const std::string head = "[" + account + "]\r\nAPPID=20000\r\nAPPKEY=enc1:";
    ASSERT_TRUE(after.starts_with(head)) << "file was rewritten";
    const auto line_end = after.find("\r\n", head.size());
    EXPECT_EQ(after.substr(line_end), "\r\n[" + game + "]\r\n" + path_key + "=/srv/\xd6\xd0/\r\n[" + service + "]\r\n" +
                                          address + "=svc.example\r\n");
    EXPECT_EQ(after.find("plain-key"), std::string::npos);
    stored = load_settings(state);
    EXPECT_EQ(stored.app_id, "20000");
    EXPECT_EQ(stored.app_key, "plain-key");
    EXPECT_TRUE(fs::exists(tmp_ / "xdg/unturned-plugin-manager/appkey.key"));
}

TEST_F(Settings, NewFileGetsBothSections) {
    AppState state = set_up();
    ASSERT_EQ(save_game_directory(state, "/games/u/"), SaveResult::Saved);
    ASSERT_EQ(save_account(state, "", ""), SaveResult::Saved);
    EXPECT_EQ(TempDir::read(settings_file()),
              "[" + game + "]\r\n" + path_key + "=/games/u/\r\n[" + account + "]\r\nAPPID=\r\nAPPKEY=\r\n");
    const StoredSettings stored = load_settings(state);
    EXPECT_EQ(stored.game_directory, "/games/u/");
    EXPECT_EQ(stored.app_key, "");
}

TEST_F(Settings, LineBreaksAreRefusedAndNothingIsWritten) {
    tmp_.write("program/Config/Config.ini", windows_file());
    AppState state = set_up();
    const struct {
        const char* name;
        Text id, key, dir;
    } cases[] = {
        {"APPID with CR LF", "1\r\n[x]", "k", "d"},
        {"APPID with LF", "1\n", "k", "d"},
        {"APPKEY with LF", "1", "k\n", "d"},
        {"game directory with CR", "1", "k", "/a\r/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool account_ok = c.id.find_first_of("\r\n") == Text::npos && c.key.find_first_of("\r\n") == Text::npos;
        if (!account_ok)
            EXPECT_EQ(save_account(state, c.id, c.key), SaveResult::Failed);
        else
            EXPECT_EQ(save_game_directory(state, c.dir), SaveResult::Failed);
        EXPECT_EQ(TempDir::read(settings_file()), windows_file());
    }
}

// The settings file opens by the program folder's own name, whatever code page 936 can hold.
TEST_F(Settings, ProgramFolderThatCodePage936CannotNameLoadsAndSaves) {
    const fs::path program_dir = tmp_ / fs::path(u8"j\u00f6rg") / "bin";
    const fs::path file = tmp_.write(program_dir / "Config/Config.ini", windows_file());
    AppState state;
    EXPECT_EQ(set_up_settings_location(state, program_dir).base_url, "http://svc.example/apply");
    EXPECT_EQ(load_settings(state).app_id, "10086");

    ASSERT_EQ(save_account(state, "20000", "new-key"), SaveResult::Saved);
    ASSERT_EQ(save_game_directory(state, "/games/u/"), SaveResult::Saved);
    const StoredSettings stored = load_settings(state);
    EXPECT_EQ(stored.app_id, "20000");
    EXPECT_EQ(stored.app_key, "new-key");
    EXPECT_EQ(stored.game_directory, "/games/u/");
    EXPECT_NE(TempDir::read(file).find(path_key + "=/games/u/\r\n"), std::string::npos);
}

// 路径 is stored only as a text that names the same folder again; anything else would point the
// next start at another folder, so the save fails instead.
TEST_F(Settings, GameDirectoryIsStoredOnlyWhenItsTextNamesItExactly) {
    tmp_.write("program/Config/Config.ini", windows_file());
    AppState state = set_up();
    const struct {
        const char* name;
        fs::path directory;
        std::optional<std::string> stored;
    } cases[] = {
        {"chinese", fs::path(u8"/srv/\u4e2d/"), "/srv/\xd6\xd0/"},
        {"letter code page 936 lacks", fs::path(u8"/tmp/x/j\u00f6rg/game/"), std::nullopt},
        {"decomposed accent", fs::path(u8"/srv/e\u0301/"), std::nullopt},
        {"not valid UTF-8", fs::path("/srv/\xff/"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = TempDir::read(settings_file());
        if (c.stored) {
            ASSERT_EQ(save_game_directory(state, c.directory), SaveResult::Saved);
            EXPECT_EQ(load_settings(state).game_directory, *c.stored);
        } else {
            EXPECT_EQ(save_game_directory(state, c.directory), SaveResult::Failed);
            EXPECT_EQ(TempDir::read(settings_file()), before);
        }
    }
}

// The protected form is "enc1:" + base64 of a 24-byte nonce, the key and a 16-byte tag.
std::size_t protected_size(std::size_t key_bytes) { return 5 + 4 * ((24 + key_bytes + 16 + 2) / 3); }

// A protected APPKEY longer than a read gives back would load cut, that is as another key.
TEST_F(Settings, AppKeyWhoseProtectedFormWouldBeCutIsRefused) {
    std::size_t longest = 0;
    while (protected_size(longest + 1) <= 10239) ++longest;
    tmp_.write("program/Config/Config.ini", windows_file());
    AppState state = set_up();

    const std::string fits(longest, 'k');
    ASSERT_EQ(save_account(state, "1", fits), SaveResult::Saved);
    EXPECT_EQ(load_settings(state).app_key, fits);

    const std::string before = TempDir::read(settings_file());
    EXPECT_EQ(save_account(state, "2", fits + "k"), SaveResult::Failed);
    EXPECT_EQ(TempDir::read(settings_file()), before);
    EXPECT_EQ(load_settings(state).app_key, fits);
}

TEST_F(Settings, ConfigThatIsAFileLoadsEmptyAndSavesFail) {
    tmp_.write("program/Config", "a file");
    AppState state = set_up();
    EXPECT_EQ(state.settings_path, settings_file());
    EXPECT_EQ(load_settings(state).app_id, "");
    EXPECT_EQ(save_account(state, "1", "k"), SaveResult::Failed);
    EXPECT_EQ(save_game_directory(state, "/g/"), SaveResult::Failed);
    EXPECT_EQ(TempDir::read(program() / "Config"), "a file");
}

TEST_F(Settings, SettingsPathThatIsAFolderFailsAndStaysAsItWas) {
    tmp_.mkdir("program/Config/Config.ini/keep");
    AppState state = set_up();
    EXPECT_EQ(save_game_directory(state, "/g/"), SaveResult::Failed);
    EXPECT_TRUE(fs::is_directory(settings_file() / "keep"));
}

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

// Another user's protected key is no key (it is never sent or written anywhere as the key), yet
// it stays in the file for its owner.
TEST_F(Settings, AnotherUsersProtectedKeyIsNoKeyAndKept) {
    const auto theirs = protect_secret("their-key", tmp_ / "someone-else/appkey.key");
    ASSERT_TRUE(theirs);
    const std::string file = "[" + account + "]\r\nAPPID=1\r\nAPPKEY=" + *theirs + "\r\nstray line\r\n";
    tmp_.write("program/Config/Config.ini", file);
    AppState state = set_up();
    EXPECT_EQ(load_settings(state).app_key, "");
    EXPECT_TRUE(load_settings(state).app_key_lost);
    ASSERT_EQ(save_game_directory(state, "/g/"), SaveResult::Saved);
    EXPECT_EQ(TempDir::read(settings_file()), file + "[" + game + "]\r\n" + path_key + "=/g/\r\n");
}

// A file in neither encoding is still read as code page 936, but never written: a save would
// mix a second encoding into it.
TEST_F(Settings, AFileInNeitherEncodingIsReadButNotChanged) {
    const std::string file = "[" + game + "]\r\n" + path_key + "=\x81\xff/\r\n";
    tmp_.write("program/Config/Config.ini", file);
    AppState state = set_up();
    EXPECT_EQ(load_settings(state).game_directory, "\x81\xff/");
    const SaveResult saved = save_game_directory(state, "/new/");
    EXPECT_EQ(saved, SaveResult::Failed);
    EXPECT_EQ(save_account(state, "1", ""), SaveResult::Failed);
    EXPECT_EQ(TempDir::read(settings_file()), file);
    EXPECT_EQ(saved.reason, settings_file().string() + ": " + std::string(messages::settings_not_text));
    const SettingsFileCheck check = check_settings_file(settings_file());
    EXPECT_EQ(check.state, SettingsFileState::unusable);
    EXPECT_EQ(check.reason, saved.reason);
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

TEST_F(Settings, AFileThatCannotServeSaysWhy) {
    tmp_.mkdir("folder.ini");
    tmp_.write("a-file", "x");
    const struct {
        const char* name;
        fs::path file;
        SettingsFileState state;
        std::string error;  // the system's words in the reason
    } cases[] = {
        {"not there", tmp_ / "none/Config.ini", SettingsFileState::missing, ""},
        {"a file where its folder should be", tmp_ / "a-file/Config.ini", SettingsFileState::missing, ""},
        {"a folder", tmp_ / "folder.ini", SettingsFileState::unusable, "Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SettingsFileCheck check = check_settings_file(c.file);
        EXPECT_EQ(check.state, c.state);
        if (!c.error.empty()) {
            EXPECT_EQ(check.reason, c.file.string() + ": " + c.error);
            AppState state;
            set_up_settings_file(state, c.file);
            const SaveResult saved = save_game_directory(state, "/g/");
            EXPECT_EQ(saved, SaveResult::Failed);
            EXPECT_EQ(saved.reason, c.file.string() + ": " + c.error);
        }
    }
    EXPECT_TRUE(fs::is_directory(tmp_ / "folder.ini"));
    EXPECT_EQ(TempDir::read(tmp_ / "a-file"), "x");
}

TEST_F(Settings, ToleratesOddFiles) {
    const struct {
        const char* name;
        std::string file;
        Text app_id, game_directory;
    } cases[] = {
        {"UTF-8 BOM and LF-only lines",
         "\xEF\xBB\xBF[\xe8\xb4\xa6\xe6\x88\xb7\xe4\xbf\xa1\xe6\x81\xaf]\nAPPID=\xe4\xb8\xad\n", "\xd6\xd0", ""},
        {"stray lines and a missing section", "junk\r\n=\r\n[\r\n[" + account + "]\r\nAPPID = 7 \r\n", "7", ""},
        {"overlong value", "[" + account + "]\r\nAPPID=" + std::string(20000, '9') + "\r\n", std::string(10239, '9'),
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tmp_.write("program/Config/Config.ini", c.file);
        AppState state = set_up();
        const StoredSettings stored = load_settings(state);
        EXPECT_EQ(stored.app_id, c.app_id);
        EXPECT_EQ(stored.game_directory, c.game_directory);
        ASSERT_EQ(save_game_directory(state, "/new/"), SaveResult::Saved);
        const std::string after = TempDir::read(settings_file());
        EXPECT_EQ(load_settings(state).app_id, c.app_id) << "nothing stored is lost";
        if (c.game_directory.empty()) {
            EXPECT_TRUE(after.starts_with(c.file));
        }
    }
}

// What a settings file names when another user wrote it: their own listener for the account.
std::string foreign_file() {
    return "[" + account + "]\r\nAPPID=10086\r\n[" + game + "]\r\n" + path_key + "=/srv/theirs/\r\n[" + service +
           "]\r\n" + address + "=127.0.0.1:6666\r\n";
}

Text refusal_of(const fs::path& file) {
    return text::message(messages::settings_not_used) + file.string() + text::message(messages::settings_not_used_end);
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
}  // namespace upm::app
