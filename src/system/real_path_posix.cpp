/*
 * Resolves and respells paths through the C++ library, and reads an open descriptor's path from
 * its link under /proc.
 */
#include "system/real_path.hpp"

#include <limits.h>
#include <unistd.h>

#include <string>

namespace upm::system {

std::filesystem::path real_path(const std::filesystem::path& path, std::error_code& error) {
    return std::filesystem::canonical(path, error);
}

std::filesystem::path absolute_path(const std::filesystem::path& path, std::error_code& error) {
    error.clear();
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute;
}

std::filesystem::path normal_path(const std::filesystem::path& path) { return path.lexically_normal(); }

std::string utf8_of_path(const std::filesystem::path& path) { return path.native(); }

std::optional<std::filesystem::path> open_file_path(std::intptr_t native) {
    // One call, no stat first: lists of thousands of servers are read through here.
    char shown[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(native);
    const ssize_t length = ::readlink(link.c_str(), shown, sizeof shown);
    // readlink adds no terminating zero and silently cuts a long target, so a result that fills
    // the buffer is refused as possibly cut. A pipe shows a text such as pipe:[123] instead of a
    // path, which the test for a leading slash turns away.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof shown || shown[0] != '/') return std::nullopt;
    return std::filesystem::path(std::string(shown, static_cast<std::size_t>(length)));
}

}  // namespace upm::system
