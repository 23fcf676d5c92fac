// The main window with everything it hands its controls to: a program directory whose settings
// point at the stand-in service, a game directory with servers and the framework module, and the
// two server windows opened from the server menu.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/file_chooser.hpp"
#include "gui/main_window.hpp"
#include "gui/qt_text.hpp"
#include "qt_test_environment.hpp"
#include "recording_ui.hpp"
#include "stand_in_service.hpp"
#include "temp_dir.hpp"
#include "text/encoding.hpp"
#include "widget_lookup.hpp"

namespace upm::gui {
namespace {

using upm::testing::child;

using upm::testing::RecordingClipboard;
using upm::testing::RecordingUserInterface;
using upm::testing::StandInService;
using upm::testing::TempDir;

class NoChooser : public GameFileChooser {
public:
    std::optional<QString> choose(const FileChoice&) override { return std::nullopt; }
};

std::string gbk(const char* utf8) { return text::utf8_to_gbk(std::string_view(utf8)); }
std::string utf8(const Text& gbk_text) { return text::gbk_to_utf8(gbk_text); }

std::string plugin_file(const std::string& key) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<RocketPluginManager>\r\n  <serverKey>" + key +
           "</serverKey>\r\n</RocketPluginManager>\r\n";
}

struct Shown {
    std::string text;  // UTF-8
    MessageIcon icon;
    bool operator==(const Shown&) const = default;
};

void PrintTo(const Shown& shown, std::ostream* os) { *os << shown.text << " (icon " << int(shown.icon) << ")"; }

// Runs `act` on the next modal dialog once it is up, then closes it. Each pending timer holds the
// poll alive and the poll holds itself only weakly, so nothing is left once the dialog was handled.
void when_dialog_opens(std::function<void(QDialog&)> act) {
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [act = std::move(act), weak = std::weak_ptr<std::function<void()>>(poll)] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            if (auto self = weak.lock()) QTimer::singleShot(10, [self] { (*self)(); });
            return;
        }
        act(*dialog);
        dialog->reject();
    };
    QTimer::singleShot(0, [poll] { (*poll)(); });
}

class MainWindowServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.running());
        game.write("Unturned.exe", "");
        game.write("Servers/Main/Rocket/Rocket.Velmora.Plugins.xml", plugin_file("srvkey01"));
        game.write("Servers/PvP/Rocket/Rocket.Velmora.Plugins.xml", plugin_file(""));
        std::filesystem::create_directories(game / "Servers" / "Test");
        game.write("Modules/TovLib/Rocket.TovLib.dll", "MZ");
        game.write("Modules/TovLib/Rocket.tovlib.module", "{\"Version\":\"1.2.3.4\"}");
    }

    // No host: the settings name no service.
    void write_settings(const std::string& host, const std::string& app_key = "demo0appkey0secret") {
        program.write("Config/Config.ini", gbk("[账户信息]\r\nAPPID=10001\r\nAPPKEY=") + app_key +
                                               gbk("\r\n[游戏目录]\r\n路径=") + (game.path() / "").string() + "\r\n" +
                                               (host.empty() ? "" : gbk("[插件服务]\r\n地址=") + host + "\r\n"));
    }

    std::unique_ptr<MainWindow> open_window() {
        auto window = std::make_unique<MainWindow>(state, ui, clipboard, chooser, MainWindowSetup{program.path()});
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // The window is painted first; the creation sequence's service steps end after that.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->starting_up(); }, 20000));
        return window;
    }

    static QString caption(QWidget& window, const char* name) { return child<QLabel>(window, name)->text(); }

    std::vector<Shown> shown() const {
        std::vector<Shown> out;
        for (const auto& m : ui.messages) out.push_back({utf8(m.text), m.icon});
        return out;
    }

    // Selects the server row named `name` and triggers the server-menu item `item`.
    static void use_server_menu(QWidget& window, const QString& name, const char* item) {
        auto* list = child<QTreeWidget>(window, "超级列表框_服务器列表");
        const QList<QTreeWidgetItem*> rows = list->findItems(name, Qt::MatchExactly, 0);
        ASSERT_EQ(rows.size(), 1) << name.toStdString();
        list->setCurrentItem(rows.front());
        for (QAction* action : child<QMenu>(window, "服务器菜单")->actions())
            if (action->text() == QString::fromUtf8(item)) action->trigger();
    }

    StandInService service;
    TempDir program;
    TempDir game;
    app::AppState state;
    RecordingUserInterface ui;
    RecordingClipboard clipboard;
    NoChooser chooser;
};

