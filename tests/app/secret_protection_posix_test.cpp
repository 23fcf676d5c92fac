// APPKEY protection on POSIX: "enc1:" values under a key file of the user's, and the rules that
// keep that key file the user's alone.

#include "app/secret_protection.hpp"

#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "as_nobody.hpp"
#include "fifo_guard.hpp"
#include "links.hpp"
#include "sodium_base64.hpp"
#include "temp_dir.hpp"

namespace upm::app {
namespace {

namespace fs = std::filesystem;
using upm::testing::TempDir;

// Runs protect_secret and unprotect_secret on key files in a temporary folder and checks both what
// they return and what is left on disk. SecretProtection supplies that folder and a key path whose
// parent folders are missing until a test or protect_secret makes them. RefusedKey builds on it:
// make_key gives a working key and a value stored under it, the test then spoils the file or its
// folder, and both calls must give up without repairing anything. The last test needs no key at
// all: it changes the process environment and checks the path default_key_file derives from it.
unsigned mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    // The mask drops the file type and keeps the set-id and sticky bits beside the permissions, so
    // a private file compares as exactly 0600. If stat failed, st is still zeroed and the result
    // is 0.
    return st.st_mode & 07777;
}

using upm::testing::base64;
using upm::testing::unbase64;

class SecretProtection : public ::testing::Test {
protected:
    // sodium_init gives 0 the first time, 1 when already initialised and -1 on failure, so later
    // tests in the same process pass too.
    void SetUp() override { ASSERT_GE(sodium_init(), 0); }
    TempDir tmp_;
    // Built from tmp_, so it must stay declared after it: members are initialised in declaration
    // order.
    fs::path key_file_ = tmp_ / "xdg/unturned-plugin-manager/appkey.key";
};

TEST_F(SecretProtection, RoundTripsAndCreatesAPrivateKeyFile) {
    const Text plains[] = {"k", "0123456789abcdef", "\xd6\xd0\xce\xc4 key with blanks", std::string(5000, 'q')};
    for (const auto& plain : plains) {
        SCOPED_TRACE(plain.substr(0, 30));
        const auto stored = protect_secret(plain, key_file_);
        ASSERT_TRUE(stored.has_value());
        ASSERT_TRUE(stored->starts_with("enc1:"));
        // A 24-byte nonce, a 16-byte tag and a ciphertext as long as the plain text: "k" gives 41
        // bytes, the long value 5040.
        EXPECT_EQ(unbase64(stored->substr(5)).size(), 24 + 16 + plain.size());
        EXPECT_EQ(unprotect_secret(*stored, key_file_), plain);
    }
    // Still one raw 32-byte key after four calls; a second key would leave the earlier values
    // unreadable.
    EXPECT_EQ(fs::file_size(key_file_), 32u);
    EXPECT_EQ(mode_of(key_file_), 0600u);
    EXPECT_EQ(mode_of(key_file_.parent_path()), 0700u);
    // The outer folder was made by the same call, so it has to be private as well, not just the
    // innermost one.
    EXPECT_EQ(mode_of(tmp_ / "xdg"), 0700u);
}

TEST_F(SecretProtection, FormatIsSecretboxOfNoncePlusCiphertext) {
    std::array<unsigned char, 32> key{};
    // Gives 1, 8, 15 and so on up to 31 * 7 + 1 = 218: all different and within a byte, so a key
    // read short or in the wrong order would not match.
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<unsigned char>(i * 7 + 1);
    tmp_.write("xdg/unturned-plugin-manager/appkey.key", std::string(key.begin(), key.end()));
    fs::permissions(key_file_, fs::perms(0600));  // as the program makes it: private to the user

    // Built here from the primitives: a value another copy of the program wrote.
    const std::string plain = "secret-42";
    std::vector<unsigned char> box(24 + 16 + plain.size());
    for (int i = 0; i < 24; ++i) box[static_cast<std::size_t>(i)] = static_cast<unsigned char>(0xA0 + i);
    // The tag and ciphertext go right behind the nonce, which fills bytes 0 to 23; with 9 plain
    // bytes the whole box is 49 long.
    crypto_secretbox_easy(box.data() + 24, reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                          box.data(), key.data());
    EXPECT_EQ(unprotect_secret("enc1:" + base64(box), key_file_), plain);

    // And ours opens with the primitives.
    const auto stored = protect_secret("other", key_file_);
    ASSERT_TRUE(stored);
    const auto bytes = unbase64(stored->substr(5));
    // 40 is nonce plus tag: the 45 bytes stored for "other" leave room for 5.
    std::string opened(bytes.size() - 40, '\0');
    // The result is 0 only if the tag verifies under this key, which shows that protect_secret
    // used the key already in the file.
    ASSERT_EQ(crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(opened.data()), bytes.data() + 24,
                                         bytes.size() - 24, bytes.data(), key.data()),
              0);
    EXPECT_EQ(opened, "other");
}

