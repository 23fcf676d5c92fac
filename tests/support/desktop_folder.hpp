#pragma once
// The user's desktop folder as the system names it, found without Qt, so a window test can check
// where a dialog was asked to open: $HOME/Desktop on POSIX (a test moves HOME to a folder of its
// own first), the shell's known Desktop folder on Windows (which no variable moves).

#include <filesystem>

namespace upm::testing {

std::filesystem::path desktop_folder();

}  // namespace upm::testing
