#pragma once
// One server folder inside the game directory's Servers folder.

#include <filesystem>

#include "text/text.hpp"

namespace upm::servers {

struct ServerEntry {
    Text name;  // the folder's name as shown (a character code page 936 lacks is substituted)
    Text path;  // servers root + name, no trailing separator
    Text key;   // the real key; only the list masks it
    // The folder on disk, built from native components, so it opens even when the name does not
    // survive the trip through code page 936.
    std::filesystem::path folder;
    // Its Rocket folder as discovery found it, whatever the case of its name (folder / "Rocket"
    // when no spelling exists), so readers of the folder's other files need not look again;
    // empty when not looked up.
    std::filesystem::path rocket_folder{};
    // Discovery found its plugin-manager file (read or not: one outside the game directory is
    // there, but its key is not read).
    bool plugin_file = false;

    bool operator==(const ServerEntry&) const = default;
};

}  // namespace upm::servers
