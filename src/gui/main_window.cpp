#include "gui/main_window.hpp"

#include <QAction>
#include <QColor>
#include <QDir>
#include <QEvent>
#include <QFont>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "app/save_reports.hpp"
#include "app/settings.hpp"
#include "gui/busy_button.hpp"
#include "gui/catalogue_panel.hpp"
#include "gui/file_chooser.hpp"
#include "gui/list_keyboard.hpp"
#include "gui/module_status_labels.hpp"
#include "gui/outer_frame.hpp"
#include "gui/qt_text.hpp"
#include "gui/server_key_window.hpp"
#include "gui/server_list.hpp"
#include "gui/server_plugin_window.hpp"
#include "gui/sortable_list.hpp"
#include "servers/fixed_names.hpp"
#include "servers/game_files.hpp"
#include "servers/server_discovery.hpp"
#include "service/service_address.hpp"
#include "text/encoding.hpp"
#include "text/file_tests.hpp"
#include "text/messages.hpp"

namespace upm::gui {
namespace {

constexpr QRect kOuterFrame{50, 50, 925, 558};
// The tab holds the server list's group box (whose lower edge is at 542) with its own border
// below it; the window's inside holds the tab. Both are the least that shows every control.
constexpr int kTabHeight = 546;
constexpr QSize kLeastInside{920, 1 + kTabHeight};
// How often the start-up calls move on while a message box's own event loop runs.
constexpr int kPumpIntervalMs = 5;

// Lies over the window while it must not take input: every click, key and wheel turn ends here,
// under a busy cursor; it paints nothing, so the controls show through.
class InputGuard : public QWidget {
public:
    explicit InputGuard(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("输入屏蔽"));
        setCursor(Qt::BusyCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    bool event(QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu: event->accept(); return true;
        default: return QWidget::event(event);
        }
    }
    bool focusNextPrevChild(bool) override { return false; }
};

void place(QWidget* widget, const QString& name, QRect geometry) {
    widget->setObjectName(name);
    widget->setGeometry(geometry);
}

QLabel* add_label(QWidget* parent, const QString& name, QRect geometry, const QString& caption, bool transparent) {
    auto* label = new QLabel(caption, parent);
    place(label, name, geometry);
    // Labels show texts from files and the service too; never as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAutoFillBackground(!transparent);
    return label;
}

QPushButton* add_button(QWidget* parent, const QString& name, QRect geometry, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    place(button, name, geometry);
    button->setAutoDefault(false);
    button->setAccessibleName(caption);
    return button;
}

QLineEdit* add_edit(QWidget* parent, const QString& name, QRect geometry, QLabel* label) {
    auto* edit = new QLineEdit(parent);
    place(edit, name, geometry);
    edit->setAccessibleName(label->text());
    label->setBuddy(edit);
    return edit;
}

QGroupBox* add_group(QWidget* parent, const QString& name, QRect geometry, const QString& caption) {
    auto* group = new QGroupBox(caption, parent);
    place(group, name, geometry);
    // Without a name of its own, Qt names a widget inside a group box after that box's title, so
    // the inner box would be announced by its outer box's caption.
    group->setAccessibleName(caption);
    return group;
}

// A caption that the form's font fitted before its field is wider in ours: the label starts as far
// left as its width needs (never closer than 2 pixels to the group box's frame), so the field no
// longer covers its last letters. Where it fits, the form's geometry stays.
void fit_caption_before(QLabel* label, const QWidget* field) {
    constexpr int kInnerEdge = 2;
    const QRect form = label->geometry();
    const int needed = label->sizeHint().width();
    if (form.x() + needed <= field->x()) return;
    const int left = std::max(field->x() - needed, kInnerEdge);
    label->setGeometry(left, form.y(), field->x() - left, form.height());
}

struct Column {
    QString header;
    int width;
};

QTreeWidget* add_list(QWidget* parent, const QString& name, QRect geometry, const QString& accessible_name,
                      std::initializer_list<Column> columns) {
    auto* list = new QTreeWidget(parent);
    place(list, name, geometry);
    list->setAccessibleName(accessible_name);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->header()->setStretchLastSection(false);
    QStringList headers;
    for (const Column& column : columns) headers << column.header;
    list->setHeaderLabels(headers);
    int index = 0;
    for (const Column& column : columns) list->setColumnWidth(index++, column.width);
    return list;
}

void style_count_label(QLabel* label, QColor colour) {
    QFont font = label->font();
    font.setBold(true);
    font.setPixelSize(14);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

}  // namespace

MainWindow::MainWindow(app::AppState& state, UserInterface& ui, Clipboard& clipboard, GameFileChooser& chooser,
                       MainWindowSetup setup, QWidget* parent)
    : QWidget(parent), state_(state), ui_(ui), clipboard_(clipboard), chooser_(chooser), setup_(std::move(setup)) {
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Unturned插件管理软件"));
    // The form was laid out for a narrow 12-pixel CJK font; wider defaults would clip its captions.
    QFont base = font();
    base.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Microsoft YaHei"), base.family()});
    base.setPixelSize(12);
    setFont(base);
    setMinimumSize(kLeastInside);
    OuterFrame::fit(*this, kOuterFrame, OuterFrame::Sizing::Resizable);
    build_controls();
    build_server_menu();
    set_reading_order();
    lay_out();
    start_creation_sequence();
}

MainWindow::~MainWindow() = default;

void MainWindow::build_controls() {
    // Controls sit on the tab control itself, as on the form, so their positions are relative to
    // its top-left corner; the page only gives the tab its caption.
    // The form lies on a frameless scroll area's content, at the window's own (0, 0): scroll bars
    // appear only where the screen keeps the window smaller than what shows every control.
    scroll_area_ = new QScrollArea(this);
    scroll_area_->setObjectName(QStringLiteral("滚动区域"));
    scroll_area_->setFrameShape(QFrame::NoFrame);
    scroll_area_->setFocusPolicy(Qt::NoFocus);
    scroll_area_->setGeometry(rect());
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("窗口内容"));
    scroll_area_->setWidget(content_);
    auto* tab = new QTabWidget(content_);
    tab_ = tab;
    place(tab, QStringLiteral("选择夹1"), {0, 1, 920, kTabHeight});
    tab->setAccessibleName(QStringLiteral("首页"));
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("首页"));
    tab->addTab(page, QStringLiteral("首页"));