TEST_F(MainWindowServiceTest, StartUpFillsEveryPanelFromTheServiceAndTheGameDirectory) {
    write_settings("127.0.0.1:" + std::to_string(service.port()));
    auto window = open_window();

    EXPECT_EQ(shown(), std::vector<Shown>{});
    // The sample catalogue has three free plugins (prices 0, 0 and -5) and three paid ones.
    EXPECT_EQ(child<QTreeWidget>(*window, "超级列表框_插件列表")->topLevelItemCount(), 6);
    EXPECT_EQ(caption(*window, "透明标签_免费插件个数"), QStringLiteral("3"));
    EXPECT_EQ(caption(*window, "透明标签_收费插件个数"), QStringLiteral("3"));
    EXPECT_EQ(caption(*window, "透明标签_会员到期日期"), QStringLiteral("2025-01-31 08:00:00"));
    EXPECT_EQ(caption(*window, "透明标签_安装状态"), QStringLiteral("已安装"));
    EXPECT_EQ(caption(*window, "透明标签_安装版本"), QStringLiteral("1.2.3.4"));

    auto* servers = child<QTreeWidget>(*window, "超级列表框_服务器列表");
    ASSERT_EQ(servers->topLevelItemCount(), 3);
    const QList<QTreeWidgetItem*> main = servers->findItems(QStringLiteral("Main"), Qt::MatchExactly, 0);
    ASSERT_EQ(main.size(), 1);
    EXPECT_EQ(main.front()->text(2).size(), 8) << "the key is shown masked";
    EXPECT_NE(main.front()->text(2), QStringLiteral("srvkey01"));

    // Creation steps 3 and 5, each signed by its own sort request, both sent at once.
    std::vector<std::string> endpoints = service.endpoints();
    ASSERT_EQ(endpoints.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(endpoints.begin(), endpoints.begin() + 2),
              (std::vector<std::string>{"sort", "sort"}));
    std::sort(endpoints.begin() + 2, endpoints.end());
    EXPECT_EQ(endpoints[2], "getEPlugin");
    EXPECT_EQ(endpoints[3], "getVipInfo");
}

