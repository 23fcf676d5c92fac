#include "environment.hpp"

#include <stdlib.h>

#include "system/windows_text.hpp"

namespace upm::testing {

std::optional<std::string> environment_variable(const std::string& name) {
    const wchar_t* value = ::_wgetenv(system::windows::from_utf8(name).c_str());
    if (!value) return std::nullopt;
    return system::windows::to_utf8(value);
}

// An empty value removes the variable on Windows, so a set empty one cannot be told from unset.
void set_environment_variable(const std::string& name, const std::optional<std::string>& value) {
    ::_wputenv_s(system::windows::from_utf8(name).c_str(), value ? system::windows::from_utf8(*value).c_str() : L"");
}

}  // namespace upm::testing
