/*
 * Races open_folder_inside against a thread that keeps exchanging a real folder with a symbolic
 * link leading out of the outer folder. The inode of the real folder is taken before the race
 * begins, and each handle obtained is compared with it. The test runs once for each Descent value,
 * and is skipped where two names cannot be exchanged.
 */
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

class OpenFolderInsidePosix : public ::testing::TestWithParam<Descent> {};

TEST_P(OpenFolderInsidePosix, AFolderSwappedForALinkIsNeverTheOneOpened) {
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
    // A trial exchange, undone just below so that the race starts with the real folder at rocket.
    // RENAME_EXCHANGE trades both names in one step, so an open finds the folder or the link
    // there, not a gap.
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
        // A refused open is a fair outcome, as the link may be standing at rocket.
        if (!handle) continue;
        ++opened;
        struct stat id {};
        // A handle that cannot be identified counts as elsewhere too.
        if (::fstat(static_cast<int>(handle->native()), &id) != 0 || id.st_ino != inside_id.st_ino) ++elsewhere;
    }
    // The thread uses this function's locals by reference, so it must end before they do.
    done = true;
    swapper.join();
    EXPECT_EQ(elsewhere, 0) << "of " << opened << " folders opened";
}

INSTANTIATE_TEST_SUITE_P(Descents, OpenFolderInsidePosix, ::testing::Values(Descent::automatic, Descent::name_by_name),
                         [](const ::testing::TestParamInfo<Descent>& descent) {
                             return descent.param == Descent::automatic ? "AtOnce" : "NameByName";
                         });

}  // namespace
}  // namespace upm::system
