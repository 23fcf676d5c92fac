/*
 * Checks what a save that replaces a file leaves in the folder, and what it reports when it cannot
 * save. One test seeds a folder with leftovers and lookalikes, saves once, and compares the whole
 * listing. The other runs saves that must fail and compares the path and message in each result.
 * The wording of two system errors comes from functions defined in the per-system test files, so
 * one of those must be linked in.
 */
#include "text/atomic_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "held_file.hpp"
#include "temp_dir.hpp"

namespace upm::text {

// How the system words a missing folder and a missing file (each system's test file says).
std::string missing_folder_words();
std::string missing_file_words();

namespace {

namespace fs = std::filesystem;
using testing::names_in;
using testing::TempDir;

TEST(WriteFileAtomically, RemovesTemporariesALostSaveLeftAndNothingElse) {
    TempDir dir;
    const auto file = dir.write("plugins.xml", "old");
    // Left by saves killed midway, by this version and by earlier ones.
    const char* stale[] = {".plugins.xml.0123456789ABCDEF.tmp", ".plugins.xml.0123456789abcdef.tmp"};
    // Sixteen hex digits in either letter case count as a leftover, so both names must be gone
    // after the save.
    for (const char* name : stale) dir.write(name, "<appkey>secret</appkey>");
    // Not ours, or not in the form we write.
    std::vector<std::string> kept = {".plugins.xml.tmp",
                                     ".plugins.xml.0123.tmp",
                                     ".other.xml.0123456789ABCDEF.tmp",
                                     "plugins.xml.0123456789ABCDEF.tmp",
                                     ".plugins.xml.0123456789ABCDEG.tmp",
                                     ".plugins.xml.backup",
                                     ".plugins.xml.lock"};
    for (const auto& name : kept) dir.write(name, "kept");
    // One that another save is writing right now: its writer holds the lock.
    const std::string busy = ".plugins.xml.FEDCBA9876543210.tmp";
    fs::create_directory(dir / ".plugins.xml.00000000000000FF.tmp");
    {
        // The block keeps the file held for the whole save and lets go before the listing is read.
        const upm::testing::HeldFile writer(dir.write(busy, "in progress"));
        ASSERT_TRUE(writer.held());
        ASSERT_TRUE(write_file_atomically(file, "new"));
    }

    EXPECT_EQ(TempDir::read(file), "new");
    kept.push_back(busy);
    kept.push_back(".plugins.xml.00000000000000FF.tmp");  // a folder is no temporary file
    kept.push_back("plugins.xml");
    std::sort(kept.begin(), kept.end());
    // The vectors must match whole, so this also shows that the save left no temporary of its own.
    EXPECT_EQ(names_in(dir.path()), kept);
}

TEST(WriteFileAtomically, AFailureNamesTheFileAndTheSystemsError) {
    TempDir dir;
    const auto file = dir.write("Config/Config.ini", "old");
    dir.mkdir("Config/Folder.ini");
    const struct {
        const char* name;
        fs::path target;
        AtomicWriteOptions options;
        // The path the result must carry, which is not always the target: for Gone/Config.ini it
        // is the missing folder Gone.
        fs::path named;
        std::string error;
    } cases[] = {
        {"missing folder", dir / "Gone/Config.ini", {.create_missing = true}, dir / "Gone", missing_folder_words()},
        {"missing file", dir / "Config/New.ini", {}, dir / "Config/New.ini", missing_file_words()},
        {"folder at the name", dir / "Config/Folder.ini", {}, dir / "Config/Folder.ini", "Is a directory"},
        {"outside its folder", file, {.confined_to = dir / "Other"}, file, "lies outside " + (dir / "Other").string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const system::FileResult result = write_file_atomically(c.target, "new", c.options);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.path, c.named);
        EXPECT_EQ(result.reason, c.named.string() + ": " + c.error);
    }
    // The last case aimed at this very file, so the refused save must not have touched its bytes.
    EXPECT_EQ(TempDir::read(file), "old");
    const system::FileResult saved = write_file_atomically(file, "new");
    EXPECT_TRUE(saved.ok);
    EXPECT_TRUE(saved.reason.empty());
}

}  // namespace
}  // namespace upm::text
