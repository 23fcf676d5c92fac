#pragma once
// Finding the server folders of a game directory and reading each server's key.

#include <cstddef>
#include <filesystem>
#include <vector>

#include "servers/fixed_names.hpp"
#include "servers/server_entry.hpp"
#include "text/text.hpp"

namespace upm::servers {

// A plugin-manager file we write holds a few hundred bytes; only this much of a file is read.
inline constexpr std::size_t kServerKeyReadLimit = 1024 * 1024;

// Every folder directly inside the root (hidden ones and symlinks to folders too, plain files and
// broken links never), in the file system's enumeration order, unsorted, each with its key as
// read_server_key reads it. Never fails: an absent or unreadable root gives an empty list.
std::vector<ServerEntry> discover_servers(const LocatedPath& servers_root, const std::filesystem::path& game_folder);

// The text between the first "<serverKey>" and the first "</serverKey>" after it, case
// significant, blanks kept, the five XML references decoded; empty when the file or a marker is
// missing or the file cannot be read. The file is taken as UTF-8 when it is valid UTF-8 and as
// code page 936 otherwise. A file whose real path lies outside the game folder (see
// servers::game_folder) is not read: a server pack's links cannot make the list show another file.
Text read_server_key(const std::filesystem::path& server_folder, const std::filesystem::path& game_folder);

// The key of a plugin-manager file's content (the part of read_server_key after the read).
Text server_key_of(ByteView content, bool cut = false);

// The plugin-manager file of a server folder, its names found whatever their case.
std::filesystem::path plugin_manager_file_in(const std::filesystem::path& server_folder);

}  // namespace upm::servers
