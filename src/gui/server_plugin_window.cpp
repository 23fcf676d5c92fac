/*
 * Shows the plugins of one server and acts on the selected one: install, uninstall, copy or send
 * its reload command; it can also carry the server's set over to others. The user can close the
 * window while a request waits for an answer. Methods that wait therefore make a WindowBoundCall
 * first and ask gone() afterwards, before they go on with the window. Closing sets closed_,
 * showing clears it, and the list is fetched again after an install or uninstall.
 */
#include "gui/server_plugin_window.hpp"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

#include "gui/busy_button.hpp"
#include "gui/catalogue_panel.hpp"
#include "gui/list_keyboard.hpp"
#include "gui/outer_frame.hpp"
#include "gui/plugin_set_dialog.hpp"
#include "gui/qt_text.hpp"
#include "gui/server_list.hpp"
#include "gui/sortable_list.hpp"
#include "gui/window_bound_call.hpp"
#include "rcon/rcon_client.hpp"
#include "rcon/rcon_messages.hpp"
#include "service/plugin_actions.hpp"
#include "service/plugin_views.hpp"
#include "service/service_calls.hpp"
#include "text/messages.hpp"

namespace upm::gui {

namespace {

// Measured with the window manager's frame included; resizeEvent subtracts that frame to get the
// default inside.
constexpr QRect kOuterFrame{50, 50, 835, 487};
// The group box ends at 824, 456; the window's inside is never smaller than what holds it.
constexpr QSize kLeastInside{828, 460};

template <typename W>
W* named(W* widget, const QString& name, const QString& accessible) {
    widget->setObjectName(name);
    widget->setAccessibleName(accessible);
    return widget;
}

}  // namespace

ServerPluginWindow::ServerPluginWindow(const service::Account& account, servers::ServerEntry server,
                                       const service::ServiceSettings& settings, UserInterface& ui,
                                       Clipboard& clipboard, QWidget* parent)
    : QDialog(parent),
      account_(account),
      server_(std::move(server)),
      settings_(settings),
      ui_(ui),
      clipboard_(clipboard) {
    setWindowTitle(QStringLiteral("服务器插件管理"));
    setMinimumSize(kLeastInside);
    OuterFrame::fit(*this, kOuterFrame, OuterFrame::Sizing::Resizable);

    auto* caption =
        named(new QLabel(QStringLiteral("操作服务器"), this), QStringLiteral("标签1"), QStringLiteral("操作服务器"));
    caption->setTextFormat(Qt::PlainText);
    caption->setGeometry(8, 8, 64, 24);
    // No accessible name of its own: Qt then announces the label's current text, and tells
    // assistive technology whenever it changes.
    server_name_ = new QLabel(this);
    server_name_->setObjectName(QStringLiteral("标签_服务器名称"));
    server_name_->setTextFormat(Qt::PlainText);
    server_name_->setText(shown_server_name(server_));
    server_name_->setGeometry(75, 8, 101, 24);
    refresh_ = named(new QPushButton(QStringLiteral("刷新插件"), this), QStringLiteral("按钮_刷新插件"),
                     QStringLiteral("刷新插件"));
    refresh_->setGeometry(192, 8, 72, 24);
    // Buttons in a QDialog are auto-default, so without this Enter pressed in the list could start
    // a refresh.
    refresh_->setAutoDefault(false);

    auto* group = named(new QGroupBox(QStringLiteral("我的插件列表"), this), QStringLiteral("分组框1"),
                        QStringLiteral("我的插件列表"));
    group->setGeometry(8, 40, 816, 416);
    group_ = group;
    list_ = named(new QTreeWidget(group), QStringLiteral("超级列表框_插件列表"), QStringLiteral("我的插件列表"));
    list_->setGeometry(3, 24, 805, 384);
    list_->setColumnCount(5);
    list_->setHeaderLabels({QStringLiteral("ID"), QStringLiteral("插件名称"), QStringLiteral("插件作者"),
                            QStringLiteral("插件说明"), QStringLiteral("是否启用")});
    const int widths[] = {50, 200, 100, 350, 100};
    // The form's widths as designed; the last column does not stretch into the spare pixels.
    list_->header()->setStretchLastSection(false);
    for (int column = 0; column < 5; ++column) list_->setColumnWidth(column, widths[column]);
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    // At most one row can be selected, which lets selected_plugin_id take the front of the
    // selection.
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    sort_on_header_click(*list_);
    // Not on the form: an empty list while the service answers must not read as "no plugins".
    loading_note_ = new QLabel(this);
    loading_note_->setObjectName(QStringLiteral("标签_等待提示"));
    loading_note_->setTextFormat(Qt::PlainText);
    loading_note_->setGeometry(272, 8, 552, 24);
    loading_note_->hide();

    menu_ = new QMenu(QStringLiteral("管理插件"), this);
    menu_->setObjectName(QStringLiteral("管理插件"));
    connect(menu_->addAction(QStringLiteral("安装插件")), &QAction::triggered, this,
            &ServerPluginWindow::install_selected);
    menu_->addSeparator();
    connect(menu_->addAction(QStringLiteral("卸载插件")), &QAction::triggered, this,
            &ServerPluginWindow::uninstall_selected);
    menu_->addSeparator();
    connect(menu_->addAction(QStringLiteral("复制重载指令")), &QAction::triggered, this,
            &ServerPluginWindow::copy_reload_command);
    menu_->addSeparator();
    connect(menu_->addAction(QStringLiteral("RCON重载插件")), &QAction::triggered, this,
            &ServerPluginWindow::reload_over_rcon);
    menu_->addSeparator();
    connect(menu_->addAction(QStringLiteral("应用到其他服务器…")), &QAction::triggered, this,
            &ServerPluginWindow::apply_to_other_servers);

    connect(refresh_, &QPushButton::clicked, this, &ServerPluginWindow::fill_server_plugins);
    // The list reports the position in its viewport's coordinates, below the header, so the
    // viewport does the mapping. popup() returns at once; the chosen action arrives through its
    // own signal.
    connect(list_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { menu_->popup(list_->viewport()->mapToGlobal(at)); });
    // As in the main window's server list: Tab and the arrow keys choose the row the menu acts on.
    drive_from_keyboard(*list_, *menu_);
}

void ServerPluginWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The window can be shown again after closing. Clearing the flag on each show keeps new calls
    // from being taken for abandoned ones, while the automatic fill belongs to the first show
    // alone.
    closed_ = false;
    if (filled_once_) return;
    filled_once_ = true;
    // After the first paint, so the window is there while the service answers.
    QTimer::singleShot(0, this, &ServerPluginWindow::fill_server_plugins);
}

