/*
 * Checks how the plugin-manager XML is filled in and how save_server_key puts it on disk. The
 * first tests work on text alone: the template, the replacing of placeholders, escaping and
 * encoding. The SaveServerKey tests then start from the old file that the fixture writes and
 * compare outcome, file content and number of folder entries, so that a refused save is seen to
 * change nothing and to leave no temporary file. Links and spellings of names are covered last,
 * with expectations that depend on the system where file systems differ.
 */
#include "servers/plugin_manager_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "servers/server_discovery.hpp"
#include "links.hpp"
#include "save_server_key_fixture.hpp"
#include "temp_dir.hpp"

namespace upm::servers {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

using save_tests::file_bytes;
using save_tests::kOld;

// The line ends are CR LF, two bytes each, and the last line has none; an editor that normalises
// line ends would change the size.
TEST(PluginManagerTemplate, IsTheSixLineFormOf168Bytes) {
    EXPECT_EQ(kPluginManagerTemplate.size(), 168u);
    // Filling the expected form with the placeholders themselves must give the template back. This
    // ties file_bytes, which the other tests use for comparison, to the real template.
    EXPECT_EQ(std::string(kPluginManagerTemplate), file_bytes("&appid&", "&appkey&", "&serverKey&"));
}

// Spelled out in full instead of using file_bytes, so that the two descriptions of the format
// check each other.
TEST(FillPluginManagerFile, AsciiValuesGiveTheTemplateBytes) {
    EXPECT_EQ(fill_plugin_manager_file("10001", "abcDEF", "srv-1"),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
              "<PluginsManager>\r\n"
              "  <appid>10001</appid>\r\n"
              "  <appkey>abcDEF</appkey>\r\n"
              "  <serverKey>srv-1</serverKey>\r\n"
              "</PluginsManager>");
}

// Values are put in one after the other, appid, appkey, serverKey, and escaped after the last
// pass. In the third row the id "&server&appkey&" becomes "&serverKey&" when the second pass
// inserts "Key&", and the third pass turns that into "Q". Escaping the values beforehand would
// break up such placeholders and give other bytes.
TEST(FillPluginManagerFile, PassesAndEscaping) {
    struct Case {
        const char* name;
        // Inputs are code page 936 text, as the rest of the program passes them; the expected
        // contents below are UTF-8 with the escapes already in place.
        Text id, key, server_key;
        std::string appid, appkey, server;  // expected element contents, UTF-8
    } cases[] = {
        {"appkey placeholder in app_id, any case", "A&APPKEY&B", "K", "S", "AKB", "K", "S"},
        {"serverKey placeholder in both accounts", "x&ServerKey&", "y&serverkey&", "Z", "xZ", "yZ", "Z"},
        {"a placeholder made by the second pass", "&server&appkey&", "Key&", "Q", "Q", "Key&amp;", "Q"},
        {"earlier placeholders are not searched again", "&appid&", "&appid&", "&appkey&", "&amp;appid&amp;",
         "&amp;appid&amp;", "&amp;appkey&amp;"},
        {"markup characters escaped", "1&2", "<k>", "<a&b>\"'", "1&amp;2", "&lt;k&gt;", "&lt;a&amp;b&gt;&quot;&apos;"},
        {"a reference stays text", "&amp;", "&lt;", "&#65;", "&amp;amp;", "&amp;lt;", "&amp;#65;"},
        {"blanks only", "", "", "   ", "", "", "   "},
        {"code page 936 written as UTF-8", "\xD6\xD0", "\xA1\xA1", "\xD6\xD0\xCE\xC4", "\xE4\xB8\xAD", "\xE3\x80\x80",
         "\xE4\xB8\xAD\xE6\x96\x87"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fill_plugin_manager_file(c.id, c.key, c.server_key), file_bytes(c.appid, c.appkey, c.server));
    }
}

using save_tests::SaveServerKey;

TEST_F(SaveServerKey, RewritesTheWholeFile) {
    // Compares the outcome with a bare kind; the fixture's old file must be gone completely, its
    // comment included.
    EXPECT_EQ(save_server_key(file_, dir_.path(), "10001", "k&y", "<key>"), SaveOutcome::Saved);
    EXPECT_EQ(TempDir::read(file_), file_bytes("10001", "k&amp;y", "&lt;key&gt;"));
    EXPECT_EQ(entries_in(file_.parent_path()), 1u);  // no temporary file left
    // What the list reads back is the key as typed.
    EXPECT_EQ(read_server_key(dir_ / "Servers/A", dir_.path()), "<key>");
    // Saving twice writes the same bytes twice.
    EXPECT_EQ(save_server_key(file_, dir_.path(), "10001", "k&y", "<key>"), SaveOutcome::Saved);
    EXPECT_EQ(TempDir::read(file_), file_bytes("10001", "k&amp;y", "&lt;key&gt;"));
}

TEST_F(SaveServerKey, EmptyKeyOrMissingFileWritesNothing) {
    // The file exists here, so the empty key alone stops the save.
    EXPECT_EQ(save_server_key(file_, dir_.path(), "1", "2", ""), SaveOutcome::EmptyKey);
    EXPECT_EQ(TempDir::read(file_), kOld);
    const auto missing = dir_ / "Servers/B/Rocket/Rocket.Velmora.Plugins.xml";
    // The folder is made so that the file is the one thing missing. A save rewrites an existing
    // file and does not create one.
    dir_.mkdir("Servers/B/Rocket");
    EXPECT_EQ(save_server_key(missing, dir_.path(), "1", "2", "k"), SaveOutcome::FileMissing);
    EXPECT_FALSE(fs::exists(missing));
    // Neither the file nor a temporary one may appear.
    EXPECT_EQ(entries_in(dir_ / "Servers/B/Rocket"), 0u);
}

TEST_F(SaveServerKey, ReadOnlyFileFailsAndKeepsItsContent) {
    // Mode 0444 on POSIX; the read-only attribute on Windows.
    fs::permissions(file_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // POSIX lets a rename replace a read-only file as long as its folder is writable, so the
    // file's own mode has to be respected separately for this to fail.
    EXPECT_EQ(save_server_key(file_, dir_.path(), "1", "2", "k"), SaveOutcome::Failed);
    EXPECT_EQ(TempDir::read(file_), kOld);
    EXPECT_EQ(entries_in(file_.parent_path()), 1u);
}

TEST_F(SaveServerKey, FolderStandingAtTheFileNameFails) {
    // A folder with something in it stands where the file belongs; the save must neither replace
    // nor empty it.
    const auto folder = dir_.mkdir("Servers/C/Rocket/Rocket.Velmora.Plugins.xml");
    dir_.write("Servers/C/Rocket/Rocket.Velmora.Plugins.xml/inside", "kept");
    EXPECT_EQ(save_server_key(folder, dir_.path(), "1", "2", "k"), SaveOutcome::Failed);
    EXPECT_EQ(TempDir::read(folder / "inside"), "kept");
}

TEST_F(SaveServerKey, FileThatIsALinkIsNotWritten) {
    if (upm::testing::running_under_wine()) GTEST_SKIP() << "Wine's CreateSymbolicLinkW reports success but makes no link";
    // A downloaded server pack may carry a link where the file belongs, to any file of the user's.
    TempDir home;
    const auto bashrc = home.write(".bashrc", "export PATH\n");
    // Open to everybody, so that a write through the link would be permitted and a refusal cannot
    // come from the target's mode.
    fs::permissions(bashrc, fs::perms(0666));
    const auto shared = dir_.write("Shared/plugins.xml", kOld);
    const struct {
        const char* name;
        // Being inside the game directory does not help: a link at the file's own name is refused
        // wherever it leads. Links among the folders above it are judged differently, as the next
        // test shows.
        fs::path target;
    } cases[] = {{"to a file outside the game directory", bashrc}, {"to a file inside it", shared}};
    const auto link = dir_ / "Servers/L/Rocket/Rocket.Velmora.Plugins.xml";
    dir_.mkdir("Servers/L/Rocket");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the link itself and not its target; in the first round there is nothing to
        // remove, which is no error.
        fs::remove(link);
        upm::testing::create_symlink(c.target, link);
        const std::string before = TempDir::read(c.target);
        EXPECT_EQ(save_server_key(link, dir_.path(), "1", "2", "k"), SaveOutcome::Failed);
        // is_symlink looks at the entry without following it, so this notices a link that was
        // replaced by a regular file.
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(TempDir::read(c.target), before);
        EXPECT_EQ(entries_in(link.parent_path()), 1u);
    }
    EXPECT_EQ(fs::status(bashrc).permissions(), fs::perms(0666));
    // No temporary file was made beside the link's target either.
    EXPECT_EQ(entries_in(home.path()), 1u);
}

TEST_F(SaveServerKey, FolderLinksMayNotLeadOutOfTheGameDirectory) {
    if (upm::testing::running_under_wine()) GTEST_SKIP() << "Wine's CreateSymbolicLinkW reports success but makes no link";
    TempDir elsewhere;
    const auto outside = elsewhere.write("Pack/Rocket/Rocket.Velmora.Plugins.xml", kOld);
    const auto library = dir_.write("Library/Pack/Rocket/Rocket.Velmora.Plugins.xml", kOld);
    // Servers/Out is itself the link, while Servers/R is a real folder whose Rocket folder is the
    // link. Both end at the same outside file.
    upm::testing::create_directory_symlink(elsewhere / "Pack", dir_ / "Servers/Out");
    dir_.mkdir("Servers/R");
    upm::testing::create_directory_symlink(elsewhere / "Pack/Rocket", dir_ / "Servers/R/Rocket");
    // A relative target is resolved from the folder that holds the link, here Servers, so it ends
    // at Library/Pack inside the game directory.
    upm::testing::create_directory_symlink("../Library/Pack", dir_ / "Servers/In");
    // The game directory itself may be reached through a link of the user's.
    TempDir links;
    upm::testing::create_directory_symlink(dir_.path(), links / "game");
    const struct {
        const char* name;
        fs::path game_folder;
        fs::path server;
        SaveOutcome::Kind outcome;
        // The real file that the server's path ends at once links are followed; it is read
        // directly, not through them.
        fs::path written;
    } cases[] = {
        {"server folder linked out", dir_.path(), dir_ / "Servers/Out", SaveOutcome::Failed, outside},
        {"Rocket folder linked out", dir_.path(), dir_ / "Servers/R", SaveOutcome::Failed, outside},
        {"server folder linked within", dir_.path(), dir_ / "Servers/In", SaveOutcome::Saved, library},
        {"game directory reached through a link", links / "game", links / "game/Servers/A", SaveOutcome::Saved, file_},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The row's name serves as the server key, so content left by another row could not pass
        // for this one's.
        EXPECT_EQ(save_server_key(plugin_manager_file_in(c.server), c.game_folder, "1", "2", c.name), c.outcome);
        EXPECT_EQ(TempDir::read(c.written),
                  c.outcome == SaveOutcome::Saved ? file_bytes("1", "2", c.name) : std::string(kOld));
    }
    // The refused saves left no temporary file in the outside folder.
    EXPECT_EQ(entries_in(elsewhere / "Pack/Rocket"), 1u);
}

TEST_F(SaveServerKey, FileFoundWhateverItsCaseKeepsItsName) {
    // Both the Rocket folder and the file are spelled in lower case here, unlike the names the
    // program uses.
    const auto lower = dir_.write("Servers/D/rocket/rocket.velmora.plugins.xml", kOld);
    const auto found = plugin_manager_file_in(dir_ / "Servers/D");
    // Where the file system ignores case the exact name opens the file itself, and the file
    // replaced under that name takes its spelling; elsewhere the file's own name is kept.
    const bool ignore_case = testing::names_ignore_case(dir_.path());
    if (ignore_case)
        EXPECT_TRUE(fs::equivalent(found, lower));
    else
        EXPECT_EQ(found, lower);
    // Saving goes through the path that was found, so no second file under the usual spelling may
    // come up next to it.
    EXPECT_EQ(save_server_key(found, dir_.path(), "1", "2", "k"), SaveOutcome::Saved);
    EXPECT_EQ(TempDir::read(lower), file_bytes("1", "2", "k"));
    // One folder under its own name, holding one file.
    std::vector<std::string> names;
    // The first loop should add just "rocket" and the second just the file, so the list also fails
    // on a second folder or a leftover temporary file.
    for (const auto& entry : fs::directory_iterator(dir_ / "Servers/D")) names.push_back(entry.path().filename().string());
    for (const auto& entry : fs::directory_iterator(lower.parent_path()))
        names.push_back(entry.path().filename().string());
    const std::string file_name = ignore_case ? found.filename().string() : lower.filename().string();
    EXPECT_EQ(names, (std::vector<std::string>{"rocket", file_name}));
}

}  // namespace
}  // namespace upm::servers
