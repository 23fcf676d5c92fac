/*
 * Checks the file tests and the conversions between paths and code page 936 text against a real
 * temporary folder and tables of names. The fixture makes a file, a folder and, where the system
 * allows it, three symbolic links, which the existence cases then query. The path tests need no
 * fixture: they spell names in UTF-8 and compare them with the text form, and the last one takes a
 * Chinese name to disk and back.
 */
#include "text/file_tests.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "elsewhere.hpp"
#include "links.hpp"
#include "temp_dir.hpp"

namespace upm::text {
namespace {

namespace fs = std::filesystem;

// A path from its names in UTF-8, as the file system holds them on either system.
fs::path utf8_path(std::string_view utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

// Reads a path back as UTF-8 in a plain string, since u8string yields char8_t text that does not
// compare with the tables' std::string.
std::string utf8_of(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// GoogleTest builds a new fixture for each test, so folders one test makes are not seen by the
// next.
class FileTests : public ::testing::Test {
protected:
    void SetUp() override {
        file_ = dir_.write("file.txt", "x");
        folder_ = dir_.mkdir("folder");
        // Windows makes links only with a privilege or in developer mode, and Wine makes none
        // (its CreateSymbolicLinkW answers success): the link cases then skip, saying so.
        std::error_code error;
        upm::testing::create_symlink(file_, dir_ / "link-to-file", error);
        // symlink_status looks at the link itself; status would follow it to file.txt and report a
        // regular file, leaving links_ false even where links work.
        links_ = !error && fs::is_symlink(fs::symlink_status(dir_ / "link-to-file", error));
        if (!links_) return;
        upm::testing::create_directory_symlink(folder_, dir_ / "link-to-folder");
        // Nothing creates "gone", so this link has no target.
        upm::testing::create_symlink(dir_ / "gone", dir_ / "dangling");
    }

    upm::testing::TempDir dir_;
    fs::path file_;
    fs::path folder_;
    // True only once the first link has been seen on disk; while it is false, the other two links
    // were not attempted.
    bool links_ = false;
};

TEST_F(FileTests, ExistsAndIsDirectory) {
    struct Case {
        const char* name;
        fs::path path;
        bool exists;
        bool directory;
    };
    // Links are followed, so a dangling one does not exist. A path that runs through a regular
    // file must answer false like any missing one.
    const Case cases[] = {
        {"file", file_, true, false},
        {"folder", folder_, true, true},
        {"folder with trailing separator", fs::path(folder_.string() + "/"), true, true},
        {"missing", dir_ / "missing", false, false},
        {"inside a missing folder", dir_ / "missing" / "x", false, false},
        {"below a file", file_ / "x", false, false},
        {"link to a file", dir_ / "link-to-file", true, false},
        {"link to a folder", dir_ / "link-to-folder", true, true},
        {"dangling link", dir_ / "dangling", false, false},
        {"empty path", fs::path(), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Link cases are recognised by the word "link" in their name, so a new case that needs a
        // link must contain it, and others must not.
        if (!links_ && std::string_view(c.name).find("link") != std::string_view::npos) {
            std::printf("skipped, this system made no symbolic link here: %s\n", c.name);
            continue;
        }
        EXPECT_EQ(text::file_exists(c.path), c.exists);
        EXPECT_EQ(text::is_directory(c.path), c.directory);
    }
}

TEST_F(FileTests, MakeDirectoryPathCreatesEveryParent) {
    const fs::path deep = dir_ / "a" / "b" / "c";
    make_directory_path(deep);
    EXPECT_TRUE(fs::is_directory(deep));
    make_directory_path(deep);  // already there
    EXPECT_TRUE(fs::is_directory(deep));
    // The trailing separator leaves an empty last name in the path, which must not keep "e" or its
    // missing parent "d" from being made.
    make_directory_path(fs::path((dir_ / "d" / "e").string() + "/"));
    EXPECT_TRUE(fs::is_directory(dir_ / "d" / "e"));
}

// A folder the user may not write is the POSIX-only case of file_tests_posix_test.
TEST_F(FileTests, MakeDirectoryPathSwallowsErrors) {
    // A regular file stands where a parent folder is needed, so nothing can be made below it and
    // the error must stay inside the call.
    EXPECT_NO_THROW(make_directory_path(file_ / "sub"));
    EXPECT_FALSE(fs::exists(file_ / "sub"));
    EXPECT_NO_THROW(make_directory_path(fs::path()));
    // A device name (NUL, CON on Windows) on the way is no folder to make anything in.
    for (const std::string& device : upm::testing::device_names()) {
        SCOPED_TRACE(device);
        EXPECT_NO_THROW(make_directory_path(dir_ / device / "sub"));
        EXPECT_FALSE(text::is_directory(dir_ / device / "sub"));
    }
}

TEST(PathText, TextBecomesUtf8NativePath) {
    struct Case {
        const char* name;
        Text text;
        std::string native;
    };
    const Case cases[] = {
        {"ascii", "/srv/Unturned/", "/srv/Unturned/"},
        {"chinese", "/srv/\xD6\xD0\xCE\xC4/a.txt", "/srv/\xE4\xB8\xAD\xE6\x96\x87/a.txt"},
        {"euro", "\x80", "\xE2\x82\xAC"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(path_from_text(c.text), utf8_path(c.native));
        // Compares the bytes as well as the path objects, so the expected UTF-8 is checked
        // directly.
        EXPECT_EQ(utf8_of(path_from_text(c.text)), c.native);
    }
}

TEST(PathText, NativePathBecomesText) {
    struct Case {
        const char* name;
        std::string native;
        Text text;
    };
    const Case cases[] = {
        {"ascii", "/srv/Unturned/", "/srv/Unturned/"},
        {"chinese", "/srv/\xE4\xB8\xAD\xE6\x96\x87", "/srv/\xD6\xD0\xCE\xC4"},
        {"character code page 936 lacks", "/srv/a\xF0\x9F\x98\x80", "/srv/a??"},
    };
    // A name that is no valid UTF-8 is a POSIX one (file_tests_posix_test).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text_from_path(utf8_path(c.native)), c.text);
    }
}

// Only a text that names the same path again is a path's exact text; a stored or typed "?" would
// name another folder.
TEST(PathText, ExactTextOnlyWhenItNamesThePathAgain) {
    struct Case {
        const char* name;
        std::string native;
        std::optional<Text> text;
    };
    // A substitute is refused even when it looks close: the yen sign U+00A5 would be stored as A3
    // A4, which reads back as the full-width yen U+FFE5. An e with a separate accent would
    // likewise come back as one character, another name on disk. The empty path is exact and gives
    // an empty text, not nullopt.
    const Case cases[] = {
        {"ascii", "/srv/Unturned/", "/srv/Unturned/"},
        {"chinese", "/srv/\xE4\xB8\xAD\xE6\x96\x87/", "/srv/\xD6\xD0\xCE\xC4/"},
        {"precomposed accent code page 936 holds", "/srv/\xC3\xA9", "/srv/\xA8\xA6"},
        {"letter code page 936 lacks", "/tmp/x/j\xC3\xB6rg/bin", std::nullopt},
        {"emoji", "/srv/a\xF0\x9F\x98\x80", std::nullopt},
        {"decomposed accent, precomposed by the conversion", "/srv/e\xCC\x81", std::nullopt},
        {"yen sign, a best-fit substitute", "/srv/\xC2\xA5", std::nullopt},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(exact_text_from_path(utf8_path(c.native)), c.text);
    }
}

TEST(PathText, ChineseFolderNameRoundTripsOnDisk) {
    upm::testing::TempDir dir;
    const Text name = "\xB7\xFE\xCE\xF1\xC6\xF7";  // 服务器
    const fs::path made = dir / path_from_text(name);
    make_directory_path(made);
    // The expected name is spelled in UTF-8 by hand, so mistakes in the two conversions that
    // cancel each other out would still be caught.
    EXPECT_TRUE(fs::is_directory(dir / utf8_path("\xE6\x9C\x8D\xE5\x8A\xA1\xE5\x99\xA8")));
    int seen = 0;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        EXPECT_EQ(text_from_path(entry.path().filename()), name);
        ++seen;
    }
    // Exactly one entry shows that the loop did run and that no second folder was made under a
    // misread name.
    EXPECT_EQ(seen, 1);
}

}  // namespace
}  // namespace upm::text
