/*
 * Checks owner lookup and the superuser test on behaviour expected of each system. Files made in a
 * TempDir must belong to the current user, and an entry that does not exist must yield no owner. A
 * link to nothing separates the two ways of asking, about the target or about the link itself.
 */
#include "system/user_identity.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "links.hpp"
#include "temp_dir.hpp"

namespace upm::system {
namespace {

TEST(UserIdentity, AFileTheProgramMadeIsItsUsers) {
    const testing::TempDir dir;
    const auto file = dir.write("own.txt", "x");
    EXPECT_EQ(owner_of(file), current_user());
    EXPECT_EQ(owner_of(dir.path()), current_user());
}

TEST(UserIdentity, AMissingEntryHasNoOwner) {
    const testing::TempDir dir;
    EXPECT_FALSE(owner_of(dir / "missing").has_value());
    // Links::own asks about the entry itself, which is missing here as well.
    EXPECT_FALSE(owner_of(dir / "missing", Links::own).has_value());
    EXPECT_FALSE(others_who_may(Right::read, dir / "missing", {current_user()}).has_value());
}

TEST(UserIdentity, ADanglingLinkHasAnOwnerOnlyAsALink) {
    const testing::TempDir dir;
    std::error_code error;
    upm::testing::create_symlink(dir / "missing", dir / "link", error);
    if (error) GTEST_SKIP() << "this system cannot make a symbolic link here: " << error.message();
    if (upm::testing::running_under_wine())
        GTEST_SKIP() << "Wine's CreateSymbolicLinkW makes no link, though it says it did";
    // The default follows the link to its missing target; with Links::own the link is the entry
    // examined, so it has an owner.
    EXPECT_FALSE(owner_of(dir / "link").has_value());
    EXPECT_EQ(owner_of(dir / "link", Links::own), current_user());
}

TEST(UserIdentity, OnlyTheSuperuserIsOne) {
    EXPECT_FALSE(is_superuser(UserId{"65534"}));
    EXPECT_FALSE(is_superuser(UserId{""}));
}

}  // namespace
}  // namespace upm::system
