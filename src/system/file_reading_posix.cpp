#include "system/file_reading.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifdef SYS_openat2
#include <linux/openat2.h>
#endif

#include <algorithm>
#include <cerrno>

namespace upm::system {
namespace {

// A path with no link on it is its own real path, so when the system opens it refusing every
// link, its name alone says where it lies; only a path with a link on it (or a system without
// openat2) pays for asking where the open file is. Lists of thousands of servers are read
// through here.
int open_linkless(const std::filesystem::path& file, int flags, bool& judged) {
    judged = false;
#ifdef SYS_openat2
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags);
    how.resolve = RESOLVE_NO_SYMLINKS;
    const int fd = static_cast<int>(::syscall(SYS_openat2, AT_FDCWD, file.c_str(), &how, sizeof how));
    if (fd >= 0 || errno == ENOENT || errno == ENOTDIR) {
        judged = true;
        return fd;
    }
    // ELOOP (a link on the path), ENOSYS, EPERM (a filter refusing the call): the long way.
#endif
    return ::open(file.c_str(), flags);
}

}  // namespace

ReadableFile::~ReadableFile() {
    if (native_ != kClosed) ::close(static_cast<int>(native_));
}

Opened open_for_reading(const std::filesystem::path& file, ReadingOpen how) {
    // O_NONBLOCK keeps a FIFO standing in for the file from hanging the program.
    const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (how.refuse_link ? O_NOFOLLOW : 0);
    Opened opened;
    const int fd = how.no_link_on_path ? open_linkless(file, flags, opened.judged) : ::open(file.c_str(), flags);
    opened.missing = fd < 0 && (errno == ENOENT || errno == ENOTDIR);
    if (fd >= 0) opened.file.emplace(fd);
    return opened;
}

std::optional<ReadStart> read_start(std::intptr_t native, std::size_t limit) {
    const int fd = static_cast<int>(native);
    // Sized from the file's own length (plus one byte to notice growth), never beyond the limit.
    struct stat info {};
    const bool known = ::fstat(fd, &info) == 0;
    const std::size_t size_hint = known && info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0;
    // A regular file that gave all the bytes its length promised is read; asking once more
    // for the end costs a call per file, and lists read thousands of small files.
    const bool sized = size_hint > 0 && S_ISREG(info.st_mode);
    ReadStart result;
    result.regular = known && S_ISREG(info.st_mode);
    result.bytes.resize(std::min(size_hint, limit) + 1);
    std::size_t filled = 0;
    bool failed = false;
    while (true) {
        if (filled == result.bytes.size()) {
            if (filled > limit) break;
            result.bytes.resize(std::min(filled * 2, limit + 1));
        }
        const ssize_t n = ::read(fd, result.bytes.data() + filled, result.bytes.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed = true;
        if (n <= 0) break;
        filled += static_cast<std::size_t>(n);
        if (sized && filled == size_hint) break;
    }
    if (failed) return std::nullopt;
    result.cut = filled > limit;
    result.bytes.resize(result.cut ? limit : filled);
    return result;
}

}  // namespace upm::system
