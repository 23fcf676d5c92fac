// Where the account key may rest on POSIX: a value protected under another key file does not
// open, the per-user key file stays private whatever the process's umask, a key folder another
// user made first never gets the key, and a FIFO planted at the key's path stops neither start-up
// nor a save.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/app_state.hpp"
#include "app/secret_protection.hpp"
#include "app/settings.hpp"
#include "as_nobody.hpp"
#include "fifo_guard.hpp"
#include "secret_storage_fixture.hpp"
#include "temp_dir.hpp"

namespace upm::app {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using namespace secret_storage_test;

unsigned mode_of(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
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
    // Never the other machine's plain key, nor its protected form taken as the key (D22).
    EXPECT_EQ(load_settings(state).app_key, "");
    EXPECT_TRUE(load_settings(state).app_key_lost);
    EXPECT_EQ(unprotect_secret(stored, this_machine.key_file()), std::nullopt);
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

// Another account on the machine makes our key folder first (for example where XDG_CONFIG_HOME
// points into a shared folder) and puts a key it knows there: the account key is never protected
// with it, and a value protected under it is not opened either.
TEST(SecretStorage, AKeyFolderAnotherUserMadeFirstNeverGetsTheAccountKey) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make a folder of another user";
    const UserConfig user;
    Text known_to_them;  // a value protected under their key, which they can open
    ASSERT_TRUE(protect_secret("warm-up", user.key_file()));
    known_to_them = protect_secret(kPlainKey, user.key_file()).value_or("");
    for (const auto& path : {user.key_file(), user.key_file().parent_path()})
        ASSERT_EQ(::lchown(path.c_str(), testing::kNobody, testing::kNobody), 0);
    const std::string their_key = TempDir::read(user.key_file());

    TempDir program;
    AppState state;
    state.settings_path = (program / "Config.ini").native();
    EXPECT_EQ(save_account(state, "1", kPlainKey), SaveResult::Failed);
    EXPECT_FALSE(fs::exists(program / "Config.ini")) << "nothing was stored with their key";

    program.write("Config.ini", kAccountSection + "APPID=1\r\nAPPKEY=" + known_to_them + "\r\n");
    EXPECT_EQ(load_settings(state).app_key, "") << "their key is never used to open a value";
    EXPECT_TRUE(load_settings(state).app_key_lost);
    EXPECT_EQ(TempDir::read(user.key_file()), their_key);
}

TEST(SecretStorage, AFifoAtTheKeyPathStopsNeitherStartUpNorASave) {
    const UserConfig user;
    const Text stored = protect_secret(kPlainKey, user.key_file()).value_or("");
    ASSERT_TRUE(stored.starts_with("enc1:"));
    fs::remove(user.key_file());
    ASSERT_EQ(::mkfifo(user.key_file().c_str(), 0600), 0);

    TempDir program;
    AppState state;
    state.settings_path = program.write("Config.ini", kAccountSection + "APPID=1\r\nAPPKEY=" + stored + "\r\n");
    const auto loaded = testing::run_past_fifo(user.key_file(), [&] { return load_settings(state).app_key; });
    ASSERT_TRUE(loaded.has_value()) << "start-up waited on the FIFO";
    EXPECT_EQ(*loaded, "") << "a key that cannot be read is no key";
    const auto saved = testing::run_past_fifo(user.key_file(), [&] { return save_account(state, "1", kPlainKey); });
    ASSERT_TRUE(saved.has_value()) << "the save waited on the FIFO";
    EXPECT_EQ(*saved, SaveResult::Failed);
    EXPECT_EQ(TempDir::read(program / "Config.ini").find(kPlainKey), std::string::npos);
}

}  // namespace
}  // namespace upm::app
