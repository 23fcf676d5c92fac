#pragma once
// Who the program runs as, and who owns a file: the rules that use a file only while the user
// controls it compare these.

#include <filesystem>
#include <optional>
#include <string>

namespace upm::system {

// A user as the system names one: the numeric user id on POSIX, the SID's text on Windows. Kept
// as text so the rules that compare owners read the same on both.
struct UserId {
    std::string value;
    friend bool operator==(const UserId&, const UserId&) = default;
};

// The user whose rights the program has (the effective user on POSIX).
UserId current_user();

// The user that may do anything to any file anyway (root; on Windows the local system account and
// the administrators group), so a file it owns is as safe as one of the user's own.
bool is_superuser(const UserId& user);

enum class Links { follow, own };

// The owner of the entry at the path (of the link itself with Links::own); nothing when it
// cannot be asked (a missing entry, no access to its folder).
std::optional<UserId> owner_of(const std::filesystem::path& path, Links links = Links::follow);

}  // namespace upm::system
