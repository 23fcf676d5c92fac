#pragma once
// A temporary folder for one test, removed afterwards; files and folders are made in a line each.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace upm::testing {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return root_; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const { return root_ / relative; }

    // Creates the parent folders as needed; returns the file's full path.
    std::filesystem::path write(const std::filesystem::path& relative, std::string_view bytes) const;
    std::filesystem::path mkdir(const std::filesystem::path& relative) const;
    static std::string read(const std::filesystem::path& file);

private:
    std::filesystem::path root_;
};

// The names of a folder's entries, sorted: what a save left beside its file.
std::vector<std::string> names_in(const std::filesystem::path& folder);

// Whether the file system holding folder takes two names that differ only in letter case for one
// (as Windows does), found by trying there; a layout that needs both names has no form on it.
bool names_ignore_case(const std::filesystem::path& folder);

}  // namespace upm::testing
