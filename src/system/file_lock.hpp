#pragma once
// An advisory lock held on a lock file for as long as the object lives, so that programs changing
// one file take turns. Taking it never hangs: a lock another program holds is waited for a bounded
// time, and a lock file that is not plainly the user's is refused instead of used.

#include <chrono>
#include <cstdint>
#include <filesystem>

#include "system/file_result.hpp"

namespace upm::system {

class FileLock {
public:
    enum class State {
        held,            // the lock is ours until the object goes
        cannot_be_made,  // no lock file can be opened or made there (a read-only or unwritable
                         // folder, a missing one): the write that wanted it fails on its own
        refused,         // the lock file is a link, no regular file, another user's, or the lock
                         // stayed taken for the whole wait; failure() names the file and why
    };

    // Opens the lock file, or makes it (mode 0600), never following a link at its name nor waiting
    // on a FIFO there; only a regular file of the user's or root's serves. Then tries for the
    // exclusive lock until wait has passed.
    FileLock(const std::filesystem::path& lock_file, std::chrono::milliseconds wait);
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&&) = delete;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();  // releases the lock

    State state() const { return state_; }
    bool held() const { return state_ == State::held; }
    bool refused() const { return state_ == State::refused; }
    // Ok when held; otherwise the lock file's path and what was wrong.
    const FileResult& failure() const { return failure_; }

private:
    std::intptr_t native_ = -1;  // a descriptor on POSIX, a HANDLE on Windows
    State state_ = State::cannot_be_made;
    FileResult failure_;
};

}  // namespace upm::system
