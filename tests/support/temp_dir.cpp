/*
 * Gives a test a folder of its own under the system's temporary directory and removes it with its
 * contents when the object ends. write and mkdir work below that folder and make missing parents,
 * while read and the free functions take whatever path they are given.
 */
#include "temp_dir.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace upm::testing {

TempDir::TempDir() {
    // A new folder of a random name, made by this call (an existing one is never taken), then made
    // private to its owner as mkdtemp's is; std::filesystem alone, so it works on Windows too.
    const auto base = std::filesystem::temp_directory_path();
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto candidate = base / ("upm-test-" + std::to_string(random() % 1000000000000ULL));
        std::error_code ec;
        // An existing folder gives false with ec clear, and the loop tries another number. An
        // error in ec ends the search, since it is not about the name being taken.
        if (std::filesystem::create_directory(candidate, ec)) {
            std::filesystem::permissions(candidate, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                                         ec);
            if (ec) throw std::runtime_error("cannot make the test folder private: " + ec.message());
            root_ = candidate;
            return;
        }
        if (ec) throw std::runtime_error("cannot make a test folder: " + ec.message());
    }
    throw std::runtime_error("no free name for a test folder");
}

TempDir::~TempDir() {
    // The calls below report through ec instead of throwing, as a destructor must not let a
    // filesystem error out. A failure inside the loop does not end the walk, because increment
    // sets ec anew before it is tested.
    std::error_code ec;
    // Tests may leave folders without permissions; give them back so removal works.
    for (auto it = std::filesystem::recursive_directory_iterator(
             root_, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // permissions follows links, so without this test a link could change the rights of
        // something outside the folder. A real folder gets its rights before increment steps into
        // it.
        if (!it->is_symlink(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    // The walk yields only what lies inside root_, so root_ itself is done here.
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(root_, ec);
}

// relative must not be an absolute path, as the / operator would then drop root_. An existing file
// is replaced, and binary mode keeps line ends as given.
std::filesystem::path TempDir::write(const std::filesystem::path& relative, std::string_view bytes) const {
    const auto file = root_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
}

std::filesystem::path TempDir::mkdir(const std::filesystem::path& relative) const {
    const auto dir = root_ / relative;
    std::filesystem::create_directories(dir);
    return dir;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string TempDir::read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting lets a test compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// Asks the file system itself by making a lower-case name and looking for it in upper case. The
// folder must be writable, and a file already called upm-case-probe there would be lost.
bool names_ignore_case(const std::filesystem::path& folder) {
    const auto probe = folder / "upm-case-probe";
    // The temporary stream closes at the end of this statement, so the file is there and no longer
    // open when it is looked for and removed.
    std::ofstream(probe, std::ios::binary).put('x');
    std::error_code ec;
    const bool ignored = std::filesystem::exists(folder / "UPM-CASE-PROBE", ec);
    std::filesystem::remove(probe, ec);
    return ignored;
}

}  // namespace upm::testing
