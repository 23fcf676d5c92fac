// Saving the plugin-manager file where POSIX rules apply: file modes, another user, a read-only
// mount, root handing files to owners.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "as_nobody.hpp"
#include "recording_ui.hpp"
#include "save_server_key_fixture.hpp"
#include "servers/plugin_manager_file.hpp"
#include "temp_dir.hpp"
#include "text/messages.hpp"

namespace upm::servers {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

using save_tests::file_bytes;
using save_tests::kOld;
using save_tests::SaveServerKey;

// The fixture's SetUp has already written file_ with the old content, so each test here starts
// from an existing file.
TEST_F(SaveServerKey, RewritingKeepsTheFilesMode) {
    ::chmod(file_.c_str(), 0640);
    // The values hold markup characters, so the content check below also shows that they are
    // escaped on the way to the disk.
    EXPECT_EQ(save_server_key(file_, dir_.path(), "10001", "k&y", "<key>"), SaveOutcome::Saved);
    EXPECT_EQ(TempDir::read(file_), file_bytes("10001", "k&amp;y", "&lt;key&gt;"));
    EXPECT_EQ(fs::status(file_).permissions(), fs::perms(0640));
}

TEST_F(SaveServerKey, WrittenFileIsNeverMoreOpenThan0640) {
    // The file holds the APPKEY in plain text: whatever the old mode, nobody beyond the owner's
    // group may read it and nobody but the owner may write it.
    const struct {
        // The written mode is the old one masked with 0640: 0604 & 0640 gives 0600, 0775 & 0640
        // gives 0640, and 04644 loses its set-user-id bit as well as the read bit for others. Bits
        // that were missing are not added, so 0600 stays 0600.
        fs::perms old_mode, written_mode;
    } cases[] = {
        {fs::perms(0640), fs::perms(0640)}, {fs::perms(0600), fs::perms(0600)},  {fs::perms(0666), fs::perms(0640)},
        {fs::perms(0644), fs::perms(0640)}, {fs::perms(0604), fs::perms(0600)},  {fs::perms(0775), fs::perms(0640)},
        {fs::perms(0620), fs::perms(0600)}, {fs::perms(04644), fs::perms(0640)},
    };
    // Modes are compared as octal text so that a failure prints 640 and not the decimal 416.
    const auto octal = [](fs::perms mode) {
        return (std::ostringstream() << std::oct << static_cast<int>(mode)).str();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(octal(c.old_mode));
        // Set anew in each round, because the save before it left the file with the masked mode.
        fs::permissions(file_, c.old_mode);
        ASSERT_EQ(save_server_key(file_, dir_.path(), "1", "2", "k"), SaveOutcome::Saved);
        EXPECT_EQ(octal(fs::status(file_).permissions()), octal(c.written_mode));
        EXPECT_EQ(TempDir::read(file_), file_bytes("1", "2", "k"));
    }
}

TEST_F(SaveServerKey, UnwritableFolderFailsAndKeepsTheFile) {
    // The file may be written but the folder that must take the new file may not.
    ::chmod(dir_.path().c_str(), 0755);
    // Root is not held back by mode bits, so the save has to run as an ordinary user for the
    // closed folder to matter. The callback returns a string, hence the outcome comes back as the
    // number of its kind.
    const auto seen = testing::run_unprivileged(dir_.path(), [this]() -> std::string {
        ::chmod(file_.parent_path().c_str(), 0555);
        // Mode 0555 lets the folder be listed and entered, but no entry can be created, renamed or
        // removed in it.
        return std::to_string(static_cast<int>(save_server_key(file_, dir_.path(), "1", "2", "k").kind));
    });
    ASSERT_TRUE(seen.has_value()) << "could not run as an unprivileged user";
    EXPECT_EQ(*seen, std::to_string(static_cast<int>(SaveOutcome::Failed)));
    EXPECT_EQ(TempDir::read(file_), kOld);
    // Just the old file: the failed save leaves no temporary file beside it.
    EXPECT_EQ(entries_in(file_.parent_path()), 1u);
}

TEST_F(SaveServerKey, ReadOnlyFileSystemFailsAndKeepsTheFile) {
    const auto folder = file_.parent_path();
    // Binding the folder onto itself makes it a mount point of its own, so it can be turned
    // read-only without touching the rest of the file system.
    if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "mounting needs privileges this run does not have";
    // A bind mount takes the read-only flag in a second, remounting call; the first one ignores
    // it. The result is kept and asserted later, because a failing ASSERT returns at once and
    // would leave the mount in place.
    const bool read_only = ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    // Saved to a variable for the same reason: the folder is unmounted before anything is checked.
    const auto outcome = save_server_key(file_, dir_.path(), "1", "2", "k");
    ::umount2(folder.c_str(), MNT_DETACH);
    ASSERT_TRUE(read_only);
    EXPECT_EQ(outcome, SaveOutcome::Failed);
    EXPECT_EQ(TempDir::read(file_), kOld);
}

// Run as root over a pack unpacked with its archive's user ids, the file is not handed to a user
// who does not own the server: that user could read the APPKEY in it.
TEST_F(SaveServerKey, AsRootTheFileKeepsItsOwnerOnlyWhenThatUserOwnsTheServer) {
    // Changing a file's owner to another user needs root.
    if (::geteuid() != 0) GTEST_SKIP() << "only root hands files to other users";
    const uid_t nobody = testing::kNobody;
    const fs::path server = file_.parent_path().parent_path();
    const struct {
        const char* name;
        // The rows fix the rule for a save by root. A file whose owner also owns the server keeps
        // owner and group. A file of user 1 in nobody's server goes to nobody, with group 0. In a
        // server of root's, and for a file of root's, the result belongs to root.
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
        // With 0600 the group has no access, so whether nobody can read the result depends on the
        // owner alone. Owner and mode are set in each round because the previous save changed
        // them.
        ASSERT_EQ(::chmod(file_.c_str(), 0600), 0);
        ASSERT_EQ(::chown(server.c_str(), c.server_owner, 0), 0);
        const SaveOutcome outcome = save_server_key(file_, dir_.path(), "1", "secret-app-key", "k");
        ASSERT_EQ(outcome, SaveOutcome::Saved);
        // The struct keyword is needed because stat is also the name of the function called next.
        struct stat after {};
        ASSERT_EQ(::stat(file_.c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, c.owner_after);
        EXPECT_EQ(after.st_gid, c.group_after);
        // Root could read the file whatever its mode, so the attempt is made as nobody, and a
        // result without a value counts as not read.
        const auto read = testing::run_as_nobody([&] { return TempDir::read(file_); });
        EXPECT_EQ(read.has_value() && read->find("secret-app-key") != std::string::npos, c.nobody_reads);
        EXPECT_EQ(outcome.readers, "");  // only the user and the server's owner
    }
}

TEST_F(SaveServerKey, ASaveOthersMayReadSaysWhoAndNamesTheFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving the file to another user's group needs root";
    // nogroup has a member besides root (nobody); root's own group has not.
    const struct {
        // A reader is reported when both conditions hold: the mode lets the group read, and the
        // group has a member besides root. The first row meets both, the second fails on the mode,
        // the third on the members. The expected text includes the group's name, so it relies on
        // the system calling group 65534 nogroup.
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
        // Reporting a save that worked returns true, also when it adds a warning.
        EXPECT_TRUE(report_server_key_save(outcome, ui));
        std::vector<testing::RecordedMessage> expected{
            {text::message(messages::server_key_saved), MessageIcon::Information}};
        // The warning comes second, after the message that the key was saved; the vectors are
        // compared in order. Its text is put together from three message parts with the file's
        // path and the readers between them.
        if (!c.readers.empty())
            expected.push_back({text::message(messages::server_key_readable) + file_.string() +
                                    text::message(messages::server_key_readable_by) + c.readers +
                                    text::message(messages::server_key_readable_end),
                                MessageIcon::Warning});
        EXPECT_EQ(ui.messages, expected);
    }
}

}  // namespace
}  // namespace upm::servers