    path_label_ = add_label(tab, QStringLiteral("透明标签5"), {10, 282, 88, 24}, QStringLiteral("游戏路径："), true);
    game_directory_edit_ = add_edit(tab, QStringLiteral("编辑框_路径"), {70, 281, 376, 28}, path_label_);
    choose_button_ = add_button(tab, QStringLiteral("按钮1"), {448, 279, 80, 32}, QStringLiteral("选择路径"));
    connect(choose_button_, &QPushButton::clicked, this, &MainWindow::choose_game_directory);
    // Not on the form: says what the window waits for, in the free space beside the path row.
    busy_note_ = add_label(tab, QStringLiteral("标签_等待提示"), {536, 283, 374, 24}, QString(), true);
    busy_note_->hide();

    auto* servers = add_group(tab, QStringLiteral("分组框4"), {6, 334, 904, 208}, QStringLiteral("服务器列表"));
    servers_group_ = servers;
    server_list_ =
        add_list(servers, QStringLiteral("超级列表框_服务器列表"), {5, 17, 891, 183}, QStringLiteral("服务器列表"),
                 {{QStringLiteral("服务器名称"), 150},
                  {QStringLiteral("服务器路径"), 450},
                  {QStringLiteral("服务器秘钥"), 280},
                  {QStringLiteral("RCON"), 60}});
    // The form's columns are wider than the list: at the default size the horizontal scroll bar
    // shows that the RCON column follows; a wider window gives its spare width to that column.
    server_list_->header()->setStretchLastSection(true);
    server_list_->headerItem()->setToolTip(kRconColumn, QStringLiteral("RCON 端口：服务器启用了 RCON 时显示其端口"));
    server_list_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(server_list_, &QWidget::customContextMenuRequested, this, &MainWindow::pop_up_server_menu);
    sort_on_header_click(*server_list_);

