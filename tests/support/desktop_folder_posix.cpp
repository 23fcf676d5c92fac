/*
 * Reads HOME at each call; unset, it gives the relative path "Desktop".
 */
#include "desktop_folder.hpp"

#include <cstdlib>

namespace upm::testing {

std::filesystem::path desktop_folder() {
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : "") / "Desktop";
}

}  // namespace upm::testing
