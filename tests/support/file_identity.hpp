#pragma once
// Which entry on disk an open handle holds, for tests that check a folder was opened and not one
// swapped into its place: by device and inode on POSIX, by volume serial and file index on Windows.

#include <cstdint>
#include <filesystem>

namespace upm::testing {

// Whether the open descriptor (POSIX) or HANDLE (Windows) holds the entry at the path (links
// followed). False when either cannot be asked.
bool holds_entry(std::intptr_t native, const std::filesystem::path& path);

}  // namespace upm::testing
