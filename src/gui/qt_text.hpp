#pragma once
// The only road between our code page 936 texts and QString.

#include <QString>

#include "text/text.hpp"

namespace upm::gui {

QString to_qstring(std::string_view text);
Text from_qstring(const QString& text);

}  // namespace upm::gui
