#pragma once
// A file held the way a save in progress holds its temporary file, so that a test can show that
// another save leaves it alone: locked with flock on POSIX, open without sharing on Windows.

#include <cstdint>
#include <filesystem>

namespace upm::testing {

class HeldFile {
public:
    // Holds the existing file until the end of the scope; held() says whether that worked.
    explicit HeldFile(const std::filesystem::path& file);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    bool held() const { return held_; }

private:
    std::intptr_t native_ = -1;
    bool held_ = false;
};

}  // namespace upm::testing
