/*
 * Builds the new content in a temporary file beside the target and renames it over the old name,
 * so whoever opens the path gets either the old content or the new. replace_file_contents resolves
 * and checks the target first, and renames only once the copy is written, flushed and closed
 * without error. The folder is flushed last, because the rename is a change to the folder.
 */
#include "servers/atomic_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace upm::servers {
namespace {

bool is_writable(const std::filesystem::path& file, const struct stat& info) {
    // Root can open a file whose mode has no write bit, so the bits are tested before the open.
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // A write may take only part: if 4 of 10 bytes went out, the next pass offers the
        // remaining 6.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool fill_temporary(int fd, const struct stat& info, std::string_view bytes) {
    // mkostemp creates the file with mode 0600, so the target's permission bits are set
    // explicitly; fchmod ignores the umask.
    if (::fchmod(fd, info.st_mode & 07777) != 0) return false;
    // Only root may hand the file to its old owner; where the file system cannot, the content
    // still matters more than who owns it.
    if (::geteuid() == 0 && ::fchown(fd, info.st_uid, info.st_gid) != 0) {
    }
    return write_all(fd, bytes) && ::fsync(fd) == 0;
}

void sync_folder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);  // the rename is done; a failed folder flush cannot be undone, only not made worse
    ::close(fd);
}

}  // namespace

bool replace_file_contents(const std::filesystem::path& target, std::string_view bytes) {
    std::error_code ec;
    const auto file = std::filesystem::is_symlink(target, ec) ? std::filesystem::canonical(target, ec) : target;
    if (ec) return false;
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || !is_writable(file, info)) return false;

    // A bare file name has an empty parent. The temporary must share the target's folder because
    // rename cannot cross file systems.
    const auto folder = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
    std::string temporary = (folder / ("." + file.filename().native() + ".XXXXXX")).native();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    const bool filled = fill_temporary(fd, info, bytes);
    const bool closed = ::close(fd) == 0;
    if (!filled || !closed || ::rename(temporary.c_str(), file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    sync_folder(folder);
    return true;
}

}  // namespace upm::servers
