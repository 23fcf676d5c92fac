#pragma once
// The files that mark a game directory: the game-directory chooser offers them in its filter and
// accepts a chosen file only when it is one of them.

#include <optional>

#include "text/text.hpp"

namespace upm::servers {

// The chooser's filter, naming every accepted file: "Unturned(*.exe Unturned_Headless.x86_64
// Unturned.x86_64)".
Text game_file_filter();

// The game directory (with its trailing separator) for a chosen file, or nothing when the file is
// not the game's. Unturned.exe is matched on the path's last 12 bytes, so a name that merely ends
// in it passes too; the Linux server executables (D8) by their exact file name.
std::optional<Text> game_directory_of(const Text& chosen_file);

// The game directory of a folder named without a chooser (the command line's game-dir DIR): the
// folder's path with a trailing separator added when it ends without one, taken from the first
// accepted file that exists in it, found by its exact name and then put through
// game_directory_of; nothing when the folder holds none of them.
std::optional<Text> game_directory_in(const Text& folder);

// Whether a folder's text ends in a separator. Only character starts count: in code page 936 the
// second byte of a double-byte character may be a backslash, and it ends no folder name.
bool ends_in_separator(const Text& folder);

}  // namespace upm::servers
