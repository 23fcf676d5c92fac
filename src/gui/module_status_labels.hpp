#pragma once
// The framework module's two captions in the main window.

#include "text/text.hpp"

class QLabel;

namespace upm::gui {

// "已安装" or "未安装" into state; the version only when installed, else version keeps its text.
void show_module_status(QLabel& state, QLabel& version, const Text& game_directory);

}  // namespace upm::gui