TEST_F(SecretProtection, ReadingNeverCreatesAKey) {
    // Protected under another key file, so the folders of key_file_ are still missing when the
    // value is read; a key made at that point could not open it anyway.
    const auto stored = protect_secret("x", tmp_ / "a/appkey.key");
    ASSERT_TRUE(stored);
    EXPECT_EQ(unprotect_secret(*stored, key_file_), std::nullopt);
    EXPECT_FALSE(fs::exists(key_file_.parent_path()));
}

TEST_F(SecretProtection, BrokenKeyFileIsNeitherUsedNorReplaced) {
    tmp_.write("xdg/unturned-plugin-manager/appkey.key", "short");
    // With the mode right, the length is what is wrong: 5 bytes where a key has 32.
    fs::permissions(key_file_, fs::perms(0600));
    EXPECT_FALSE(protect_secret("k", key_file_).has_value());
    EXPECT_EQ(TempDir::read(key_file_), "short");
}

TEST_F(SecretProtection, LooseFolderIsTightened) {
    tmp_.mkdir("xdg/unturned-plugin-manager");
    // Set explicitly, so the starting mode does not depend on the umask.
    fs::permissions(key_file_.parent_path(), fs::perms(0755));
    ASSERT_TRUE(protect_secret("k", key_file_));
    EXPECT_EQ(mode_of(key_file_.parent_path()), 0700u);
}

// A key that others may read or change, or that the user did not make, protects nothing: it is
// neither used to protect nor to unprotect, and it is left as it was.
class RefusedKey : public SecretProtection {
protected:
    // A working key in a folder of its own, and a value protected under it.
    struct Made {
        fs::path file;
        Text stored;
        // The raw bytes of the key file, compared afterwards to show that the refused calls did
        // not rewrite it.
        std::string key;
    };
    Made make_key(const std::string& folder) {
        Made made{tmp_ / folder / "appkey.key", {}, {}};
        const auto stored = protect_secret("the-plain-key", made.file);
        EXPECT_TRUE(stored.has_value());
        // ASSERT_TRUE needs a function returning void, so a failure is only recorded above and an
        // empty value stands in for the missing one.
        made.stored = stored.value_or("");
        made.key = TempDir::read(made.file);
        // Without this check a key that never worked would pass as a refused one.
        EXPECT_EQ(unprotect_secret(made.stored, made.file), "the-plain-key") << "usable before the change";
        return made;
    }
    static void expect_refused(const Made& made) {
        EXPECT_FALSE(protect_secret("new-plain-key", made.file).has_value());
        EXPECT_EQ(unprotect_secret(made.stored, made.file), std::nullopt);
    }
};

