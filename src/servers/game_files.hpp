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

}  // namespace upm::servers
