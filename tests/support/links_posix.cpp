/*
 * Hands each call on to std::filesystem, whose functions already come in the throwing and the
 * error-code form the header asks for.
 */
#include "links.hpp"

namespace upm::testing {

void create_symlink(const std::filesystem::path& target, const std::filesystem::path& link) {
    std::filesystem::create_symlink(target, link);
}
void create_symlink(const std::filesystem::path& target, const std::filesystem::path& link, std::error_code& error) {
    std::filesystem::create_symlink(target, link, error);
}
// POSIX has one kind of symbolic link, so this makes the same link as create_symlink; the separate
// name matters on Windows.
void create_directory_symlink(const std::filesystem::path& target, const std::filesystem::path& link) {
    std::filesystem::create_directory_symlink(target, link);
}
void create_directory_symlink(const std::filesystem::path& target, const std::filesystem::path& link,
                              std::error_code& error) {
    std::filesystem::create_directory_symlink(target, link, error);
}

bool running_under_wine() { return false; }

}  // namespace upm::testing
