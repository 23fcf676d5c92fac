#pragma once
// The fixed names inside a game directory, and finding them whatever their letter case: the
// game's files come from Windows, where the case of a name does not matter.

#include <filesystem>
#include <initializer_list>
#include <string_view>

#include "text/text.hpp"

namespace upm::servers {

// The system's own separator, as the game directory's text spells it.
inline constexpr std::string_view kSeparator = std::filesystem::path::preferred_separator == '/' ? "/" : "\\";
// Every character that ends a folder name in the text: Windows takes '/' as well.
inline constexpr std::string_view kSeparators = std::filesystem::path::preferred_separator == '/' ? "/" : "\\/";

inline constexpr std::string_view kServersFolder = "Servers";
inline constexpr std::string_view kRocketFolder = "Rocket";
inline constexpr std::string_view kPluginManagerFile = "Rocket.Velmora.Plugins.xml";
inline constexpr std::string_view kModulesFolder = "Modules";
inline constexpr std::string_view kModuleFolder = "TovLib";
inline constexpr std::string_view kModuleLibrary = "Rocket.TovLib.dll";
inline constexpr std::string_view kModuleDescription = "Rocket.tovlib.module";

// folder / name when that exists; otherwise the first entry of folder (in enumeration order)
// whose name equals name with ASCII letters compared without case; otherwise folder / name.
std::filesystem::path find_named(const std::filesystem::path& folder, std::string_view name);

// find_named's answer without its first look at folder / name, for a caller whose open of that
// exact path just found nothing: one listing of folder, where an entry of exactly that name
// still wins (a broken symlink, which the open cannot follow).
std::filesystem::path find_listed(const std::filesystem::path& folder, std::string_view name);

// find_path(server_folder, {kRocketFolder, name}) for a caller whose open of server_folder /
// "Rocket" / name just found nothing, given the server's Rocket folder as find_named found it
// (ServerEntry::rocket_folder; empty when not known). No look-up made before is made again.
std::filesystem::path find_in_rocket_folder(const std::filesystem::path& server_folder,
                                            const std::filesystem::path& rocket_folder, std::string_view name);

// Follows the names one after another from base, each found by find_named.
std::filesystem::path find_path(const std::filesystem::path& base, std::initializer_list<std::string_view> names);

// A path both as the user sees it and as it opens.
struct LocatedPath {
    Text text;
    std::filesystem::path native;
};

// The folder that holds the game directory's servers root: the path up to its last separator
// ("." when it has none). Nothing the program reads or writes for a server lies outside it.
std::filesystem::path game_folder(const LocatedPath& game_directory);
std::filesystem::path game_folder(const Text& game_directory);  // the folder the text names

// The game directory followed directly by "Servers" and a separator. A game directory typed
// without its trailing separator names a sibling folder ending in "Servers", as the text says.
// The folder is found from the native path, so a name code page 936 cannot hold still opens.
LocatedPath servers_root(const LocatedPath& game_directory);
LocatedPath servers_root(const Text& game_directory);  // the folder the text names

}  // namespace upm::servers
