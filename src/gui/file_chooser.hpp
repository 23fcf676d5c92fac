#pragma once
// The file-open dialog the game directory is chosen with, behind a seam so tests can script it.

#include <QString>
#include <optional>

namespace upm::gui {

struct FileChoice {
    QString start_folder;  // in the system's own form, ending with its separator
    QString title;
    QString filter;     // Qt name-filter form, entries separated by ";;"
    QString last_path;  // the path confirmed last time; the dialog opens on it when not empty
};

class GameFileChooser {
public:
    virtual ~GameFileChooser() = default;
    // Shows the dialog modally; the confirmed full path in the system's own form, or nothing
    // when the user cancels.
    virtual std::optional<QString> choose(const FileChoice& choice) = 0;
};

// The real dialog, 通用对话框1 of the main window.
class QtGameFileChooser : public GameFileChooser {
public:
    std::optional<QString> choose(const FileChoice& choice) override;
};

}  // namespace upm::gui
