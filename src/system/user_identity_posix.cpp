/*
 * Answers who owns an entry and who else may use it, from stat's owner and mode bits. Users are
 * compared as decimal uid text, the form from_uid gives. others_who_may looks at everyone first,
 * then the owner, then the group, whose members members_of gathers and trusted_uid tests.
 */
#include "system/user_identity.hpp"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <vector>

namespace upm::system {

namespace {

UserId from_uid(uid_t uid) { return UserId{std::to_string(uid)}; }

// The group's members: those it lists, and those whose primary group it is. Enumerating the
// users asks the system's user list (local users; a directory service usually lists none).
std::vector<uid_t> members_of(gid_t gid, std::string& name) {
    std::vector<uid_t> members;
    std::vector<char> buffer(16384);
    group entry {};
    group* found = nullptr;
    // ERANGE means the buffer is too small for the group's entry; it doubles from 16 KiB up to 16
    // MiB before giving up.
    while (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 24))
        buffer.resize(buffer.size() * 2);
    if (found) {
        name = found->gr_name ? found->gr_name : "";
        for (char** member = found->gr_mem; member && *member; ++member) {
            std::vector<char> user_buffer(16384);
            passwd user {};
            passwd* user_found = nullptr;
            // The group lists names, while the trust test needs uids.
            if (::getpwnam_r(*member, &user, user_buffer.data(), user_buffer.size(), &user_found) == 0 && user_found)
                members.push_back(user_found->pw_uid);
        }
    }
    // One enumeration at a time: the system's position in its user list is shared by the process.
    static std::mutex enumerating;
    // Held from setpwent to endpwent, so two threads here cannot each take part of the list.
    const std::lock_guard<std::mutex> one_at_a_time(enumerating);
    ::setpwent();
    std::vector<char> user_buffer(16384);
    passwd user {};
    passwd* user_found = nullptr;
    // A user's primary group usually does not list that user, so this pass finds them. A uid found
    // both ways appears twice, which does not alter the caller's any_of.
    while (::getpwent_r(&user, user_buffer.data(), user_buffer.size(), &user_found) == 0 && user_found)
        if (user_found->pw_gid == gid) members.push_back(user_found->pw_uid);
    ::endpwent();
    return members;
}

bool trusted_uid(uid_t uid, const std::vector<UserId>& trusted) {
    const UserId id = from_uid(uid);
    return is_superuser(id) || std::find(trusted.begin(), trusted.end(), id) != trusted.end();
}

}  // namespace

UserId current_user() { return from_uid(::geteuid()); }

bool is_superuser(const UserId& user) { return user == from_uid(0); }

std::optional<UserId> owner_of(const std::filesystem::path& path, Links links) {
    struct stat st {};
    const int result = links == Links::own ? ::lstat(path.c_str(), &st) : ::stat(path.c_str(), &st);
    if (result != 0) return std::nullopt;
    return from_uid(st.st_uid);
}

std::optional<std::string> others_who_may(Right right, const std::filesystem::path& path,
                                          const std::vector<UserId>& trusted) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    const mode_t group_bit = right == Right::write ? S_IWGRP : S_IRGRP;
    const mode_t others_bit = right == Right::write ? S_IWOTH : S_IROTH;
    // Everyone already includes any owner or group, so nothing further is looked up.
    if (st.st_mode & others_bit) return std::string("everyone");
    std::string who;
    // Named for either right, even when the owner's own read bit is off.
    if (!trusted_uid(st.st_uid, trusted)) who = "owner " + std::to_string(st.st_uid);
    if (st.st_mode & group_bit) {
        std::string name;
        const std::vector<uid_t> members = members_of(st.st_gid, name);
        // With mode 0664, owner 1000, trusted {1000} and group 1002 (games) holding 1000 and 1001,
        // a write query gives "group 1002 (games)"; with 1000 as its sole member it gives an empty
        // text.
        if (std::any_of(members.begin(), members.end(), [&](uid_t uid) { return !trusted_uid(uid, trusted); })) {
            if (!who.empty()) who += ", ";
            who += "group " + std::to_string(st.st_gid) + (name.empty() ? "" : " (" + name + ")");
        }
    }
    return who;
}

}  // namespace upm::system
