/*
 * Checks how the settings file is found, read, changed in place and refused, mostly by comparing
 * its exact bytes before and after a save. A typical test writes Config/Config.ini under a
 * temporary program folder, points an AppState at it with a set-up call, then loads or saves
 * through that state. Set-up has to come first, because it fills in the settings_path of the
 * state. The service values come back from set-up itself, while the account and the game directory
 * come from load_settings. Expected file text is given in code page 936 bytes where paths are
 * built from Unicode literals, so the conversion is checked too.
 */
#include "app/settings.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/secret_protection.hpp"
#include "secret_forms.hpp"
#include "settings_test_fixture.hpp"
#include "text/messages.hpp"

namespace upm::app::settings_test {
namespace {

// The test binary is looked up in the returned folder, so returning the working directory instead
// would pass only when the test happens to run from the folder of its own binary.
TEST_F(Settings, ProgramDirectoryHoldsTheRunningExecutable) {
    const fs::path dir = program_directory();
    EXPECT_TRUE(dir.is_absolute());
    EXPECT_TRUE(fs::is_regular_file(dir / UPM_TEST_EXECUTABLE_NAME));
}

// Set-up makes the missing parents as well as Config, but leaves the file itself to the first
// save. Loading while there is no file must give empty values, not an error.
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
        // The whole file is replaced for each row and the state is new, so a value from an earlier
        // row cannot hide a default that fails to apply.
        tmp_.write("program/Config/Config.ini", "[" + service + "]\r\n" + c.lines);
        AppState state;
        const auto got = set_up_settings_location(state, program());
        EXPECT_EQ(got.base_url, c.url);
        EXPECT_EQ(got.signing_key, c.key);
        EXPECT_EQ(got.arrangement, c.arrangement);
    }
}

TEST_F(Settings, ExtraAuthorityFileIsReadAsANativePath) {
    // "/" on POSIX, the temporary folder's drive ("C:\\") on Windows.
    const fs::path root = tmp_.path().root_path();
    // The same root goes into the file as text and into the expected path. A bare "/etc/..." has
    // no drive on Windows, so it would not be an absolute path there.
    const std::string root_text = root.string();
    // The bytes D6 D0 in the file are code page 936 for U+4E2D, so the expected path is built from
    // the Unicode literal. A relative value is resolved against the folder of Config.ini, not the
    // program folder or the working directory.
    const struct {
        const char* name;
        std::string lines;
        fs::path file;
    } cases[] = {
        {"not set", "", {}},
        {"empty", authority + "=\r\n", {}},
        {"a file", authority + "=" + root_text + "etc/upm/private-ca.pem\r\n", root / "etc/upm/private-ca.pem"},
        {"a folder name in Chinese", authority + "=" + root_text + "srv/\xd6\xd0/ca.pem\r\n",
         root / fs::path(u8"srv/\u4e2d/ca.pem")},
        {"relative, from the settings folder", authority + "=certs/ca.pem\r\n", program() / "Config/certs/ca.pem"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tmp_.write("program/Config/Config.ini", "[" + service + "]\r\n" + c.lines);
        AppState state;
        EXPECT_EQ(set_up_settings_location(state, program()).ca_file, c.file);
    }
}

// Two saves run on the same file, one after the other: the first may change only the 路径 line, the
// second only the two account lines. The second expectation therefore contains the result of the
// first.
TEST_F(Settings, LoadsAWindowsFileAndUpdatesItInPlace) {
    tmp_.write("program/Config/Config.ini", windows_file());
    AppState state;
    EXPECT_EQ(set_up_settings_location(state, program()).base_url, "http://svc.example/apply");
    StoredSettings stored = load_settings(state);
    EXPECT_EQ(stored.app_id, "10086");
    EXPECT_EQ(stored.app_key, "plain-key");
    // Loaded text is in code page 936, so the folder name comes back as the bytes D6 D0 and not as
    // UTF-8.
    EXPECT_EQ(stored.game_directory, "C:\\Games\\\xd6\xd0\\");

    ASSERT_EQ(save_game_directory(state, fs::path(u8"/srv/\u4e2d/")), SaveResult::Saved);
    // Comparing the complete file also checks the section order, the CR LF endings and that saving
    // a directory leaves a plain APPKEY as it was.
    const std::string expected = "[" + account + "]\r\nAPPID=10086\r\nAPPKEY=plain-key\r\n[" + game + "]\r\n" +
                                 path_key + "=/srv/\xd6\xd0/\r\n[" + service + "]\r\n" + address + "=svc.example\r\n";
    EXPECT_EQ(TempDir::read(settings_file()), expected);

    // The plain key is stored protected on the next save, on its own line.
    ASSERT_EQ(save_account(state, "20000", "plain-key"), SaveResult::Saved);
    const std::string after = TempDir::read(settings_file());
    const std::string head = "[" + account + "]\r\nAPPID=20000\r\nAPPKEY=" + upm::testing::protected_prefix();
    ASSERT_TRUE(after.starts_with(head)) << "file was rewritten";
    // Only the prefix of the protected value is compared, then everything from the end of its
    // line. The search starts at head.size(), which is already inside the APPKEY line, so the CR
    // LF it finds is the one that ends this line.
    const auto line_end = after.find("\r\n", head.size());
    EXPECT_EQ(after.substr(line_end), "\r\n[" + game + "]\r\n" + path_key + "=/srv/\xd6\xd0/\r\n[" + service + "]\r\n" +
                                          address + "=svc.example\r\n");
    EXPECT_EQ(after.find("plain-key"), std::string::npos);
    stored = load_settings(state);
    EXPECT_EQ(stored.app_id, "20000");
    EXPECT_EQ(stored.app_key, "plain-key");
    // The key file of POSIX's protection, made at the first protected save; Windows keeps none.
    EXPECT_EQ(fs::exists(tmp_ / "xdg/unturned-plugin-manager/appkey.key"), upm::testing::protection_uses_a_key_file());
}

// Sections are appended in the order they are first saved, so the game section precedes the
// account here. An empty key is written as a bare "APPKEY=", with no protected form of an empty
// text.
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

// A line break inside a value would start a new line in the file: the APPID "1\r\n[x]" would end
// its own line and open a section called x.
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
        // Each row has one bad value, and this picks the save that receives it: the first three
        // rows go to save_account, the last to save_game_directory. As no row may write, each can
        // be compared with the same starting file.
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
    // The ö is in a parent of the program folder, so the path has to stay in its native form all
    // the way; passing it through code page 936 text would lose the letter.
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
    // The line is also looked for in the file this test made itself. Loading alone could succeed
    // even if both saving and loading used the same wrongly spelled folder.
    EXPECT_NE(TempDir::read(file).find(path_key + "=/games/u/\r\n"), std::string::npos);
}

