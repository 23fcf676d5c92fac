/*
 * Makes what POSIX can offer of these places: a folder on a second file system and a FIFO. Share
 * paths, exclusive holds and device names have no counterpart, so those parts report a reason or
 * an empty result. Objects that did make something undo it in their destructors.
 */
#include "elsewhere.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace upm::testing {
namespace {

// The POSIX form of another drive: a folder on another file system than the temporary folder's.
constexpr const char* kOtherFileSystems[] = {"/dev/shm", "/run/shm"};

}  // namespace

Elsewhere::Elsewhere(Kind kind) {
    if (kind != Kind::other_drive) {
        why_not_ = "POSIX has no share paths (\\\\server\\share): a share is a mounted folder like any other";
        return;
    }
    struct stat temporary {};
    if (::stat(std::filesystem::temp_directory_path().c_str(), &temporary) != 0) {
        why_not_ = std::string("the temporary folder cannot be asked about: ") + std::strerror(errno);
        return;
    }
    for (const char* base : kOtherFileSystems) {
        struct stat other {};
        // A differing st_dev is what proves another file system: where /dev/shm and the temporary
        // folder share one, the base is passed over. Creating an entry in a folder needs search
        // permission as well as write.
        if (::stat(base, &other) != 0 || other.st_dev == temporary.st_dev || ::access(base, W_OK | X_OK) != 0) continue;
        std::string pattern = std::string(base) + "/upm-test-XXXXXX";
        // mkdtemp writes the final name over the X's, so the pattern must be a writable string and
        // is itself the result.
        if (::mkdtemp(pattern.data()) == nullptr) continue;
        path_ = made_ = pattern;
        return;
    }
    why_not_ = "no writable folder on another file system than the temporary folder's (/dev/shm, /run/shm)";
}

Elsewhere::~Elsewhere() {
    std::error_code ignored;
    if (!made_.empty()) std::filesystem::remove_all(made_, ignored);
}

HeldWithoutSharing::HeldWithoutSharing(const std::filesystem::path&)
    : why_not_("POSIX has no share modes: no program can keep another from opening a file") {}
HeldWithoutSharing::~HeldWithoutSharing() = default;
bool HeldWithoutSharing::held() const { return false; }
void HeldWithoutSharing::release() {}

PipeStandIn::PipeStandIn(const std::filesystem::path& folder) : path_(folder / "pipe-stand-in") {
    if (::mkfifo(path_.c_str(), 0600) != 0) return;
    // Both ends in one open: a reader then finds a writer that writes nothing.
    const int fd = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    native_ = fd;
    made_ = true;
}

PipeStandIn::~PipeStandIn() { release(); }

// Resetting to -1 lets the destructor call this again after an explicit release without closing a
// reused descriptor.
void PipeStandIn::release() {
    if (native_ >= 0) ::close(static_cast<int>(native_));
    native_ = -1;
}

std::vector<std::string> device_names() { return {}; }

}  // namespace upm::testing
