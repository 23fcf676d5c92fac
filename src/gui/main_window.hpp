#pragma once
// The program's only top-level window: plugin catalogue, account and framework panel, game
// directory chooser and server list, all on the single tab of 选择夹1.

#include <QString>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/app_state.hpp"
#include "servers/fixed_names.hpp"
#include "service/service_address.hpp"
#include "service/service_settings.hpp"
#include "text/user_interface.hpp"

class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace upm::gui {

class GameFileChooser;
class PendingCatalogueFill;
class PendingMembershipLabel;

struct MainWindowSetup {
    std::filesystem::path program_directory;  // Config/Config.ini lives below it
};

// Every widget's objectName is its form name (按钮_保存配置, 超级列表框_服务器列表, ...).
// The constructor runs the creation sequence's local steps (settings, module status, server
// list) and sends the catalogue and membership calls together; once the window is shown, their
// answers are applied in the sequence's order, with its messages over the window. Until then the
// window takes no input, shows a busy cursor and says what it waits for.
class MainWindow : public QWidget {
    Q_OBJECT

public:
    MainWindow(app::AppState& state, UserInterface& ui, Clipboard& clipboard, GameFileChooser& chooser,
               MainWindowSetup setup, QWidget* parent = nullptr);
    ~MainWindow() override;

    // True until the creation sequence has ended and the window takes input.
    bool starting_up() const { return starting_up_; }

signals:
    void start_up_finished();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build_controls();
    void build_server_menu();
    void set_reading_order();
    void start_creation_sequence();
    void finish_creation_sequence();
    void lay_out();
    // The note says what the window waits for; no input is taken meanwhile.
    void begin_waiting(const QString& note);
    void end_waiting();

    // Handlers of the form's events.
    void save_account();
    void refresh_catalogue();
    void choose_game_directory();
    void pop_up_server_menu(const QPoint& position);
    void fill_server_key();
    void manage_plugins();

    void load_settings();
    // The chosen row; "请选择一个服务器!" (warning) and nothing without one.
    QTreeWidgetItem* selected_server_row();

    // Steps that hand the window's controls to the server and service code.
    servers::LocatedPath game_directory() const;  // the path field's directory, as shown and as it opens
    void show_game_directory(const QString& shown, std::filesystem::path native);
    void refresh_server_list();
    void show_module_status();
    void fill_plugin_catalogue(UserInterface& ui);
    void show_membership(UserInterface& ui);
    void open_server_key_window(QTreeWidgetItem& row);
    void open_server_plugin_window(QTreeWidgetItem& row);

    app::AppState& state_;
    UserInterface& ui_;
    Clipboard& clipboard_;
    GameFileChooser& chooser_;
    MainWindowSetup setup_;
    service::ServiceSettings service_settings_;
    QString last_game_file_;  // the chooser's last confirmed path; a cancel keeps it
    // The folder the path field was last given, kept beside its shown text: while the field still
    // shows that text, it opens this folder even where the text cannot name it.
    QString shown_directory_;
    std::filesystem::path native_directory_;

    bool starting_up_ = true;
    bool sequence_scheduled_ = false;
    std::optional<service::OneServiceNotice> start_up_ui_;
    std::unique_ptr<PendingCatalogueFill> pending_catalogue_;
    std::unique_ptr<PendingMembershipLabel> pending_membership_;
    QTimer* pump_ = nullptr;  // moves the start-up calls on while message boxes are open

    QScrollArea* scroll_area_ = nullptr;
    QWidget* content_ = nullptr;  // the scroll area's: holds the tab
    QTabWidget* tab_ = nullptr;
    QGroupBox* catalogue_group_ = nullptr;
    QGroupBox* account_group_ = nullptr;
    QGroupBox* servers_group_ = nullptr;
    QLabel* path_label_ = nullptr;
    QPushButton* choose_button_ = nullptr;
    QLabel* busy_note_ = nullptr;
    QPushButton* refresh_button_ = nullptr;
    QLabel* refresh_note_ = nullptr;  // beside 按钮_刷新插件 while its refresh waits
    QWidget* input_guard_ = nullptr;
    QLineEdit* app_id_edit_ = nullptr;
    QLineEdit* app_key_edit_ = nullptr;
    QLineEdit* game_directory_edit_ = nullptr;
    QTreeWidget* server_list_ = nullptr;
    QTreeWidget* plugin_list_ = nullptr;
    QLabel* free_count_ = nullptr;
    QLabel* paid_count_ = nullptr;
    QLabel* install_state_ = nullptr;
    QLabel* install_version_ = nullptr;
    QLabel* membership_end_ = nullptr;
    QMenu* server_menu_ = nullptr;
};

}  // namespace upm::gui
