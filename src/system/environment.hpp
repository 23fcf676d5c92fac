#pragma once
// The process's environment variables that name files.

#include <filesystem>

namespace upm::system {

// The variable's value as a file system name, every letter kept: the bytes on POSIX, the wide
// value on Windows (whose narrow environment is in the ANSI code page, which has no room for most
// letters). Empty when the variable is unset or empty.
std::filesystem::path environment_path(const char* name);

}  // namespace upm::system
