#pragma once
// "服务器插件管理": the plugins the service holds for the server chosen in the main window, with
// install, uninstall, the reload command on the clipboard and the reload over the server's RCON
// listener on the list's popup menu "管理插件".

#include <QDialog>
#include <functional>
#include <optional>
#include <vector>

#include "servers/server_entry.hpp"
#include "service/account.hpp"
#include "service/service_settings.hpp"
#include "text/user_interface.hpp"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTreeWidget;

namespace upm::gui {

class WindowBoundCall;

class ServerPluginWindow : public QDialog {
    Q_OBJECT

public:
    // Manages the plugins of server (its name is shown, its key sent); the list is filled once the
    // window is first shown.
    ServerPluginWindow(const service::Account& account, servers::ServerEntry server,
                       const service::ServiceSettings& settings, UserInterface& ui, Clipboard& clipboard,
                       QWidget* parent = nullptr);

    void fill_server_plugins();
    void install_selected();
    void uninstall_selected();
    void copy_reload_command();
    // "RCON重载插件": the reload command (the clipboard's, under the same rule) sent to this
    // window's server over its RCON listener; the outcome, with the server's answer, in a box.
    void reload_over_rcon();
    // "应用到其他服务器…": this server's plugins given to other servers of the game directory
    // (PluginSetDialog), the servers as the source lists them when the dialog opens.
    void apply_to_other_servers();
    void set_server_source(std::function<std::vector<servers::ServerEntry>()> source) {
        server_source_ = std::move(source);
    }

    QMenu* plugin_menu() const { return menu_; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The id in column 0 of the selected row; "请选择一个插件!" and nothing without one.
    std::optional<Text> selected_plugin_id();
    bool closed() const { return closed_; }
    // A call whose answer is dropped once this window is closed or gone.
    WindowBoundCall bound_call();

    const service::Account& account_;
    const servers::ServerEntry server_;
    const service::ServiceSettings& settings_;
    UserInterface& ui_;
    Clipboard& clipboard_;
    QLabel* server_name_ = nullptr;
    QPushButton* refresh_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QWidget* group_ = nullptr;
    QLabel* loading_note_ = nullptr;
    QMenu* menu_ = nullptr;
    bool filled_once_ = false;
    bool closed_ = false;
    std::function<std::vector<servers::ServerEntry>()> server_source_;
};

}  // namespace upm::gui
