#pragma once
// The one way the program reads a file: at most a limit of bytes from its start, so a huge or
// endless file (a device, a FIFO, a runaway log) can neither hang nor exhaust the program.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "text/real_folder.hpp"
#include "text/text.hpp"

namespace upm::text {

struct FileStart {
    Bytes bytes;
    bool cut = false;      // the file holds more than the limit
    bool regular = false;  // it was a regular file, not a FIFO, device or folder
};

// Whether a symlink at the file's own name is followed or makes the read fail.
enum class AtLink { follow, refuse };

// Up to limit bytes from the start of the file; nothing when it cannot be opened or read, and
// then *missing (when given) tells whether the file was simply not there. With inside, a file
// that is not really inside that folder (RealFolder::holds_open_file) is not read either.
std::optional<FileStart> read_file_start(const std::filesystem::path& file, std::size_t limit, bool* missing = nullptr,
                                         AtLink link = AtLink::follow, const RealFolder* inside = nullptr);

// The same read from a file the caller opened (and checked) itself (a descriptor on POSIX, a
// HANDLE on Windows); it stays open.
std::optional<FileStart> read_open_file_start(std::intptr_t native, std::size_t limit);

}  // namespace upm::text