    auto* mine = add_group(tab, QStringLiteral("分组框2"), {478, 25, 432, 248}, QStringLiteral("我的信息"));
    account_group_ = mine;
    auto* id_label = add_label(mine, QStringLiteral("透明标签1"), {14, 21, 40, 24}, QStringLiteral("APPID"), true);
    app_id_edit_ = add_edit(mine, QStringLiteral("编辑框_APPID"), {48, 24, 200, 20}, id_label);
    fit_caption_before(id_label, app_id_edit_);
    auto* key_label = add_label(mine, QStringLiteral("透明标签2"), {9, 56, 56, 24}, QStringLiteral("APPKEY"), true);
    app_key_edit_ = add_edit(mine, QStringLiteral("编辑框_APPKEY"), {48, 59, 200, 20}, key_label);
    app_key_edit_->setEchoMode(QLineEdit::Password);
    fit_caption_before(key_label, app_key_edit_);
    add_label(mine, QStringLiteral("标签_软件当期版本"), {264, 16, 128, 24}, QStringLiteral("当前版本:1.0.0"), false);
    add_label(mine, QStringLiteral("标签_软件最新版本"), {264, 56, 128, 24}, QStringLiteral("最新版本:1.0.0"), false);
    auto* save = add_button(mine, QStringLiteral("按钮_保存配置"), {360, 208, 64, 32}, QStringLiteral("保存配置"));
    connect(save, &QPushButton::clicked, this, &MainWindow::save_account);

    auto* tovlib = add_group(mine, QStringLiteral("分组框3"), {8, 88, 336, 152}, QStringLiteral("TovLib信息"));
    add_label(tovlib, QStringLiteral("标签3"), {8, 16, 80, 24}, QStringLiteral("安装状态："), false);
    install_state_ =
        add_label(tovlib, QStringLiteral("透明标签_安装状态"), {70, 16, 60, 24}, QStringLiteral("未安装"), true);
    add_label(tovlib, QStringLiteral("标签1"), {128, 16, 80, 24}, QStringLiteral("会员到期："), false);
    membership_end_ =
        add_label(tovlib, QStringLiteral("透明标签_会员到期日期"), {186, 16, 144, 24}, QStringLiteral("未开通"), true);
    add_label(tovlib, QStringLiteral("透明标签3"), {8, 48, 56, 24}, QStringLiteral("安装版本："), true);
    install_version_ =
        add_label(tovlib, QStringLiteral("透明标签_安装版本"), {70, 47, 52, 24}, QStringLiteral("0.0.0.0"), true);
    add_label(tovlib, QStringLiteral("透明标签4"), {8, 75, 72, 32}, QStringLiteral("最新版本："), true);
    add_label(tovlib, QStringLiteral("透明标签_最新版本"), {70, 79, 64, 24}, QStringLiteral("0.0.0.0"), true);
    // The form binds no action to these three.
    add_button(tovlib, QStringLiteral("按钮_前置更新"), {8, 112, 80, 32}, QStringLiteral("更  新"));
    add_button(tovlib, QStringLiteral("按钮_前置检查更新"), {96, 112, 80, 32}, QStringLiteral("检 查 更 新"));
    add_button(tovlib, QStringLiteral("按钮_安装前置"), {184, 112, 80, 32}, QStringLiteral("安 装 前 置"));

    auto* catalogue = add_group(tab, QStringLiteral("分组框1"), {6, 25, 464, 248}, QStringLiteral("可用插件列表"));
    catalogue_group_ = catalogue;
    add_label(catalogue, QStringLiteral("透明标签6"), {90, 14, 72, 24}, QStringLiteral("免费插件数："), true);
    free_count_ =
        add_label(catalogue, QStringLiteral("透明标签_免费插件个数"), {162, 12, 48, 28}, QStringLiteral("0"), true);
    style_count_label(free_count_, QColor(255, 128, 192));
    add_label(catalogue, QStringLiteral("透明标签7"), {224, 14, 72, 24}, QStringLiteral("收费插件数："), true);
    paid_count_ =
        add_label(catalogue, QStringLiteral("透明标签_收费插件个数"), {296, 12, 48, 28}, QStringLiteral("0"), true);
    style_count_label(paid_count_, QColor(255, 0, 0));
    refresh_button_ =
        add_button(catalogue, QStringLiteral("按钮_刷新插件"), {384, 11, 72, 24}, QStringLiteral("刷新插件"));
    connect(refresh_button_, &QPushButton::clicked, this, &MainWindow::refresh_catalogue);
    // Not on the form: says that a refresh waits, right-aligned above the button that started it,
    // in the free strip beside the tab's caption.
    refresh_note_ = add_label(tab, QStringLiteral("标签_刷新等待提示"), {100, 2, 362, 22}, QString(), true);
    refresh_note_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    refresh_note_->hide();
    plugin_list_ =
        add_list(catalogue, QStringLiteral("超级列表框_插件列表"), {3, 40, 455, 202}, QStringLiteral("可用插件列表"),
                 {{QStringLiteral("ID"), 50}, {QStringLiteral("插件名称"), 200}, {QStringLiteral("插件类型"), 200}});
    sort_on_header_click(*plugin_list_);
}

