#include "servers/fixed_names.hpp"

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <system_error>

#include "text/ascii_case.hpp"
#include "text/file_tests.hpp"

namespace upm::servers {
namespace {

// Entry names of folder whose first prefix bytes equal prefix exactly and whose rest equals
// name without case; the first such entry, or nothing.
std::filesystem::path find_with_prefix(const std::filesystem::path& folder, std::string_view prefix,
                                       std::string_view name) {
    const std::string wanted = std::string(prefix) + std::string(name);
    std::error_code ec;
    const auto exact = folder / wanted;
    if (std::filesystem::symlink_status(exact, ec).type() != std::filesystem::file_type::not_found && !ec) return exact;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().native();
        if (entry.size() == wanted.size() && entry.compare(0, prefix.size(), prefix) == 0 &&
            text::equals_ignoring_ascii_case(std::string_view(entry).substr(prefix.size()), name))
            return it->path();
    }
    return exact;
}

}  // namespace

std::filesystem::path find_listed(const std::filesystem::path& folder, std::string_view name) {
    const auto exact = folder / name;
    // A plain directory stream: the server list looks here for every server lacking a file.
    DIR* listing = ::opendir(folder.c_str());
    if (!listing) return exact;
    std::filesystem::path found;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view entry_name(entry->d_name, std::strlen(entry->d_name));
        if (entry_name == name) {
            found = exact;
            break;
        }
        if (found.empty() && text::equals_ignoring_ascii_case(entry_name, name)) found = folder / entry_name;
    }
    ::closedir(listing);
    return found.empty() ? exact : found;
}

std::filesystem::path find_named(const std::filesystem::path& folder, std::string_view name) {
    return find_with_prefix(folder, {}, name);
}

std::filesystem::path find_in_rocket_folder(const std::filesystem::path& server_folder,
                                            const std::filesystem::path& rocket_folder, std::string_view name) {
    const auto rocket = rocket_folder.empty() ? find_named(server_folder, kRocketFolder) : rocket_folder;
    // Only in the Rocket folder of the exact name did the caller's open already look for name.
    const bool opened_there = rocket.native() == (server_folder / kRocketFolder).native();
    return opened_there ? find_listed(rocket, name) : find_named(rocket, name);
}

std::filesystem::path find_path(const std::filesystem::path& base, std::initializer_list<std::string_view> names) {
    std::filesystem::path result = base;
    for (const auto name : names) result = find_named(result, name);
    return result;
}

std::filesystem::path game_folder(const LocatedPath& game_directory) {
    const std::string& native = game_directory.native.native();
    const auto last = native.find_last_of(kSeparator);
    return last == std::string::npos ? std::filesystem::path(".") : std::filesystem::path(native.substr(0, last + 1));
}

std::filesystem::path game_folder(const Text& game_directory) {
    return game_folder(LocatedPath{game_directory, text::path_from_text(game_directory)});
}

LocatedPath servers_root(const LocatedPath& game_directory) {
    LocatedPath root;
    root.text = game_directory.text + std::string(kServersFolder) + std::string(kSeparator);
    // Only "Servers" itself is matched without case; whatever the user typed before it stays exact.
    const std::string& native = game_directory.native.native();
    const auto last = native.find_last_of(kSeparator);
    const std::string prefix = last == std::string::npos ? native : native.substr(last + 1);
    auto found = find_with_prefix(game_folder(game_directory), prefix, kServersFolder);
    if (last == std::string::npos) found = found.lexically_relative(".");
    root.native = found / "";
    return root;
}

LocatedPath servers_root(const Text& game_directory) {
    return servers_root(LocatedPath{game_directory, text::path_from_text(game_directory)});
}

}  // namespace upm::servers
