#include "text/real_folder.hpp"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <system_error>

namespace upm::text {

RealFolder::RealFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    real_ = std::filesystem::canonical(folder.empty() ? std::filesystem::path(".") : folder, ec);
    if (ec) real_.clear();
}

bool RealFolder::holds_linkless(const std::filesystem::path& path) const {
    return path.is_absolute() && holds(path.lexically_normal());
}

bool RealFolder::holds(const std::filesystem::path& real) const {
    if (real_.empty() || real.empty()) return false;
    // Whole components compare, so "/games/a" never holds "/games/ab".
    return std::mismatch(real_.begin(), real_.end(), real.begin(), real.end()).first == real_.end();
}

std::filesystem::path RealFolder::real_path_inside(const std::filesystem::path& path) const {
    std::error_code ec;
    auto real = std::filesystem::canonical(path, ec);
    return !ec && holds(real) ? real : std::filesystem::path();
}

bool RealFolder::holds_open_file(int fd, const std::filesystem::path& opened_as) const {
    // One call, no stat first: lists of thousands of servers are read through here.
    char shown[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), shown, sizeof shown);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof shown || shown[0] != '/')
        return !real_path_inside(opened_as).empty();
    return holds(std::filesystem::path(std::string(shown, static_cast<std::size_t>(length))));
}

}  // namespace upm::text
