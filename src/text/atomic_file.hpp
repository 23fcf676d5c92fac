#pragma once
// The one way the program replaces a file: the new content goes into a temporary file beside the
// old one, is flushed, and is renamed over it, so the file is always either the old or the new
// one, never half written.

#include <filesystem>
#include <string_view>

#include "system/file_result.hpp"

namespace upm::text {

// Where the files the program writes differ, they say so here; everything else is one policy.
struct AtomicWriteOptions {
    // A missing target is created with the usual mode (0666 less the umask); otherwise refused.
    bool create_missing = false;
    // A target with no write permission bit at all is refused even where the permission check
    // passes (for root), as a read-only file on Windows refuses even an administrator.
    bool require_write_bit = false;
    // Run as root, a file that replaces another keeps the old one's owner and group only when
    // that owner is root or also owns this folder (the folder whose owner the file serves); any
    // other old owner (a server pack unpacked with its archive's user ids) does not get the new
    // content, which goes to this folder's owner instead. Empty: the new file is root's.
    std::filesystem::path owner_folder{};
    // Permission bits the new file may have at most, whatever the old file had (a file holding
    // a secret is never left open to others).
    unsigned most_open_mode = 07777;
    // A target that is itself a symlink is refused instead of followed.
    bool refuse_link = false;
    // When set, the target's folder must be this folder or lie inside it, judged by the real
    // paths of both (every symlink resolved), and is opened from this folder with no link
    // followed (system::open_folder_inside), so it cannot be swapped for a link meanwhile.
    std::filesystem::path confined_to{};
};

// Writes the bytes to a new file beside the target, flushes it, gives it the old file's mode and
// renames it over the target; a symlink is followed (unless refused), so the link stays. Refuses a target that is
// not a regular file or that the program may not write. When anything fails the target is as it
// was, no temporary file is left, and the result names the file and the system's error.
system::FileResult write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                         const AtomicWriteOptions& options = {});

}  // namespace upm::text
