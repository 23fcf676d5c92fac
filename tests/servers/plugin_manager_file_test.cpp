#include "servers/plugin_manager_file.hpp"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "as_nobody.hpp"
#include "recording_ui.hpp"
#include "servers/server_discovery.hpp"
#include "links.hpp"
#include "temp_dir.hpp"
#include "text/messages.hpp"

namespace upm::servers {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The file as it must be on disk, built from the three value texts exactly as given.
std::string file_bytes(std::string_view id, std::string_view key, std::string_view server_key) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<PluginsManager>\r\n  <appid>" + std::string(id) +
           "</appid>\r\n  <appkey>" + std::string(key) + "</appkey>\r\n  <serverKey>" + std::string(server_key) +
           "</serverKey>\r\n</PluginsManager>";
}

constexpr std::string_view kOld = "<PluginsManager><!-- old --><serverKey>old</serverKey></PluginsManager>\n";

TEST(PluginManagerTemplate, IsTheSixLineFormOf168Bytes) {
    EXPECT_EQ(kPluginManagerTemplate.size(), 168u);
    EXPECT_EQ(std::string(kPluginManagerTemplate), file_bytes("&appid&", "&appkey&", "&serverKey&"));
}

TEST(FillPluginManagerFile, AsciiValuesGiveTheTemplateBytes) {
    EXPECT_EQ(fill_plugin_manager_file("10001", "abcDEF", "srv-1"),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
              "<PluginsManager>\r\n"
              "  <appid>10001</appid>\r\n"
              "  <appkey>abcDEF</appkey>\r\n"
              "  <serverKey>srv-1</serverKey>\r\n"
              "</PluginsManager>");
}

