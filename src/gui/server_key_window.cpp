/*
 * Takes a server key typed into a password field and has it stored in the server's plugin-manager
 * file together with the account's app id and app key. Saving first rules out an account key that
 * was lost, then writes, reports the outcome and lets the caller's list refresh. A save leaves the
 * dialog open, so another key can be typed and saved.
 */
#include "gui/server_key_window.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <utility>

#include "gui/outer_frame.hpp"
#include "gui/qt_text.hpp"
#include "servers/plugin_manager_file.hpp"
#include "servers/server_discovery.hpp"
#include "service/plugin_views.hpp"

namespace upm::gui {
namespace {

// Returns the widget with its own type, so creating, naming and placing it fit in one expression
// assigned to a typed member.
template <typename Widget>
Widget* place(Widget* widget, const QString& form_name, const QString& accessible_name, QRect geometry) {
    widget->setObjectName(form_name);
    widget->setAccessibleName(accessible_name);
    widget->setGeometry(geometry);
    return widget;
}

}  // namespace

ServerKeyWindow::ServerKeyWindow(const service::Account& account, servers::ServerEntry server,
                                 std::filesystem::path game_folder, UserInterface& ui,
                                 std::function<void()> refresh_server_list, QWidget* parent)
    : QDialog(parent),
      account_(account),
      server_(std::move(server)),
      game_folder_(std::move(game_folder)),
      ui_(ui),
      refresh_server_list_(std::move(refresh_server_list)) {
    setObjectName(QStringLiteral("ServerKeyWindow"));
    setWindowTitle(QStringLiteral("填写服务器秘钥"));
    OuterFrame::fit(*this, {50, 50, 416, 114}, OuterFrame::Sizing::Fixed);

    key_label_ = place(new QLabel(QStringLiteral("服务器秘钥："), this), QStringLiteral("透明标签1"),
                       QStringLiteral("服务器秘钥"), {16, 16, 72, 24});
    key_label_->setTextFormat(Qt::PlainText);
    key_edit_ = place(new QLineEdit(this), QStringLiteral("编辑框1"), QStringLiteral("服务器秘钥"), {88, 18, 304, 20});
    key_edit_->setEchoMode(QLineEdit::Password);
    key_label_->setBuddy(key_edit_);
    cancel_button_ = place(new QPushButton(QStringLiteral("取   消"), this), QStringLiteral("按钮2"),
                           QStringLiteral("取   消"), {208, 48, 80, 32});
    save_button_ = place(new QPushButton(QStringLiteral("保   存"), this), QStringLiteral("按钮1"),
                         QStringLiteral("保   存"), {304, 48, 80, 32});
    // Enter in the key field then saves; otherwise the cancel button, created first and
    // auto-default like any button in a dialog, could take it.
    save_button_->setDefault(true);

    connect(cancel_button_, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_button_, &QPushButton::clicked, this, &ServerKeyWindow::save_server_key);
}

void ServerKeyWindow::save_server_key() {
    // A stored APPKEY that could not be unprotected is never written into the file in its place.
    if (const auto lost = service::lost_key_message(account_)) {
        ui_.show_message(*lost, MessageIcon::None);
        return;
    }
    const Text key = from_qstring(key_edit_->text());
    const auto outcome = servers::save_server_key(servers::plugin_manager_file_in(server_.folder), game_folder_,
                                                  account_.app_id, account_.app_key, key);
    // The outcome is reported before the list is rebuilt, and the report's result decides whether
    // it is rebuilt at all. An empty callback is allowed and skipped.
    if (servers::report_server_key_save(outcome, ui_) && refresh_server_list_) refresh_server_list_();
}

}  // namespace upm::gui
