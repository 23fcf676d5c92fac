#pragma once
// A lock another holder keeps on a lock file, taken with the system's own call rather than the
// program's lock class: flock on POSIX, LockFileEx on Windows, each on a descriptor or handle of
// its own, so that the program's lock on the same file has to wait for it.

#include <cstdint>
#include <filesystem>

namespace upm::testing {

class LockHolder {
public:
    // Opens (or makes) the file and takes the exclusive lock, waiting as long as that takes.
    explicit LockHolder(const std::filesystem::path& lock_file);
    ~LockHolder();  // releases it
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool held() const { return held_; }
    void release();

private:
    std::intptr_t native_ = -1;  // a descriptor on POSIX, a HANDLE on Windows
    bool held_ = false;
};

}  // namespace upm::testing
