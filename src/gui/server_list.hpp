#pragma once
// The main window's server list: one row per server folder, bound to its entry.

#include <optional>

#include "servers/fixed_names.hpp"
#include "servers/server_entry.hpp"
#include "text/text.hpp"

class QString;
class QTreeWidget;
class QTreeWidgetItem;

namespace upm::gui {

// The column that shows the port of an enabled RCON listener.
inline constexpr int kRconColumn = 3;

// Rebuilds the list from game directory + "Servers" + separator: name, path, the key with every
// character shown as the same mask character, and the RCON port when the server's
// Rocket.config.xml enables RCON (nothing otherwise; the cell's tooltip says why). The previous
// rows and selection are gone.
// The folders are found from the native path; the text only labels the rows.
void refresh_server_list(QTreeWidget& list, const servers::LocatedPath& game_directory);
void refresh_server_list(QTreeWidget& list, const Text& game_directory);  // the folder the text names

// The server's name as the user sees it: its folder's own name, whatever code page 936 can hold
// (entry.name, its Text, is what goes to the service); the Text when the entry names no folder
// of that name.
QString shown_server_name(const servers::ServerEntry& entry);

// The entry a row was built from, real key included; nothing for a row not made by the refresh.
std::optional<servers::ServerEntry> server_entry_of(const QTreeWidgetItem& item);

}  // namespace upm::gui
