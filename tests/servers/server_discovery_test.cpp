/*
 * Checks which server folders are found below a game directory and which key each one shows. The
 * DiscoverServers tests build a folder tree, pass the directory through servers_root and
 * game_folder to discover_servers, and compare the entries' names, paths and keys. The
 * ReadServerKey cases then feed single files with odd content to read_server_key. Text for display
 * and native paths for opening files are kept apart throughout, because code page 936 cannot hold
 * every name.
 */
#include "servers/server_discovery.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "links.hpp"
#include "temp_dir.hpp"
#include "text/file_tests.hpp"

namespace upm::servers {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The smallest file with a key; the key's bytes go in unchanged, so a test can pass any encoding
// or escapes.
std::string key_file(std::string_view key) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<PluginsManager>\r\n  <serverKey>" + std::string(key) +
           "</serverKey>\r\n</PluginsManager>";
}

// The order a plain listing of the folder gives (readdir, FindNextFileW), the reference for
// "enumeration order".
std::vector<std::string> listed_names(const fs::path& folder) {
    std::vector<std::string> names;
    // Names go through the same conversion to text that the entries are expected to show.
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(text::text_from_path(entry.path().filename()));
    return names;
}

// A folder as the game directory's text names it: with the system's separator at its end.
Text directory_text(const fs::path& folder) { return text::text_from_path(folder / ""); }

const Text kSep(kSeparator);

// Keeps the order of the entries, so comparing the result also checks the enumeration order.
std::vector<std::string> names_of(const std::vector<ServerEntry>& entries) {
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.name);
    return names;
}

TEST(DiscoverServers, ListsEveryFolderInEnumerationOrderAndNoFile) {
    TempDir game;
    // The names are not created in sorted order, and ".hidden" is among them because a leading dot
    // does not exclude a folder.
    for (const char* name : {"Main", "B", ".hidden", "z2", "Alpha"}) game.mkdir(fs::path("Servers") / name);
    game.write("Servers/notes.txt", "not a server");
    game.write("Servers/Main/Rocket/Rocket.Velmora.Plugins.xml", key_file("main-key"));
    const Text game_dir = directory_text(game.path());

    const auto entries = discover_servers(servers_root(game_dir), game_folder(game_dir));

    std::vector<std::string> expected;
    // The reference is taken from the folder itself, since the order differs between file systems.
    for (const auto& name : listed_names(game / "Servers"))
        if (name != "notes.txt") expected.push_back(name);
    EXPECT_EQ(names_of(entries), expected);
    // Guards against both lists being wrong in the same way: five folders were made, and the text
    // file must not count.
    ASSERT_EQ(entries.size(), 5u);
    for (const auto& e : entries) {
        SCOPED_TRACE(e.name);
        // The path is display text joined by hand, while the folder below is a native path for
        // opening files.
        EXPECT_EQ(e.path, game_dir + "Servers" + kSep + e.name);
        EXPECT_EQ(e.folder, game / "Servers" / e.name);
        // Four of the five servers have no Rocket folder; they are listed all the same, with an
        // empty key.
        EXPECT_EQ(e.key, e.name == "Main" ? "main-key" : "");
    }
}

TEST(DiscoverServers, FollowsLinksToFoldersAndSkipsBrokenOnes) {
    if (upm::testing::running_under_wine()) GTEST_SKIP() << "Wine's CreateSymbolicLinkW reports success but makes no link";
    TempDir game;
    game.mkdir("Servers");
    // Lies outside Servers but inside the game directory, so the key may be read through the link.
    game.write("Elsewhere/Rocket/Rocket.Velmora.Plugins.xml", key_file("linked"));
    game.write("Servers/file.txt", "x");
    upm::testing::create_directory_symlink(game / "Elsewhere", game / "Servers/Linked");
    // Nothing exists at the target, so this link leads to no folder.
    upm::testing::create_directory_symlink(game / "Gone", game / "Servers/Broken");
    upm::testing::create_symlink(game / "Servers/file.txt", game / "Servers/FileLink");

    const auto entries =
        discover_servers(servers_root(directory_text(game.path())), game_folder(directory_text(game.path())));

    // The text file, the broken link and the link to a file all drop out. This is an ASSERT
    // because the next line needs an entry.
    ASSERT_EQ(names_of(entries), std::vector<std::string>{"Linked"});
    EXPECT_EQ(entries[0].key, "linked");
}

