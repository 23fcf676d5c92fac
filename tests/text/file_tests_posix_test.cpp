// The cases of file_tests_test that only POSIX has: a folder the user may not write (run as an
// ordinary user, since root makes folders through any permission), and names that are no valid
// UTF-8 (POSIX names are bytes; Windows names are UTF-16).

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "as_nobody.hpp"
#include "temp_dir.hpp"
#include "text/file_tests.hpp"

namespace upm::text {
namespace {

namespace fs = std::filesystem;

TEST(FileTestsPosix, MakeDirectoryPathSwallowsAFolderItMayNotWrite) {
    upm::testing::TempDir dir;
    const fs::path locked = dir.mkdir("locked");
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    const auto outcome = upm::testing::run_unprivileged(dir.path(), [&] {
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

TEST(PathTextPosix, ANameThatIsNoValidUtf8) {
    EXPECT_EQ(text_from_path(fs::path("/srv/a\xFF"
                                      "b")),
              "/srv/a?b");
    EXPECT_EQ(exact_text_from_path(fs::path("/srv/a\xFF")), std::nullopt);
}

}  // namespace
}  // namespace upm::text
