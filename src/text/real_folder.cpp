#include "text/real_folder.hpp"

#include <algorithm>
#include <system_error>

namespace upm::text {

RealFolder::RealFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    real_ = std::filesystem::canonical(folder.empty() ? std::filesystem::path(".") : folder, ec);
    if (ec) real_.clear();
}

std::filesystem::path RealFolder::real_path_inside(const std::filesystem::path& path) const {
    if (real_.empty()) return {};
    std::error_code ec;
    auto real = std::filesystem::canonical(path, ec);
    if (ec) return {};
    // Whole components compare, so "/games/a" never holds "/games/ab".
    const auto [folder_end, path_at] = std::mismatch(real_.begin(), real_.end(), real.begin(), real.end());
    if (folder_end != real_.end()) return {};
    return real;
}

}  // namespace upm::text