TEST(FillPluginManagerFile, PassesAndEscaping) {
    struct Case {
        const char* name;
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

class SaveServerKey : public ::testing::Test {
protected:
    TempDir dir_;
    fs::path file_;

    void SetUp() override { file_ = dir_.write("Servers/A/Rocket/Rocket.Velmora.Plugins.xml", kOld); }
    size_t entries_in(const fs::path& folder) {
        return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }
};

TEST_F(SaveServerKey, RewritesTheWholeFileKeepingItsMode) {
    ::chmod(file_.c_str(), 0640);
    EXPECT_EQ(save_server_key(file_, dir_.path(), "10001", "k&y", "<key>"), SaveOutcome::Saved);
    EXPECT_EQ(TempDir::read(file_), file_bytes("10001", "k&amp;y", "&lt;key&gt;"));
    EXPECT_EQ(fs::status(file_).permissions(), fs::perms(0640));
    EXPECT_EQ(entries_in(file_.parent_path()), 1u);  // no temporary file left
    // What the list reads back is the key as typed.
    EXPECT_EQ(read_server_key(dir_ / "Servers/A", dir_.path()), "<key>");
    // Saving twice writes the same bytes twice.
    EXPECT_EQ(save_server_key(file_, dir_.path(), "10001", "k&y", "<key>"), SaveOutcome::Saved);
    EXPECT_EQ(TempDir::read(file_), file_bytes("10001", "k&amp;y", "&lt;key&gt;"));
}

TEST_F(SaveServerKey, WrittenFileIsNeverMoreOpenThan0640) {
    // The file holds the APPKEY in plain text: whatever the old mode, nobody beyond the owner's
    // group may read it and nobody but the owner may write it.
    const struct {
        fs::perms old_mode, written_mode;
    } cases[] = {
        {fs::perms(0640), fs::perms(0640)}, {fs::perms(0600), fs::perms(0600)},  {fs::perms(0666), fs::perms(0640)},
        {fs::perms(0644), fs::perms(0640)}, {fs::perms(0604), fs::perms(0600)},  {fs::perms(0775), fs::perms(0640)},
        {fs::perms(0620), fs::perms(0600)}, {fs::perms(04644), fs::perms(0640)},
    };
    const auto octal = [](fs::perms mode) {
        return (std::ostringstream() << std::oct << static_cast<int>(mode)).str();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(octal(c.old_mode));
        fs::permissions(file_, c.old_mode);
        ASSERT_EQ(save_server_key(file_, dir_.path(), "1", "2", "k"), SaveOutcome::Saved);
        EXPECT_EQ(octal(fs::status(file_).permissions()), octal(c.written_mode));
        EXPECT_EQ(TempDir::read(file_), file_bytes("1", "2", "k"));
    }
}

TEST_F(SaveServerKey, EmptyKeyOrMissingFileWritesNothing) {
    EXPECT_EQ(save_server_key(file_, dir_.path(), "1", "2", ""), SaveOutcome::EmptyKey);
    EXPECT_EQ(TempDir::read(file_), kOld);
    const auto missing = dir_ / "Servers/B/Rocket/Rocket.Velmora.Plugins.xml";
    dir_.mkdir("Servers/B/Rocket");
    EXPECT_EQ(save_server_key(missing, dir_.path(), "1", "2", "k"), SaveOutcome::FileMissing);
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_EQ(entries_in(dir_ / "Servers/B/Rocket"), 0u);
}

TEST_F(SaveServerKey, ReadOnlyFileFailsAndKeepsItsContent) {
    ::chmod(file_.c_str(), 0444);
    EXPECT_EQ(save_server_key(file_, dir_.path(), "1", "2", "k"), SaveOutcome::Failed);
    EXPECT_EQ(TempDir::read(file_), kOld);
    EXPECT_EQ(entries_in(file_.parent_path()), 1u);
}

TEST_F(SaveServerKey, FolderStandingAtTheFileNameFails) {
    const auto folder = dir_.mkdir("Servers/C/Rocket/Rocket.Velmora.Plugins.xml");
    dir_.write("Servers/C/Rocket/Rocket.Velmora.Plugins.xml/inside", "kept");
    EXPECT_EQ(save_server_key(folder, dir_.path(), "1", "2", "k"), SaveOutcome::Failed);
    EXPECT_EQ(TempDir::read(folder / "inside"), "kept");
}

TEST_F(SaveServerKey, UnwritableFolderFailsAndKeepsTheFile) {
    // The file may be written but the folder that must take the new file may not.
    ::chmod(dir_.path().c_str(), 0755);
    const auto seen = testing::run_unprivileged(dir_.path(), [this]() -> std::string {
        ::chmod(file_.parent_path().c_str(), 0555);
        return std::to_string(static_cast<int>(save_server_key(file_, dir_.path(), "1", "2", "k").kind));
    });
    ASSERT_TRUE(seen.has_value()) << "could not run as an unprivileged user";
    EXPECT_EQ(*seen, std::to_string(static_cast<int>(SaveOutcome::Failed)));
    EXPECT_EQ(TempDir::read(file_), kOld);
    EXPECT_EQ(entries_in(file_.parent_path()), 1u);
}

TEST_F(SaveServerKey, ReadOnlyFileSystemFailsAndKeepsTheFile) {
    const auto folder = file_.parent_path();
    if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "mounting needs privileges this run does not have";
    const bool read_only = ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    const auto outcome = save_server_key(file_, dir_.path(), "1", "2", "k");
    ::umount2(folder.c_str(), MNT_DETACH);
    ASSERT_TRUE(read_only);
    EXPECT_EQ(outcome, SaveOutcome::Failed);
    EXPECT_EQ(TempDir::read(file_), kOld);
}

TEST_F(SaveServerKey, FileThatIsALinkIsNotWritten) {
    // A downloaded server pack may carry a link where the file belongs, to any file of the user's.
    TempDir home;
    const auto bashrc = home.write(".bashrc", "export PATH\n");
    fs::permissions(bashrc, fs::perms(0666));
    const auto shared = dir_.write("Shared/plugins.xml", kOld);
    const struct {
        const char* name;
        fs::path target;
    } cases[] = {{"to a file outside the game directory", bashrc}, {"to a file inside it", shared}};
    const auto link = dir_ / "Servers/L/Rocket/Rocket.Velmora.Plugins.xml";
    dir_.mkdir("Servers/L/Rocket");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(link);
        upm::testing::create_symlink(c.target, link);
        const std::string before = TempDir::read(c.target);
        EXPECT_EQ(save_server_key(link, dir_.path(), "1", "2", "k"), SaveOutcome::Failed);
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(TempDir::read(c.target), before);
        EXPECT_EQ(entries_in(link.parent_path()), 1u);
    }
    EXPECT_EQ(fs::status(bashrc).permissions(), fs::perms(0666));
    EXPECT_EQ(entries_in(home.path()), 1u);
}

TEST_F(SaveServerKey, FolderLinksMayNotLeadOutOfTheGameDirectory) {
    TempDir elsewhere;
    const auto outside = elsewhere.write("Pack/Rocket/Rocket.Velmora.Plugins.xml", kOld);
    const auto library = dir_.write("Library/Pack/Rocket/Rocket.Velmora.Plugins.xml", kOld);
    upm::testing::create_directory_symlink(elsewhere / "Pack", dir_ / "Servers/Out");
    dir_.mkdir("Servers/R");
    upm::testing::create_directory_symlink(elsewhere / "Pack/Rocket", dir_ / "Servers/R/Rocket");
    upm::testing::create_directory_symlink("../Library/Pack", dir_ / "Servers/In");
    // The game directory itself may be reached through a link of the user's.
    TempDir links;
    upm::testing::create_directory_symlink(dir_.path(), links / "game");
    const struct {
        const char* name;
        fs::path game_folder;
        fs::path server;
        SaveOutcome::Kind outcome;
        fs::path written;
    } cases[] = {
        {"server folder linked out", dir_.path(), dir_ / "Servers/Out", SaveOutcome::Failed, outside},
        {"Rocket folder linked out", dir_.path(), dir_ / "Servers/R", SaveOutcome::Failed, outside},
        {"server folder linked within", dir_.path(), dir_ / "Servers/In", SaveOutcome::Saved, library},
        {"game directory reached through a link", links / "game", links / "game/Servers/A", SaveOutcome::Saved, file_},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(save_server_key(plugin_manager_file_in(c.server), c.game_folder, "1", "2", c.name), c.outcome);
        EXPECT_EQ(TempDir::read(c.written),
                  c.outcome == SaveOutcome::Saved ? file_bytes("1", "2", c.name) : std::string(kOld));
    }
    EXPECT_EQ(entries_in(elsewhere / "Pack/Rocket"), 1u);
}

// Run as root over a pack unpacked with its archive's user ids, the file is not handed to a user
// who does not own the server: that user could read the APPKEY in it.
TEST_F(SaveServerKey, AsRootTheFileKeepsItsOwnerOnlyWhenThatUserOwnsTheServer) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root hands files to other users";
    const uid_t nobody = testing::kNobody;
    const fs::path server = file_.parent_path().parent_path();
    const struct {
        const char* name;
        uid_t file_owner, file_group, server_owner;
        uid_t owner_after, group_after;
        bool nobody_reads;
    } cases[] = {
        {"another user's file in root's server", nobody, nobody, 0, 0, 0, false},
        {"the server owner's file", nobody, nobody, nobody, nobody, nobody, true},
        {"root's file in another user's server", 0, 0, nobody, 0, 0, false},
        {"another user's file in a third user's server", 1, 1, nobody, nobody, 0, true},
    };
    ::chmod(dir_.path().c_str(), 0755);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(::chown(file_.c_str(), c.file_owner, c.file_group), 0);
        ASSERT_EQ(::chmod(file_.c_str(), 0600), 0);
        ASSERT_EQ(::chown(server.c_str(), c.server_owner, 0), 0);
        const SaveOutcome outcome = save_server_key(file_, dir_.path(), "1", "secret-app-key", "k");
        ASSERT_EQ(outcome, SaveOutcome::Saved);
        struct stat after {};
        ASSERT_EQ(::stat(file_.c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, c.owner_after);
        EXPECT_EQ(after.st_gid, c.group_after);
        const auto read = testing::run_as_nobody([&] { return TempDir::read(file_); });
        EXPECT_EQ(read.has_value() && read->find("secret-app-key") != std::string::npos, c.nobody_reads);
        EXPECT_EQ(outcome.readers, "");  // only the user and the server's owner
    }
}

