#include "system/environment.hpp"

#include <windows.h>

#include <cstring>

#include "system/windows_text.hpp"

namespace upm::system {

std::string environment_variable(const char* name) {
    const std::wstring wide_name(name, name + std::strlen(name));
    // The value may change between the calls: asked again until it fits.
    std::wstring value;
    for (int attempt = 0; attempt < 4; ++attempt) {
        const DWORD needed =
            ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (needed == 0) return {};
        if (needed < value.size()) {
            value.resize(needed);
            return windows::to_utf8(value);
        }
        value.assign(needed, L'\0');
    }
    return {};
}

}  // namespace upm::system