void MainWindow::build_server_menu() {
    server_menu_ = new QMenu(this);
    server_menu_->setObjectName(QStringLiteral("服务器菜单"));
    connect(server_menu_->addAction(QStringLiteral("填写服务器秘钥")), &QAction::triggered, this,
            &MainWindow::fill_server_key);
    connect(server_menu_->addAction(QStringLiteral("管理插件")), &QAction::triggered, this,
            &MainWindow::manage_plugins);
    drive_from_keyboard(*server_list_, *server_menu_);
}

// Tab goes through the controls as they read: the catalogue, the account panel, the path row,
// then the server list.
void MainWindow::set_reading_order() {
    const char* names[] = {"按钮_刷新插件", "超级列表框_插件列表",  "编辑框_APPID",
                           "编辑框_APPKEY", "按钮_前置更新",        "按钮_前置检查更新",
                           "按钮_安装前置", "按钮_保存配置",        "编辑框_路径",
                           "按钮1",         "超级列表框_服务器列表"};
    QWidget* previous = nullptr;
    for (const char* name : names) {
        auto* widget = findChild<QWidget*>(QString::fromUtf8(name));
        if (previous && widget) setTabOrder(previous, widget);
        if (widget) previous = widget;
    }
}

// Positions and sizes are the form's at the default size; what the window gains beyond it goes
// to the lists: the catalogue row takes half the extra height and all the extra width, the
// server list the rest. Columns keep their widths.
void MainWindow::lay_out() {
    if (!tab_) return;
    const QSize frame = frameGeometry().size() - size();
    const QSize base(std::max(kOuterFrame.width() - frame.width(), kLeastInside.width()),
                     std::max(kOuterFrame.height() - frame.height(), kLeastInside.height()));
    const int dx = std::max(width() - base.width(), kLeastInside.width() - base.width());
    const int dy = std::max(height() - base.height(), kLeastInside.height() - base.height());
    const int top = std::max(dy, 0) / 2;
    tab_->setGeometry(0, 1, 920 + dx, kTabHeight + dy);
    catalogue_group_->setGeometry(6, 25, 464 + std::max(dx, 0), 248 + top);
    plugin_list_->setGeometry(3, 40, 455 + std::max(dx, 0), 202 + top);
    account_group_->setGeometry(478 + std::max(dx, 0), 25, 432, 248);
    path_label_->setGeometry(10, 282 + top, 88, 24);
    game_directory_edit_->setGeometry(70, 281 + top, 376, 28);
    choose_button_->setGeometry(448, 279 + top, 80, 32);
    busy_note_->setGeometry(536, 283 + top, 374 + dx, 24);
    servers_group_->setGeometry(6, 334 + top, 904 + dx, 208 + dy - top);
    server_list_->setGeometry(5, 17, 891 + dx, 183 + dy - top);
    scroll_area_->setGeometry(rect());
    content_->resize(920 + dx, 1 + kTabHeight + dy);
    if (input_guard_) input_guard_->setGeometry(rect());
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    lay_out();
}

