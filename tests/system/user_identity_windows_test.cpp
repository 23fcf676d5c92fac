// The Windows form of the ownership rules: the owner is the file's owner SID, and who else may
// read or write it is read from its access list.

#include "system/user_identity.hpp"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "links.hpp"
#include "temp_dir.hpp"

namespace upm::system {
namespace {

std::wstring wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Gives the entry exactly the access list the SDDL text spells (the "D:" part, protected from
// what its folder would pass down); the system's error, or 0.
DWORD set_access_list(const std::filesystem::path& path, const std::string& sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(wide(sddl).c_str(), SDDL_REVISION_1, &descriptor,
                                                                nullptr))
        return ::GetLastError();
    BOOL present = FALSE, defaulted = FALSE;
    PACL acl = nullptr;
    ::GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted);
    std::wstring name = path.wstring();
    const DWORD result = ::SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                                 DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                                 nullptr, nullptr, acl, nullptr);
    ::LocalFree(descriptor);
    return result;
}

DWORD set_owner(const std::filesystem::path& path, const char* sid_text) {
    PSID sid = nullptr;
    if (!::ConvertStringSidToSidW(wide(sid_text).c_str(), &sid)) return ::GetLastError();
    std::wstring name = path.wstring();
    const DWORD result =
        ::SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, sid, nullptr, nullptr, nullptr);
    ::LocalFree(sid);
    return result;
}

struct Case {
    const char* name;
    std::string entries;  // SDDL access entries after the user's own full control
    Right right;
    std::string who;  // what others_who_may answers; a trailing "(" only the start of it
};

void expect_cases(const std::vector<Case>& cases) {
    const testing::TempDir dir;
    const auto file = dir.write("Rocket.Velmora.Plugins.xml", "x");
    const UserId me = current_user();
    ASSERT_FALSE(me.value.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(set_access_list(file, "D:P(A;;FA;;;" + me.value + ")" + c.entries), 0u);
        const auto who = others_who_may(c.right, file, {me});
        ASSERT_TRUE(who.has_value());
        if (c.who.ends_with("(")) {
            EXPECT_TRUE(who->starts_with(c.who)) << *who;
        } else {
            EXPECT_EQ(*who, c.who);
        }
    }
}

// Wine keeps these: it turns an access list into the file's Unix mode, and an entry that lets
// Everyone read or write becomes the mode's bits for others.
TEST(UserIdentityAccessList, AnEntryForAnybodyNamesEveryone) {
    expect_cases({
        {"anyone may read it", "(A;;FR;;;WD)", Right::read, "everyone"},
        {"anyone may write it", "(A;;FW;;;WD)", Right::write, "everyone"},
        {"anyone may read it, nobody else write", "(A;;FR;;;WD)", Right::write, ""},
    });
}

TEST(UserIdentityAccessList, TheTrustedAndThePlaceholderForTheOwnerAreNoOthers) {
    expect_cases({
        {"only the user", "", Right::read, ""},
        {"the system and the administrators", "(A;;FA;;;SY)(A;;FA;;;BA)", Right::write, ""},
        {"the placeholder for the owner of what is made inside", "(A;;FA;;;CO)", Right::write, ""},
        {"an entry only for what is made inside", "(A;OICIIO;FA;;;WD)", Right::write, ""},
    });
}

constexpr const char* kWineKeepsOnlyEveryone =
    "Wine keeps an access list only as the file's Unix mode: an entry for any account or group but Everyone is "
    "dropped, and a file without an access list gets its mode's";

TEST(UserIdentityAccessList, EachOtherAccountOrGroupIsNamed) {
    if (upm::testing::running_under_wine()) GTEST_SKIP() << kWineKeepsOnlyEveryone;
    expect_cases({
        {"every signed-in user may write it", "(A;;FW;;;AU)", Right::write, "everyone"},
        {"the Users group may change it", "(A;;FA;;;BU)", Right::write, "everyone"},
        {"another account may read it", "(A;;FR;;;LS)", Right::read, "S-1-5-19 ("},
        {"another account may read it, not write", "(A;;FR;;;LS)", Right::write, ""},
        {"another account may change its access list", "(A;;WD;;;LS)", Right::write, "S-1-5-19 ("},
    });
    // A file without any access list is open to everyone.
    const testing::TempDir dir;
    const auto file = dir.write("Config.ini", "x");
    ASSERT_EQ(set_access_list(file, "D:NO_ACCESS_CONTROL"), 0u);
    EXPECT_EQ(others_who_may(Right::write, file, {current_user()}), "everyone");
}

TEST(UserIdentityAccessList, AnotherAccountsEntryIsTrustedWhenItsOwnerIs) {
    if (upm::testing::running_under_wine()) GTEST_SKIP() << kWineKeepsOnlyEveryone;
    const testing::TempDir dir;
    const auto file = dir.write("Config.ini", "x");
    ASSERT_EQ(set_access_list(file, "D:P(A;;FA;;;" + current_user().value + ")(A;;FR;;;LS)"), 0u);
    EXPECT_EQ(others_who_may(Right::read, file, {current_user(), UserId{"S-1-5-19"}}), "");
}

TEST(UserIdentityAccessList, AFileGivenToAnotherAccountNamesItsOwner) {
    const testing::TempDir dir;
    const auto file = dir.write("Config.ini", "x");
    if (const DWORD refused = set_owner(file, "S-1-5-19"); refused != 0)
        GTEST_SKIP() << "giving a file to another account needs the restore privilege (error " << refused << ")";
    if (upm::testing::running_under_wine())
        GTEST_SKIP() << "Wine accepts a new owner and keeps the old one: every file is the user's";
    EXPECT_EQ(owner_of(file), UserId{"S-1-5-19"});
    EXPECT_EQ(others_who_may(Right::read, file, {current_user()}), "owner S-1-5-19");
    EXPECT_EQ(others_who_may(Right::read, file, {current_user(), UserId{"S-1-5-19"}}), "");
    // The administrators own what an administrator makes, and are trusted like the system.
    ASSERT_EQ(set_owner(file, "S-1-5-32-544"), 0u);
    EXPECT_EQ(owner_of(file), UserId{"S-1-5-32-544"});
    EXPECT_EQ(others_who_may(Right::write, file, {current_user()}).value_or("owner ?").find("owner "), std::string::npos);
}

TEST(UserIdentity, TheSystemAndTheAdministratorsAreTheSuperuser) {
    EXPECT_TRUE(is_superuser(UserId{"S-1-5-18"}));
    EXPECT_TRUE(is_superuser(UserId{"S-1-5-32-544"}));
    EXPECT_FALSE(is_superuser(UserId{"S-1-5-32-545"}));  // the Users group
    EXPECT_FALSE(is_superuser(UserId{"S-1-1-0"}));       // Everyone
    EXPECT_TRUE(current_user().value.starts_with("S-1-5-")) << current_user().value;
}

}  // namespace
}  // namespace upm::system
