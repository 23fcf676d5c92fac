#pragma once
// Where a path really leads: the rules that keep reads and writes inside one folder judge paths
// by these, never by how they are spelled.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace upm::system {

// The path with every link (and on Windows every junction) on it resolved, absolute, as the
// system spells it; empty with error set when it does not exist or a link on it is broken.
std::filesystem::path real_path(const std::filesystem::path& path, std::error_code& error);

// The path made absolute from the working directory, as the system itself does it: on Windows
// by GetFullPathNameW, which also takes out "." and ".." (the C++ library's absolute() takes a
// share path, \\server\share\..., for a folder on the current drive). The path as given, with
// error set, when that fails.
std::filesystem::path absolute_path(const std::filesystem::path& path, std::error_code& error);

// The path with "." and ".." taken out and separators made one, by its spelling alone
// (lexically_normal, except that on Windows a share path keeps the two backslashes it starts with).
std::filesystem::path normal_path(const std::filesystem::path& path);

// The path's names in UTF-8: on POSIX its bytes as they are (maybe no valid UTF-8); on Windows
// its UTF-16 names converted, an unpaired surrogate (which an NTFS name may hold, and which the
// C++ library refuses to convert, throwing) as U+FFFD.
std::string utf8_of_path(const std::filesystem::path& path);

// The real path the system keeps for the file open at native (a descriptor on POSIX, a HANDLE on
// Windows), so that what was opened is what is judged; nothing where the system does not show it
// (no /proc).
std::optional<std::filesystem::path> open_file_path(std::intptr_t native);

}  // namespace upm::system
