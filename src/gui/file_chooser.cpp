#include "gui/file_chooser.hpp"

#include <QDir>
#include <QFileDialog>
#include <QStringList>

namespace upm::gui {

std::optional<QString> QtGameFileChooser::choose(const FileChoice& choice) {
    QFileDialog dialog;
    dialog.setObjectName(QStringLiteral("通用对话框1"));
    dialog.setWindowTitle(choice.title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(choice.filter);
    dialog.setDefaultSuffix(QStringLiteral("exe"));
    dialog.setDirectory(choice.start_folder);
    // Opening on the last confirmed file also opens its folder, as the Windows dialog does.
    if (!choice.last_path.isEmpty()) dialog.selectFile(choice.last_path);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    // Qt gives "/" between the names on Windows too; the directory is shown and stored as Windows
    // writes paths.
    return QDir::toNativeSeparators(files.front());
}

}  // namespace upm::gui
