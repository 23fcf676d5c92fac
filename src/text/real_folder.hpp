#pragma once
// Keeping reads and writes inside one folder: a path is judged by its real path, every symlink
// on it resolved, never by how it is spelled.

#include <cstdint>
#include <filesystem>

namespace upm::text {

class RealFolder {
public:
    // Resolved once; a folder that cannot be resolved holds nothing.
    explicit RealFolder(const std::filesystem::path& folder);

    // The real path of path when that is the folder itself or lies below it; empty otherwise, or
    // when path cannot be resolved (it does not exist, or a link on it is broken or loops).
    std::filesystem::path real_path_inside(const std::filesystem::path& path) const;

    // Whether the file open at native (a descriptor on POSIX, a HANDLE on Windows; opened by the
    // path opened_as) is the folder or lies below it, judged by the path the system keeps for the
    // open file, so what was opened is what is judged; by the real path of opened_as where the
    // system does not show it (no /proc).
    bool holds_open_file(std::intptr_t native, const std::filesystem::path& opened_as) const;

    // Whether a path that is its own real path (absolute, no link on it) is the folder or lies
    // below it; judged by its name alone, so only the caller's proof that no link is on the path
    // makes the answer true of the file.
    bool holds_linkless(const std::filesystem::path& path) const;

private:
    bool holds(const std::filesystem::path& real) const;

    std::filesystem::path real_;
};

}  // namespace upm::text
