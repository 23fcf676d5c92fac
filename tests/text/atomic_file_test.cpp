#include "text/atomic_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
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
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WriteFileAtomically, RemovesTemporariesALostSaveLeftAndNothingElse) {
    TempDir dir;
    const auto file = dir.write("plugins.xml", "old");
    // Left by saves killed midway, by this version and by earlier ones.
    const char* stale[] = {".plugins.xml.0123456789ABCDEF.tmp", ".plugins.xml.0123456789abcdef.tmp"};
    for (const char* name : stale) dir.write(name, "<appkey>secret</appkey>");
    // Not ours, or not in the form we write.
    std::vector<std::string> kept = {".plugins.xml.tmp",
                                     ".plugins.xml.0123.tmp",
                                     ".other.xml.0123456789ABCDEF.tmp",
                                     "plugins.xml.0123456789ABCDEF.tmp",
                                     ".plugins.xml.0123456789ABCDEG.tmp",
                                     ".plugins.xml.backup",
                                     ".plugins.xml.lock"};
    for (const auto& name : kept) dir.write(name, "kept");
    // One that another save is writing right now: its writer holds the lock.
    const std::string busy = ".plugins.xml.FEDCBA9876543210.tmp";
    const int writer = ::open(dir.write(busy, "in progress").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);
    fs::create_directory(dir / ".plugins.xml.00000000000000FF.tmp");

    ASSERT_TRUE(write_file_atomically(file, "new"));
    ::close(writer);

    EXPECT_EQ(TempDir::read(file), "new");
    kept.push_back(busy);
    kept.push_back(".plugins.xml.00000000000000FF.tmp");  // a folder is no temporary file
    kept.push_back("plugins.xml");
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(names_in(dir.path()), kept);
}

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

TEST(WriteFileAtomically, AFailureNamesTheFileAndTheSystemsError) {
    TempDir dir;
    const auto file = dir.write("Config/Config.ini", "old");
    dir.mkdir("Config/Folder.ini");
    const struct {
        const char* name;
        fs::path target;
        AtomicWriteOptions options;
        fs::path named;
        std::string error;
    } cases[] = {
        {"missing folder", dir / "Gone/Config.ini", {.create_missing = true}, dir / "Gone", "No such file or directory"},
        {"missing file", dir / "Config/New.ini", {}, dir / "Config/New.ini", "No such file or directory"},
        {"folder at the name", dir / "Config/Folder.ini", {}, dir / "Config/Folder.ini", "Is a directory"},
        {"outside its folder", file, {.confined_to = dir / "Other"}, file, "lies outside " + (dir / "Other").string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const system::FileResult result = write_file_atomically(c.target, "new", c.options);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.path, c.named);
        EXPECT_EQ(result.reason, c.named.string() + ": " + c.error);
    }
    EXPECT_EQ(TempDir::read(file), "old");
    const system::FileResult saved = write_file_atomically(file, "new");
    EXPECT_TRUE(saved.ok);
    EXPECT_TRUE(saved.reason.empty());
}

}  // namespace
}  // namespace upm::text