TEST_F(RefusedKey, KeyFileOpenToGroupOrOthersOrALink) {
    const struct {
        const char* name;
        unsigned mode;  // 0: the key file becomes a link to a private copy of the key
    } cases[] = {
        {"readable by the group", 0640}, {"writable by the group", 0620}, {"readable by others", 0604},
        {"writable by others", 0602},    {"a link to a private key", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Made made = make_key(c.name);
        if (c.mode != 0) {
            // Each mode adds a single bit to 0600, so each case stands or falls by that bit alone.
            fs::permissions(made.file, fs::perms(c.mode));
        } else {
            // The rename keeps the key's owner and mode, so the link is the only thing to object
            // to. Its target is relative and resolves in the link's own folder, where the copy
            // lies.
            fs::rename(made.file, made.file.parent_path() / "copy.key");
            upm::testing::create_symlink("copy.key", made.file);
        }
        expect_refused(made);
        EXPECT_EQ(TempDir::read(made.file), made.key);
        if (c.mode != 0) {
            // Unlike a loose folder, a loose key file is not tightened: others may already have
            // read or changed the key.
            EXPECT_EQ(mode_of(made.file), c.mode) << "left as it was";
        } else {
            EXPECT_TRUE(fs::is_symlink(made.file));
        }
    }
}

TEST_F(RefusedKey, KeyFileOrFolderOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    const struct {
        const char* name;
        bool whole_folder;
    } cases[] = {{"key file of another user", false}, {"key folder and file of another user", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Made made = make_key(c.name);
        // The mode stays 0600 and root can still open the file, so the refusal has to come from
        // looking at the owner, not from a failed open.
        ASSERT_EQ(::lchown(made.file.c_str(), upm::testing::kNobody, upm::testing::kNobody), 0);
        if (c.whole_folder) {
            ASSERT_EQ(::lchown(made.file.parent_path().c_str(), upm::testing::kNobody, upm::testing::kNobody), 0);
        }
        expect_refused(made);
        EXPECT_EQ(TempDir::read(made.file), made.key);
    }
}

TEST_F(RefusedKey, NoKeyIsWrittenIntoAFolderOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
    const fs::path folder = tmp_.mkdir("theirs");
    // Private already, so the owner is the only reason left to refuse.
    fs::permissions(folder, fs::perms(0700));
    ASSERT_EQ(::lchown(folder.c_str(), upm::testing::kNobody, upm::testing::kNobody), 0);
    EXPECT_FALSE(protect_secret("k", folder / "appkey.key").has_value());
    // Not even a temporary key file may stay behind.
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_EQ(mode_of(folder), 0700u);
}

// A FIFO at the key's path would block an open that waits for a writer: start-up (unprotect) and
// a save (protect) must both give up on it at once. A folder there is no key either.
TEST_F(RefusedKey, NoRegularFileAtTheKeyPath) {
    const struct {
        const char* name;
        bool fifo;
    } cases[] = {{"FIFO", true}, {"folder", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Made made = make_key(c.name);
        // The name must be free first: mkfifo fails on an existing path, and create_directory on
        // an existing file.
        fs::remove(made.file);
        if (c.fifo) {
            ASSERT_EQ(::mkfifo(made.file.c_str(), 0600), 0);
        } else {
            fs::create_directory(made.file);
        }
        // Two optionals are nested here: the outer one is empty if the call got stuck on the FIFO,
        // the inner one is the answer of protect_secret itself.
        const auto protected_now =
            upm::testing::run_past_fifo(made.file, [&] { return protect_secret("new-plain-key", made.file); });
        ASSERT_TRUE(protected_now.has_value()) << "protect waited on the FIFO";
        EXPECT_FALSE(protected_now->has_value());
        const auto plain =
            upm::testing::run_past_fifo(made.file, [&] { return unprotect_secret(made.stored, made.file); });
        ASSERT_TRUE(plain.has_value()) << "unprotect waited on the FIFO";
        EXPECT_EQ(*plain, std::nullopt);
        // The object at the path is still of the same kind, so neither call put a key file in its
        // place.
        EXPECT_EQ(fs::status(made.file).type(), c.fifo ? fs::file_type::fifo : fs::file_type::directory);
    }
}

TEST_F(SecretProtection, RacingCreatorsAgreeOnOneKey) {
    constexpr int writers = 8;
    std::vector<std::optional<Text>> results(writers);
    std::vector<std::thread> threads;
    for (int i = 0; i < writers; ++i) {
        // The index is captured by value because the loop goes on changing it. Each thread writes
        // only its own element of a vector sized beforehand, so no lock is needed.
        threads.emplace_back([&, i] { results[static_cast<std::size_t>(i)] = protect_secret("same", key_file_); });
    }
    for (auto& t : threads) t.join();
    for (const auto& r : results) {
        ASSERT_TRUE(r.has_value());
        // Checked after all have finished: a writer whose key was overwritten by another's would
        // have returned a value that the surviving file cannot open.
        EXPECT_EQ(unprotect_secret(*r, key_file_), "same");
    }
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(key_file_.parent_path())) ++entries;
    EXPECT_EQ(entries, 1u) << "no temporary key files left";
}

TEST(DefaultKeyFile, FollowsXdgConfigHomeElseHome) {
    const char* saved_xdg = std::getenv("XDG_CONFIG_HOME");
    const char* saved_home = std::getenv("HOME");
    // Copied because setenv and unsetenv may invalidate what getenv returned; the pointers are
    // later only tested for null.
    const std::string xdg_copy = saved_xdg ? saved_xdg : "", home_copy = saved_home ? saved_home : "";
    const struct {
        const char* name;
        const char* xdg;
        const char* home;
        const char* expected;
    } cases[] = {
        {"XDG_CONFIG_HOME set", "/x/cfg", "/home/u", "/x/cfg/unturned-plugin-manager/appkey.key"},
        {"XDG_CONFIG_HOME empty", "", "/home/u", "/home/u/.config/unturned-plugin-manager/appkey.key"},
        {"XDG_CONFIG_HOME relative is ignored", "rel", "/home/u", "/home/u/.config/unturned-plugin-manager/appkey.key"},
        {"XDG_CONFIG_HOME unset", nullptr, "/home/v", "/home/v/.config/unturned-plugin-manager/appkey.key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Null means unset and is kept apart from the empty string, though both must lead to HOME.
        if (c.xdg)
            ::setenv("XDG_CONFIG_HOME", c.xdg, 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        ::setenv("HOME", c.home, 1);
        // A failed EXPECT lets the test run on to the restoring code below, where an ASSERT would
        // return before it.
        EXPECT_EQ(default_key_file(), fs::path(c.expected));
    }
    if (saved_xdg)
        ::setenv("XDG_CONFIG_HOME", xdg_copy.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    if (saved_home) ::setenv("HOME", home_copy.c_str(), 1);
}

}  // namespace
}  // namespace upm::app
