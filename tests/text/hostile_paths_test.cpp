// Paths and files that the Windows build meets more than the Linux one: a long path, a name that
// code page 936 cannot spell, a link in the file's place, a file another program keeps locked, a
// file marked read-only. Each is written and read through the program's one way of doing so,
// on both systems: the Linux rule and its Windows form give the same answer.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "links.hpp"
#include "system/file_lock.hpp"
#include "system/user_secret.hpp"
#include "temp_dir.hpp"
#include "text/atomic_file.hpp"
#include "text/file_read.hpp"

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

}  // namespace
}  // namespace upm::text
