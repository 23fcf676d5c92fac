#include "servers/fixed_names.hpp"

#include <cstddef>
#include <string>
#include <system_error>

#include "text/file_tests.hpp"

namespace upm::servers {
namespace {

// Names as the system holds them: bytes on Linux, UTF-16 on Windows. The fixed names are ASCII,
// which each form holds unit for unit; a name the user typed stays in the native form throughout.
using NativeChar = std::filesystem::path::value_type;
using NativeString = std::filesystem::path::string_type;
using NativeView = std::basic_string_view<NativeChar>;
constexpr NativeChar kNativeSeparator = std::filesystem::path::preferred_separator;
static_assert(kSeparator.size() == 1 && kSeparator[0] == kNativeSeparator);
// What ends a folder name in a path the user typed: '/' on POSIX; '\\' and '/' on Windows, which
// takes both ("C:/games/U3DS/" is a Windows path too).
constexpr NativeChar kNativeSeparators[] = {kNativeSeparator, NativeChar('/'), NativeChar(0)};

NativeString native_ascii(std::string_view ascii) { return NativeString(ascii.begin(), ascii.end()); }

// entry equals the ASCII name with ASCII letters compared without case; every other unit (code
// page 936 trail bytes, UTF-16 units) compares exactly.
bool equals_name_ignoring_ascii_case(NativeView entry, std::string_view name) {
    if (entry.size() != name.size()) return false;
    for (std::size_t i = 0; i < entry.size(); ++i) {
        const auto lower = [](NativeChar c) { return c >= 'A' && c <= 'Z' ? static_cast<NativeChar>(c - 'A' + 'a') : c; };
        if (lower(entry[i]) != lower(static_cast<NativeChar>(static_cast<unsigned char>(name[i])))) return false;
    }
    return true;
}

// Entry names of folder whose first units equal prefix exactly and whose rest equals name without
// case; the first such entry, or nothing.
std::filesystem::path find_with_prefix(const std::filesystem::path& folder, const NativeString& prefix,
                                       std::string_view name) {
    const NativeString wanted = prefix + native_ascii(name);
    std::error_code ec;
    const auto exact = folder / wanted;
    if (std::filesystem::symlink_status(exact, ec).type() != std::filesystem::file_type::not_found && !ec) return exact;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::filesystem::path entry_name = it->path().filename();
        const NativeString& entry = entry_name.native();
        if (entry.size() == wanted.size() && entry.compare(0, prefix.size(), prefix) == 0 &&
            equals_name_ignoring_ascii_case(NativeView(entry).substr(prefix.size()), name))
            return it->path();
    }
    return exact;
}

}  // namespace

std::filesystem::path find_listed(const std::filesystem::path& folder, std::string_view name) {
    const auto exact = folder / name;
    const NativeString wanted = native_ascii(name);
    // One directory listing and nothing asked of each entry: the server list looks here for every
    // server lacking a file.
    std::filesystem::path found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::filesystem::path entry_name = it->path().filename();
        if (entry_name.native() == wanted) {
            found = exact;
            break;
        }
        if (found.empty() && equals_name_ignoring_ascii_case(entry_name.native(), name)) found = it->path();
    }
    return found.empty() ? exact : found;
}

std::filesystem::path find_named(const std::filesystem::path& folder, std::string_view name) {
    return find_with_prefix(folder, NativeString(), name);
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
    const NativeString& native = game_directory.native.native();
    const auto last = native.find_last_of(kNativeSeparators);
    return last == NativeString::npos ? std::filesystem::path(".") : std::filesystem::path(native.substr(0, last + 1));
}

std::filesystem::path game_folder(const Text& game_directory) {
    return game_folder(LocatedPath{game_directory, text::path_from_text(game_directory)});
}

LocatedPath servers_root(const LocatedPath& game_directory) {
    LocatedPath root;
    root.text = game_directory.text + std::string(kServersFolder) + std::string(kSeparator);
    // Only "Servers" itself is matched without case; whatever the user typed before it stays exact.
    const NativeString& native = game_directory.native.native();
    const auto last = native.find_last_of(kNativeSeparators);
    const NativeString prefix = last == NativeString::npos ? native : native.substr(last + 1);
    auto found = find_with_prefix(game_folder(game_directory), prefix, kServersFolder);
    if (last == NativeString::npos) found = found.lexically_relative(".");
    root.native = found / "";
    return root;
}

LocatedPath servers_root(const Text& game_directory) {
    return servers_root(LocatedPath{game_directory, text::path_from_text(game_directory)});
}

}  // namespace upm::servers
