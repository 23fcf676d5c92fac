/*
 * Converts between code page 936 text, QString and file system paths. Text passes through UTF-16,
 * which QString itself stores, with lengths carried explicitly instead of relying on a terminator.
 * Paths bypass the code page: the platform's path character type picks the byte or the wide string
 * route.
 */
#include "gui/qt_text.hpp"

#include <QByteArray>
#include <QFile>
#include <string>
#include <type_traits>

#include "text/encoding.hpp"

namespace upm::gui {

QString to_qstring(std::string_view text) {
    const std::u16string units = text::gbk_to_u16(text);
    // The units are copied into the QString, so the local buffer may go.
    return QString(reinterpret_cast<const QChar*>(units.data()), static_cast<qsizetype>(units.size()));
}

Text from_qstring(const QString& text) {
    return text::u16_to_gbk(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
}

std::optional<Text> from_qstring_exactly(const QString& text) {
    Text converted = from_qstring(text);
    if (to_qstring(converted) != text) return std::nullopt;
    return converted;
}

namespace {

// The file system's names: bytes on POSIX (in the file name encoding Qt uses for them), UTF-16 on
// Windows. Chosen by the path's own character type.
[[maybe_unused]] QString from_native(const std::string& native) {
    return QFile::decodeName(QByteArray(native.data(), static_cast<qsizetype>(native.size())));
}
[[maybe_unused]] QString from_native(const std::wstring& native) { return QString::fromStdWString(native); }

// A template so that if constexpr discards the other platform's branch; in a plain function both
// would have to compile. The default argument lets path_from_qstring call it without naming the
// type.
template <typename Char = std::filesystem::path::value_type>
std::filesystem::path to_native(const QString& path) {
    if constexpr (std::is_same_v<Char, wchar_t>) {
        return std::filesystem::path(path.toStdWString());
    } else {
        const QByteArray native = QFile::encodeName(path);
        return std::filesystem::path(std::string(native.constData(), static_cast<std::size_t>(native.size())));
    }
}

}  // namespace

QString qstring_from_path(const std::filesystem::path& path) { return from_native(path.native()); }

std::filesystem::path path_from_qstring(const QString& path) { return to_native(path); }

}  // namespace upm::gui
