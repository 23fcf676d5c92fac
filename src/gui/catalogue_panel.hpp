#pragma once
// The main window's catalogue list with its free and paid counts, and the membership label.

#include <QLabel>
#include <QPointer>
#include <QTreeWidget>
#include <memory>
#include <optional>

#include "service/account.hpp"
#include "service/service_calls.hpp"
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

class WindowBoundCall;

// The same fill with its call sent at once and its answer applied later (the start-up sends the
// catalogue and the membership calls together): the account check and every message of the fill
// come at finish(), in their turn. Widgets gone meanwhile are left alone.
class PendingCatalogueFill {
public:
    PendingCatalogueFill(const service::Account& account, const service::ServiceSettings& settings,
                         CataloguePanel panel, UserInterface& ui);
    ~PendingCatalogueFill();
    bool advance();  // true once the answer is in (or nothing went out)
    void finish();

private:
    const service::Account& account_;
    UserInterface& ui_;
    QPointer<QTreeWidget> list_;
    QPointer<QLabel> free_count_;
    QPointer<QLabel> paid_count_;
    std::unique_ptr<WindowBoundCall> call_;
    std::optional<service::PendingCatalogueListing> pending_;
};

class PendingMembershipLabel {
public:
    PendingMembershipLabel(const service::Account& account, const service::ServiceSettings& settings, QLabel& label,
                           UserInterface& ui);
    ~PendingMembershipLabel();
    bool advance();
    void finish();

private:
    QPointer<QLabel> label_;
    std::unique_ptr<WindowBoundCall> call_;
    std::optional<service::PendingMembership> pending_;
};

// The membership end date, or "已到期/未开通".
void show_membership(const service::Account& account, const service::ServiceSettings& settings, QLabel& label,
                     UserInterface& ui);

}  // namespace upm::gui
