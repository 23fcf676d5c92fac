/*
 * Copies a variable's value out of getenv's storage, unconverted.
 */
#include "system/environment.hpp"

#include <cstdlib>

namespace upm::system {

std::string environment_variable(const char* name) {
    const char* value = std::getenv(name);
    // Building std::string from null is undefined.
    return value ? std::string(value) : std::string();
}

}  // namespace upm::system