TEST(DiscoverServers, RootsThatGiveAnEmptyList) {
    TempDir game;
    // Two neighbours that differ by one separator: UnturnedServers/Sibling and
    // Unturned/Servers/Own. They show which folder a typed text really leads to.
    game.mkdir("UnturnedServers/Sibling");
    game.mkdir("Unturned/Servers/Own");
    game.write("Plain/Servers", "a file, not a folder");
    const Text base = directory_text(game.path());
    struct Case {
        const char* name;
        Text game_dir;
        // An empty list is the normal answer where the root is missing or is a file; no error is
        // expected.
        std::vector<std::string> expected;
    } cases[] = {
        {"no Servers folder", base + "Nothing" + kSep, {}},
        {"Servers is a file", base + "Plain" + kSep, {}},
        // Typed without its separator, the text names the sibling folder ending in Servers.
        {"no trailing separator", base + "Unturned", {"Sibling"}},
        {"with separator", base + "Unturned" + kSep, {"Own"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(names_of(discover_servers(servers_root(c.game_dir), game_folder(c.game_dir))), c.expected);
    }
}

// The root is found from the game directory's native path; its text (with "?" where code page
// 936 lacks a character) only labels the rows.
TEST(DiscoverServers, GameDirectoryWhoseNameCodePage936CannotHold) {
    TempDir game;
    // Built from UTF-8 so that the file system gets the real character, which the display text
    // cannot carry.
    const fs::path dir = game / fs::path(u8"j\u00f6rg") / "game";
    game.write(dir / "Servers/A/Rocket/Rocket.Velmora.Plugins.xml", key_file("a-key"));
    game.write(dir / "Unturned/Servers/Own/Rocket/Rocket.Velmora.Plugins.xml", key_file("own"));
    game.mkdir(dir / "UnturnedServers/Sibling");
    // What the rows should show: one question mark in place of the one character that has no code
    // in code page 936.
    const Text shown = directory_text(game.path()) + "j?rg" + kSep + "game" + kSep;
    struct Case {
        const char* name;
        fs::path native;
        Text text;
        std::vector<std::string> expected;
        std::string key;
    } cases[] = {
        {"with separator", dir / "", shown, {"A"}, "a-key"},
        {"below it", dir / "Unturned" / "", shown + "Unturned" + kSep, {"Own"}, "own"},
        {"no trailing separator names the sibling", dir / "Unturned", shown + "Unturned", {"Sibling"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Carries both forms of the directory. Opening the text form would look for a folder with
        // a question mark in its name, so the native form has to lead the search.
        const LocatedPath game_directory{c.text, c.native};
        const LocatedPath root = servers_root(game_directory);
        // "Servers" is joined to the text as it stands: a text ending in "Unturned" gives
        // "UnturnedServers", and the native path has to follow the same rule for the label and the
        // folder to agree.
        EXPECT_EQ(root.text, c.text + "Servers" + kSep);
        const auto entries = discover_servers(root, game_folder(game_directory));
        // Must stop here on a mismatch, because the lines below read the first entry.
        ASSERT_EQ(names_of(entries), c.expected);
        // Sibling has no Rocket folder, hence the empty key in its row.
        EXPECT_EQ(entries[0].key, c.key);
        EXPECT_EQ(entries[0].path, c.text + "Servers" + kSep + c.expected[0]);
        EXPECT_TRUE(fs::is_directory(entries[0].folder));
    }
}

TEST(DiscoverServers, FindsFixedNamesWhateverTheirCase) {
    TempDir game;
    // The root, the Rocket folder and the file are all spelled unusually; "One", being the
    // server's own name, must come back unchanged.
    game.write("sERVERS/One/rocket/ROCKET.velmora.PLUGINS.XML", key_file("mixed"));
    const auto entries =
        discover_servers(servers_root(directory_text(game.path())), game_folder(directory_text(game.path())));
    ASSERT_EQ(entries.size(), 1u);
    // The label shows the fixed spelling "Servers" and not the "sERVERS" found on the disk.
    EXPECT_EQ(entries[0].path, directory_text(game.path()) + "Servers" + kSep + "One");
    EXPECT_EQ(entries[0].key, "mixed");

    // The exact name wins over another spelling. Where the file system ignores case, the two
    // spellings are one folder, which holds both servers.
    TempDir both;
    both.mkdir("servers/Lower");
    both.mkdir("Servers/Exact");
    // Where case matters, servers/Lower must not show up, because a folder with the exact name
    // exists.
    const auto expected =
        testing::names_ignore_case(both.path()) ? listed_names(both / "Servers") : std::vector<std::string>{"Exact"};
    EXPECT_EQ(
        names_of(discover_servers(servers_root(directory_text(both.path())), game_folder(directory_text(both.path())))),
        expected);
    both.write("Servers/Exact/Rocket/rocket.velmora.plugins.xml", key_file("lower"));
    // Where case is ignored, this write goes to the file made one line above and replaces its
    // content, so "exact" is the right answer on both kinds of file system.
    both.write("Servers/Exact/Rocket/Rocket.Velmora.Plugins.xml", key_file("exact"));
    EXPECT_EQ(read_server_key(both / "Servers/Exact", both.path()), "exact");
}

TEST(DiscoverServers, ReadsKeysOnlyFromFilesInsideTheGameDirectory) {
    if (upm::testing::running_under_wine()) GTEST_SKIP() << "Wine's CreateSymbolicLinkW reports success but makes no link";
    TempDir game;
    TempDir elsewhere;
    // Two ways out of the game directory are prepared: a whole server folder and a single key
    // file.
    elsewhere.write("Pack/Rocket/Rocket.Velmora.Plugins.xml", key_file("outside folder"));
    elsewhere.write("secret.xml", key_file("outside file"));
    game.write("Library/Pack/Rocket/Rocket.Velmora.Plugins.xml", key_file("library"));
    game.write("Shared/plugins.xml", key_file("shared"));
    game.write("Servers/Plain/Rocket/Rocket.Velmora.Plugins.xml", key_file("plain"));
    upm::testing::create_directory_symlink(elsewhere / "Pack", game / "Servers/FolderOut");
    // Relative to Servers, so it leads to Library/Pack within the game directory.
    upm::testing::create_directory_symlink("../Library/Pack", game / "Servers/FolderIn");
    game.mkdir("Servers/FileOut/Rocket");
    upm::testing::create_symlink(elsewhere / "secret.xml", game / "Servers/FileOut/Rocket/Rocket.Velmora.Plugins.xml");
    game.mkdir("Servers/FileIn/Rocket");
    // Three steps up from Servers/FileIn/Rocket reach the game directory. Reading accepts a link
    // to a file inside it, whereas saving refuses a link in the file's place.
    upm::testing::create_symlink("../../../Shared/plugins.xml", game / "Servers/FileIn/Rocket/Rocket.Velmora.Plugins.xml");
    const Text game_dir = directory_text(game.path());

    // A map makes the comparison independent of the enumeration order.
    std::map<std::string, std::string> keys;
    for (const auto& entry : discover_servers(servers_root(game_dir), game_folder(game_dir)))
        keys[entry.name] = entry.key;

    // Every folder is listed; only what lies outside the game directory shows no key.
    const std::map<std::string, std::string> expected = {
        {"Plain", "plain"}, {"FolderIn", "library"}, {"FileIn", "shared"}, {"FolderOut", ""}, {"FileOut", ""}};
    EXPECT_EQ(keys, expected);
}

TEST(DiscoverServers, NameThatCodePage936CannotHoldStillOpens) {
    TempDir game;
    // Given as UTF-8 bytes, since neither character exists in code page 936.
    const std::string name = "Server-\xF0\x9F\x98\x80-\xE0\xB9\x84";  // an emoji and a Thai letter
    game.write(fs::path("Servers") / name / "Rocket/Rocket.Velmora.Plugins.xml", key_file("emoji-key"));
    const auto entries =
        discover_servers(servers_root(directory_text(game.path())), game_folder(directory_text(game.path())));
    ASSERT_EQ(entries.size(), 1u);
    // The native path keeps the real name; were it rebuilt from the display name, the key file
    // could not be opened.
    EXPECT_EQ(entries[0].folder, game / "Servers" / name);
    EXPECT_EQ(entries[0].key, "emoji-key");
    // Searching backwards from position 0 can match there and nowhere else, so this tests for a
    // prefix.
    EXPECT_EQ(entries[0].name.rfind("Server-", 0), 0u);
    EXPECT_NE(entries[0].name, name);  // shown with substitutes, not as raw UTF-8
    // A character that cannot be converted must not turn into a NUL, which would cut the name
    // short wherever it is used as a C string.
    EXPECT_EQ(entries[0].name.find('\0'), std::string::npos);
}

struct KeyCase {
    const char* name;
    // A function instead of a string keeps the large contents from all being in memory while the
    // cases are registered.
    std::function<std::string()> content;  // made when the case runs: some are 50 MB
    Text expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const KeyCase& key_case, std::ostream* out) { *out << key_case.name; }

// One test per row of the table below, each with its own temporary folder.
class ReadServerKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ReadServerKey, GivesTheTextBetweenTheMarkers) {
    TempDir server;
    server.write("Rocket/Rocket.Velmora.Plugins.xml", GetParam().content());
    // The folder is passed as server and as game directory at once, which satisfies the rule that
    // the file must lie inside the latter.
    EXPECT_EQ(read_server_key(server.path(), server.path()), GetParam().expected);
}

std::string fifty_megabytes() { return std::string(50 * 1024 * 1024, 'x'); }
// 1 MiB of three-byte characters, so a read cut at 1 MiB splits one.
std::string chinese_filler() {
    // The loop ends at 2,097,153 bytes, the first multiple of three past 2 MiB. In the case that
    // uses it, key_file takes 105 bytes, so a cut at 1 MiB leaves 1,048,471 bytes of filler:
    // 349,490 whole characters and one stray byte. That half character must not make the whole
    // text count as something other than UTF-8, or the key would come out wrong.
    std::string s;
    while (s.size() < 2 * 1024 * 1024) s += "\xE4\xB8\xAD";
    return s;
}

// The markers are matched exactly, unlike file and folder names, and the first pair counts. Blanks
// inside it are kept. The five named references are decoded once, so "&amp;lt;" gives "&lt;" and
// not "<", while "&#65;" and "&x" stay as written. Content in UTF-8 and in code page 936 leads to
// the same bytes. Binary data spoils the key when it comes before it but not after it, and a key
// behind 50 MB of filler is beyond the part that is read.
INSTANTIATE_TEST_SUITE_P(
    Contents, ReadServerKey,
    ::testing::Values(
        KeyCase{"plain", [] { return (key_file("abc123")); }, "abc123"},
        KeyCase{"first of two", [] { return std::string("<serverKey>one</serverKey><serverKey>two</serverKey>"); },
                "one"},
        KeyCase{"capital S", [] { return std::string("<ServerKey>abc</ServerKey>"); }, ""},
        KeyCase{"all capitals", [] { return std::string("<SERVERKEY>abc</SERVERKEY>"); }, ""},
        KeyCase{"self-closing", [] { return std::string("<PluginsManager><serverKey/></PluginsManager>"); }, ""},
        KeyCase{"no end tag", [] { return std::string("<serverKey>abc"); }, ""},
        KeyCase{"end tag before start", [] { return std::string("</serverKey><serverKey>abc"); }, ""},
        KeyCase{"blanks kept", [] { return std::string("<serverKey>  a b \xE3\x80\x80</serverKey>"); },
                "  a b \xA1\xA1"},
        KeyCase{"five references",
                [] { return std::string("<serverKey>&lt;a&amp;b&gt;&quot;&apos;&amp;lt;&#65;&x</serverKey>"); },
                "<a&b>\"'&lt;&#65;&x"},
        KeyCase{"UTF-8", [] { return key_file("\xE4\xB8\xAD\xE6\x96\x87"); }, "\xD6\xD0\xCE\xC4"},
        KeyCase{"legacy code page 936", [] { return (key_file("\xD6\xD0\xCE\xC4")); }, "\xD6\xD0\xCE\xC4"},
        KeyCase{"empty file", [] { return std::string(""); }, ""},
        KeyCase{"binary before the key", [] { return (std::string("\x00\xFF\xFE", 3) + key_file("k")); }, ""},
        KeyCase{"binary after the key", [] { return (key_file("k") + std::string("\x00\xFF\xFE\x01", 4)); }, "k"},
        KeyCase{"50 MB, key first", [] { return (key_file("big") + fifty_megabytes()); }, "big"},
        KeyCase{"50 MB, key beyond what is read", [] { return (fifty_megabytes() + key_file("late")); }, ""},
        KeyCase{"UTF-8 cut by the read limit", [] { return (key_file("\xE4\xB8\xAD") + chinese_filler()); },
                "\xD6\xD0"}),
    [](const auto& row) {
        // GoogleTest accepts only letters, digits and underscores in these names, and they must
        // differ within the suite: "50 MB, key first" becomes "50_MB__key_first".
        std::string name = row.param.name;
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // may hold.
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    });

TEST(ReadServerKeyFile, MissingOrUnreadableGivesEmptyKey) {
    TempDir game;
    game.mkdir("NoRocket");
    // Creates a folder under the file's name, so the name is found but there is no text to read.
    game.mkdir("FolderAsFile/Rocket/Rocket.Velmora.Plugins.xml");
    // The path breaks off at three different points: no Rocket folder, a folder in place of the
    // file, and no server folder at all. Each gives an empty key and no exception.
    for (const char* folder : {"NoRocket", "FolderAsFile", "Absent"}) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(read_server_key(game / folder, game.path()), "");
    }
}

}  // namespace
}  // namespace upm::servers
