// The Windows form of the one way a file is replaced: the new content goes into a temporary file
// held without sharing, and ReplaceFileW (MoveFileExW for a new file) puts it in the old one's
// place inside the folder opened and held for the save.

#include "text/atomic_file.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "folder_swap.hpp"
#include "links.hpp"
#include "temp_dir.hpp"

namespace upm::text {

// The system's own words for its codes.
std::string missing_folder_words() { return std::system_category().message(ERROR_FILE_NOT_FOUND); }
std::string missing_file_words() { return std::system_category().message(ERROR_FILE_NOT_FOUND); }

namespace {

namespace fs = std::filesystem;
using testing::names_in;
using testing::TempDir;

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
    // Another user's server pack trades its Rocket folder for a link out of the game directory
    // and back, as fast as the folder lets it, while the key is saved again and again: a save
    // lands inside or fails, never outside.
    TempDir dir;
    const auto game = dir / "game";
    const auto file = dir.write("game/Servers/A/Rocket/Rocket.Velmora.Plugins.xml", "old");
    const auto outside = dir.write("outside/Rocket/Rocket.Velmora.Plugins.xml", "outside");
    const auto rocket = file.parent_path();
    upm::testing::FolderSwap swap(rocket, dir / "game/Servers/A/Link", outside.parent_path());
    if (!swap.started()) GTEST_SKIP() << swap.why_not();

    constexpr int kSaves = 1000;
    const AtomicWriteOptions options{.refuse_link = true, .confined_to = game};
    int saved = 0;
    for (int i = 0; i < kSaves; ++i)
        if (write_file_atomically(rocket / file.filename(), "<appkey>secret</appkey>", options)) ++saved;
    EXPECT_GT(swap.stop(), 0);

    EXPECT_EQ(TempDir::read(outside), "outside");
    EXPECT_EQ(names_in(outside.parent_path()), std::vector<std::string>{"Rocket.Velmora.Plugins.xml"});
    if (saved > 0) {
        EXPECT_EQ(TempDir::read(file), "<appkey>secret</appkey>");
    }
}

}  // namespace
}  // namespace upm::text
