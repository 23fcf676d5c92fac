#include "system/confined_folder.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "links.hpp"
#include "temp_dir.hpp"

namespace upm::system {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Which folder a handle holds, by its identity on disk.
bool same_folder(const FolderHandle& handle, const fs::path& folder) {
    struct stat opened {}, expected {};
    return ::fstat(static_cast<int>(handle.native()), &opened) == 0 && ::stat(folder.c_str(), &expected) == 0 &&
           opened.st_dev == expected.st_dev && opened.st_ino == expected.st_ino;
}

class OpenFolderInside : public ::testing::TestWithParam<Descent> {};

TEST_P(OpenFolderInside, OpensWhatLiesInsideAndNothingOutside) {
    TempDir dir;
    const auto game = dir.mkdir("game");
    dir.mkdir("game/Servers/A/Rocket");
    dir.mkdir("game/Library/Pack/Rocket");
    dir.mkdir("outside/Rocket");
    upm::testing::create_directory_symlink("../Library/Pack", game / "Servers/In");
    upm::testing::create_directory_symlink(dir / "game/Library/Pack", game / "Servers/Absolute");
    upm::testing::create_directory_symlink(dir / "outside", game / "Servers/Out");
    upm::testing::create_directory_symlink(game, dir / "game-link");
    dir.write("game/Servers/file", "x");
    const struct {
        const char* name;
        fs::path outer, folder, opened;
        std::error_code error;
    } cases[] = {
        {"the outer folder itself", game, game, game, {}},
        {"a folder below it", game, game / "Servers/A/Rocket", game / "Servers/A/Rocket", {}},
        {"through a relative link that stays inside", game, game / "Servers/In/Rocket", game / "Library/Pack/Rocket", {}},
        {"through an absolute link that stays inside", game, game / "Servers/Absolute/Rocket",
         game / "Library/Pack/Rocket", {}},
        {"an outer folder reached through a link", dir / "game-link", dir / "game-link/Servers/A", game / "Servers/A", {}},
        {"through a link out", game, game / "Servers/Out/Rocket", {}, outside_error()},
        {"up and out", game, game / "../outside/Rocket", {}, outside_error()},
        {"a missing folder", game, game / "Servers/B", {}, std::make_error_code(std::errc::no_such_file_or_directory)},
        {"a missing outer folder", dir / "gone", dir / "gone", {}, outside_error()},
        {"a file", game, game / "Servers/file", {}, std::make_error_code(std::errc::not_a_directory)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code error;
        const auto handle = open_folder_inside(c.outer, c.folder, error, GetParam());
        EXPECT_EQ(error, c.error) << error.message();
        ASSERT_EQ(handle.has_value(), !c.error);
        if (handle) {
            EXPECT_TRUE(same_folder(*handle, c.opened));
        }
    }
}

TEST_P(OpenFolderInside, AFolderSwappedForALinkIsNeverTheOneOpened) {
    // The folder trades places with a link out and back all the while: each open gives the
    // folder inside or fails.
    TempDir dir;
    const auto game = dir.mkdir("game");
    const auto rocket = dir.mkdir("game/Servers/A/Rocket");
    const auto swap = game / "Servers/A/Swap";
    const auto outside = dir.mkdir("outside/Rocket");
    upm::testing::create_directory_symlink(outside, swap);
    struct stat inside_id {};
    ASSERT_EQ(::stat(rocket.c_str(), &inside_id), 0);
    if (::renameat2(AT_FDCWD, rocket.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE) != 0)
        GTEST_SKIP() << "this file system cannot exchange two names: " << std::strerror(errno);
    ::renameat2(AT_FDCWD, rocket.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE);

    constexpr int kOpens = 2000;
    std::atomic<bool> done{false};
    std::thread swapper([&] {
        while (!done.load()) ::renameat2(AT_FDCWD, rocket.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE);
    });
    int opened = 0, elsewhere = 0;
    for (int i = 0; i < kOpens; ++i) {
        std::error_code error;
        const auto handle = open_folder_inside(game, rocket, error, GetParam());
        if (!handle) continue;
        ++opened;
        struct stat id {};
        if (::fstat(static_cast<int>(handle->native()), &id) != 0 || id.st_ino != inside_id.st_ino) ++elsewhere;
    }
    done = true;
    swapper.join();
    EXPECT_EQ(elsewhere, 0) << "of " << opened << " folders opened";
}

INSTANTIATE_TEST_SUITE_P(Descents, OpenFolderInside, ::testing::Values(Descent::automatic, Descent::name_by_name),
                         [](const ::testing::TestParamInfo<Descent>& descent) {
                             return descent.param == Descent::automatic ? "AtOnce" : "NameByName";
                         });

}  // namespace
}  // namespace upm::system
