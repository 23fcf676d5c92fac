/*
 * Judges whether a path lies in one folder: the constructor resolves the folder once into real_,
 * and the public methods resolve, normalise or look up what they are given before holds() compares
 * it with real_ component by component.
 */
#include "text/real_folder.hpp"

#include <algorithm>
#include <system_error>

#include "system/real_path.hpp"

namespace upm::text {

RealFolder::RealFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    real_ = system::real_path(folder.empty() ? std::filesystem::path(".") : folder, ec);
    if (ec) real_.clear();
}

bool RealFolder::holds_linkless(const std::filesystem::path& path) const {
    // Normalising folds dot-dot steps first, so "/games/a/../b" is compared as "/games/b" and
    // "/games/a" does not hold it.
    return path.is_absolute() && holds(path.lexically_normal());
}

bool RealFolder::holds(const std::filesystem::path& real) const {
    // An empty real_ has no component that could differ, so without this test it would match every
    // path.
    if (real_.empty() || real.empty()) return false;
    // Whole components compare, so "/games/a" never holds "/games/ab".
    return std::mismatch(real_.begin(), real_.end(), real.begin(), real.end()).first == real_.end();
}

std::filesystem::path RealFolder::real_path_inside(const std::filesystem::path& path) const {
    std::error_code ec;
    auto real = system::real_path(path, ec);
    return !ec && holds(real) ? real : std::filesystem::path();
}

bool RealFolder::holds_open_file(std::intptr_t native, const std::filesystem::path& opened_as) const {
    const auto shown = system::open_file_path(native);
    if (!shown) return !real_path_inside(opened_as).empty();
    return holds(*shown);
}

}  // namespace upm::text
