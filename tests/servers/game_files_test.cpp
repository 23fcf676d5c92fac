// Which chosen files name a game directory, and the chooser's filter that lists them.

#include "servers/game_files.hpp"

#include <gtest/gtest.h>

#include "platform.hpp"
#include "servers/fixed_names.hpp"
#include "temp_dir.hpp"
#include "text/file_tests.hpp"

namespace upm::servers {
namespace {

TEST(GameFiles, FilterNamesEveryAcceptedFile) {
    EXPECT_EQ(game_file_filter(), "Unturned(*.exe Unturned_Headless.x86_64 Unturned.x86_64)");
}

TEST(GameFiles, DirectoryOfAChosenFile) {
    const struct {
        const char* name;
        Text chosen;
        std::optional<Text> directory;
    } cases[] = {
        {"Windows executable", "C:\\Games\\U\\Unturned.exe", "C:\\Games\\U\\"},
        {"a name that only ends in it", "/g/MyUnturned.exe", "/g/My"},
        {"headless server", "/srv/u/Unturned_Headless.x86_64", "/srv/u/"},
        {"Linux client", "/srv/u/Unturned.x86_64", "/srv/u/"},
        {"Linux name must be whole", "/srv/u/xUnturned.x86_64", std::nullopt},
        // Windows ends a folder's name with a backslash too; elsewhere it is a letter of the name.
        {"Linux name after a backslash", "C:\\srv\\u\\Unturned_Headless.x86_64",
         upm::testing::kWindows ? std::optional<Text>("C:\\srv\\u\\") : std::nullopt},
        {"letter case counts", "/g/unturned.exe", std::nullopt},
        {"another file", "/g/Unturned.sh", std::nullopt},
        {"nothing chosen", "", std::nullopt},
        // 0x81 0x5C is one character whose second byte is a backslash: no separator.
        {"a double-byte character before the name", "/srv/\x81\x5C" "Unturned.x86_64", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(game_directory_of(c.chosen), c.directory);
    }
}

TEST(GameFiles, DirectoryHoldingAnAcceptedFile) {
    const upm::testing::TempDir tmp;
    tmp.write("win/Unturned.exe", "");
    tmp.write("linux/Unturned_Headless.x86_64", "");
    tmp.mkdir("folder/Unturned.x86_64");
    tmp.write("lower/unturned.exe", "");
    tmp.mkdir("empty");
    // The folder as the chooser gives it: the system's separators.
    const Text root = text::text_from_path(tmp.path() / "");
    const Text separator(kSeparator);
    // 0x81 0x5C: a character whose second byte is a backslash ends the folder's name.
    const Text trail_backslash = "x\x81\x5C";
    tmp.write(text::path_from_text(root + trail_backslash) / "Unturned.exe", "");
    const struct {
        const char* name;
        Text folder;
        std::optional<Text> directory;
    } cases[] = {
        {"Windows executable", root + "win", root + "win" + separator},
        {"trailing separator kept once", root + "linux" + separator, root + "linux" + separator},
        {"a folder of that name is no executable", root + "folder", std::nullopt},
        // Where the file system ignores case, the file answers to the name.
        {"letter case counts", root + "lower",
         upm::testing::names_ignore_case(tmp.path()) ? std::optional<Text>(root + "lower" + separator) : std::nullopt},
        {"nothing in it", root + "empty", std::nullopt},
        {"a name ending in a character whose second byte is a backslash", root + trail_backslash,
         root + trail_backslash + separator},
        {"no such folder", root + "missing", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(game_directory_in(c.folder), c.directory);
    }
}

}  // namespace
}  // namespace upm::servers