// The form's geometry at the default size; the group box and its list take what the window gains.
void ServerPluginWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    const QSize frame = frameGeometry().size() - size();
    // The inside that the default frame leaves, but at least kLeastInside. With borders of 16 by
    // 39 in total, 819 by 448 would remain, so base becomes 828 by 460; without borders it is 835
    // by 487.
    const QSize base(std::max(kOuterFrame.width() - frame.width(), kLeastInside.width()),
                     std::max(kOuterFrame.height() - frame.height(), kLeastInside.height()));
    // The gain may be negative. Without borders base is 835 wide and the window can shrink to 828,
    // so dx goes down to -7 and the group box to 809; a window 1000 wide gives 165.
    const int dx = std::max(width() - base.width(), kLeastInside.width() - base.width());
    const int dy = std::max(height() - base.height(), kLeastInside.height() - base.height());
    group_->setGeometry(8, 40, 816 + dx, 416 + dy);
    list_->setGeometry(3, 24, 805 + dx, 384 + dy);
}

void ServerPluginWindow::done(int result) {
    // Set before the dialog hides, so a request still waiting finds the window closed the next
    // time it asks. Qt brings accept, reject and the title bar's close button through here.
    closed_ = true;
    QDialog::done(result);
}

WindowBoundCall ServerPluginWindow::bound_call() {
    // The test can outlive the window, so it holds a QPointer and checks that the window still
    // exists before it reads closed_.
    const QPointer<ServerPluginWindow> self(this);
    return WindowBoundCall(ui_, account_, settings_, [self] { return !self || self->closed(); });
}

