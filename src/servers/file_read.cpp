/*
 * Reads the start of a file into a buffer one byte longer than the limit, so the same pass shows
 * whether more follows.
 */
#include "servers/file_read.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace upm::servers {

std::optional<FileStart> read_file_start(const std::filesystem::path& file, std::size_t limit) {
    // O_NONBLOCK keeps a FIFO standing in for the file from hanging the window.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    FileStart result;
    // With a limit of 4, a 4-byte file fills 4 of 5 bytes and is whole; a longer one fills all 5
    // and is trimmed to 4.
    result.bytes.resize(limit + 1);
    std::size_t filled = 0;
    bool failed = false;
    while (filled < result.bytes.size()) {
        const ssize_t n = ::read(fd, result.bytes.data() + filled, result.bytes.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed = true;
        if (n <= 0) break;
        filled += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (failed) return std::nullopt;
    result.cut = filled > limit;
    result.bytes.resize(result.cut ? limit : filled);
    return result;
}

}  // namespace upm::servers
