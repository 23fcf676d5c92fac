#include "gui/server_list.hpp"

#include <QApplication>
#include <QByteArray>
#include <QList>
#include <QStyle>
#include <QTextDocument>
#include <QTreeWidget>

#include "gui/qt_text.hpp"
#include "gui/sortable_list.hpp"
#include "rcon/rcon_messages.hpp"
#include "rcon/rcon_settings.hpp"
#include "servers/server_discovery.hpp"
#include "text/file_tests.hpp"

namespace upm::gui {
namespace {

// The entry's fields live in column 0 as raw bytes, so texts come back exactly as they went in.
enum Role : int {
    kNameRole = Qt::UserRole + 1,
    kPathRole,
    kKeyRole,
    kFolderRole,
};

QByteArray raw(std::string_view bytes) { return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())); }

// The folder exactly as the file system names it: its bytes on POSIX, its UTF-16 on Windows.
[[maybe_unused]] QVariant native_data(const std::string& native) { return raw(native); }
[[maybe_unused]] QVariant native_data(const std::wstring& native) { return QString::fromStdWString(native); }

QString masked(const QString& key, QChar mask) { return QString(key.size(), mask); }

// A row keeps its server's RCON state (never the password), so the RCON cell tells why it is
// empty, or which file enables it, as its tooltip; composed only when the tooltip is asked for.
class ServerRow : public ListRow {
public:
    ServerRow(const QStringList& texts, const rcon::RconSettings& settings) : ListRow(texts) {
        rcon_.status = settings.status;
        rcon_.port = settings.port;
        rcon_.file = settings.file;
    }

    QVariant data(int column, int role) const override {
        // A tooltip that looks like markup is shown as rich text; this one shows the file's path as it is.
        if (column == kRconColumn && role == Qt::ToolTipRole)
            return Qt::convertFromPlainText(to_qstring(rcon::rcon_settings_message(rcon_)), Qt::WhiteSpaceNormal);
        return ListRow::data(column, role);
    }

private:
    rcon::RconSettings rcon_;
};

QString shown_path(const servers::ServerEntry& entry) {
    return entry.folder.empty() ? to_qstring(entry.path) : qstring_from_path(entry.folder);
}

QTreeWidgetItem* row_for(const servers::ServerEntry& entry, QChar mask) {
    const rcon::RconSettings settings = rcon::read_rcon_settings(entry);
    // Name and path as the file system has them, whatever code page 936 can hold; the Text forms
    // stay in the row for what goes to the service.
    auto* item = new ServerRow({shown_server_name(entry), shown_path(entry),
                                masked(to_qstring(entry.key), mask),
                                to_qstring(rcon::rcon_port_column(settings))},
                               settings);
    item->setData(0, kNameRole, raw(entry.name));
    item->setData(0, kPathRole, raw(entry.path));
    item->setData(0, kKeyRole, raw(entry.key));
    item->setData(0, kFolderRole, native_data(entry.folder.native()));
    return item;
}

}  // namespace

QString shown_server_name(const servers::ServerEntry& entry) {
    const std::filesystem::path name = entry.folder.filename();
    return !name.empty() && text::text_from_path(name) == entry.name ? qstring_from_path(name) : to_qstring(entry.name);
}

void refresh_server_list(QTreeWidget& list, const Text& game_directory) {
    refresh_server_list(list, servers::LocatedPath{game_directory, text::path_from_text(game_directory)});
}

void refresh_server_list(QTreeWidget& list, const servers::LocatedPath& game_directory) {
    const auto entries =
        servers::discover_servers(servers::servers_root(game_directory), servers::game_folder(game_directory));
    // The same mask character the style gives password fields, so the key column matches them.
    const QChar mask(static_cast<char16_t>(list.style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter)));
    QList<QTreeWidgetItem*> rows;
    rows.reserve(static_cast<qsizetype>(entries.size()));
    for (const auto& entry : entries) rows.append(row_for(entry, mask));

    const bool updates = list.updatesEnabled();
    list.setUpdatesEnabled(false);
    list.clear();
    list.addTopLevelItems(rows);  // one insertion, one relayout
    list.setUpdatesEnabled(updates);
}

std::optional<servers::ServerEntry> server_entry_of(const QTreeWidgetItem& item) {
    const QVariant folder = item.data(0, kFolderRole);
    if (!folder.isValid()) return std::nullopt;
    const auto text_of = [&item](int role) {
        const QByteArray bytes = item.data(0, role).toByteArray();
        return Text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    };
    servers::ServerEntry entry;
    entry.name = text_of(kNameRole);
    entry.path = text_of(kPathRole);
    entry.key = text_of(kKeyRole);
    if (folder.typeId() == QMetaType::QString) {
        entry.folder = std::filesystem::path(folder.toString().toStdWString());
    } else {
        const QByteArray native = folder.toByteArray();
        entry.folder = std::filesystem::path(std::string(native.constData(), static_cast<std::size_t>(native.size())));
    }
    return entry;
}

}  // namespace upm::gui
