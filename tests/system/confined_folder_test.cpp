/*
 * Checks which folders open_folder_inside opens beneath an outer folder and which error it gives
 * for the rest. Each test builds a small tree in a TempDir and hands a table of cases to
 * expect_cases, which opens each one and compares the error, the presence of a handle and the
 * folder the handle refers to. Both tests run once for each Descent value, so the two ways down
 * must give the same answers.
 */
#include "system/confined_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "file_identity.hpp"
#include "links.hpp"
#include "temp_dir.hpp"

namespace upm::system {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// One row of a table: a default error means the open must succeed, and only then is opened looked
// at, so rows that expect an error leave it empty.
struct Case {
    const char* name;
    fs::path outer, folder, opened;
    std::error_code error;
};

// Each case opens the folder inside the outer one; the error is compared by what it means, since
// each system words a missing folder in its own codes.
void expect_cases(Descent descent, const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code error;
        const auto handle = open_folder_inside(c.outer, c.folder, error, descent);
        EXPECT_EQ(error.default_error_condition(), c.error.default_error_condition()) << error.message();
        // Handle and error must exclude each other. A failure here leaves expect_cases at once, so
        // the later rows of that table are not tried.
        ASSERT_EQ(handle.has_value(), !c.error);
        if (handle) {
            // Compares with the folder expected after links are followed, not with the path asked
            // for: Servers/In/Rocket must turn out to be Library/Pack/Rocket.
            EXPECT_TRUE(upm::testing::holds_entry(handle->native(), c.opened));
        }
    }
}

class OpenFolderInside : public ::testing::TestWithParam<Descent> {};

TEST_P(OpenFolderInside, OpensWhatLiesInsideAndNothingOutside) {
    TempDir dir;
    const auto game = dir.mkdir("game");
    dir.mkdir("game/Servers/A/Rocket");
    dir.mkdir("outside/Rocket");
    dir.write("game/Servers/file", "x");
    // Leaving the outer folder and lacking it altogether both give outside_error(), while a name
    // missing below an existing outer folder keeps its ordinary error.
    expect_cases(GetParam(), {
        {"the outer folder itself", game, game, game, {}},
        {"a folder below it", game, game / "Servers/A/Rocket", game / "Servers/A/Rocket", {}},
        {"up and out", game, game / "../outside/Rocket", {}, outside_error()},
        {"a missing folder", game, game / "Servers/B", {}, std::make_error_code(std::errc::no_such_file_or_directory)},
        {"a missing outer folder", dir / "gone", dir / "gone", {}, outside_error()},
        {"a file", game, game / "Servers/file", {}, std::make_error_code(std::errc::not_a_directory)},
    });
}

TEST_P(OpenFolderInside, FollowsOnlyTheLinksThatStayInside) {
    if (upm::testing::running_under_wine())
        GTEST_SKIP() << "a Windows program under Wine cannot make a link: CreateSymbolicLinkW makes none though it "
                        "says it did, and FSCTL_SET_REPARSE_POINT is not supported";
    TempDir dir;
    const auto game = dir.mkdir("game");
    dir.mkdir("game/Servers/A");
    dir.mkdir("game/Library/Pack/Rocket");
    dir.mkdir("outside/Rocket");
    std::error_code made;
    // The first link doubles as a probe: its error is caught in made, so a system that refuses
    // links skips the test before the other links are tried. Its target is relative to the folder
    // holding the link, so from Servers it leads to game/Library/Pack.
    upm::testing::create_directory_symlink("../Library/Pack", game / "Servers/In", made);
    if (made) GTEST_SKIP() << "this system cannot make a symbolic link here: " << made.message();
    upm::testing::create_directory_symlink(dir / "game/Library/Pack", game / "Servers/Absolute");
    upm::testing::create_directory_symlink(dir / "outside", game / "Servers/Out");
    // Here the outer path is itself a link, so inside has to be judged by where it leads and not
    // by how it is spelled.
    upm::testing::create_directory_symlink(game, dir / "game-link");
    expect_cases(GetParam(), {
        {"through a relative link that stays inside", game, game / "Servers/In/Rocket", game / "Library/Pack/Rocket", {}},
        {"through an absolute link that stays inside", game, game / "Servers/Absolute/Rocket",
         game / "Library/Pack/Rocket", {}},
        {"an outer folder reached through a link", dir / "game-link", dir / "game-link/Servers/A", game / "Servers/A", {}},
        {"through a link out", game, game / "Servers/Out/Rocket", {}, outside_error()},
    });
}

INSTANTIATE_TEST_SUITE_P(Descents, OpenFolderInside, ::testing::Values(Descent::automatic, Descent::name_by_name),
                         [](const ::testing::TestParamInfo<Descent>& descent) {
                             return descent.param == Descent::automatic ? "AtOnce" : "NameByName";
                         });

}  // namespace
}  // namespace upm::system
