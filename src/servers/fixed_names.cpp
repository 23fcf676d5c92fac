#include "servers/fixed_names.hpp"

#include <algorithm>
#include <system_error>

#include "text/file_tests.hpp"

namespace upm::servers {
namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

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
            same_ignoring_case(std::string_view(entry).substr(prefix.size()), name))
            return it->path();
    }
    return exact;
}

}  // namespace

std::filesystem::path find_named(const std::filesystem::path& folder, std::string_view name) {
    return find_with_prefix(folder, {}, name);
}

std::filesystem::path find_path(const std::filesystem::path& base, std::initializer_list<std::string_view> names) {
    std::filesystem::path result = base;
    for (const auto name : names) result = find_named(result, name);
    return result;
}

LocatedPath servers_root(const LocatedPath& game_directory) {
    LocatedPath root;
    root.text = game_directory.text + std::string(kServersFolder) + std::string(kSeparator);
    // Only "Servers" itself is matched without case; whatever the user typed before it stays exact.
    const std::string& native = game_directory.native.native();
    const auto last = native.find_last_of(kSeparator);
    const std::string folder_part = last == std::string::npos ? std::string() : native.substr(0, last + 1);
    const std::string prefix = last == std::string::npos ? native : native.substr(last + 1);
    const auto folder = folder_part.empty() ? std::filesystem::path(".") : std::filesystem::path(folder_part);
    auto found = find_with_prefix(folder, prefix, kServersFolder);
    if (folder_part.empty()) found = found.lexically_relative(".");
    root.native = found / "";
    return root;
}

LocatedPath servers_root(const Text& game_directory) {
    return servers_root(LocatedPath{game_directory, text::path_from_text(game_directory)});
}

Text server_file_path(const Text& server_path) {
    return server_path + std::string(kSeparator) + std::string(kRocketFolder) + std::string(kSeparator) +
           std::string(kPluginManagerFile);
}

}  // namespace upm::servers
