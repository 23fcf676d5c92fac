#pragma once
// Symbolic links made by tests, the same call on both systems: std::filesystem's on POSIX;
// CreateSymbolicLinkW on Windows, where the C++ library has none. Like std::filesystem's, the
// first form throws filesystem_error and the second sets error.

#include <filesystem>
#include <system_error>

namespace upm::testing {

void create_symlink(const std::filesystem::path& target, const std::filesystem::path& link);
void create_symlink(const std::filesystem::path& target, const std::filesystem::path& link, std::error_code& error);
void create_directory_symlink(const std::filesystem::path& target, const std::filesystem::path& link);
void create_directory_symlink(const std::filesystem::path& target, const std::filesystem::path& link,
                              std::error_code& error);

// Whether the Windows program runs under Wine, for the tests that show what Wine does not do as
// Windows does (they skip saying what). Always false on POSIX.
bool running_under_wine();

}  // namespace upm::testing