// The window is there, with what is local, before the service answers; meanwhile it takes no
// input and says what it waits for.
TEST_F(MainWindowServiceTest, StartUpPaintsFirstAndTakesNoInputUntilTheServiceAnswers) {
    write_settings("127.0.0.1:" + std::to_string(service.port()));
    service.set_faults(R"({"getEPlugin": {"hold": true}})");
    // What the window shows and does is looked at while it waits, from the events it lets run.
    struct Seen {
        bool starting_up = false;
        int server_rows = -1;
        QString install_state, note;
        QString under_click, cursor_of;
        Qt::CursorShape cursor = Qt::ArrowCursor;
        QString app_id_after_keys;
    };
    std::optional<Seen> seen;
    std::unique_ptr<MainWindow> window;
    ui.on_events = [&] {
        // Only a held catalogue call on the record is sure to be unanswered (the membership call
        // may come first, and release_held() lets go only of what is held by then).
        if (seen || !window || !window->isVisible()) return;
        const std::vector<std::string> sent = service.endpoints();
        if (std::find(sent.begin(), sent.end(), "getEPlugin") == sent.end()) return;
        Seen now;
        now.starting_up = window->starting_up();
        now.server_rows = child<QTreeWidget>(*window, "超级列表框_服务器列表")->topLevelItemCount();
        now.install_state = caption(*window, "透明标签_安装状态");
        auto* note = child<QLabel>(*window, "标签_等待提示");
        now.note = note->isVisible() ? note->text() : QString();
        auto* edit = child<QLineEdit>(*window, "编辑框_APPID");
        if (QWidget* under = window->childAt(edit->mapTo(window.get(), edit->rect().center()))) {
            now.under_click = under->objectName();
            now.cursor = under->cursor().shape();
        }
        if (QWidget* focus = QApplication::focusWidget()) {
            QTest::keyClicks(focus, QStringLiteral("99"));
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        now.app_id_after_keys = edit->text();
        seen = now;
        service.release_held();
    };
    window = std::make_unique<MainWindow>(state, ui, clipboard, chooser, MainWindowSetup{program.path()});
    window->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->starting_up(); }, 20000));
    ui.on_events = nullptr;
    ASSERT_TRUE(seen.has_value());
    EXPECT_TRUE(seen->starting_up);
    EXPECT_EQ(seen->server_rows, 3);
    EXPECT_EQ(seen->install_state, QStringLiteral("已安装"));
    EXPECT_EQ(seen->note, QStringLiteral("正在获取插件列表和会员信息…"));
    // Clicks land on the guard, not on the controls; keys go to it too.
    EXPECT_EQ(seen->under_click, QStringLiteral("输入屏蔽"));
    EXPECT_EQ(seen->cursor, Qt::BusyCursor);
    EXPECT_EQ(seen->app_id_after_keys, QStringLiteral("10001"));

    auto* edit = child<QLineEdit>(*window, "编辑框_APPID");
    EXPECT_FALSE(child<QLabel>(*window, "标签_等待提示")->isVisible());
    EXPECT_EQ(window->childAt(edit->mapTo(window.get(), edit->rect().center())), edit);
    EXPECT_EQ(child<QTreeWidget>(*window, "超级列表框_插件列表")->topLevelItemCount(), 6);
}

// The membership call is answered while the catalogue's answer is held; its message still comes
// second, as the sequence has it.
TEST_F(MainWindowServiceTest, StartUpMessagesKeepTheSequencesOrderWhicheverAnswersFirst) {
    write_settings("127.0.0.1:" + std::to_string(service.port()));
    service.set_faults(R"({"getEPlugin": {"hold": true, "code": "500"}, "getVipInfo": {"code": "1"}})");
    ui.on_events = [&] {
        const std::vector<std::string> endpoints = service.endpoints();
        if (std::find(endpoints.begin(), endpoints.end(), "getVipInfo") != endpoints.end()) service.release_held();
    };
    auto window = open_window();
    ui.on_events = nullptr;
    EXPECT_EQ(shown(), (std::vector<Shown>{{"获取插件列表失败！", MessageIcon::None},
                                           {"获取会员信息失败！", MessageIcon::None}}));
}

// The Menu key and Shift+F10 open the server menu on the selected row with its first item
// active; a header click sorts.
TEST_F(MainWindowServiceTest, KeyboardOpensTheServerMenuOnTheSelectedRowAndHeadersSort) {
    write_settings("");
    auto window = open_window();
    auto* list = child<QTreeWidget>(*window, "超级列表框_服务器列表");
    auto* menu = child<QMenu>(*window, "服务器菜单");
    ASSERT_EQ(list->topLevelItemCount(), 3);
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {{"Menu", Qt::Key_Menu, Qt::NoModifier}, {"Shift+F10", Qt::Key_F10, Qt::ShiftModifier}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTreeWidgetItem* row = list->topLevelItem(2);
        list->setCurrentItem(row);
        list->setFocus();
        QTest::keyClick(list, c.key, c.modifiers);
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 5000));
        const QRect row_area(list->viewport()->mapToGlobal(list->visualItemRect(row).topLeft()),
                             list->visualItemRect(row).size());
        EXPECT_LE(std::abs(menu->pos().y() - row_area.bottom()), row_area.height());
        // Its first item is the active one, so Return alone opens the key window for that row.
        EXPECT_EQ(menu->activeAction(), menu->actions().value(0));
        QString opened;
        when_dialog_opens([&](QDialog& dialog) { opened = dialog.windowTitle(); });
        QTest::keyClick(menu, Qt::Key_Return);
        EXPECT_EQ(opened, QStringLiteral("填写服务器秘钥"));
        EXPECT_FALSE(menu->isVisible());
    }

    // The discovered order first; a click on "服务器名称" sorts by name, a second one reverses it.
    QHeaderView* header = list->header();
    const auto names = [&] {
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i) out << list->topLevelItem(i)->text(0);
        return out;
    };
    QStringList sorted = names();
    sorted.sort();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionPosition(0) + 10, 5));
    EXPECT_EQ(names(), sorted);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionPosition(0) + 10, 5));
    std::reverse(sorted.begin(), sorted.end());
    EXPECT_EQ(names(), sorted);
}

