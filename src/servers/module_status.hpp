#pragma once
// Whether the framework module is installed in a game directory, and the version it names.

#include <filesystem>
#include <optional>

#include "text/text.hpp"

namespace upm::servers {

struct ModuleCaptions {
    Text state;                   // "已安装" or "未安装"
    std::optional<Text> version;  // only when installed; otherwise the caption keeps its text
};

// Installed when both Modules/TovLib/Rocket.TovLib.dll and Modules/TovLib/Rocket.tovlib.module
// exist (names found whatever their case); the version is the description's "Version" read as
// the program's JSON document reads it, empty when the file is unreadable or not JSON.
ModuleCaptions module_captions(const Text& game_directory);
// The same for the game directory as the file system names it.
ModuleCaptions module_captions_in(const std::filesystem::path& game_directory);

}  // namespace upm::servers
