#include "system/user_identity.hpp"

#include <sys/stat.h>
#include <unistd.h>

namespace upm::system {

namespace {

UserId from_uid(uid_t uid) { return UserId{std::to_string(uid)}; }

}  // namespace

UserId current_user() { return from_uid(::geteuid()); }

bool is_superuser(const UserId& user) { return user == from_uid(0); }

std::optional<UserId> owner_of(const std::filesystem::path& path, Links links) {
    struct stat st {};
    const int result = links == Links::own ? ::lstat(path.c_str(), &st) : ::stat(path.c_str(), &st);
    if (result != 0) return std::nullopt;
    return from_uid(st.st_uid);
}

}  // namespace upm::system
