#pragma once
// Folders the program makes for its own files, and why a file cannot be read or a folder cannot
// take a new file, as the system says it (so a message can name the system's error).

#include <filesystem>
#include <system_error>

namespace upm::system {

// Makes the folder and every missing folder above it, each one private to the user (0700 on
// POSIX). An existing folder is left as it is. The error is the system's for the first folder
// that could not be made (or "not a directory" for a file in the way).
std::error_code make_private_folders(const std::filesystem::path& folder);

// Why the file cannot be opened for reading; no error when it can (or when it is a FIFO or a
// device, which is opened without waiting). A folder gives "is a directory".
std::error_code reading_error(const std::filesystem::path& file);

// Why the program cannot make a new file in the folder (no write or search permission, a
// read-only file system); no error when it can.
std::error_code new_file_error(const std::filesystem::path& folder);

// The program's own executable, its real path (/proc/self/exe on Linux, GetModuleFileNameW on
// Windows); empty when the system does not say.
std::filesystem::path executable_path();

}  // namespace upm::system
