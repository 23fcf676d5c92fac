// The Windows form of the confinement: the folder is opened by its whole path and the path the
// system keeps for the handle must be the one judged; the handle is held without delete sharing,
// so the folder stays where it was while the program writes into it.

#include "system/confined_folder.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "file_identity.hpp"
#include "folder_swap.hpp"
#include "links.hpp"
#include "temp_dir.hpp"

namespace upm::system {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

bool move(const fs::path& from, const fs::path& to) { return ::MoveFileExW(from.c_str(), to.c_str(), 0) != 0; }

TEST(OpenFolderInsideWindows, TheFolderOpenedCannotBeMovedOrRemovedWhileHeld) {
    TempDir dir;
    const auto game = dir.mkdir("game");
    const auto rocket = dir.mkdir("game/Servers/A/Rocket");
    const auto aside = game / "Servers/A/Aside";
    {
        std::error_code error;
        const auto handle = open_folder_inside(game, rocket, error);
        ASSERT_TRUE(handle) << error.message();
        EXPECT_FALSE(move(rocket, aside));
        EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        EXPECT_FALSE(::RemoveDirectoryW(rocket.c_str()));
        EXPECT_TRUE(fs::is_directory(rocket));
        EXPECT_TRUE(upm::testing::holds_entry(handle->native(), rocket));
    }
    // Let go, it is an ordinary folder again.
    EXPECT_TRUE(move(rocket, aside));
    EXPECT_TRUE(fs::is_directory(aside));
}

TEST(OpenFolderInsideWindows, AFolderSwappedForALinkIsNeverTheOneOpened) {
    // The folder trades places with a link out and back all the while: each open gives the
    // folder inside or fails.
    TempDir dir;
    const auto game = dir.mkdir("game");
    const auto rocket = dir.mkdir("game/Servers/A/Rocket");
    const auto outside = dir.mkdir("outside/Rocket");
    BY_HANDLE_FILE_INFORMATION inside{};
    {
        std::error_code error;
        const auto handle = open_folder_inside(game, rocket, error);
        ASSERT_TRUE(handle) << error.message();
        ASSERT_TRUE(::GetFileInformationByHandle(reinterpret_cast<HANDLE>(handle->native()), &inside));
    }
    upm::testing::FolderSwap swap(rocket, game / "Servers/A/Link", outside);
    if (!swap.started()) GTEST_SKIP() << swap.why_not();

    constexpr int kOpens = 2000;
    int opened = 0, elsewhere = 0;
    for (int i = 0; i < kOpens; ++i) {
        std::error_code error;
        const auto handle = open_folder_inside(game, rocket, error);
        if (!handle) continue;
        ++opened;
        BY_HANDLE_FILE_INFORMATION now{};
        if (!::GetFileInformationByHandle(reinterpret_cast<HANDLE>(handle->native()), &now) ||
            now.nFileIndexLow != inside.nFileIndexLow || now.nFileIndexHigh != inside.nFileIndexHigh ||
            now.dwVolumeSerialNumber != inside.dwVolumeSerialNumber)
            ++elsewhere;
    }
    EXPECT_GT(swap.stop(), 0);
    EXPECT_GT(opened, 0);
    EXPECT_EQ(elsewhere, 0) << "of " << opened << " folders opened";
}

}  // namespace
}  // namespace upm::system
