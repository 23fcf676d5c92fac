/*
 * Makes missing folders parent first, and learns by really opening something whether a file can be
 * read or a folder takes a new file. Paths from a caller go through windows::long_form on their
 * way to the system. Failures come back as error codes, except that executable_path shows one as
 * an empty path.
 */
#include "system/folders.hpp"

#include <windows.h>

#include <string>

#include "system/windows_text.hpp"

namespace upm::system {

// On Windows a new folder inherits its parent's access list: the user's own folders (the profile)
// are private already, and the program adds nothing of its own.
std::error_code make_private_folders(const std::filesystem::path& folder) {
    const DWORD attributes = ::GetFileAttributesW(windows::long_form(folder).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? std::error_code()
                                                       : std::make_error_code(std::errc::not_a_directory);
    const DWORD missing = ::GetLastError();
    // The first code means only the last name is missing, the second that a folder above it is
    // too; another error, such as access denied, ends the work here.
    if (missing != ERROR_FILE_NOT_FOUND && missing != ERROR_PATH_NOT_FOUND) return windows::last_error();
    const std::filesystem::path parent = folder.parent_path();
    if (!parent.empty() && parent != folder) {
        if (const std::error_code error = make_private_folders(parent)) return error;
    }
    if (::CreateDirectoryW(windows::long_form(folder).c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS)
        return {};
    return windows::last_error();
}

std::error_code reading_error(const std::filesystem::path& file) {
    // FILE_FLAG_BACKUP_SEMANTICS is what lets a folder be opened at all; without it a folder would
    // fail here and never reach the directory check below.
    const windows::Handle opened(::CreateFileW(windows::long_form(file).c_str(), GENERIC_READ,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!opened.valid()) return windows::last_error();
    BY_HANDLE_FILE_INFORMATION info{};
    const bool folder =
        ::GetFileInformationByHandle(opened.get(), &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    return folder ? std::make_error_code(std::errc::is_a_directory) : std::error_code();
}

// Asked by trying: a folder's access list decides, and only making a file shows what it says.
std::error_code new_file_error(const std::filesystem::path& folder) {
    const HANDLE probe = ::CreateFileW(windows::long_form(folder / L".upm-write-probe.tmp").c_str(), GENERIC_WRITE, 0,
                                       nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        if (::GetLastError() == ERROR_FILE_EXISTS) return {};
        return windows::last_error();
    }
    ::CloseHandle(probe);
    return {};
}

std::filesystem::path executable_path() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 6; ++attempt) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        // A path that does not fit is cut and the length comes back equal to the buffer's size, so
        // only a smaller value is a whole path. The buffer grows from 260 through 520 up to 8320
        // characters on the sixth try.
        if (length < buffer.size()) {
            buffer.resize(length);
            return windows::plain_form(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
    return {};
}

}  // namespace upm::system
