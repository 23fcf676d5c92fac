// Where the account key may rest: the settings file only ever holds it protected, a file brought
// from another machine still loads (its value taken as the key, as a plain key would be), and the
// per-user key file stays private whatever the process's umask.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/app_state.hpp"
#include "app/secret_protection.hpp"
#include "app/settings.hpp"
#include "temp_dir.hpp"

namespace upm::app {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

const std::string kAccountSection = "[\xD5\xCB\xBB\xA7\xD0\xC5\xCF\xA2]\r\n";  // [账户信息]
constexpr const char* kPlainKey = "PlainKeyText-3141";

unsigned mode_of(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// One user's configuration folder for the lifetime of the object.
class UserConfig {
public:
    UserConfig() : previous_(std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "") {
        ::setenv("XDG_CONFIG_HOME", (home_.path() / "config").c_str(), 1);
    }
    ~UserConfig() { ::setenv("XDG_CONFIG_HOME", previous_.c_str(), 1); }
    UserConfig(const UserConfig&) = delete;
    UserConfig& operator=(const UserConfig&) = delete;
    fs::path key_file() const { return default_key_file(); }

private:
    TempDir home_;
    std::string previous_;
};

// Every byte the settings folder holds, temporary leftovers included.
std::string everything_in(const fs::path& folder) {
    std::string all;
    for (const auto& entry : fs::directory_iterator(folder)) all += TempDir::read(entry.path());
    return all;
}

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
    EXPECT_NE(file.find("APPKEY=enc1:"), std::string::npos) << file;
    EXPECT_EQ(everything_in(program / "Config").find(kPlainKey), std::string::npos) << file;
    EXPECT_EQ(load_settings(state).app_key, kPlainKey);
}

TEST(SecretStorage, AValueProtectedOnAnotherMachineIsTakenAsItIs) {
    TempDir program;
    AppState state;
    state.settings_path = (program / "Config.ini").native();
    Text theirs;
    {
        const UserConfig other_machine;
        ASSERT_EQ(save_account(state, "1", kPlainKey), SaveResult::Saved);
        theirs = load_settings(state).app_key;
        ASSERT_EQ(theirs, kPlainKey);
    }
    const std::string copied = TempDir::read(program / "Config.ini");
    const auto at = copied.find("APPKEY=") + 7;
    const Text stored = copied.substr(at, copied.find("\r\n", at) - at);
    ASSERT_TRUE(stored.starts_with("enc1:"));

    const UserConfig this_machine;
    ASSERT_TRUE(protect_secret("ours", this_machine.key_file()));  // a key of our own, not theirs
    EXPECT_EQ(load_settings(state).app_key, stored);               // never the other machine's plain key
    EXPECT_EQ(unprotect_secret(stored, this_machine.key_file()), stored);
}

TEST(SecretStorage, KeyFileIsPrivateWhateverTheUmask) {
    const UserConfig user;
    const mode_t previous = ::umask(0);
    const auto protected_key = protect_secret(kPlainKey, user.key_file());
    ::umask(previous);
    ASSERT_TRUE(protected_key);
    EXPECT_EQ(mode_of(user.key_file()), 0600u);
    EXPECT_EQ(mode_of(user.key_file().parent_path()), 0700u);
    EXPECT_EQ(TempDir::read(user.key_file()).find(kPlainKey), std::string::npos);
}

}  // namespace
}  // namespace upm::app
