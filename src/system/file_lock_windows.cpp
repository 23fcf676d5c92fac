#include "system/file_lock.hpp"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <string>
#include <thread>
#include <utility>

#include "system/user_identity.hpp"
#include "system/windows_text.hpp"

namespace upm::system {
namespace {

constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A link at the name is opened as itself (FILE_FLAG_OPEN_REPARSE_POINT), so it can be refused.
// A lock file the user may only read still takes the lock: LockFileEx needs no write access.
HANDLE open_lock_file(const std::filesystem::path& file) {
    HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, kShare, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED)
        handle = ::CreateFileW(file.c_str(), GENERIC_READ, kShare, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    return handle;
}

bool cannot_be_made(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
           error == ERROR_WRITE_PROTECT || error == ERROR_DIRECTORY;
}

std::optional<UserId> owner_of_handle(HANDLE handle) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                          &descriptor) != ERROR_SUCCESS)
        return std::nullopt;
    LPWSTR text = nullptr;
    std::optional<UserId> id;
    if (owner && ::ConvertSidToStringSidW(owner, &text)) {
        id = UserId{windows::to_utf8(text)};
        ::LocalFree(text);
    }
    ::LocalFree(descriptor);
    return id;
}

std::string seconds_text(std::chrono::milliseconds wait) {
    const auto tenths = (wait.count() + 50) / 100;
    return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "") + " s";
}

}  // namespace

FileLock::FileLock(const std::filesystem::path& lock_file, std::chrono::milliseconds wait) {
    const HANDLE handle = open_lock_file(lock_file);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // A folder at the name answers "access denied" too, but the folder it lies in takes files:
        // the writes would go on unlocked, so it is refused as POSIX refuses it.
        if (const DWORD attributes = ::GetFileAttributesW(lock_file.c_str());
            error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            state_ = State::refused;
            failure_ = FileResult::failure(lock_file, "is not a regular file");
            return;
        }
        state_ = cannot_be_made(error) ? State::cannot_be_made : State::refused;
        failure_ = FileResult::failure(lock_file, std::error_code(static_cast<int>(error), std::system_category()));
        return;
    }
    native_ = reinterpret_cast<std::intptr_t>(handle);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) {
        state_ = State::refused;
        failure_ = FileResult::failure(lock_file, windows::last_error());
        return;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        state_ = State::refused;
        failure_ = FileResult::failure(lock_file, "is a symbolic link or junction");
        return;
    }
    // A pipe, a device or a folder there would be waited on or cannot be locked.
    if (::GetFileType(handle) != FILE_TYPE_DISK || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        state_ = State::refused;
        failure_ = FileResult::failure(lock_file, "is not a regular file");
        return;
    }
    // A file system that keeps no owners (FAT) answers nothing: the lock file is then used.
    if (const auto owner = owner_of_handle(handle); owner && *owner != current_user() && !is_superuser(*owner)) {
        state_ = State::refused;
        failure_ = FileResult::failure(lock_file, "belongs to another user");
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    auto pause = std::chrono::milliseconds(1);
    while (true) {
        OVERLAPPED whole{};
        if (::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
            state_ = State::held;
            return;
        }
        const DWORD error = ::GetLastError();
        const bool taken = error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING;
        if (!taken || std::chrono::steady_clock::now() >= deadline) {
            state_ = State::refused;
            failure_ = taken ? FileResult::failure(lock_file, "still locked by another program after " + seconds_text(wait))
                             : FileResult::failure(lock_file, std::error_code(static_cast<int>(error), std::system_category()));
            return;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

FileLock::FileLock(FileLock&& other) noexcept
    : native_(std::exchange(other.native_, -1)), state_(other.state_), failure_(std::move(other.failure_)) {}

FileLock::~FileLock() {
    // Closing the handle releases the lock.
    if (native_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(native_));
}

}  // namespace upm::system
