/*
 * Reads the file information of two handles, the caller's and one opened here on the path, and
 * compares volume serial and file index. The caller's handle stays open.
 */
#include "file_identity.hpp"

#include <windows.h>

namespace upm::testing {
namespace {

// info may be read only after this returned true.
bool identity(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
    return handle != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(handle, &info) != 0;
}

}  // namespace

bool holds_entry(std::intptr_t native, const std::filesystem::path& path) {
    BY_HANDLE_FILE_INFORMATION opened{}, expected{};
    if (!identity(reinterpret_cast<HANDLE>(native), opened)) return false;
    // Opened only to be asked; a folder needs FILE_FLAG_BACKUP_SEMANTICS.
    const HANDLE entry = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const bool known = identity(entry, expected);
    // Can be closed before the comparison, since expected holds its own copy of the numbers.
    if (entry != INVALID_HANDLE_VALUE) ::CloseHandle(entry);
    // The file index comes in two halves, and both must match.
    return known && opened.dwVolumeSerialNumber == expected.dwVolumeSerialNumber &&
           opened.nFileIndexHigh == expected.nFileIndexHigh && opened.nFileIndexLow == expected.nFileIndexLow;
}

}  // namespace upm::testing