// The sequence's local steps run here, so the first paint shows them; the two service steps are
// sent now and applied once the window is shown. No step stops the sequence.
void MainWindow::start_creation_sequence() {
    service_settings_ = app::set_up_settings_location(state_, setup_.program_directory);
    load_settings();
    show_module_status();
    refresh_server_list();
    begin_waiting(to_qstring(text::message(messages::waiting_for_start_up)));
    // The start-up's two service steps are one action: without a service address it says so once.
    start_up_ui_.emplace(ui_);
    pending_catalogue_ = std::make_unique<PendingCatalogueFill>(
        state_.account, service_settings_, CataloguePanel{*plugin_list_, *free_count_, *paid_count_}, *start_up_ui_);
    pending_membership_ =
        std::make_unique<PendingMembershipLabel>(state_.account, service_settings_, *membership_end_, *start_up_ui_);
    pump_ = new QTimer(this);
    pump_->setInterval(kPumpIntervalMs);
    connect(pump_, &QTimer::timeout, this, [] { service::drive_pending_calls(0); });
    pump_->start();
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (sequence_scheduled_) return;
    sequence_scheduled_ = true;
    // After the first paint: the window is there while the service answers, and the sequence's
    // message boxes open over it.
    QTimer::singleShot(0, this, &MainWindow::finish_creation_sequence);
}

// In the sequence's order: the catalogue's messages, then the membership's (the server list was
// filled before the first paint and shows nothing).
void MainWindow::finish_creation_sequence() {
    pending_catalogue_->finish();
    pending_catalogue_.reset();
    pending_membership_->finish();
    pending_membership_.reset();
    start_up_ui_.reset();
    pump_->stop();
    end_waiting();
    starting_up_ = false;
    emit start_up_finished();
}

void MainWindow::begin_waiting(const QString& note) {
    busy_note_->setText(note);
    busy_note_->show();
    if (!input_guard_) input_guard_ = new InputGuard(this);
    input_guard_->setGeometry(rect());
    input_guard_->show();
    input_guard_->raise();
    input_guard_->setFocus();
}

void MainWindow::end_waiting() {
    busy_note_->hide();
    busy_note_->clear();
    unsetCursor();
    if (!input_guard_) return;
    const bool had_focus = input_guard_->hasFocus();
    delete input_guard_;
    input_guard_ = nullptr;
    if (had_focus) refresh_button_->setFocus();
}

// One refresh at a time: while one waits for the service the button is off.
void MainWindow::refresh_catalogue() {
    const QPointer<MainWindow> self(this);
    const ButtonOffWhileWaiting off(*refresh_button_);
    refresh_note_->setText(to_qstring(text::message(messages::waiting_for_catalogue)));
    refresh_note_->show();
    setCursor(Qt::BusyCursor);
    fill_plugin_catalogue(ui_);
    if (!self) return;
    refresh_note_->hide();
    refresh_note_->clear();
    unsetCursor();
}

void MainWindow::load_settings() {
    const app::StoredSettings stored = app::load_settings(state_);
    app_id_edit_->setText(to_qstring(stored.app_id));
    // A key protected under another user's key is no key: the field stays empty, and the first
    // call says that it must be typed again.
    app_key_edit_->setText(to_qstring(stored.app_key));
    state_.account = {stored.app_id, stored.app_key, stored.app_key_lost};
    // The program directory is only a shown default; it is not written back.
    if (stored.game_directory.empty()) {
        std::filesystem::path directory = setup_.program_directory;
        constexpr auto separator = std::filesystem::path::preferred_separator;
        if (!directory.native().ends_with(separator)) directory += separator;
        show_game_directory(qstring_from_path(directory), directory);
    } else {
        show_game_directory(to_qstring(stored.game_directory), text::path_from_text(stored.game_directory));
    }
}

void MainWindow::save_account() {
    const Text app_id = from_qstring(app_id_edit_->text());
    const Text app_key = from_qstring(app_key_edit_->text());
    // A value code page 936 cannot hold would be stored changed ("?"): refused instead (D1).
    const bool exact = from_qstring_exactly(app_id_edit_->text()) && from_qstring_exactly(app_key_edit_->text());
    const app::SaveResult result =
        exact ? app::save_account(state_, app_id, app_key)
              : app::SaveResult(app::SaveResult::Failed, std::string(messages::reason_value_not_gbk));
    // What was typed is the account in use either way, as after a save that went through.
    state_.account = {app_id, app_key};
    app::report_account_save(result, ui_);
}

