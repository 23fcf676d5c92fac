#include "gui/qt_text.hpp"

#include "text/encoding.hpp"

namespace upm::gui {

QString to_qstring(std::string_view text) {
    const std::u16string units = text::gbk_to_u16(text);
    return QString(reinterpret_cast<const QChar*>(units.data()), static_cast<qsizetype>(units.size()));
}

Text from_qstring(const QString& text) {
    return text::u16_to_gbk(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
}

}  // namespace upm::gui
