/*
 * Replaces the access list or the owner of a file or folder through the Windows security calls.
 * Both functions first turn SID text into binary SIDs and return before touching the entry if one
 * does not parse. After that a refusal comes back as the system's message. Setting an owner also
 * enables a privilege in this process's token, and nothing here turns it off again.
 */
#include "access_list.hpp"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <system_error>

#include "system/user_identity.hpp"
#include "system/windows_text.hpp"

namespace upm::testing {
namespace {

// Windows hands out both the converted SIDs and the built access list as LocalAlloc memory, so
// LocalFree must release them.
struct LocalDeleter {
    void operator()(void* memory) const { ::LocalFree(memory); }
};
using Sid = std::unique_ptr<void, LocalDeleter>;

Sid sid_of(const std::string& text) {
    PSID sid = nullptr;
    if (!::ConvertStringSidToSidW(system::windows::from_utf8(text).c_str(), &sid)) return Sid();
    return Sid(sid);
}

std::string words(DWORD error) { return std::system_category().message(static_cast<int>(error)); }

// Setting another user as owner needs the restore right, which an administrator holds but has
// switched off until asked.
void switch_on(const wchar_t* privilege) {
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &raw)) return;
    const system::windows::Handle token(raw);
    TOKEN_PRIVILEGES wanted{};
    wanted.PrivilegeCount = 1;
    wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    // Failure is silent here; the owner change that follows then reports the refusal.
    if (::LookupPrivilegeValueW(nullptr, privilege, &wanted.Privileges[0].Luid))
        ::AdjustTokenPrivileges(token.get(), FALSE, &wanted, 0, nullptr, nullptr);
}

}  // namespace

std::string set_access_list(const std::filesystem::path& entry, const std::vector<AccessEntry>& others) {
    // Each trustee built below holds only a pointer to its SID, so these owners must outlive the
    // SetEntriesInAclW call.
    std::vector<Sid> sids;
    sids.push_back(sid_of(system::current_user().value));
    for (const auto& other : others) sids.push_back(sid_of(other.sid));
    std::vector<EXPLICIT_ACCESS_W> entries(sids.size());
    for (std::size_t i = 0; i < sids.size(); ++i) {
        if (!sids[i]) return "no such SID";
        // Entry 0 is the current user, so entry i describes others[i - 1]: entry 1 takes its write
        // flag from others[0].
        entries[i].grfAccessPermissions =
            i == 0 ? GENERIC_ALL : (others[i - 1].write ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ);
        entries[i].grfAccessMode = SET_ACCESS;
        entries[i].grfInheritance = NO_INHERITANCE;
        ::BuildTrusteeWithSidW(&entries[i].Trustee, sids[i].get());
    }
    // With no old list passed in, the result holds these entries alone.
    PACL list = nullptr;
    if (const DWORD error = ::SetEntriesInAclW(static_cast<ULONG>(entries.size()), entries.data(), nullptr, &list))
        return words(error);
    const std::unique_ptr<ACL, LocalDeleter> owned(list);
    std::wstring name = entry.native();
    // The PROTECTED flag keeps the parent folder's inheritable entries out of the new list.
    const DWORD error =
        ::SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                nullptr, nullptr, list, nullptr);
    return error == ERROR_SUCCESS ? std::string() : words(error);
}

std::string set_owner(const std::filesystem::path& entry, const std::string& sid) {
    const Sid owner = sid_of(sid);
    if (!owner) return "no such SID";
    switch_on(L"SeRestorePrivilege");
    std::wstring name = entry.native();
    const DWORD error =
        ::SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, owner.get(), nullptr, nullptr, nullptr);
    return error == ERROR_SUCCESS ? std::string() : words(error);
}

}  // namespace upm::testing
