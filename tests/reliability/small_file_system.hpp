#pragma once
// A tiny tmpfs of a test's own, mounted inside a temporary folder, that can be filled to the last
// byte or turned read-only: the two ways a disk refuses a save that a test can make for real.

#include <filesystem>
#include <string>

#include "temp_dir.hpp"

namespace upm::testing {

class SmallFileSystem {
public:
    SmallFileSystem();  // mounts; see mounted()
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why_not() const { return why_not_; }  // when not mounted
    const std::filesystem::path& path() const { return root_; }

    // Writes a filler file until no block is left; a new file can still be made, but not written.
    bool fill();
    bool make_read_only();

private:
    TempDir holder_;
    std::filesystem::path root_;
    bool mounted_ = false;
    std::string why_not_;
};

}  // namespace upm::testing
