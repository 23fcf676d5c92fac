#pragma once
// Reading the small files of a game directory.

#include <cstddef>
#include <filesystem>
#include <optional>

#include "text/text.hpp"

namespace upm::servers {

struct FileStart {
    Bytes bytes;
    bool cut = false;  // the file holds more than the limit
};

// Up to limit bytes from the start of the file; nothing when it cannot be opened or read, and
// then *missing (when given) tells whether the file was simply not there.
std::optional<FileStart> read_file_start(const std::filesystem::path& file, std::size_t limit, bool* missing = nullptr);

}  // namespace upm::servers
