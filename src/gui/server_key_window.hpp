#pragma once
// The dialog that writes a typed server key into the chosen server's plugin-manager file.

#include <QDialog>
#include <filesystem>
#include <functional>

#include "servers/server_entry.hpp"
#include "service/account.hpp"
#include "text/user_interface.hpp"

class QLabel;
class QLineEdit;
class QPushButton;

namespace upm::gui {

class ServerKeyWindow : public QDialog {
    Q_OBJECT

public:
    // Writes into the plugin-manager file of server.folder (the folder as it is on disk, so a
    // name the path text cannot carry still opens), only where it lies inside game_folder.
    // refresh_server_list runs after every save that reached the write, whether it succeeded or not.
    ServerKeyWindow(const service::Account& account, servers::ServerEntry server, std::filesystem::path game_folder,
                    UserInterface& ui, std::function<void()> refresh_server_list, QWidget* parent = nullptr);

private:
    void save_server_key();

    const service::Account& account_;
    const servers::ServerEntry server_;
    const std::filesystem::path game_folder_;
    UserInterface& ui_;
    std::function<void()> refresh_server_list_;
    QLabel* key_label_ = nullptr;
    QLineEdit* key_edit_ = nullptr;
    QPushButton* cancel_button_ = nullptr;
    QPushButton* save_button_ = nullptr;
};

}  // namespace upm::gui