// While a refresh waits for the service, "刷新插件" is off: a double click and another click send
// nothing more, and the note says what waits, just above the button that started it. Afterwards
// the button works again and has the focus back.
TEST_F(MainWindowServiceTest, ARefreshThatWaitsTakesNoSecondClick) {
    write_settings("127.0.0.1:" + std::to_string(service.port()));
    auto window = open_window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto* button = child<QPushButton>(*window, "按钮_刷新插件");
    auto* note = child<QLabel>(*window, "标签_刷新等待提示");
    button->setFocus();
    service.clear_record();
    service.set_faults(R"({"getEPlugin": {"hold": true, "count": 1}})");
    struct Seen {
        bool button_enabled = true;
        QString note_text, start_up_note;
        QRect note_area, button_area;
    };
    std::optional<Seen> seen;
    const auto on_window = [&](QWidget* widget) {
        return QRect(widget->mapTo(window.get(), QPoint(0, 0)), widget->size());
    };
    ui.on_events = [&] {
        if (seen || service.endpoints().size() < 2) return;  // the catalogue call is held
        Seen now;
        now.button_enabled = button->isEnabled();
        now.note_text = note->isVisible() ? note->text() : QString();
        auto* start_up_note = child<QLabel>(*window, "标签_等待提示");
        now.start_up_note = start_up_note->isVisible() ? start_up_note->text() : QString();
        now.note_area = on_window(note);
        now.button_area = on_window(button);
        seen = now;
        QTest::mouseDClick(button, Qt::LeftButton);
        QTest::mouseClick(button, Qt::LeftButton);
        service.release_held();
    };
    QTest::mouseClick(button, Qt::LeftButton);
    ui.on_events = nullptr;

    ASSERT_TRUE(seen.has_value());
    EXPECT_FALSE(seen->button_enabled);
    EXPECT_EQ(seen->note_text, QStringLiteral("正在获取插件列表…"));
    EXPECT_EQ(seen->start_up_note, QString()) << "the start-up's note is by the path row, far from the button";
    // Right-aligned with the button, just above it, and wide enough for its text.
    EXPECT_EQ(seen->note_area.right(), seen->button_area.right());
    EXPECT_GE(seen->button_area.top() - seen->note_area.bottom(), 1);
    EXPECT_LE(seen->button_area.top() - seen->note_area.bottom(), 16);
    EXPECT_GE(seen->note_area.width(), note->fontMetrics().horizontalAdvance(QStringLiteral("正在获取插件列表…")));
    EXPECT_EQ(service.endpoints(), (std::vector<std::string>{"sort", "getEPlugin"}));

    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(button->hasFocus());
    EXPECT_FALSE(note->isVisible());
    EXPECT_EQ(child<QTreeWidget>(*window, "超级列表框_插件列表")->topLevelItemCount(), 6);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(service.endpoints(), (std::vector<std::string>{"sort", "getEPlugin", "sort", "getEPlugin"}));
    EXPECT_EQ(shown(), std::vector<Shown>{});
}