// 路径 is stored only as a text that names the same folder again; anything else would point the
// next start at another folder, so the save fails instead.
TEST_F(Settings, GameDirectoryIsStoredOnlyWhenItsTextNamesItExactly) {
    tmp_.write("program/Config/Config.ini", windows_file());
    AppState state = set_up();
    // An empty optional means the save must fail. In the last row "e" is followed by the combining
    // accent U+0301, which code page 936 lacks; it has only the single letter é, and that spelling
    // is a different name wherever file names are compared code by code.
    const struct {
        const char* name;
        fs::path directory;
        std::optional<std::string> stored;
    } cases[] = {
        {"chinese", fs::path(u8"/srv/\u4e2d/"), "/srv/\xd6\xd0/"},
        {"letter code page 936 lacks", fs::path(u8"/tmp/x/j\u00f6rg/game/"), std::nullopt},
        {"decomposed accent", fs::path(u8"/srv/e\u0301/"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Read again for each row, because the first row's successful save has changed the file.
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

// The length of the protected form of a key of so many bytes (the same for every key that long).
std::size_t protected_size(std::size_t key_bytes) {
    const auto stored = protect_secret(std::string(key_bytes, 'k'), default_key_file());
    EXPECT_TRUE(stored.has_value());
    // A failed protection counts as length 0, which looks as if it fits. If protection failed
    // throughout, the search would still end, and the assertion that one more byte is too long
    // would then stop the test.
    return stored ? stored->size() : 0;
}

// A protected APPKEY longer than a read gives back would load cut, that is as another key.
TEST_F(Settings, AppKeyWhoseProtectedFormWouldBeCutIsRefused) {
    // The longest key whose protected form still fits in a value of 10239 bytes.
    std::size_t fitting = 0, too_long = 10239;
    // A binary search: a key of `fitting` bytes fits and one of `too_long` does not, and the
    // conditional below chooses which of the two bounds moves to the middle. The first middle is
    // (0 + 10239) / 2 = 5119. When the bounds are neighbours, `fitting` is the longest key that
    // fits. This relies on the protected length never shrinking as the key grows.
    while (too_long - fitting > 1) {
        const std::size_t middle = (fitting + too_long) / 2;
        (protected_size(middle) <= 10239 ? fitting : too_long) = middle;
    }
    const std::size_t longest = fitting;
    // These two checks prove that the search found a real border: a key of useful length that
    // fits, with the next length already over the limit.
    ASSERT_GT(longest, 1000u);
    ASSERT_GT(protected_size(longest + 1), 10239u);
    tmp_.write("program/Config/Config.ini", windows_file());
    AppState state = set_up();

    const std::string fits(longest, 'k');
    ASSERT_EQ(save_account(state, "1", fits), SaveResult::Saved);
    EXPECT_EQ(load_settings(state).app_key, fits);

    const std::string before = TempDir::read(settings_file());
    // One more byte tips it over. The APPID differs as well, so an unchanged file shows that the
    // save did not store the id before refusing the key.
    EXPECT_EQ(save_account(state, "2", fits + "k"), SaveResult::Failed);
    EXPECT_EQ(TempDir::read(settings_file()), before);
    EXPECT_EQ(load_settings(state).app_key, fits);
}

TEST_F(Settings, ConfigThatIsAFileLoadsEmptyAndSavesFail) {
    tmp_.write("program/Config", "a file");
    AppState state = set_up();
    // The path is set even though the Config folder cannot be made, so later saves have a file to
    // fail on and the file standing in the folder's place is left alone.
    EXPECT_EQ(state.settings_path, settings_file());
    EXPECT_EQ(load_settings(state).app_id, "");
    EXPECT_EQ(save_account(state, "1", "k"), SaveResult::Failed);
    EXPECT_EQ(save_game_directory(state, "/g/"), SaveResult::Failed);
    EXPECT_EQ(TempDir::read(program() / "Config"), "a file");
}

TEST_F(Settings, SettingsPathThatIsAFolderFailsAndStaysAsItWas) {
    // The inner folder makes Config.ini a folder with contents. If it is still there after the
    // failed save, the save neither removed nor emptied what stood in its way.
    tmp_.mkdir("program/Config/Config.ini/keep");
    AppState state = set_up();
    EXPECT_EQ(save_game_directory(state, "/g/"), SaveResult::Failed);
    EXPECT_TRUE(fs::is_directory(settings_file() / "keep"));
}

// Another user's protected key is no key (it is never sent or written anywhere as the key), yet
// it stays in the file for its owner.
TEST_F(Settings, AnotherUsersProtectedKeyIsNoKeyAndKept) {
    const std::string theirs = upm::testing::foreign_protected_value("their-key", tmp_.path());
    const std::string file = "[" + account + "]\r\nAPPID=1\r\nAPPKEY=" + theirs + "\r\nstray line\r\n";
    tmp_.write("program/Config/Config.ini", file);
    AppState state = set_up();
    EXPECT_EQ(load_settings(state).app_key, "");
    // This flag tells a stored key that cannot be read apart from one that was never set, as
    // app_key is empty in both cases.
    EXPECT_TRUE(load_settings(state).app_key_lost);
    ASSERT_EQ(save_game_directory(state, "/g/"), SaveResult::Saved);
    // The new section goes after the existing bytes, so the protected key and even the stray line,
    // which has no "=", are kept unchanged.
    EXPECT_EQ(TempDir::read(settings_file()), file + "[" + game + "]\r\n" + path_key + "=/g/\r\n");
}

// A file in neither encoding is still read as code page 936, but never written: a save would
// mix a second encoding into it.
TEST_F(Settings, AFileInNeitherEncodingIsReadButNotChanged) {
    // The byte 81 cannot begin a UTF-8 character, and FF is not a valid second byte in code page
    // 936, so this value fits neither encoding.
    const std::string file = "[" + game + "]\r\n" + path_key + "=\x81\xff/\r\n";
    tmp_.write("program/Config/Config.ini", file);
    AppState state = set_up();
    EXPECT_EQ(load_settings(state).game_directory, "\x81\xff/");
    const SaveResult saved = save_game_directory(state, "/new/");
    EXPECT_EQ(saved, SaveResult::Failed);
    // The account values are plain ASCII and would be harmless in either encoding. The save fails
    // because of what the file already holds, not because of what is being added.
    EXPECT_EQ(save_account(state, "1", ""), SaveResult::Failed);
    EXPECT_EQ(TempDir::read(settings_file()), file);
    EXPECT_EQ(saved.reason, settings_file().string() + ": " + std::string(messages::settings_not_text));
    const SettingsFileCheck check = check_settings_file(settings_file());
    EXPECT_EQ(check.state, SettingsFileState::unusable);
    // The check gives the same reason as the failed save, so the problem can be reported before
    // anything is saved.
    EXPECT_EQ(check.reason, saved.reason);
}

TEST_F(Settings, AFileThatCannotServeSaysWhy) {
    tmp_.mkdir("folder.ini");
    tmp_.write("a-file", "x");
    // A path that runs through a plain file counts as missing, just like one whose folder is not
    // there. Only something that exists at the path itself and cannot be used is unusable.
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
        // Rows without an error text end at the state. For the folder row, the check and a real
        // save must give the same words, with the path in front.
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

// In the first row the file is UTF-8, so E4 B8 AD is loaded as the code page 936 bytes D6 D0, and
// the byte order mark must not hide the first section. In the second, unusable lines are skipped
// and " 7 " is trimmed to "7". In the third, 20000 digits are read as the first 10239.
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
            // With no 路径 in the file, the save has to add its lines after what is there. The
            // original bytes must therefore remain as the beginning, including the overlong value
            // in full, although a read returns only part of it.
            EXPECT_TRUE(after.starts_with(c.file));
        }
    }
}

}  // namespace
}  // namespace upm::app::settings_test
