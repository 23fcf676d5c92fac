#include "system/environment.hpp"

#include <stdlib.h>

#include "system/windows_text.hpp"

namespace upm::system {

std::filesystem::path environment_path(const char* name) {
    const wchar_t* value = ::_wgetenv(windows::from_utf8(name).c_str());
    return value ? std::filesystem::path(value) : std::filesystem::path();
}

}  // namespace upm::system
