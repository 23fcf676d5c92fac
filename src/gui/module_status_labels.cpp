#include "gui/module_status_labels.hpp"

#include <QLabel>

#include "gui/qt_text.hpp"
#include "servers/module_status.hpp"

namespace upm::gui {

namespace {

void show_captions(QLabel& state, QLabel& version, const servers::ModuleCaptions& captions) {
    // The version comes from a file of the game directory: never read as rich text.
    state.setTextFormat(Qt::PlainText);
    version.setTextFormat(Qt::PlainText);
    state.setText(to_qstring(captions.state));
    if (captions.version) version.setText(to_qstring(*captions.version));
}

}  // namespace

void show_module_status(QLabel& state, QLabel& version, const Text& game_directory) {
    show_captions(state, version, servers::module_captions(game_directory));
}

void show_module_status(QLabel& state, QLabel& version, const servers::LocatedPath& game_directory) {
    show_captions(state, version, servers::module_captions_in(game_directory.native));
}

}  // namespace upm::gui
