#pragma once
// Replacing an existing file's content without ever leaving it half written.

#include <filesystem>
#include <string_view>

namespace upm::servers {

// Writes the bytes to a new file beside the target, flushes it, gives it the target's mode (and
// owner, where allowed) and renames it over the target; a symlink is followed, so the link stays.
// Refuses a target that is not an existing regular file, or that cannot be opened for writing or
// has no write permission bit at all (as a read-only file on Windows refuses even an
// administrator). On failure the target is as it was and no temporary file is left.
bool replace_file_contents(const std::filesystem::path& target, std::string_view bytes);

}  // namespace upm::servers
