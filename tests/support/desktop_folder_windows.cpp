/*
 * Asks the shell for the folder, giving an empty path on failure.
 */
#include "desktop_folder.hpp"

#include <windows.h>
// After windows.h, which these need.
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

namespace upm::testing {

std::filesystem::path desktop_folder() {
    PWSTR found = nullptr;
    std::filesystem::path folder;
    // KF_FLAG_DONT_VERIFY returns the path even where the folder doesn't exist.
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Desktop, KF_FLAG_DONT_VERIFY, nullptr, &found)) && found)
        folder = found;
    ::CoTaskMemFree(found);
    return folder;
}

}  // namespace upm::testing
