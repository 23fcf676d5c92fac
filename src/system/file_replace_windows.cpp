#include "system/file_replace.hpp"

#include <windows.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "system/windows_text.hpp"

namespace upm::system {
namespace {

constexpr std::size_t kRandomDigits = 16;

std::wstring temporary_name(const std::wstring& name) {
    std::random_device random;
    static constexpr wchar_t kDigits[] = L"0123456789abcdef";
    std::wstring digits;
    for (int i = 0; i < 2; ++i) {
        const auto word = static_cast<std::uint32_t>(random());
        for (int shift = 0; shift < 32; shift += 4) digits += kDigits[(word >> shift) & 0xF];
    }
    return L"." + name + L"." + digits + L".tmp";
}

bool is_hex_digit(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F') || (c >= L'a' && c <= L'f'); }

// A writer holds its temporary file open without sharing until it takes the file's place, so one
// that opens for deletion lost its writer (a save killed midway) and is removed: it may hold a
// copy of a secret.
void remove_stale_temporaries(const std::filesystem::path& folder, const std::wstring& name) {
    WIN32_FIND_DATAW found{};
    const std::wstring pattern = windows::long_form(folder / (L"." + name + L".*.tmp"));
    const HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    std::vector<std::wstring> names;
    do {
        const std::wstring entry = found.cFileName;
        const std::wstring prefix = L"." + name + L".";
        const std::wstring rest = entry.substr(std::min(entry.size(), prefix.size()));
        if (entry.starts_with(prefix) && rest.size() == kRandomDigits + 4 && rest.ends_with(L".tmp") &&
            std::all_of(rest.begin(), rest.begin() + kRandomDigits, is_hex_digit) &&
            !(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
            names.push_back(entry);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    for (const auto& entry : names) {
        const HANDLE stale = ::CreateFileW(windows::long_form(folder / entry).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                           FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (stale != INVALID_HANDLE_VALUE) ::CloseHandle(stale);
    }
}

FileResult failure(const std::filesystem::path& file, DWORD error) {
    return FileResult::failure(file, std::error_code(static_cast<int>(error), std::system_category()));
}

}  // namespace

FileResult replace_in_folder(const FolderHandle& folder, const std::filesystem::path& folder_path,
                             const std::filesystem::path& file, std::string_view bytes, const ReplaceOptions& options) {
    // The folder as it is now, by its handle, which keeps it from being moved meanwhile.
    const auto real_folder = windows::final_path(reinterpret_cast<HANDLE>(folder.native()));
    if (!real_folder) return FileResult::failure(folder_path, windows::last_error());
    const std::wstring name = file.filename().native();
    const std::filesystem::path target = *real_folder / name;
    const std::wstring target_text = windows::long_form(target);

    WIN32_FILE_ATTRIBUTE_DATA old{};
    const bool had_file = ::GetFileAttributesExW(target_text.c_str(), GetFileExInfoStandard, &old) != 0;
    if (!had_file) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_NOT_FOUND || !options.create_missing) return failure(file, error);
    } else {
        if (old.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            return FileResult::failure(file, std::make_error_code(std::errc::is_a_directory));
        if ((old.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && options.refuse_link)
            return FileResult::failure(file, std::make_error_code(std::errc::too_many_symbolic_link_levels));
        if (old.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return FileResult::failure(file, "not a regular file");
        // What the user marked read-only stays as it is, for everyone.
        if (old.dwFileAttributes & FILE_ATTRIBUTE_READONLY) return FileResult::failure(file, "is read-only");
        // A device name (NUL, CON, COM1) answers as a file of no attributes to speak of: opened
        // for its attributes alone, which never waits nor takes a device for reading, it shows
        // what it is, and nothing is moved onto it.
        const windows::Handle existing(::CreateFileW(target_text.c_str(), FILE_READ_ATTRIBUTES,
                                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!existing.valid()) return failure(file, ::GetLastError());
        if (::GetFileType(existing.get()) != FILE_TYPE_DISK) return FileResult::failure(file, "not a regular file");
        // A file another program holds open without sharing its deletion cannot be replaced: said
        // before anything is written (Wine's ReplaceFileW leaves a file of its own beside it).
        const windows::Handle replaceable(::CreateFileW(target_text.c_str(), DELETE,
                                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (const DWORD error = replaceable.valid() ? 0 : ::GetLastError();
            error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
            return failure(file, error);
    }

    remove_stale_temporaries(*real_folder, name);
    std::wstring temporary;
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 16 && handle == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = windows::long_form(*real_folder / temporary_name(name));
        handle = ::CreateFileW(temporary.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
    }
    // The new content goes into the folder first, so a full disk or a folder that refuses new
    // files is the folder's failure.
    if (handle == INVALID_HANDLE_VALUE) return failure(folder_path, ::GetLastError());
    DWORD error = 0;
    for (std::string_view rest = bytes; !rest.empty() && error == 0;) {
        DWORD done = 0;
        const auto size = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 1u << 30));
        if (!::WriteFile(handle, rest.data(), size, &done, nullptr)) error = ::GetLastError();
        else if (done == 0) error = ERROR_DISK_FULL;
        rest.remove_prefix(done);
    }
    if (error == 0 && !::FlushFileBuffers(handle)) error = ::GetLastError();
    ::CloseHandle(handle);
    if (error != 0) {
        ::DeleteFileW(temporary.c_str());
        return failure(folder_path, error);
    }
    // Closed before it moves (ReplaceFileW and MoveFileExW need that): a save that starts in the
    // moment between may take it for a leftover, and then this one fails and says so.
    // ReplaceFileW keeps the old file's attributes and access list on the new content.
    bool moved = had_file && ::ReplaceFileW(target_text.c_str(), temporary.c_str(), nullptr,
                                            REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
    // A file another program holds open without sharing refuses ReplaceFileW so, and then
    // MoveFileExW only with "access denied": the first answer is the one that says why.
    const DWORD replace_error = moved || !had_file ? 0 : ::GetLastError();
    const bool held = replace_error == ERROR_SHARING_VIOLATION || replace_error == ERROR_LOCK_VIOLATION ||
                      replace_error == ERROR_UNABLE_TO_REMOVE_REPLACED;
    if (!moved && !held)
        moved = ::MoveFileExW(temporary.c_str(), target_text.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!moved) {
        error = held ? replace_error : ::GetLastError();
        ::DeleteFileW(temporary.c_str());
        return failure(file, error);
    }
    // The permission bits and owners of POSIX have no part here: a new file gets the folder's
    // inherited access list, a replaced one keeps its own.
    return FileResult::success();
}

}  // namespace upm::system
