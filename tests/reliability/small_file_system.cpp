/*
 * Mounts a 256 KiB tmpfs inside a temporary folder, so that a save can fail there on a full disk
 * or a read-only one. A refused mount is recorded, not thrown, so callers check mounted() before
 * relying on the other calls.
 */
#include "small_file_system.hpp"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace upm::testing {

SmallFileSystem::SmallFileSystem() : root_(holder_ / "mnt") {
    std::filesystem::create_directory(root_);
    if (::mount("tmpfs", root_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k,mode=0755") == 0) {
        mounted_ = true;
    } else {
        why_not_ = std::string("mounting a tmpfs is not permitted here (") + std::strerror(errno) +
                   "); run the test as root in a container or VM that allows mount";
    }
}

SmallFileSystem::~SmallFileSystem() {
    // Runs before holder_ is destroyed; MNT_DETACH lets the unmount succeed even with a file there
    // still open.
    if (mounted_) ::umount2(root_.c_str(), MNT_DETACH);
}

bool SmallFileSystem::fill() {
    const std::vector<char> block(4096, 'f');
    const int fd = ::open((root_ / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    // Read before close, which may change errno.
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
}

bool SmallFileSystem::make_read_only() {
    return ::mount(nullptr, root_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
}

}  // namespace upm::testing
