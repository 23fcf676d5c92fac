/*
 * Builds small folder trees with links in a temporary directory and checks how a RealFolder for
 * the game folder judges paths into, around and out of them. The first test asks for the resolved
 * path, the second reads files through read_file_start with the folder as the limit. Both expect
 * the place a path finally leads to, not its spelling, to decide. Setup order matters: the trees
 * and links must exist before the RealFolder is made and the tables are walked.
 */
#include "text/real_folder.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string_view>

#include "links.hpp"
#include "temp_dir.hpp"
#include "text/file_read.hpp"

namespace upm::text {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(RealFolder, JudgesAPathByWhereItReallyIs) {
    TempDir tmp;
    tmp.write("game/Servers/A/file", "a");
    tmp.write("game-b/file", "b");
    tmp.write("outside/file", "o");
    // A relative link target counts from the folder that holds the link: two steps up from
    // game/Servers is the temporary directory, so this leads to outside.
    upm::testing::create_directory_symlink("../../outside", tmp / "game/Servers/Out");
    upm::testing::create_directory_symlink("A", tmp / "game/Servers/Near");
    upm::testing::create_directory_symlink(tmp / "game", tmp / "game-link");
    // The temporary directory may itself be reached through a link, so the expected paths start
    // from the canonical form; comparing with tmp / "game" could fail on such a system.
    const fs::path real_game = fs::canonical(tmp / "game");
    const RealFolder game(tmp / "game");

    const struct {
        const char* name;
        fs::path path;
        fs::path real;  // empty: not inside
    } cases[] = {
        {"the folder itself", tmp / "game", real_game},
        {"a file below it", tmp / "game/Servers/A/file", real_game / "Servers/A/file"},
        {"spelled with dot-dot", tmp / "game/Servers/../Servers/A/file", real_game / "Servers/A/file"},
        {"a link that stays inside", tmp / "game/Servers/Near/file", real_game / "Servers/A/file"},
        {"a link that leads out", tmp / "game/Servers/Out/file", {}},
        {"a sibling whose name starts the same", tmp / "game-b/file", {}},
        {"the folder reached through a link", tmp / "game-link/Servers/A/file", real_game / "Servers/A/file"},
        {"a path that does not exist", tmp / "game/Servers/A/none", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The skip goes by the word "link" in the case name, so a renamed case can lose it. Cases
        // expecting an empty path still run, since an unfollowed link gives no inside path either.
        if (upm::testing::running_under_wine() && std::string_view(c.name).find("link") != std::string_view::npos &&
            !c.real.empty()) {
            std::printf("skipped under Wine (a link CreateSymbolicLinkW made is not followed on a path): %s\n", c.name);
            continue;
        }
        EXPECT_EQ(game.real_path_inside(c.path), c.real);
    }
    // A folder that does not exist contains nothing, not even its own path.
    EXPECT_EQ(RealFolder(tmp / "absent").real_path_inside(tmp / "absent"), fs::path());
}

// Reading a file that must lie inside the folder: a path without links is judged by its name,
// one with a link on it by where the open file really is; both give the same answers.
TEST(RealFolder, ReadsOnlyWhatLiesInside) {
    TempDir tmp;
    tmp.write("game/Servers/A/file", "a");
    tmp.write("game-b/file", "b");
    tmp.write("outside/file", "o");
    upm::testing::create_directory_symlink("../../outside", tmp / "game/Servers/Out");
    upm::testing::create_directory_symlink("A", tmp / "game/Servers/Near");
    // One folder deeper than the link above, so three steps up: A, Servers, game.
    upm::testing::create_symlink("../../../outside/file", tmp / "game/Servers/A/out-file");
    const RealFolder game(tmp / "game");

    // The files that lead out do exist and hold "b" or "o", so their refusal comes from where they
    // lie; only the last case fails for absence.
    const struct {
        const char* name;
        fs::path path;
        const char* content;  // nullptr: not read
    } cases[] = {
        {"a file below it", tmp / "game/Servers/A/file", "a"},
        {"dot-dot that stays inside", tmp / "game/Servers/../Servers/A/file", "a"},
        {"dot-dot that leads out, no link", tmp / "game/Servers/../../outside/file", nullptr},
        {"a sibling whose name starts the same", tmp / "game-b/file", nullptr},
        {"a folder link that stays inside", tmp / "game/Servers/Near/file", "a"},
        {"a folder link that leads out", tmp / "game/Servers/Out/file", nullptr},
        {"a file link that leads out", tmp / "game/Servers/A/out-file", nullptr},
        {"a file that is not there", tmp / "game/Servers/A/none", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (upm::testing::running_under_wine() && std::string_view(c.name).find("link") != std::string_view::npos &&
            c.content) {
            std::printf("skipped under Wine (a link CreateSymbolicLinkW made is not followed on a path): %s\n", c.name);
            continue;
        }
        // AtLink::follow keeps links from being refused as such, which leaves the folder alone to
        // decide.
        const auto read = read_file_start(c.path, 100, nullptr, AtLink::follow, &game);
        if (!c.content) {
            EXPECT_FALSE(read.has_value());
            continue;
        }
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(std::string(read->bytes.begin(), read->bytes.end()), c.content);
    }
}

}  // namespace
}  // namespace upm::text
