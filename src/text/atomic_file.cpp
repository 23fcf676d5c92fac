#include "text/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <system_error>
#include <utility>

#include "text/hex.hpp"
#include "text/real_folder.hpp"

namespace upm::text {
namespace {

// Closes the descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Closes now; false when the close reports a failure (a late write error on some file systems).
    bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

private:
    int fd_;
};

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string temporary_name(const std::string& name) {
    std::random_device random;
    std::string raw;
    for (int i = 0; i < 2; ++i) {
        const auto word = static_cast<std::uint32_t>(random());
        for (int shift = 0; shift < 32; shift += 8) raw += static_cast<char>((word >> shift) & 0xFF);
    }
    return "." + name + "." + hex_text(raw) + ".tmp";
}

// The file the bytes go to: a symlink's target. Empty when a link cannot be followed and the
// target may not be created in its place.
std::filesystem::path resolved(const std::filesystem::path& target, bool create_missing) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(target, ec)) return target;
    auto file = std::filesystem::canonical(target, ec);
    if (!ec) return file;
    // A dangling link is replaced by the new file where missing files may be made.
    return create_missing ? target : std::filesystem::path();
}

void sync_folder(int folder) {
    Descriptor readable(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The rename is done; a failed folder flush cannot be undone, only not made worse.
    if (readable.get() >= 0) ::fsync(readable.get());
}

}  // namespace

bool write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                           const AtomicWriteOptions& options) {
    std::error_code ec;
    if (options.refuse_link && std::filesystem::is_symlink(target, ec)) return false;
    const std::filesystem::path file = options.refuse_link ? target : resolved(target, options.create_missing);
    if (file.empty() || !file.has_filename()) return false;
    std::filesystem::path folder_path = file.has_parent_path() ? file.parent_path() : ".";
    if (!options.confined_to.empty()) {
        // The folder is opened by its real path, the one that was judged.
        folder_path = RealFolder(options.confined_to).real_path_inside(folder_path);
        if (folder_path.empty()) return false;
    }
    const std::string name = file.filename().native();

    // A path handle: the folder need not be readable, only searchable and writable.
    Descriptor folder(::open(folder_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) return false;
    struct stat old {};
    // A refused link shows as what it is, no regular file.
    const bool had_file =
        ::fstatat(folder.get(), name.c_str(), &old, options.refuse_link ? AT_SYMLINK_NOFOLLOW : 0) == 0;
    if (!had_file && (errno != ENOENT || !options.create_missing)) return false;
    if (had_file) {
        if (!S_ISREG(old.st_mode) || ::faccessat(folder.get(), name.c_str(), W_OK, 0) != 0) return false;
        if (options.require_write_bit && (old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
    }

    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = temporary_name(name);
        // A new file gets the usual umask-governed mode; an old file's mode is copied below.
        fd = ::openat(folder.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                      had_file ? 0600 : 0666 & options.most_open_mode);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    Descriptor written(fd);

    bool ok = write_all(fd, bytes);
    if (ok && had_file) ok = ::fchmod(fd, old.st_mode & 07777 & options.most_open_mode) == 0;
    // Only root may hand the file to its old owner; where the file system cannot, the content
    // still matters more than who owns it.
    if (ok && had_file && options.keep_owner && ::geteuid() == 0 && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
    }
    if (ok) ok = ::fsync(fd) == 0;
    if (!written.close()) ok = false;
    if (ok) ok = ::renameat(folder.get(), temporary.c_str(), folder.get(), name.c_str()) == 0;
    if (!ok) {
        ::unlinkat(folder.get(), temporary.c_str(), 0);
        return false;
    }
    sync_folder(folder.get());
    return true;
}

}  // namespace upm::text
