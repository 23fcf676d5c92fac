/*
 * Builds small game folders in temporary directories and checks the state and version captions
 * that module_captions and module_captions_in give for them. The table test varies which of the
 * two files stands in Modules/TovLib and what the description holds; the other tests cover odd
 * spellings, odd version values and a folder name that text cannot carry. Captions are compared
 * byte for byte as code page 936 text, while description files are written as ASCII or UTF-8.
 */
#include "servers/module_status.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "temp_dir.hpp"
#include "text/file_tests.hpp"

namespace upm::servers {
namespace {

using testing::TempDir;

// A folder as the game directory's text names it: with the system's separator at its end.
Text directory_text(const std::filesystem::path& folder) { return text::text_from_path(folder / ""); }

// Written as byte escapes so that the comparison does not depend on the encoding the compiler
// assumes for this source.
const Text kInstalled = "\xD2\xD1\xB0\xB2\xD7\xB0";     // 已安装
const Text kNotInstalled = "\xCE\xB4\xB0\xB2\xD7\xB0";  // 未安装

struct Case {
    const char* name;
    const char* library;                 // file name under Modules/TovLib, or nullptr
    const char* description;             // likewise
    // Stays empty in the rows that write no description file.
    std::optional<std::string> content;  // of the description
    Text state;
    // No value means no version caption at all, which goes with the not-installed state. An
    // installed module whose version cannot be found has an empty Text instead, and the comparison
    // tells the two apart.
    std::optional<Text> version;
};

TEST(ModuleCaptions, ForEachKindOfModuleFolder) {
    const Case cases[] = {
        {"version text", "Rocket.TovLib.dll", "Rocket.tovlib.module", R"({"Name":"TovLib","Version":"1.2.3.4"})",
         kInstalled, "1.2.3.4"},
        {"version number", "Rocket.TovLib.dll", "Rocket.tovlib.module", R"({"Version":2})", kInstalled, "2"},
        {"version fraction", "Rocket.TovLib.dll", "Rocket.tovlib.module", R"({"Version":2.5})", kInstalled, "2.5"},
        {"version true", "Rocket.TovLib.dll", "Rocket.tovlib.module", R"({"Version":true})", kInstalled, "-1"},
        {"version in Chinese", "Rocket.TovLib.dll", "Rocket.tovlib.module", "{\"Version\":\"\xE7\x89\x88 1\"}",
         kInstalled, "\xB0\xE6 1"},
        {"no Version member", "Rocket.TovLib.dll", "Rocket.tovlib.module", R"({"Name":"TovLib"})", kInstalled, ""},
        {"not JSON", "Rocket.TovLib.dll", "Rocket.tovlib.module", "Version = 1.0", kInstalled, ""},
        {"empty description", "Rocket.TovLib.dll", "Rocket.tovlib.module", "", kInstalled, ""},
        {"names in other cases", "rocket.tovlib.DLL", "ROCKET.TOVLIB.MODULE", R"({"Version":"9"})", kInstalled, "9"},
        {"library only", "Rocket.TovLib.dll", nullptr, std::nullopt, kNotInstalled, std::nullopt},
        {"description only", nullptr, "Rocket.tovlib.module", R"({"Version":"1"})", kNotInstalled, std::nullopt},
        {"neither", nullptr, nullptr, std::nullopt, kNotInstalled, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir game;
        game.mkdir("Modules/TovLib");
        // A few bytes are enough, since the rows expect the installed state from a file that is no
        // loadable library.
        if (c.library) game.write(std::string("Modules/TovLib/") + c.library, "MZ\x90");
        // The file name decides whether a description is written, so the "empty description" row
        // still creates a file, of zero bytes.
        if (c.description) game.write(std::string("Modules/TovLib/") + c.description, c.content.value_or(""));
        const auto captions = module_captions(directory_text(game.path()));
        EXPECT_EQ(captions.state, c.state);
        EXPECT_EQ(captions.version, c.version);
    }
}

TEST(ModuleCaptions, FolderNamesInOtherCasesAndBadDescriptions) {
    TempDir game;
    game.write("modules/TOVLIB/Rocket.TovLib.dll", "MZ");
    game.write("modules/TOVLIB/Rocket.tovlib.module", R"({"Version":{"Major":1}})");
    const auto object_version = module_captions(directory_text(game.path()));
    EXPECT_EQ(object_version.state, kInstalled);
    // For a version that is a JSON object the test asks only that a caption exists; its wording is
    // left open.
    EXPECT_TRUE(object_version.version.has_value());

    // A folder standing at the description's name exists but cannot be read: empty version.
    TempDir folder;
    folder.write("Modules/TovLib/Rocket.TovLib.dll", "MZ");
    folder.mkdir("Modules/TovLib/Rocket.tovlib.module");
    EXPECT_EQ(module_captions(directory_text(folder.path())).version, Text());
}

TEST(ModuleCaptions, GameDirectoryWhoseNameCodePage936CannotHold) {
    TempDir game;
    // The o with diaeresis would be lost in code page 936 text, so this test passes the native
    // path to module_captions_in.
    const std::filesystem::path dir = game / std::filesystem::path(u8"j\u00f6rg") / "game";
    game.write(dir / "Modules/TovLib/Rocket.TovLib.dll", "MZ");
    game.write(dir / "Modules/TovLib/Rocket.tovlib.module", R"({"Version":"1.2.3.4"})");
    // The same folder without and with a separator at its end must give the same captions.
    for (const auto& native : {dir, dir / ""}) {
        SCOPED_TRACE(text::utf8_from_path(native));
        const auto captions = module_captions_in(native);
        EXPECT_EQ(captions.state, kInstalled);
        EXPECT_EQ(captions.version, std::optional<Text>("1.2.3.4"));
    }
}

}  // namespace
}  // namespace upm::servers
