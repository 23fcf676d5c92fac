/*
 * Takes an exclusive flock on a descriptor of its own, waiting while another holder has it;
 * closing the descriptor gives it up.
 */
#include "lock_holder.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace upm::testing {

LockHolder::LockHolder(const std::filesystem::path& lock_file) {
    const int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    native_ = fd;
    held_ = ::flock(fd, LOCK_EX) == 0;
}

void LockHolder::release() {
    if (native_ != -1) ::close(static_cast<int>(native_));
    // Makes a second release, such as the destructor's after an explicit one, do nothing.
    native_ = -1;
    held_ = false;
}

LockHolder::~LockHolder() { release(); }

}  // namespace upm::testing
