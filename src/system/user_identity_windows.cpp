#include "system/user_identity.hpp"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <vector>

#include "system/windows_text.hpp"

namespace upm::system {
namespace {

constexpr const char* kLocalSystem = "S-1-5-18";
constexpr const char* kAdministrators = "S-1-5-32-544";
// Those that stand for anybody at all: Everyone, Authenticated Users, the Users group.
constexpr const char* kAnybody[] = {"S-1-1-0", "S-1-5-11", "S-1-5-32-545"};
// The placeholder a folder's inheritable entries name; it gives rights to the new file's owner.
constexpr const char* kCreatorOwner = "S-1-3-0";

UserId sid_text(PSID sid) {
    LPWSTR text = nullptr;
    if (!sid || !::ConvertSidToStringSidW(sid, &text)) return UserId{};
    UserId id{windows::to_utf8(text)};
    ::LocalFree(text);
    return id;
}

// The entry opened only to read its security; FILE_FLAG_BACKUP_SEMANTICS lets a folder open.
windows::Handle open_for_security(const std::filesystem::path& path, Links links) {
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
    if (links == Links::own) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    return windows::Handle(::CreateFileW(path.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, flags, nullptr));
}

std::string account_name(PSID sid) {
    wchar_t name[256];
    wchar_t domain[256];
    DWORD name_size = 256;
    DWORD domain_size = 256;
    SID_NAME_USE use;
    if (!::LookupAccountSidW(nullptr, sid, name, &name_size, domain, &domain_size, &use)) return {};
    return windows::to_utf8(name);
}

}  // namespace

UserId current_user() {
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) return UserId{};
    const windows::Handle token(raw);
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return UserId{};
    return sid_text(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
}

bool is_superuser(const UserId& user) { return user.value == kLocalSystem || user.value == kAdministrators; }

std::optional<UserId> owner_of(const std::filesystem::path& path, Links links) {
    const windows::Handle entry = open_for_security(path, links);
    if (!entry.valid()) return std::nullopt;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(entry.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                          &descriptor) != ERROR_SUCCESS)
        return std::nullopt;
    UserId id = sid_text(owner);
    ::LocalFree(descriptor);
    if (id.value.empty()) return std::nullopt;
    return id;
}

// The access list's entries that allow the right, for each SID that is neither trusted, nor the
// superuser, nor the owner placeholder. A file without an access list is open to everyone.
std::optional<std::string> others_who_may(Right right, const std::filesystem::path& path,
                                          const std::vector<UserId>& trusted) {
    const windows::Handle entry = open_for_security(path, Links::follow);
    if (!entry.valid()) return std::nullopt;
    PSID owner = nullptr;
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(entry.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                          nullptr, &acl, nullptr, &descriptor) != ERROR_SUCCESS)
        return std::nullopt;
    const auto is_trusted = [&](const UserId& id) {
        return is_superuser(id) || id.value == kCreatorOwner ||
               std::find(trusted.begin(), trusted.end(), id) != trusted.end();
    };
    // The owner may change the access list, so it counts as a writer whatever the list says.
    const DWORD wanted = right == Right::write
                             ? (FILE_WRITE_DATA | FILE_APPEND_DATA | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL)
                             : (FILE_READ_DATA | GENERIC_READ | GENERIC_ALL);
    std::vector<std::string> who;
    const UserId owner_id = sid_text(owner);
    if (!owner_id.value.empty() && !is_trusted(owner_id)) who.push_back("owner " + owner_id.value);
    bool everyone = acl == nullptr;
    for (DWORD i = 0; acl && i < acl->AceCount && !everyone; ++i) {
        void* ace = nullptr;
        if (!::GetAce(acl, i, &ace)) continue;
        const auto* header = static_cast<ACE_HEADER*>(ace);
        // Entries only for what is made inside the folder say nothing about the folder itself.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE)) continue;
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        if ((allowed->Mask & wanted) == 0) continue;
        PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        const UserId id = sid_text(sid);
        if (is_trusted(id)) continue;
        if (std::find(std::begin(kAnybody), std::end(kAnybody), id.value) != std::end(kAnybody)) {
            everyone = true;
            break;
        }
        const std::string name = account_name(sid);
        const std::string entry_text = id.value + (name.empty() ? "" : " (" + name + ")");
        if (std::find(who.begin(), who.end(), entry_text) == who.end() && id != owner_id) who.push_back(entry_text);
    }
    ::LocalFree(descriptor);
    if (everyone) return std::string("everyone");
    std::string text;
    for (const auto& one : who) text += (text.empty() ? "" : ", ") + one;
    return text;
}

}  // namespace upm::system
