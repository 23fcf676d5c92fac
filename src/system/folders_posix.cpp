/*
 * Makes folders and checks access straight through system calls, handing a failed call's errno
 * back as an error code and an empty code for success.
 */
#include "system/folders.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace upm::system {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

}  // namespace

std::error_code make_private_folders(const std::filesystem::path& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? std::error_code() : std::make_error_code(std::errc::not_a_directory);
    if (errno != ENOENT) return last_error();
    const std::filesystem::path parent = folder.parent_path();
    // A bare relative name has an empty parent and the root is its own parent, so both end the
    // recursion. For a/b/c with only a present, b is made before c.
    if (!parent.empty() && parent != folder) {
        if (const std::error_code error = make_private_folders(parent)) return error;
    }
    // EEXIST counts as done because another process may make the folder after the stat above.
    if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) return {};
    return last_error();
}

std::error_code reading_error(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return last_error();
    struct stat st {};
    const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    ::close(fd);
    return folder ? std::make_error_code(std::errc::is_a_directory) : std::error_code();
}

std::error_code new_file_error(const std::filesystem::path& folder) {
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return last_error();
    return {};
}

std::filesystem::path executable_path() {
    std::error_code ec;
    auto exe = std::filesystem::canonical("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe;
}

}  // namespace upm::system
