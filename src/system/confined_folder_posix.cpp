#include "system/confined_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifdef SYS_openat2
#include <linux/openat2.h>
#endif

#include <algorithm>
#include <cerrno>
#include <string>

namespace upm::system {
namespace {

std::error_code from_errno(int error) { return {error, std::generic_category()}; }

// O_PATH: the folder need not be readable, only searchable and writable.
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

std::optional<FolderHandle> checked_folder(int fd, std::error_code& error) {
    if (fd < 0) {
        error = from_errno(errno);
        return std::nullopt;
    }
    FolderHandle handle(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error = from_errno(errno);
        return std::nullopt;
    }
    if (!S_ISDIR(info.st_mode)) {
        error = from_errno(ENOTDIR);
        return std::nullopt;
    }
    return handle;
}

// One name at a time, none of them a link: O_NOFOLLOW makes the open of a link give the link
// itself, which is no folder.
std::optional<FolderHandle> descend_name_by_name(FolderHandle outer, const std::filesystem::path& relative,
                                                 std::error_code& error) {
    FolderHandle current = std::move(outer);
    for (const auto& name : relative) {
        if (name.empty() || name == ".") continue;
        if (name == "..") {
            error = outside_error();
            return std::nullopt;
        }
        auto next = checked_folder(
            ::openat(static_cast<int>(current.native()), name.c_str(), kFolderFlags | O_NOFOLLOW), error);
        if (!next) return std::nullopt;
        current = std::move(*next);
    }
    return current;
}

// The whole way in one call that refuses links and every way out; nothing with error unset when
// this system does not have the call (too old a kernel, or a filter refusing it).
std::optional<FolderHandle> descend_at_once(const FolderHandle& outer, const std::filesystem::path& relative,
                                            std::error_code& error, bool& unavailable) {
    unavailable = true;
#ifdef SYS_openat2
    open_how how{};
    how.flags = static_cast<std::uint64_t>(kFolderFlags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const int fd =
        static_cast<int>(::syscall(SYS_openat2, static_cast<int>(outer.native()), relative.c_str(), &how, sizeof how));
    if (fd < 0 && (errno == ENOSYS || errno == EPERM || errno == E2BIG)) return std::nullopt;
    unavailable = false;
    // A link on the way (ELOOP) or a way out (EXDEV) appeared after the folder was judged.
    if (fd < 0 && errno == EXDEV) {
        error = outside_error();
        return std::nullopt;
    }
    return checked_folder(fd, error);
#else
    (void)outer;
    (void)relative;
    (void)error;
    return std::nullopt;
#endif
}

}  // namespace

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
    if (this != &other) {
        if (is_open()) ::close(static_cast<int>(native_));
        native_ = other.release();
    }
    return *this;
}

FolderHandle::~FolderHandle() {
    if (is_open()) ::close(static_cast<int>(native_));
}

std::optional<FolderHandle> open_folder(const std::filesystem::path& folder, std::error_code& error) {
    return checked_folder(::open(folder.c_str(), kFolderFlags), error);
}

std::optional<FolderHandle> open_folder_inside(const std::filesystem::path& outer, const std::filesystem::path& folder,
                                               std::error_code& error, Descent descent) {
    error.clear();
    // An outer folder that is not there holds nothing.
    const std::filesystem::path real_outer = std::filesystem::canonical(outer, error);
    if (error) {
        error = outside_error();
        return std::nullopt;
    }
    const std::filesystem::path real = std::filesystem::canonical(folder, error);
    if (error) return std::nullopt;
    // Whole names compare, so "/games/a" never holds "/games/ab".
    if (std::mismatch(real_outer.begin(), real_outer.end(), real.begin(), real.end()).first != real_outer.end()) {
        error = outside_error();
        return std::nullopt;
    }
    auto opened_outer = open_folder(real_outer, error);
    if (!opened_outer) return std::nullopt;
    const std::filesystem::path relative = real.lexically_relative(real_outer);
    if (relative.empty() || relative == ".") return opened_outer;
    if (descent == Descent::automatic) {
        bool unavailable = false;
        auto opened = descend_at_once(*opened_outer, relative, error, unavailable);
        if (!unavailable) return opened;
    }
    return descend_name_by_name(std::move(*opened_outer), relative, error);
}

}  // namespace upm::system
