#include "system/environment.hpp"

#include <cstdlib>

namespace upm::system {

std::filesystem::path environment_path(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::filesystem::path(value) : std::filesystem::path();
}

}  // namespace upm::system
