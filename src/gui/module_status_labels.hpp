#pragma once
// The framework module's two captions in the main window.

#include "servers/fixed_names.hpp"
#include "text/text.hpp"

class QLabel;

namespace upm::gui {

// "已安装" or "未安装" into state; the version only when installed, else version keeps its text.
void show_module_status(QLabel& state, QLabel& version, const Text& game_directory);
// The same, read from the game directory's native path.
void show_module_status(QLabel& state, QLabel& version, const servers::LocatedPath& game_directory);

}  // namespace upm::gui
