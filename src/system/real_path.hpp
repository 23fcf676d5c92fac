#pragma once
// Where a path really leads: the rules that keep reads and writes inside one folder judge paths
// by these, never by how they are spelled.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

namespace upm::system {

// The path with every link (and on Windows every junction) on it resolved, absolute, as the
// system spells it; empty with error set when it does not exist or a link on it is broken.
std::filesystem::path real_path(const std::filesystem::path& path, std::error_code& error);

// The real path the system keeps for the file open at native (a descriptor on POSIX, a HANDLE on
// Windows), so that what was opened is what is judged; nothing where the system does not show it
// (no /proc).
std::optional<std::filesystem::path> open_file_path(std::intptr_t native);

}  // namespace upm::system