// Tab into the server list puts the focus on its first row and selects it, so the menu's items
// act on the row that shows the focus.
TEST_F(MainWindowServiceTest, TabIntoTheServerListSelectsTheFocusedRow) {
    write_settings("");
    auto window = open_window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto* list = child<QTreeWidget>(*window, "超级列表框_服务器列表");
    auto* choose = child<QPushButton>(*window, "按钮1");
    choose->setFocus();
    ASSERT_TRUE(list->selectedItems().isEmpty());
    QTest::keyClick(choose, Qt::Key_Tab);
    ASSERT_TRUE(list->hasFocus());
    EXPECT_EQ(list->selectedItems(), QList<QTreeWidgetItem*>{list->topLevelItem(0)});
    EXPECT_EQ(list->currentItem(), list->topLevelItem(0));
    ui.messages.clear();
    QString opened;
    when_dialog_opens([&](QDialog& dialog) { opened = dialog.windowTitle(); });
    QTest::keyClick(list, Qt::Key_Menu);
    auto* menu = child<QMenu>(*window, "服务器菜单");
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 5000));
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_EQ(opened, QStringLiteral("填写服务器秘钥"));
    EXPECT_EQ(shown(), std::vector<Shown>{}) << "no \"请选择一个服务器!\"";
}

TEST_F(MainWindowServiceTest, StartUpWithTheServiceDownShowsBothFailuresAndStaysUsable) {
    write_settings("127.0.0.1:" + std::to_string(upm::testing::unused_port()));
    auto window = open_window();

    EXPECT_EQ(shown(), (std::vector<Shown>{{"获取插件列表失败！", MessageIcon::None},
                                           {"获取会员信息失败！", MessageIcon::None}}));
    EXPECT_EQ(child<QTreeWidget>(*window, "超级列表框_插件列表")->topLevelItemCount(), 0);
    EXPECT_EQ(caption(*window, "透明标签_免费插件个数"), QStringLiteral("0"));
    EXPECT_EQ(caption(*window, "透明标签_会员到期日期"), QStringLiteral("已到期/未开通"));
    // The local panels do not depend on the service.
    EXPECT_EQ(child<QTreeWidget>(*window, "超级列表框_服务器列表")->topLevelItemCount(), 3);
    EXPECT_EQ(caption(*window, "透明标签_安装状态"), QStringLiteral("已安装"));
}

