#include "system/file_replace.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace upm::system {
namespace {

// Closes the descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// 0, or the errno value of the write that failed (ENOSPC for a write that took nothing).
int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return ENOSPC;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

// Temporary files are named "." + name + "." + 16 hexadecimal digits + ".tmp".
constexpr std::size_t kRandomDigits = 16;
constexpr std::string_view kTemporarySuffix = ".tmp";

std::string temporary_name(const std::string& name) {
    std::random_device random;
    std::string raw;
    for (int i = 0; i < 2; ++i) {
        const auto word = static_cast<std::uint32_t>(random());
        for (int shift = 0; shift < 32; shift += 8) raw += static_cast<char>((word >> shift) & 0xFF);
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string digits;
    for (const char c : raw) {
        digits += kDigits[static_cast<unsigned char>(c) >> 4];
        digits += kDigits[static_cast<unsigned char>(c) & 0xF];
    }
    return "." + name + "." + digits + std::string(kTemporarySuffix);
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// A temporary file this program writes beside the file name, its digits in either case (earlier
// versions wrote lower-case ones). Nothing less distinctive is taken for ours: a user's own
// ".name.backup" stays.
bool is_our_temporary(std::string_view entry, const std::string& name) {
    const std::string prefix = "." + name + ".";
    if (!entry.starts_with(prefix)) return false;
    const std::string_view rest = entry.substr(prefix.size());
    return rest.size() == kRandomDigits + kTemporarySuffix.size() && rest.ends_with(kTemporarySuffix) &&
           std::all_of(rest.begin(), rest.begin() + kRandomDigits, is_hex_digit);
}

bool lock(int fd, int how) {
    int result;
    do result = ::flock(fd, how);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

// A writer holds a lock on its temporary file until the rename, so one that can be locked lost
// its writer (a save killed midway) and is removed: it may hold a copy of a secret.
void remove_stale_temporaries(int folder, const std::string& name) {
    std::vector<std::string> found;
    {
        const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (listing < 0) return;
        DIR* dir = ::fdopendir(listing);
        if (!dir) {
            ::close(listing);
            return;
        }
        while (const dirent* entry = ::readdir(dir))
            if (is_our_temporary(entry->d_name, name)) found.emplace_back(entry->d_name);
        ::closedir(dir);
    }
    for (const std::string& entry : found) {
        const Descriptor fd(::openat(folder, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat info {};
        if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        if (lock(fd.get(), LOCK_EX | LOCK_NB)) ::unlinkat(folder, entry.c_str(), 0);
    }
}

struct Temporary {
    Descriptor fd;  // open and locked until the rename
    std::string name;
};

// The old file's mode and owner (when there is one) and the bytes, flushed: 0, or the errno
// value of the step that failed.
int fill(int fd, std::string_view bytes, const struct stat* old, const ReplaceOptions& options) {
    if (const int error = write_all(fd, bytes)) return error;
    if (old && ::fchmod(fd, old->st_mode & 07777 & options.most_open_mode) != 0) return errno;
    // Only root may hand the file to anyone; where the file system cannot, the content still
    // matters more than who owns it.
    struct stat folder {};
    if (old && !options.owner_folder.empty() && ::geteuid() == 0 && ::stat(options.owner_folder.c_str(), &folder) == 0) {
        const bool keep = old->st_uid == 0 || old->st_uid == folder.st_uid;
        if (::fchown(fd, keep ? old->st_uid : folder.st_uid, keep ? old->st_gid : static_cast<gid_t>(-1)) != 0) {
        }
    }
    return ::fsync(fd) == 0 ? 0 : errno;
}

// Names a file made with O_TMPFILE; its content is complete by then.
std::optional<std::string> link_unnamed(int fd, int folder, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string temporary = temporary_name(name);
        if (::linkat(AT_FDCWD, self.c_str(), folder, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) return temporary;
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

// A new named file, locked before anything goes into it; error tells why there is none.
std::optional<Temporary> open_named(int folder, const std::string& name, mode_t mode, int& error) {
    error = EEXIST;
    for (int attempt = 0; attempt < 16; ++attempt) {
        Temporary temporary{Descriptor(), temporary_name(name)};
        temporary.fd = Descriptor(
            ::openat(folder, temporary.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (temporary.fd.get() < 0) {
            error = errno;
            if (error == EEXIST) continue;
            return std::nullopt;
        }
        // Another save's clean-up may have found it before the lock; then it is gone already. On a
        // file system without locks it goes unlocked.
        struct stat info {};
        const bool locked = lock(temporary.fd.get(), LOCK_EX);
        if (locked && ::fstat(temporary.fd.get(), &info) == 0 && info.st_nlink == 0) continue;
        return temporary;
    }
    return std::nullopt;
}

// The new content in a temporary file of ours beside the target, flushed. It is written unnamed
// (O_TMPFILE) where the file system allows, so a save killed while writing leaves nothing
// behind, and is named only to be renamed; otherwise it is written under its name. error tells
// why there is none.
std::optional<Temporary> write_temporary(int folder, const std::string& name, std::string_view bytes,
                                         const struct stat* old, const ReplaceOptions& options, int& error) {
    // A new file gets the usual umask-governed mode; an old file's mode is copied by fill.
    const mode_t mode = old ? 0600 : 0666 & options.most_open_mode;
    Descriptor unnamed(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (unnamed.get() >= 0) {
        lock(unnamed.get(), LOCK_EX);
        error = fill(unnamed.get(), bytes, old, options);
        if (error != 0) return std::nullopt;
        if (auto linked = link_unnamed(unnamed.get(), folder, name)) return Temporary{std::move(unnamed), *linked};
        // Without /proc it cannot be named; it is written again under a name.
    }
    auto named = open_named(folder, name, mode, error);
    if (!named) return std::nullopt;
    error = fill(named->fd.get(), bytes, old, options);
    if (error != 0) {
        ::unlinkat(folder, named->name.c_str(), 0);
        return std::nullopt;
    }
    return named;
}

void sync_folder(int folder) {
    const Descriptor readable(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The rename is done; a failed folder flush cannot be undone, only not made worse.
    if (readable.get() >= 0) ::fsync(readable.get());
}

}  // namespace

FileResult replace_in_folder(const FolderHandle& folder, const std::filesystem::path& folder_path,
                             const std::filesystem::path& file, std::string_view bytes, const ReplaceOptions& options) {
    const auto failed = [&](const std::filesystem::path& failed_file, int error) {
        return FileResult::failure_from_errno(failed_file, error);
    };
    const std::string name = file.filename().native();
    // Borrowed for the calls below; the handle closes it.
    const int folder_fd = static_cast<int>(folder.native());
    struct stat old {};
    // A refused link shows as what it is, no regular file.
    const bool had_file =
        ::fstatat(folder_fd, name.c_str(), &old, options.refuse_link ? AT_SYMLINK_NOFOLLOW : 0) == 0;
    if (!had_file && (errno != ENOENT || !options.create_missing)) return failed(file, errno);
    if (had_file) {
        if (S_ISDIR(old.st_mode)) return failed(file, EISDIR);
        if (!S_ISREG(old.st_mode)) return FileResult::failure(file, "not a regular file");
        if (::faccessat(folder_fd, name.c_str(), W_OK, 0) != 0) return failed(file, errno);
        if (options.require_write_bit && (old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return failed(file, EACCES);
    }

    remove_stale_temporaries(folder_fd, name);
    int error = 0;
    auto temporary = write_temporary(folder_fd, name, bytes, had_file ? &old : nullptr, options, error);
    // The new content goes into the folder first, so a full disk or a folder that refuses new
    // files is the folder's failure.
    if (!temporary) return failed(folder_path, error);
    // Renamed while still locked, so no other save takes it for a leftover. The content was
    // flushed before; closing afterwards has nothing left to report.
    if (::renameat(folder_fd, temporary->name.c_str(), folder_fd, name.c_str()) != 0) {
        error = errno;
        ::unlinkat(folder_fd, temporary->name.c_str(), 0);
        return failed(file, error);
    }
    temporary.reset();
    sync_folder(folder_fd);
    return FileResult::success();
}

}  // namespace upm::system
