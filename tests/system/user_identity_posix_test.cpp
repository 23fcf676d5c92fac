/*
 * Checks whom others_who_may names, beyond a list of trusted users, as able to read or write a
 * file under POSIX permissions. One file is given different modes first, then, when run as root,
 * different owners and groups, and each answer is compared as text.
 */
#include "system/user_identity.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "temp_dir.hpp"

namespace upm::system {
namespace {

TEST(UserIdentity, OthersWhoMayNameEveryoneBeyondTheTrustedUsers) {
    const testing::TempDir dir;
    const auto file = dir.write("file", "x");
    const std::vector<UserId> me{current_user()};
    // The last octal digit decides these rows: 0604 grants others read (4) and 0602 write (2),
    // while 0644 grants them read but not write.
    const struct {
        const char* name;
        unsigned mode;
        Right right;
        std::string who;
    } cases[] = {
        {"the user's own private file", 0600, Right::read, ""},
        {"anyone may read it", 0604, Right::read, "everyone"},
        {"anyone may write it", 0602, Right::write, "everyone"},
        {"anyone may read it, nobody else write", 0644, Right::write, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::permissions(file, std::filesystem::perms(c.mode));
        EXPECT_EQ(others_who_may(c.right, file, me), c.who);
    }
    // A file that cannot be examined gives no value, unlike the rows above, which all hold one.
    EXPECT_FALSE(others_who_may(Right::read, dir / "missing", me).has_value());
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user or group needs root; the rest ran";
    // Mode 0640 stays for all the checks below: the owner reads and writes, the group only reads.
    // What changes is who owns the file and who is trusted.
    std::filesystem::permissions(file, std::filesystem::perms(0640));
    ASSERT_EQ(::chown(file.c_str(), 65534, 0), 0);
    EXPECT_EQ(others_who_may(Right::read, file, me), "owner 65534");
    EXPECT_EQ(others_who_may(Right::read, file, {UserId{"65534"}}), "");
    // Root's group has no member but root; nogroup has nobody in it.
    ASSERT_EQ(::chown(file.c_str(), 0, 65534), 0);
    EXPECT_EQ(others_who_may(Right::read, file, me), "group 65534 (nogroup)");
    // The same group goes unnamed for writing, as 0640 gives it no write bit.
    EXPECT_EQ(others_who_may(Right::write, file, me), "");
    ASSERT_EQ(::chown(file.c_str(), 0, 0), 0);
    EXPECT_EQ(others_who_may(Right::read, file, me), "");
}

TEST(UserIdentity, RootIsTheSuperuser) { EXPECT_TRUE(is_superuser(UserId{"0"})); }

}  // namespace
}  // namespace upm::system
