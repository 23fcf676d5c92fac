/*
 * Shows the service's plugin catalogue, with its free and paid counts, and the membership caption
 * in widgets the caller owns. Each comes in two forms: a function that fetches and shows in one
 * go, and a pending object that starts its call on construction, is polled with advance() and
 * shows the answer in finish(). Both catalogue forms end in show_catalogue. The widgets may be
 * destroyed during the wait, so they are held in QPointers and gone() is checked before any of
 * them is touched.
 */
#include "gui/catalogue_panel.hpp"

#include <QHeaderView>
#include <QPointer>
#include <vector>

#include "gui/qt_text.hpp"
#include "gui/sortable_list.hpp"
#include "gui/window_bound_call.hpp"
#include "service/plugin_views.hpp"
#include "service/service_calls.hpp"

namespace upm::gui {

namespace {

void show_catalogue(QTreeWidget& list_widget, QLabel& free_label, QLabel& paid_label,
                    const std::vector<service::PluginEntry>& plugins) {
    QTreeWidget* list = &list_widget;
    QLabel* free_count = &free_label;
    QLabel* paid_count = &paid_label;
    // Repainting stays off until the new rows are in, so the emptied list is not drawn in between.
    list->setUpdatesEnabled(false);
    list->clear();
    QList<QTreeWidgetItem*> rows;
    rows.reserve(static_cast<qsizetype>(plugins.size()));
    // Two captions for every row: converted once per fill, not once per row.
    const QString free_type = to_qstring(service::plugin_type("0"));
    const QString paid_type = to_qstring(service::plugin_type("1"));
    for (const auto& plugin : plugins) {
        auto* row = new ListRow;
        const bool plugin_paid = service::is_paid(plugin.price);
        // The last column first: the item then sizes its column storage once.
        row->setText(2, plugin_paid ? paid_type : free_type);
        row->setText(1, to_qstring(plugin.pluginName));
        row->setText(0, to_qstring(plugin.id));
        row->setData(0, kItemValueRole, text::integer_value(plugin.id));
        rows.push_back(row);
    }
    // One batch insert; the rows had no owner until here, and from now on the list deletes them,
    // as clear() does on the next fill.
    list->addTopLevelItems(rows);
    list->setUpdatesEnabled(true);
    paid_count->setTextFormat(Qt::PlainText);
    free_count->setTextFormat(Qt::PlainText);
    const service::PluginCounts counts = service::count_plugins(plugins);
    paid_count->setText(QString::number(counts.paid));
    free_count->setText(QString::number(counts.free));
}

}  // namespace

void set_up_catalogue_list(QTreeWidget& list) {
    list.setColumnCount(3);
    list.setHeaderLabels({QStringLiteral("ID"), QStringLiteral("插件名称"), QStringLiteral("插件类型")});
    list.setColumnWidth(0, 50);
    list.setColumnWidth(1, 200);
    list.setColumnWidth(2, 200);
    list.setRootIsDecorated(false);
    list.setUniformRowHeights(true);
    list.setSelectionMode(QAbstractItemView::SingleSelection);
}

void fill_plugin_catalogue(const service::Account& account, const service::ServiceSettings& settings,
                           CataloguePanel panel, UserInterface& ui) {
    // Without a usable account nothing is sent, and the rows and counts of the last fill stay as
    // they are.
    if (const auto message = service::missing_account_message(account)) {
        ui.show_message(*message, MessageIcon::None);
        return;
    }
    const QPointer<QTreeWidget> list(&panel.list);
    const QPointer<QLabel> free_count(&panel.free_count);
    const QPointer<QLabel> paid_count(&panel.paid_count);
    // The lambda refers to the three local pointers, so they are declared before the call and
    // outlive it.
    const WindowBoundCall call(ui, account, settings, [&] { return !list || !free_count || !paid_count; });
    std::vector<service::PluginEntry> plugins;
    service::fetch_catalogue_listing(call.context(), plugins);
    if (call.gone()) return;

    show_catalogue(*list, *free_count, *paid_count, plugins);
}

// Unlike the catalogue fill, this makes no account check of its own before the call.
void show_membership(const service::Account& account, const service::ServiceSettings& settings, QLabel& label,
                     UserInterface& ui) {
    const QPointer<QLabel> target(&label);
    const WindowBoundCall call(ui, account, settings, [&] { return !target; });
    service::MembershipInfo info;
    service::fetch_membership(call.context(), info);
    if (call.gone()) return;
    target->setTextFormat(Qt::PlainText);
    target->setText(to_qstring(service::membership_caption(info)));
}

PendingCatalogueFill::PendingCatalogueFill(const service::Account& account, const service::ServiceSettings& settings,
                                           CataloguePanel panel, UserInterface& ui)
    : account_(account), ui_(ui), list_(&panel.list), free_count_(&panel.free_count), paid_count_(&panel.paid_count) {
    // call_ and pending_ stay empty here: advance() then reports true at once, and the message
    // waits for finish().
    if (service::missing_account_message(account)) return;
    // The lambda captures this, so the object must stay at one address while call_ lives.
    call_ = std::make_unique<WindowBoundCall>(ui, account, settings,
                                              [this] { return !list_ || !free_count_ || !paid_count_; });
    // pending_ is declared after call_, so it is destroyed first, while the call it was started
    // from still exists.
    pending_.emplace(call_->context());
}

// Defined here because the header only forward-declares WindowBoundCall, and unique_ptr needs the
// complete type to delete it.
PendingCatalogueFill::~PendingCatalogueFill() = default;

bool PendingCatalogueFill::advance() { return !pending_ || pending_->advance(); }

void PendingCatalogueFill::finish() {
    // The account is read again through the reference, so it must outlive this object and may have
    // changed since construction.
    if (const auto message = service::missing_account_message(account_)) {
        ui_.show_message(*message, MessageIcon::None);
        return;
    }
    // Reached when the account was incomplete at construction but is complete now: no call went
    // out, so the list is left alone.
    if (!pending_) return;
    std::vector<service::PluginEntry> plugins;
    pending_->finish(plugins);
    if (call_->gone()) return;
    show_catalogue(*list_, *free_count_, *paid_count_, plugins);
}

PendingMembershipLabel::PendingMembershipLabel(const service::Account& account,
                                               const service::ServiceSettings& settings, QLabel& label,
                                               UserInterface& ui)
    : label_(&label), call_(std::make_unique<WindowBoundCall>(ui, account, settings, [this] { return !label_; })) {
    pending_.emplace(call_->context());
}

PendingMembershipLabel::~PendingMembershipLabel() = default;

// No empty check is needed, as the constructor sets pending_ on every path.
bool PendingMembershipLabel::advance() { return pending_->advance(); }

void PendingMembershipLabel::finish() {
    service::MembershipInfo info;
    pending_->finish(info);
    if (call_->gone()) return;
    label_->setTextFormat(Qt::PlainText);
    label_->setText(to_qstring(service::membership_caption(info)));
}

}  // namespace upm::gui
