#pragma once
// Who the program runs as, and who owns a file: the rules that use a file only while the user
// controls it compare these.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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

enum class Right { read, write };

// Who besides the trusted users and the superuser has the right to the entry (links followed),
// in words: "owner 1001", "group 1002 (games)", "everyone". The owner counts as a writer
// whatever the bits say (it may change them); a group counts only when it has a member outside
// the trusted users, so a user's private group, whose only member is the user, lets nobody else
// in. Empty when nobody else; nothing when the entry cannot be asked about (missing, no access).
std::optional<std::string> others_who_may(Right right, const std::filesystem::path& path,
                                          const std::vector<UserId>& trusted);

}  // namespace upm::system