void MainWindow::choose_game_directory() {
    // The dialog opens in the game directory the field names, else on the desktop.
    QString start = game_directory_edit_->text();
    if (start.isEmpty() || !text::is_directory(game_directory().native))
        start = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // In the system's own form: Qt names the desktop with "/" on Windows too, where the field
    // ends the directory with "\".
    start = QDir::toNativeSeparators(start);
    if (!start.endsWith(QDir::separator())) start += QDir::separator();
    const FileChoice choice{
        start,
        QStringLiteral("请选择Unturned根目录"),
        to_qstring(servers::game_file_filter()),
        last_game_file_,
    };
    // A cancel leaves the last confirmed path in place, so it is applied again.
    if (const std::optional<QString> confirmed = chooser_.choose(choice)) last_game_file_ = *confirmed;

    const Text file = from_qstring(last_game_file_);
    const std::optional<Text> directory = servers::game_directory_of(file);
    if (!directory) {
        ui_.show_message(text::message(messages::wrong_game_file), MessageIcon::None);
        return;
    }
    // The names matched are ASCII, a character per byte; cut from the chooser's own path, the
    // directory keeps every name as it is on disk.
    const QString chosen = last_game_file_.chopped(static_cast<qsizetype>(file.size() - directory->size()));
    const std::filesystem::path native = path_from_qstring(chosen);
    show_game_directory(chosen, native);
    const app::SaveResult result = app::save_game_directory(state_, native);
    app::report_game_directory_save(result, ui_);
    refresh_server_list();
    load_settings();
    // A directory that could not be stored stays the one in use for this run, so the field shows
    // the folder that the server list and the module captions are read from.
    if (result == app::SaveResult::Failed) show_game_directory(chosen, native);
    show_module_status();
}

void MainWindow::pop_up_server_menu(const QPoint& position) {
    // A right-click on a row makes it the selected one first; on empty space the selection stays.
    if (QTreeWidgetItem* row = server_list_->itemAt(position)) server_list_->setCurrentItem(row);
    server_menu_->popup(server_list_->viewport()->mapToGlobal(position));
}

QTreeWidgetItem* MainWindow::selected_server_row() {
    const QList<QTreeWidgetItem*> rows = server_list_->selectedItems();
    if (!rows.isEmpty()) return rows.front();
    ui_.show_message(text::message(messages::choose_a_server), MessageIcon::Warning);
    return nullptr;
}

void MainWindow::fill_server_key() {
    if (QTreeWidgetItem* row = selected_server_row()) open_server_key_window(*row);
}

void MainWindow::manage_plugins() {
    if (QTreeWidgetItem* row = selected_server_row()) open_server_plugin_window(*row);
}

void MainWindow::show_game_directory(const QString& shown, std::filesystem::path native) {
    shown_directory_ = shown;
    native_directory_ = std::move(native);
    game_directory_edit_->setText(shown);
}

servers::LocatedPath MainWindow::game_directory() const {
    const QString shown = game_directory_edit_->text();
    // A path typed by hand opens by its own characters, never through code page 936.
    return {from_qstring(shown), shown == shown_directory_ ? native_directory_ : path_from_qstring(shown)};
}

void MainWindow::refresh_server_list() { gui::refresh_server_list(*server_list_, game_directory()); }

void MainWindow::show_module_status() { gui::show_module_status(*install_state_, *install_version_, game_directory()); }

void MainWindow::fill_plugin_catalogue(UserInterface& ui) {
    gui::fill_plugin_catalogue(state_.account, service_settings_, {*plugin_list_, *free_count_, *paid_count_}, ui);
}

void MainWindow::show_membership(UserInterface& ui) {
    gui::show_membership(state_.account, service_settings_, *membership_end_, ui);
}

void MainWindow::open_server_key_window(QTreeWidgetItem& row) {
    std::optional<servers::ServerEntry> entry = server_entry_of(row);
    if (!entry) return;
    ServerKeyWindow window(
        state_.account, std::move(*entry), servers::game_folder(game_directory()), ui_,
        [this] { refresh_server_list(); }, this);
    window.exec();
}

void MainWindow::open_server_plugin_window(QTreeWidgetItem& row) {
    std::optional<servers::ServerEntry> entry = server_entry_of(row);
    if (!entry) return;
    ServerPluginWindow window(state_.account, std::move(*entry), service_settings_, ui_, clipboard_, this);
    window.set_server_source([this] {
        const servers::LocatedPath directory = game_directory();
        return servers::discover_servers(servers::servers_root(directory), servers::game_folder(directory));
    });
    window.exec();
}

}  // namespace upm::gui
