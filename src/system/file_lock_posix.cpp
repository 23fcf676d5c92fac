#include "system/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <thread>
#include <utility>

namespace upm::system {
namespace {

constexpr int kOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// A lock file root made (the program once run as root) may be one the user can only read; a
// shared lock needs no write access, and neither does an exclusive flock.
int open_lock_file(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | kOpenFlags, 0600);
    if (fd < 0 && errno == EACCES) fd = ::open(file.c_str(), O_RDONLY | kOpenFlags);
    return fd;
}

bool cannot_be_made(int error) {
    return error == EACCES || error == EPERM || error == EROFS || error == ENOENT || error == ENOTDIR;
}

std::string seconds_text(std::chrono::milliseconds wait) {
    const auto tenths = (wait.count() + 50) / 100;
    return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "") + " s";
}

}  // namespace

FileLock::FileLock(const std::filesystem::path& lock_file, std::chrono::milliseconds wait) {
    const int fd = open_lock_file(lock_file);
    if (fd < 0) {
        const int error = errno;
        state_ = cannot_be_made(error) ? State::cannot_be_made : State::refused;
        // O_NOFOLLOW's answer to a link is "too many levels of symbolic links".
        failure_ = error == ELOOP ? FileResult::failure(lock_file, "is a symbolic link")
                                  : FileResult::failure_from_errno(lock_file, error);
        return;
    }
    native_ = fd;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        state_ = State::refused;
        failure_ = FileResult::failure_from_errno(lock_file, errno);
        return;
    }
    // A FIFO or device there would be waited on by whoever reads it next; another user's file
    // could be held by that user for ever.
    if (!S_ISREG(info.st_mode)) {
        state_ = State::refused;
        failure_ = FileResult::failure(lock_file, "is not a regular file");
        return;
    }
    if (info.st_uid != ::geteuid() && info.st_uid != 0) {
        state_ = State::refused;
        failure_ = FileResult::failure(lock_file, "belongs to another user");
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    auto pause = std::chrono::milliseconds(1);
    while (true) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            state_ = State::held;
            return;
        }
        const int error = errno;
        if (error == EINTR) continue;
        if (error != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
            state_ = State::refused;
            failure_ = error == EWOULDBLOCK
                           ? FileResult::failure(lock_file, "still locked by another program after " + seconds_text(wait))
                           : FileResult::failure_from_errno(lock_file, error);
            return;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

FileLock::FileLock(FileLock&& other) noexcept
    : native_(std::exchange(other.native_, -1)), state_(other.state_), failure_(std::move(other.failure_)) {}

FileLock::~FileLock() {
    if (native_ >= 0) ::close(static_cast<int>(native_));  // closing releases the lock
}

}  // namespace upm::system
