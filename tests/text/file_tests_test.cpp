#include "text/file_tests.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "as_nobody.hpp"
#include "links.hpp"
#include "temp_dir.hpp"

namespace upm::text {
namespace {

namespace fs = std::filesystem;

class FileTests : public ::testing::Test {
protected:
    void SetUp() override {
        file_ = dir_.write("file.txt", "x");
        folder_ = dir_.mkdir("folder");
        upm::testing::create_symlink(file_, dir_ / "link-to-file");
        upm::testing::create_symlink(folder_, dir_ / "link-to-folder");
        upm::testing::create_symlink(dir_ / "gone", dir_ / "dangling");
    }

    upm::testing::TempDir dir_;
    fs::path file_;
    fs::path folder_;
};

TEST_F(FileTests, ExistsAndIsDirectory) {
    struct Case {
        const char* name;
        fs::path path;
        bool exists;
        bool directory;
    };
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
    make_directory_path(fs::path((dir_ / "d" / "e").string() + "/"));
    EXPECT_TRUE(fs::is_directory(dir_ / "d" / "e"));
}

TEST_F(FileTests, MakeDirectoryPathSwallowsErrors) {
    EXPECT_NO_THROW(make_directory_path(file_ / "sub"));
    EXPECT_FALSE(fs::exists(file_ / "sub"));
    EXPECT_NO_THROW(make_directory_path(fs::path()));
    const fs::path locked = dir_.mkdir("locked");
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    // Root makes folders through any permission, so the call runs as an ordinary user.
    const auto outcome = upm::testing::run_unprivileged(dir_.path(), [&] {
        try {
            make_directory_path(locked / "sub");
        } catch (...) {
            return std::string("threw");
        }
        return std::string(fs::exists(locked / "sub") ? "made" : "not made");
    });
    ASSERT_TRUE(outcome) << "could not run as an ordinary user";
    EXPECT_EQ(*outcome, "not made");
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
        EXPECT_EQ(path_from_text(c.text).native(), c.native);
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
        {"not valid UTF-8",
         "/srv/a\xFF"
         "b",
         "/srv/a?b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text_from_path(fs::path(c.native)), c.text);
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
    const Case cases[] = {
        {"ascii", "/srv/Unturned/", "/srv/Unturned/"},
        {"chinese", "/srv/\xE4\xB8\xAD\xE6\x96\x87/", "/srv/\xD6\xD0\xCE\xC4/"},
        {"precomposed accent code page 936 holds", "/srv/\xC3\xA9", "/srv/\xA8\xA6"},
        {"letter code page 936 lacks", "/tmp/x/j\xC3\xB6rg/bin", std::nullopt},
        {"emoji", "/srv/a\xF0\x9F\x98\x80", std::nullopt},
        {"decomposed accent, precomposed by the conversion", "/srv/e\xCC\x81", std::nullopt},
        {"yen sign, a best-fit substitute", "/srv/\xC2\xA5", std::nullopt},
        {"not valid UTF-8", "/srv/a\xFF", std::nullopt},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(exact_text_from_path(fs::path(c.native)), c.text);
    }
}

TEST(PathText, ChineseFolderNameRoundTripsOnDisk) {
    upm::testing::TempDir dir;
    const Text name = "\xB7\xFE\xCE\xF1\xC6\xF7";  // 服务器
    const fs::path made = dir / path_from_text(name);
    make_directory_path(made);
    EXPECT_TRUE(fs::is_directory(dir / "\xE6\x9C\x8D\xE5\x8A\xA1\xE5\x99\xA8"));
    int seen = 0;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        EXPECT_EQ(text_from_path(entry.path().filename()), name);
        ++seen;
    }
    EXPECT_EQ(seen, 1);
}

}  // namespace
}  // namespace upm::text
