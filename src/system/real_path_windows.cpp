#include "system/real_path.hpp"

#include <windows.h>

#include "system/windows_text.hpp"

namespace upm::system {

// The entry is opened (a folder too, by FILE_FLAG_BACKUP_SEMANTICS) with links followed and
// asked where it is; GetFinalPathNameByHandleW resolves links, junctions and mapped drives.
std::filesystem::path real_path(const std::filesystem::path& path, std::error_code& error) {
    error.clear();
    const windows::Handle entry(::CreateFileW(windows::long_form(std::filesystem::absolute(path, error)).c_str(),
                                              FILE_READ_ATTRIBUTES,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (error) return {};
    if (!entry.valid()) {
        error = windows::last_error();
        return {};
    }
    auto real = windows::final_path(entry.get());
    if (!real) {
        error = windows::last_error();
        return {};
    }
    return *real;
}

std::optional<std::filesystem::path> open_file_path(std::intptr_t native) {
    return windows::final_path(reinterpret_cast<HANDLE>(native));
}

}  // namespace upm::system
