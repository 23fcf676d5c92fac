// Where the account key may rest, on both systems: the settings file only ever holds it
// protected, and a value protected for another user or machine is no key but stays in the file.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/app_state.hpp"
#include "app/secret_protection.hpp"
#include "app/settings.hpp"
#include "secret_forms.hpp"
#include "secret_storage_fixture.hpp"
#include "temp_dir.hpp"

namespace upm::app {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using namespace secret_storage_test;

TEST(SecretStorage, APlainKeyIsStoredProtectedAtTheNextSave) {
    const UserConfig user;
    TempDir program;
    const fs::path settings =
        program.write("Config/Config.ini", kAccountSection + "APPID=1\r\nAPPKEY=" + kPlainKey + "\r\n");
    AppState state;
    state.settings_path = settings.native();

    const StoredSettings loaded = load_settings(state);
    ASSERT_EQ(loaded.app_key, kPlainKey);
    ASSERT_EQ(save_account(state, loaded.app_id, loaded.app_key), SaveResult::Saved);

    const std::string file = TempDir::read(settings);
    EXPECT_NE(file.find("APPKEY=" + testing::protected_prefix()), std::string::npos) << file;
    EXPECT_EQ(everything_in(program / "Config").find(kPlainKey), std::string::npos) << file;
    EXPECT_EQ(load_settings(state).app_key, kPlainKey);
}

// A copied file whose value another user protected: the key is lost (the user types it again),
// never the value taken as the key, and saving something else keeps the value for its owner.
TEST(SecretStorage, AValueProtectedForAnotherUserIsNoKeyAndStaysInTheFile) {
    const UserConfig user;
    TempDir program;
    const std::string theirs = testing::foreign_protected_value(kPlainKey, user.home());
    const std::string bytes = kAccountSection + "APPID=1\r\nAPPKEY=" + theirs + "\r\n";
    AppState state;
    state.settings_path = program.write("Config.ini", bytes);
    ASSERT_TRUE(protect_secret("ours", user.key_file()));  // a key of our own, not theirs

    const StoredSettings loaded = load_settings(state);
    EXPECT_EQ(loaded.app_id, "1");
    EXPECT_EQ(loaded.app_key, "");
    EXPECT_TRUE(loaded.app_key_lost);
    ASSERT_EQ(save_game_directory(state, "games"), SaveResult::Saved);
    EXPECT_TRUE(TempDir::read(program / "Config.ini").starts_with(bytes));
}

}  // namespace
}  // namespace upm::app