void ServerPluginWindow::fill_server_plugins() {
    if (const auto message = service::missing_account_message(account_)) {
        ui_.show_message(*message, MessageIcon::None);
        return;
    }
    const WindowBoundCall call = bound_call();
    std::vector<service::PluginEntry> plugins;
    // However the fill began, the button starts no second one while it waits.
    const ButtonOffWhileWaiting off(*refresh_);
    const QPointer<QLabel> note(loading_note_);
    note->setText(to_qstring(text::message(messages::waiting_for_server_plugins)));
    note->show();
    setCursor(Qt::BusyCursor);
    service::fetch_server_plugins(call.context(), server_.key, plugins);
    // The label dies with its window, so while it exists the window's cursor can be reset too.
    // This comes before the gone() test because a window closed but not destroyed would otherwise
    // show the note and the busy cursor when opened again.
    if (note) {
        note->hide();
        unsetCursor();
    }
    if (call.gone()) return;

    list_->setUpdatesEnabled(false);
    list_->clear();
    QList<QTreeWidgetItem*> rows;
    rows.reserve(static_cast<qsizetype>(plugins.size()));
    for (const auto& plugin : plugins) {
        auto* row = new ListRow;
        // Column 0 carries the id twice: as an integer under kItemValueRole and as text, which
        // selected_plugin_id reads back.
        row->setData(0, kItemValueRole, text::integer_value(plugin.id));
        const Text* columns[] = {&plugin.id, &plugin.pluginName, &plugin.author, &plugin.describe, &plugin.enable};
        for (int column = 0; column < 5; ++column) row->setText(column, to_qstring(*columns[column]));
        rows.push_back(row);
    }
    list_->addTopLevelItems(rows);
    list_->setUpdatesEnabled(true);
}

std::optional<Text> ServerPluginWindow::selected_plugin_id() {
    const auto selected = list_->selectedItems();
    if (selected.isEmpty()) {
        ui_.show_message(text::message(messages::choose_a_plugin), MessageIcon::Warning);
        return std::nullopt;
    }
    return from_qstring(selected.front()->text(0));
}

void ServerPluginWindow::install_selected() {
    const auto plugin_id = selected_plugin_id();
    if (!plugin_id) return;
    // Copied: the window may be closed, or even destroyed, while the two requests go out.
    const Text server_key = server_.key;
    const WindowBoundCall call = bound_call();
    service::install_plugin(call.context(), *plugin_id, server_key);
    if (call.gone()) return;
    // The outcome is not looked at here: the list is fetched again either way, so the rows come
    // from the service's answer and not from a guess about what changed.
    fill_server_plugins();
}

void ServerPluginWindow::uninstall_selected() {
    const auto plugin_id = selected_plugin_id();
    if (!plugin_id) return;
    const WindowBoundCall call = bound_call();
    service::request_uninstall(call.context(), *plugin_id, server_.key);
    if (call.gone()) return;
    fill_server_plugins();
}

void ServerPluginWindow::copy_reload_command() {
    const auto plugin_id = selected_plugin_id();
    if (!plugin_id) return;
    service::copy_reload_command(*plugin_id, clipboard_, ui_);
}

void ServerPluginWindow::reload_over_rcon() {
    const auto plugin_id = selected_plugin_id();
    if (!plugin_id) return;
    // The clipboard's rule (D5): only a plain id makes a command.
    const std::optional<Text> command = service::reload_command(*plugin_id);
    if (!command) {
        ui_.show_message(text::message(messages::plugin_id_invalid), MessageIcon::Warning);
        return;
    }
    // Copied: the window may be closed, or even destroyed, while the server answers.
    const std::filesystem::path folder = server_.folder;
    const WindowBoundCall call = bound_call();
    const rcon::RconResult result = rcon::send_rcon_command(folder, *command, call.context().ui);
    // A closed window shows no report, though the command may have reached the server all the
    // same.
    if (call.gone()) return;
    ui_.show_message(rcon::rcon_report(result), rcon::rcon_report_icon(result));
}

void ServerPluginWindow::apply_to_other_servers() {
    std::vector<servers::ServerEntry> others;
    // Without a source the dialog opens with no other servers. The folder tells servers apart
    // here, so another one with the same name stays in the list.
    if (server_source_)
        for (auto& entry : server_source_())
            if (entry.folder != server_.folder) others.push_back(std::move(entry));
    // Names are compared as QString, by UTF-16 unit and not by their code page 936 bytes. The
    // dialog lists the servers in this order.
    std::sort(others.begin(), others.end(),
              [](const auto& a, const auto& b) { return to_qstring(a.name) < to_qstring(b.name); });
    // Modal and on the stack, so it is gone when this method returns. This window's list is not
    // fetched again afterwards, since its server is the model whose plugins the others get.
    PluginSetDialog dialog(account_, server_, std::move(others), settings_, ui_, this);
    dialog.exec();
}

}  // namespace upm::gui