// No service address, no call: one warning says where to set it, once at start-up (instead of the
// catalogue and membership failures) and once for each action that would call the service.
TEST_F(MainWindowServiceTest, WithoutAServiceAddressNothingIsSentAndTheUserIsToldOncePerAction) {
    write_settings("");
    // The message names the settings file in use.
    const Shown not_set{
        "未设置插件服务地址：请在 " + (program / "Config" / "Config.ini").string() + " 的 [插件服务] 中设置 地址",
        MessageIcon::Warning};
    auto window = open_window();

    EXPECT_EQ(shown(), std::vector<Shown>{not_set});
    EXPECT_EQ(child<QTreeWidget>(*window, "超级列表框_插件列表")->topLevelItemCount(), 0);
    EXPECT_EQ(caption(*window, "透明标签_会员到期日期"), QStringLiteral("已到期/未开通"));
    EXPECT_EQ(child<QTreeWidget>(*window, "超级列表框_服务器列表")->topLevelItemCount(), 3);
    EXPECT_EQ(caption(*window, "透明标签_安装状态"), QStringLiteral("已安装"));

    ui.messages.clear();
    child<QPushButton>(*window, "按钮_刷新插件")->click();
    EXPECT_EQ(shown(), std::vector<Shown>{not_set});

    ui.messages.clear();
    int rows = -1;
    when_dialog_opens([&](QDialog& dialog) {
        (void)QTest::qWaitFor([&] { return !ui.messages.empty(); }, 10000);
        rows = child<QTreeWidget>(dialog, "超级列表框_插件列表")->topLevelItemCount();
    });
    use_server_menu(*window, QStringLiteral("Main"), "管理插件");
    EXPECT_EQ(shown(), std::vector<Shown>{not_set});
    EXPECT_EQ(rows, 0);
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(MainWindowServiceTest, ServerKeyWindowWritesTheChosenServersFileAndTheListFollows) {
    write_settings("127.0.0.1:" + std::to_string(service.port()));
    auto window = open_window();
    ui.messages.clear();

    QString title;
    when_dialog_opens([&](QDialog& dialog) {
        title = dialog.windowTitle();
        child<QLineEdit>(dialog, "编辑框1")->setText(QStringLiteral("newkey99"));
        child<QPushButton>(dialog, "按钮1")->click();
    });
    use_server_menu(*window, QStringLiteral("PvP"), "填写服务器秘钥");

    EXPECT_EQ(title, QStringLiteral("填写服务器秘钥"));
    const auto file = game / "Servers" / "PvP" / "Rocket" / "Rocket.Velmora.Plugins.xml";
    EXPECT_EQ(shown(), (std::vector<Shown>{{"保存成功！", MessageIcon::Information}}));
    const std::string written = TempDir::read(file);
    EXPECT_NE(written.find("<serverKey>newkey99</serverKey>"), std::string::npos) << written;
    EXPECT_NE(written.find("<appid>10001</appid>"), std::string::npos) << written;
    EXPECT_EQ(TempDir::read(game / "Servers" / "Main" / "Rocket" / "Rocket.Velmora.Plugins.xml"),
              plugin_file("srvkey01"));
    // The list was rebuilt after the save: the PvP row now shows a masked key of eight characters.
    auto* servers = child<QTreeWidget>(*window, "超级列表框_服务器列表");
    const QList<QTreeWidgetItem*> pvp = servers->findItems(QStringLiteral("PvP"), Qt::MatchExactly, 0);
    ASSERT_EQ(pvp.size(), 1);
    EXPECT_EQ(pvp.front()->text(2).size(), 8);
}

TEST_F(MainWindowServiceTest, ManagePluginsOpensTheServersPluginsWithTheRealKey) {
    write_settings("127.0.0.1:" + std::to_string(service.port()));
    auto window = open_window();
    service.clear_record();

    QString server_name;
    int rows = -1;
    when_dialog_opens([&](QDialog& dialog) {
        auto* list = child<QTreeWidget>(dialog, "超级列表框_插件列表");
        (void)QTest::qWaitFor([&] { return list->topLevelItemCount() > 0; }, 10000);
        rows = list->topLevelItemCount();
        server_name = child<QLabel>(dialog, "标签_服务器名称")->text();
    });
    use_server_menu(*window, QStringLiteral("Main"), "管理插件");

    EXPECT_EQ(rows, 2);
    EXPECT_EQ(server_name, QStringLiteral("Main"));
    const std::vector<upm::testing::ServiceRequest> requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].endpoint, "getEPlugin");
    EXPECT_NE(requests[1].query.find("serverKey=srvkey01"), std::string::npos) << requests[1].query;
    EXPECT_EQ(requests[1].sign_ok, std::optional<bool>(true));
}

