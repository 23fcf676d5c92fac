#pragma once
// The main window's catalogue list with its free and paid counts, and the membership label.

#include <QLabel>
#include <QTreeWidget>

#include "service/account.hpp"
#include "service/service_settings.hpp"
#include "text/user_interface.hpp"

namespace upm::gui {

// Rows carry the integer value of the plugin id under this role of column 0.
inline constexpr int kItemValueRole = Qt::UserRole;

struct CataloguePanel {
    QTreeWidget& list;  // columns "ID", "插件名称", "插件类型"
    QLabel& free_count;
    QLabel& paid_count;
};

// Gives the list its three columns (headers and widths) and single-row selection.
void set_up_catalogue_list(QTreeWidget& list);

// Account check first; then the catalogue call, the rows rebuilt (emptied also when the call
// failed) and the counts written, paid first. Widgets gone meanwhile are left alone.
void fill_plugin_catalogue(const service::Account& account, const service::ServiceSettings& settings,
                           CataloguePanel panel, UserInterface& ui);

// The membership end date, or "已到期/未开通".
void show_membership(const service::Account& account, const service::ServiceSettings& settings, QLabel& label,
                     UserInterface& ui);

}  // namespace upm::gui
