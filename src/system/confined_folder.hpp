#pragma once
// A folder reached from another one without ever leaving it: every name on the way is opened
// below the one before and no link is followed, so a folder swapped for a link while the program
// works cannot send what it writes elsewhere.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

namespace upm::system {

// An open folder, closed when it goes out of scope. Only the system's own halves look inside.
class FolderHandle {
public:
    // A descriptor on POSIX, a HANDLE on Windows.
    using Native = std::intptr_t;

    FolderHandle() = default;
    explicit FolderHandle(Native native) : native_(native) {}
    FolderHandle(FolderHandle&& other) noexcept : native_(other.release()) {}
    FolderHandle& operator=(FolderHandle&& other) noexcept;
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    ~FolderHandle();

    bool is_open() const { return native_ != kClosed; }
    Native native() const { return native_; }
    Native release() {
        const Native native = native_;
        native_ = kClosed;
        return native;
    }

private:
    static constexpr Native kClosed = -1;
    Native native_ = kClosed;
};

// How the names below the outer folder are opened: the system's one call that refuses every link
// and every way out (openat2 on Linux) where it has it, else one name at a time. Tests choose.
enum class Descent { automatic, name_by_name };

// The error a folder that lies outside its outer folder gives.
const std::error_category& confinement_category();
inline std::error_code outside_error() { return {1, confinement_category()}; }

// The folder, opened for writing files into, when it is the outer folder or lies below it.
// Which folder is meant is judged once by the real paths of both (so a link inside the outer
// folder that stays inside it is fine); the folder is then opened from the outer one by that
// real path with no link followed, so what is opened is what was judged. A link put on the way
// meanwhile makes the open fail, never lead out. The outer folder itself may be reached through
// links of the user's. Nothing, and the error, when the folder is missing, lies outside
// (outside_error) or a link stands on the way.
std::optional<FolderHandle> open_folder_inside(const std::filesystem::path& outer, const std::filesystem::path& folder,
                                               std::error_code& error, Descent descent = Descent::automatic);

// The folder at the path, links followed, for writing files into.
std::optional<FolderHandle> open_folder(const std::filesystem::path& folder, std::error_code& error);

}  // namespace upm::system
