/*
 * Finds where a path really leads by making it absolute, opening it and asking for the handle's
 * final path, while absolute_path and normal_path only respell what they are given.
 */
#include "system/real_path.hpp"

#include <windows.h>

#include <string>

#include "system/windows_text.hpp"

namespace upm::system {

// The entry is opened (a folder too, by FILE_FLAG_BACKUP_SEMANTICS) with links followed and
// asked where it is; GetFinalPathNameByHandleW resolves links, junctions and mapped drives.
std::filesystem::path real_path(const std::filesystem::path& path, std::error_code& error) {
    error.clear();
    const windows::Handle entry(::CreateFileW(windows::long_form(absolute_path(path, error)).c_str(),
                                              FILE_READ_ATTRIBUTES,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    // Checked before the handle, so a failure of absolute_path is reported as itself and not as
    // whatever the open then said.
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

std::filesystem::path absolute_path(const std::filesystem::path& path, std::error_code& error) {
    error.clear();
    if (path.empty()) return path;
    std::wstring buffer(MAX_PATH, L'\0');
    while (true) {
        const DWORD length =
            ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (length == 0) {
            error = windows::last_error();
            return path;
        }
        // On success the length leaves out the terminating zero; when the buffer is too small it
        // is the size needed, zero included. A 300-character result first returns 301, the buffer
        // becomes 301, and the next call returns 300.
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.resize(length);
    }
}

std::filesystem::path normal_path(const std::filesystem::path& path) {
    const std::wstring& text = path.native();
    const bool share = text.size() >= 2 && (text[0] == L'\\' || text[0] == L'/') && (text[1] == L'\\' || text[1] == L'/');
    if (!share) return path.lexically_normal();
    // The two leading separators are set aside and put back as backslashes: //server/share/./a is
    // normalized as server/share/./a and comes out as \\server\share\a.
    return L"\\\\" + std::filesystem::path(text.substr(2)).lexically_normal().native();
}

std::string utf8_of_path(const std::filesystem::path& path) { return windows::to_utf8(path.native()); }

std::optional<std::filesystem::path> open_file_path(std::intptr_t native) {
    return windows::final_path(reinterpret_cast<HANDLE>(native));
}

}  // namespace upm::system
