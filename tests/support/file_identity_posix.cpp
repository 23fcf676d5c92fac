/*
 * Compares the device and inode of the open descriptor with those of the path; a failing call on
 * either side gives false.
 */
#include "file_identity.hpp"

#include <sys/stat.h>

namespace upm::testing {

bool holds_entry(std::intptr_t native, const std::filesystem::path& path) {
    struct stat opened {}, expected {};
    return ::fstat(static_cast<int>(native), &opened) == 0 && ::stat(path.c_str(), &expected) == 0 &&
           opened.st_dev == expected.st_dev && opened.st_ino == expected.st_ino;
}

}  // namespace upm::testing
