#include "servers/module_status_labels.hpp"

#include <QLabel>

#include "servers/module_status.hpp"
#include "text/qt_text.hpp"

namespace upm::servers {

void show_module_status(QLabel& state, QLabel& version, const Text& game_directory) {
    const auto captions = module_captions(game_directory);
    // The version comes from a file of the game directory: never read as rich text.
    state.setTextFormat(Qt::PlainText);
    version.setTextFormat(Qt::PlainText);
    state.setText(text::to_qstring(captions.state));
    if (captions.version) version.setText(text::to_qstring(*captions.version));
}

}  // namespace upm::servers
