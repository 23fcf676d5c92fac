#pragma once
// The dialog that writes a typed server key into the chosen server's plugin-manager file.

#include <QDialog>
#include <filesystem>
#include <functional>
#include <optional>

#include "app/app_state.hpp"
#include "text/user_interface.hpp"

class QLabel;
class QLineEdit;
class QPushButton;

namespace upm::servers {

class ServerKeyWindow : public QDialog {
    Q_OBJECT

public:
    // Sets app.server_file_path from app.selected_server_path. refresh_server_list runs after
    // every save that reached the write, whether it succeeded or not.
    ServerKeyWindow(app::AppState& app, UserInterface& ui, std::function<void()> refresh_server_list,
                    QWidget* parent = nullptr);
    ~ServerKeyWindow() override;

    // The chosen server's folder as it is on disk (ServerEntry::folder), for a name that the
    // path text cannot carry; without it the folder is the one selected_server_path names.
    void set_server_folder(std::filesystem::path folder);

    void done(int result) override;

private:
    void save_server_key();
    void clear_selected_server();

    app::AppState& app_;
    UserInterface& ui_;
    std::function<void()> refresh_server_list_;
    std::filesystem::path server_folder_;
    QLabel* key_label_ = nullptr;
    QLineEdit* key_edit_ = nullptr;
    QPushButton* cancel_button_ = nullptr;
    QPushButton* save_button_ = nullptr;
};

}  // namespace upm::servers
