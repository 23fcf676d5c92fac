// The Windows form of the one way a file is replaced: the new content goes into a temporary file
// held without sharing, and ReplaceFileW (MoveFileExW for a new file) puts it in the old one's
// place inside the folder opened and held for the save.

#include "text/atomic_file.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "links.hpp"
#include "temp_dir.hpp"

namespace upm::text {

// The system's own words for its codes.
std::string missing_folder_words() { return std::system_category().message(ERROR_FILE_NOT_FOUND); }
std::string missing_file_words() { return std::system_category().message(ERROR_FILE_NOT_FOUND); }

namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool move(const fs::path& from, const fs::path& to) { return ::MoveFileExW(from.c_str(), to.c_str(), 0) != 0; }

TEST(WriteFileAtomicallyWindows, TheReplacedFileKeepsItsAttributes) {
    if (upm::testing::running_under_wine())
        GTEST_SKIP() << "Wine's ReplaceFileW gives the new content the temporary file's attributes, not the old "
                        "file's (a hidden file comes back shown)";
    TempDir dir;
    const auto file = dir.write("Config.ini", "old");
    ASSERT_TRUE(::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    ASSERT_TRUE(write_file_atomically(file, "new"));
    EXPECT_EQ(TempDir::read(file), "new");
    EXPECT_TRUE(::GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"Config.ini"});
}

TEST(WriteFileAtomicallyWindows, AFolderSwappedForALinkMeanwhileNeverTakesTheBytesOut) {
    if (upm::testing::running_under_wine())
        GTEST_SKIP() << "a Windows program under Wine cannot make a link: CreateSymbolicLinkW makes none though it "
                        "says it did, and FSCTL_SET_REPARSE_POINT is not supported";
    // The Rocket folder goes aside and a link out of the game directory takes its name, then both
    // go back, as fast as the folder lets them, while the key is saved again and again: a save
    // lands inside or fails, never outside.
    TempDir dir;
    const auto game = dir / "game";
    const auto file = dir.write("game/Servers/A/Rocket/Rocket.Velmora.Plugins.xml", "old");
    const auto outside = dir.write("outside/Rocket/Rocket.Velmora.Plugins.xml", "outside");
    const auto rocket = file.parent_path();
    const auto aside = dir / "game/Servers/A/Aside";
    const auto link = dir / "game/Servers/A/Link";
    std::error_code made;
    upm::testing::create_directory_symlink(outside.parent_path(), link, made);
    if (made) GTEST_SKIP() << "this system cannot make a symbolic link here: " << made.message();

    constexpr int kSaves = 1000;
    std::atomic<bool> done{false};
    std::atomic<long> swaps{0};
    std::thread swapper([&] {
        while (!done.load()) {
            // Refused while a save holds the folder: tried again.
            if (!move(rocket, aside)) continue;
            while (!move(link, rocket)) {
            }
            ++swaps;
            while (!move(rocket, link)) {
            }
            while (!move(aside, rocket)) {
            }
        }
    });
    const AtomicWriteOptions options{.refuse_link = true, .confined_to = game};
    int saved = 0;
    for (int i = 0; i < kSaves; ++i)
        if (write_file_atomically(rocket / file.filename(), "<appkey>secret</appkey>", options)) ++saved;
    done = true;
    swapper.join();

    EXPECT_GT(swaps.load(), 0);
    EXPECT_EQ(TempDir::read(outside), "outside");
    EXPECT_EQ(names_in(outside.parent_path()), std::vector<std::string>{"Rocket.Velmora.Plugins.xml"});
    if (saved > 0) {
        EXPECT_EQ(TempDir::read(file), "<appkey>secret</appkey>");
    }
}

}  // namespace
}  // namespace upm::text
