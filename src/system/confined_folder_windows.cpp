#include "system/confined_folder.hpp"

#include <windows.h>

#include <algorithm>
#include <string>

#include "system/real_path.hpp"
#include "system/windows_text.hpp"

// Windows has no openat: a folder is opened by its whole path with FILE_FLAG_OPEN_REPARSE_POINT
// (a link or junction at its own name is opened as itself, and refused), and the path the system
// keeps for the open handle must be the real path that was judged, so no link or junction stood
// anywhere on the way. The handle is held without FILE_SHARE_DELETE, so while the program writes
// into the folder it cannot be renamed, removed or swapped for a link.

namespace upm::system {
namespace {

constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

std::optional<FolderHandle> open_checked(const std::filesystem::path& folder, bool refuse_link, std::error_code& error) {
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
    if (refuse_link) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    const HANDLE handle = ::CreateFileW(windows::long_form(folder).c_str(), FILE_LIST_DIRECTORY | FILE_ADD_FILE |
                                            FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                        kShare, nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = windows::last_error();
        return std::nullopt;
    }
    FolderHandle opened(reinterpret_cast<FolderHandle::Native>(handle));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) {
        error = windows::last_error();
        return std::nullopt;
    }
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = std::make_error_code(std::errc::not_a_directory);
        return std::nullopt;
    }
    if (refuse_link && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
        return std::nullopt;
    }
    return opened;
}

}  // namespace

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
    if (this != &other) {
        if (is_open()) ::CloseHandle(reinterpret_cast<HANDLE>(native_));
        native_ = other.release();
    }
    return *this;
}

FolderHandle::~FolderHandle() {
    if (is_open()) ::CloseHandle(reinterpret_cast<HANDLE>(native_));
}

std::optional<FolderHandle> open_folder(const std::filesystem::path& folder, std::error_code& error) {
    return open_checked(folder, false, error);
}

// Both ways in are the same on Windows: there is no call that opens below a handle refusing links.
std::optional<FolderHandle> open_folder_inside(const std::filesystem::path& outer, const std::filesystem::path& folder,
                                               std::error_code& error, Descent) {
    error.clear();
    const std::filesystem::path real_outer = real_path(outer, error);
    if (error) {
        error = outside_error();
        return std::nullopt;
    }
    const std::filesystem::path real = real_path(folder, error);
    if (error) return std::nullopt;
    const auto inside = [&](const std::filesystem::path& path) {
        return std::mismatch(real_outer.begin(), real_outer.end(), path.begin(), path.end()).first == real_outer.end();
    };
    if (!inside(real)) {
        error = outside_error();
        return std::nullopt;
    }
    // The outer folder may be reached through links of the user's; below it, none.
    auto opened = open_checked(real, real != real_outer, error);
    if (!opened) return std::nullopt;
    const auto now = windows::final_path(reinterpret_cast<HANDLE>(opened->native()));
    if (!now) {
        error = windows::last_error();
        return std::nullopt;
    }
    if (*now != real) {
        // A link or junction was put on the way after the folder was judged.
        error = inside(*now) ? std::make_error_code(std::errc::too_many_symbolic_link_levels) : outside_error();
        return std::nullopt;
    }
    return opened;
}

}  // namespace upm::system