TEST_F(SaveServerKey, ASaveOthersMayReadSaysWhoAndNamesTheFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving the file to another user's group needs root";
    // nogroup has a member besides root (nobody); root's own group has not.
    const struct {
        const char* name;
        gid_t group;
        unsigned mode;
        std::string readers;
    } cases[] = {
        {"a group with another member may read it", testing::kNobody, 0640, "group 65534 (nogroup)"},
        {"a group with another member may not read it", testing::kNobody, 0600, ""},
        {"root's group may read it", 0, 0640, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(::chown(file_.c_str(), 0, c.group), 0);
        ASSERT_EQ(::chmod(file_.c_str(), c.mode), 0);
        const SaveOutcome outcome = save_server_key(file_, dir_.path(), "1", "2", "k");
        ASSERT_EQ(outcome, SaveOutcome::Saved);
        EXPECT_EQ(outcome.readers, c.readers);
        testing::RecordingUserInterface ui;
        EXPECT_TRUE(report_server_key_save(outcome, ui));
        std::vector<testing::RecordedMessage> expected{
            {text::message(messages::server_key_saved), MessageIcon::Information}};
        if (!c.readers.empty())
            expected.push_back({text::message(messages::server_key_readable) + file_.string() +
                                    text::message(messages::server_key_readable_by) + c.readers +
                                    text::message(messages::server_key_readable_end),
                                MessageIcon::Warning});
        EXPECT_EQ(ui.messages, expected);
    }
}

TEST_F(SaveServerKey, FileFoundWhateverItsCaseKeepsItsName) {
    const auto lower = dir_.write("Servers/D/rocket/rocket.velmora.plugins.xml", kOld);
    const auto found = plugin_manager_file_in(dir_ / "Servers/D");
    EXPECT_EQ(found, lower);
    EXPECT_EQ(save_server_key(found, dir_.path(), "1", "2", "k"), SaveOutcome::Saved);
    EXPECT_EQ(TempDir::read(lower), file_bytes("1", "2", "k"));
    EXPECT_FALSE(fs::exists(dir_ / "Servers/D/Rocket"));
}

}  // namespace
}  // namespace upm::servers