// A server folder whose name code page 936 cannot hold: the list and the plugin window show its
// own name, and its key and plugins are those of that folder.
TEST_F(MainWindowServiceTest, ServerNamedBeyondCodePage936IsShownByItsOwnName) {
    const std::filesystem::path aero = game / "Servers" / std::filesystem::path(u8"\u00c6r\u00f8");
    game.write(aero / "Rocket" / "Rocket.Velmora.Plugins.xml", plugin_file("aero01"));
    service.set_data(R"({"servers": {"aero01": [{"id": "2", "enable": "是"}]}})");
    write_settings("127.0.0.1:" + std::to_string(service.port()));
    auto window = open_window();
    service.clear_record();
    service.set_data(R"({"servers": {"aero01": [{"id": "2", "enable": "是"}]}})");

    const QString name = QString::fromUtf8(u8"\u00c6r\u00f8");
    auto* servers = child<QTreeWidget>(*window, "超级列表框_服务器列表");
    const QList<QTreeWidgetItem*> rows = servers->findItems(name, Qt::MatchExactly, 0);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.front()->text(1), gui::qstring_from_path(aero));

    QString label;
    int plugins = -1;
    when_dialog_opens([&](QDialog& dialog) {
        auto* list = child<QTreeWidget>(dialog, "超级列表框_插件列表");
        (void)QTest::qWaitFor([&] { return list->topLevelItemCount() > 0; }, 10000);
        plugins = list->topLevelItemCount();
        label = child<QLabel>(dialog, "标签_服务器名称")->text();
    });
    use_server_menu(*window, name, "管理插件");
    EXPECT_EQ(label, name);
    EXPECT_EQ(plugins, 1);
    ASSERT_EQ(service.requests().size(), 2u);
    EXPECT_NE(service.requests()[1].query.find("serverKey=aero01"), std::string::npos);

    when_dialog_opens([&](QDialog& dialog) {
        child<QLineEdit>(dialog, "编辑框1")->setText(QStringLiteral("aero02"));
        child<QPushButton>(dialog, "按钮1")->click();
    });
    use_server_menu(*window, name, "填写服务器秘钥");
    EXPECT_NE(TempDir::read(aero / "Rocket/Rocket.Velmora.Plugins.xml").find("<serverKey>aero02</serverKey>"),
              std::string::npos);
}

// A stored APPKEY protected under another user's key is no key: the field stays empty, the user is
// told once at start-up to type it again, and nothing carries it to the service or into a file.
TEST_F(MainWindowServiceTest, AKeyProtectedForSomeoneElseIsNeitherSentNorWritten) {
    write_settings("127.0.0.1:" + std::to_string(service.port()), "enc1:" + std::string(80, 'A'));
    const Shown lost{"保存的APPKEY无法解密（它是由另一个用户或另一台电脑加密保存的），不会被使用：请重新填写APPKEY并保存配置",
                     MessageIcon::None};
    auto window = open_window();
    EXPECT_EQ(shown(), std::vector<Shown>{lost});
    EXPECT_EQ(child<QLineEdit>(*window, "编辑框_APPKEY")->text(), QString());
    EXPECT_EQ(child<QLineEdit>(*window, "编辑框_APPID")->text(), QStringLiteral("10001"));

    ui.messages.clear();
    child<QPushButton>(*window, "按钮_刷新插件")->click();
    EXPECT_EQ(shown(), std::vector<Shown>{lost});

    ui.messages.clear();
    const std::string before = TempDir::read(game / "Servers" / "PvP" / "Rocket" / "Rocket.Velmora.Plugins.xml");
    when_dialog_opens([&](QDialog& dialog) {
        child<QLineEdit>(dialog, "编辑框1")->setText(QStringLiteral("newkey99"));
        child<QPushButton>(dialog, "按钮1")->click();
    });
    use_server_menu(*window, QStringLiteral("PvP"), "填写服务器秘钥");
    EXPECT_EQ(shown(), std::vector<Shown>{lost});
    EXPECT_EQ(TempDir::read(game / "Servers" / "PvP" / "Rocket" / "Rocket.Velmora.Plugins.xml"), before);
    EXPECT_TRUE(service.requests().empty());

    // Typed again and saved, the key is in use at once.
    ui.messages.clear();
    child<QLineEdit>(*window, "编辑框_APPKEY")->setText(QStringLiteral("demo0appkey0secret"));
    child<QPushButton>(*window, "按钮_保存配置")->click();
    child<QPushButton>(*window, "按钮_刷新插件")->click();
    EXPECT_EQ(shown(), (std::vector<Shown>{{"保存成功!", MessageIcon::None}}));
    EXPECT_EQ(service.endpoints(), (std::vector<std::string>{"sort", "getEPlugin"}));
}

}  // namespace
}  // namespace upm::gui
