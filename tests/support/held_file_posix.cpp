/*
 * Takes an exclusive flock through a read-only descriptor, and closing that descriptor in the
 * destructor gives it up.
 */
#include "held_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace upm::testing {

HeldFile::HeldFile(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    native_ = fd;
    held_ = fd >= 0 && ::flock(fd, LOCK_EX) == 0;
}

HeldFile::~HeldFile() {
    // Tests native_ and not held_, so a descriptor whose flock failed is closed too.
    if (native_ >= 0) ::close(static_cast<int>(native_));
}

}  // namespace upm::testing
