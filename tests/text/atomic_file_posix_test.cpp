#include "text/atomic_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "links.hpp"
#include "temp_dir.hpp"

namespace upm::text {

std::string missing_folder_words() { return "No such file or directory"; }
std::string missing_file_words() { return "No such file or directory"; }

namespace {

namespace fs = std::filesystem;
using testing::names_in;
using testing::TempDir;

TEST(WriteFileAtomically, WritesANamedTemporaryWhereAnUnnamedOneCannotBeNamed) {
    // Without /proc an O_TMPFILE file cannot be linked into the folder; the save still succeeds.
    TempDir dir;
    const auto file = dir.write("Config.ini", "old");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::umount2("/proc", MNT_DETACH) != 0)
            ::_exit(2);
        ::_exit(write_file_atomically(file, "new") && ::access("/proc/self/fd", F_OK) != 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "a mount namespace without /proc needs privileges this run lacks";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(TempDir::read(file), "new");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"Config.ini"});
}

TEST(WriteFileAtomically, AFolderSwappedForALinkMeanwhileNeverTakesTheBytesOut) {
    // Another user's server pack trades its Rocket folder for a link out of the game directory
    // and back, as fast as it can, while the key is saved again and again: a save lands inside
    // or fails, never outside.
    TempDir dir;
    const auto game = dir / "game";
    const auto file = dir.write("game/Servers/A/Rocket/Rocket.Velmora.Plugins.xml", "old");
    const auto outside = dir.write("outside/Rocket/Rocket.Velmora.Plugins.xml", "outside");
    const auto rocket = file.parent_path();
    const auto swap = dir / "game/Servers/A/Swap";
    upm::testing::create_directory_symlink(outside.parent_path(), swap);
    if (::renameat2(AT_FDCWD, rocket.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE) != 0)
        GTEST_SKIP() << "this file system cannot exchange two names: " << std::strerror(errno);
    ::renameat2(AT_FDCWD, rocket.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE);

    constexpr int kSaves = 1000;
    std::atomic<bool> done{false};
    std::atomic<long> exchanges{0};
    std::thread swapper([&] {
        while (!done.load())
            if (::renameat2(AT_FDCWD, rocket.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE) == 0) ++exchanges;
    });
    const AtomicWriteOptions options{.refuse_link = true, .confined_to = game};
    int saved = 0;
    for (int i = 0; i < kSaves; ++i)
        if (write_file_atomically(rocket / file.filename(), "<appkey>secret</appkey>", options)) ++saved;
    done = true;
    swapper.join();

    EXPECT_GT(exchanges.load(), 0);
    EXPECT_EQ(TempDir::read(outside), "outside");
    EXPECT_EQ(names_in(outside.parent_path()), std::vector<std::string>{"Rocket.Velmora.Plugins.xml"});
    // Whichever name the real folder ended under, it holds the saved key.
    const fs::path real = fs::is_symlink(rocket) ? swap : rocket;
    if (saved > 0) {
        EXPECT_EQ(TempDir::read(real / file.filename()), "<appkey>secret</appkey>");
    }
}

}  // namespace
}  // namespace upm::text
