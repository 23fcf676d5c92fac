/*
 * Opens the file with full sharing, so that others can still open it and meet only the lock, which
 * LockFileEx takes on the handle.
 */
#include "lock_holder.hpp"

#include <windows.h>

namespace upm::testing {

LockHolder::LockHolder(const std::filesystem::path& lock_file) {
    const HANDLE handle = ::CreateFileW(lock_file.c_str(), GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return;
    native_ = reinterpret_cast<std::intptr_t>(handle);
    OVERLAPPED whole{};
    // Waits, as LOCKFILE_FAIL_IMMEDIATELY is not given. The zeroed OVERLAPPED starts the range at
    // offset 0, and the two MAXDWORD halves give it the greatest length.
    held_ = ::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole) != 0;
}

void LockHolder::release() {
    // Closing the handle releases its lock.
    if (native_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(native_));
    native_ = -1;
    held_ = false;
}

LockHolder::~LockHolder() { release(); }

}  // namespace upm::testing
