#pragma once
// The only road between our code page 936 texts and QString, and between QString and paths.

#include <QString>
#include <filesystem>
#include <optional>

#include "text/text.hpp"

namespace upm::gui {

QString to_qstring(std::string_view text);
Text from_qstring(const QString& text);  // a character code page 936 lacks becomes "?"
// The text only when code page 936 holds every character as it is (it reads back the same).
std::optional<Text> from_qstring_exactly(const QString& text);

// File names in the file system's own encoding, as Qt's file dialogs give them; never through
// code page 936, so a folder whose name it cannot hold still opens.
QString qstring_from_path(const std::filesystem::path& path);
std::filesystem::path path_from_qstring(const QString& path);

}  // namespace upm::gui
