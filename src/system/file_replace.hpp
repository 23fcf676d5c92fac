#pragma once
// Replacing one file in an open folder all at once: the new content goes into a temporary file
// beside the old one, is flushed, and takes the old one's place in one step, so the file is
// always either the old or the new one, never half written.

#include <filesystem>
#include <string_view>

#include "system/confined_folder.hpp"
#include "system/file_result.hpp"

namespace upm::system {

// text::AtomicWriteOptions says what each means.
struct ReplaceOptions {
    bool create_missing = false;
    bool require_write_bit = false;
    std::filesystem::path owner_folder{};
    unsigned most_open_mode = 07777;
    bool refuse_link = false;
};

// Writes the bytes as file (whose folder is open at folder, reached as folder_path): refuses an
// old file that is a folder, no regular file, or one the program may not write; removes the
// temporary files that earlier saves killed midway left; keeps the old file's permissions. When
// anything fails the file is as it was and no temporary file is left.
// POSIX: a temporary file (unnamed with O_TMPFILE where it can be), locked until renameat over
// the file, then the folder flushed. Windows: a temporary file held open without sharing until
// ReplaceFileW (MoveFileExW with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH for a new
// file) puts it in the old one's place; a read-only file is refused with that reason.
FileResult replace_in_folder(const FolderHandle& folder, const std::filesystem::path& folder_path,
                             const std::filesystem::path& file, std::string_view bytes, const ReplaceOptions& options);

}  // namespace upm::system
