// ServerPluginWindow against the stand-in service over loopback, on the offscreen platform.

#include "gui/server_plugin_window.hpp"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "gui/catalogue_panel.hpp"
#include "links.hpp"
#include "service_window_support.hpp"
#include "stand_in_listener.hpp"
#include "temp_dir.hpp"

namespace upm::testing {
namespace {

using gui::ServerPluginWindow;
using Rows = std::vector<std::vector<std::string>>;
using Texts = std::vector<std::string>;

// Cells follow the list's columns: ID, name, author, description, enabled. Index 4 is the enabled
// cell, so a test that expects a plugin switched off copies the row and changes only that cell to
// "否".
const Texts kFirstRow{"1", "传送菜单", "星河工作室", "玩家之间的传送请求与回城点", "是"};
const Texts kThirdRow{"3", "商店系统", "星河工作室", "以经验购买物品与载具", "否"};

// Fixture for the window tests. It adds window helpers and a recording clipboard to the account,
// service, settings and ui that ServiceFixture supplies. A test changes server_name, server_key,
// server_folder or the service's data before it makes a window, then reads the requests and
// messages that window causes.
class PluginWindow : public ServiceFixture {
protected:
    static void SetUpTestSuite() { ensure_application(); }

    // Reads server_name, server_key and server_folder at the time of the call, so later changes to
    // them do not reach this window. The account is different: a test clears its fields while the
    // window is open and expects the next refresh to notice. The entry's second field stays empty
    // here.
    std::unique_ptr<ServerPluginWindow> make_window() {
        return std::make_unique<ServerPluginWindow>(
            account, servers::ServerEntry{server_name, "", server_key, server_folder}, settings, ui, clipboard);
    }

    // Shows the window and lets its first fill run; the record starts empty afterwards.
    std::unique_ptr<ServerPluginWindow> open_window() {
        auto window = make_window();
        window->show();
        // A fill that works sends two requests, "sort" and then "getEPlugin"; one that fails shows
        // a message. Waiting for either lets the same helper open windows on good and bad answers,
        // with ten seconds as the limit.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !ui.messages.empty() || service.requests().size() >= 2; }, 10000));
        // Copied before clear() empties the record; the opening test needs to see what the first
        // fill sent.
        service_record_at_open = service.endpoints();
        clear();
        return window;
    }

    // Leaves clipboard.texts alone. A test that copies several times in one window empties that
    // list itself.
    void clear() {
        service.clear_record();
        ui.messages.clear();
    }

    // The result of findChild is dereferenced at once, so the window must own a tree widget with
    // exactly this object name.
    static QTreeWidget& list_of(ServerPluginWindow& window) {
        return *window.findChild<QTreeWidget*>(QStringLiteral("超级列表框_插件列表"));
    }

    // Runs a menu item without opening the menu. The tests check requests and messages right after
    // this returns, so they rely on the item's whole exchange being over when trigger() comes
    // back. A failed assertion here leaves only this helper; the calling test goes on.
    static void choose(ServerPluginWindow& window, const char* caption) {
        QAction* item = menu_item(*window.plugin_menu(), QString::fromUtf8(caption));
        ASSERT_NE(item, nullptr) << caption;
        item->trigger();
    }

    RecordingClipboard clipboard;
    std::vector<std::string> service_record_at_open;
    std::filesystem::path server_folder;  // the server's folder on disk; none unless a test makes one
};

TEST_F(PluginWindow, OpensWithTheServersNameAndFillsItsList) {
    auto window = open_window();
    EXPECT_EQ(window->windowTitle().toStdString(), "服务器插件管理");
    EXPECT_EQ(window->frameGeometry(), QRect(50, 50, 835, 487));  // the outer frame
    auto* name = window->findChild<QLabel*>(QStringLiteral("标签_服务器名称"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text().toStdString(), "一号服");
    auto& list = list_of(*window);
    EXPECT_EQ(headers_of(list), (Texts{"ID", "插件名称", "插件作者", "插件说明", "是否启用"}));
    const int widths[] = {50, 200, 100, 350, 100};
    for (int column = 0; column < 5; ++column) EXPECT_EQ(list.columnWidth(column), widths[column]);

    EXPECT_EQ(rows_of(list), (Rows{kFirstRow, kThirdRow}));
    // The ID is also stored as a number in column 0 under kItemValueRole. The second row holds 3,
    // not 2, so a value taken from the row's position would be caught.
    EXPECT_EQ(list.topLevelItem(0)->data(0, gui::kItemValueRole).toLongLong(), 1);
    EXPECT_EQ(list.topLevelItem(1)->data(0, gui::kItemValueRole).toLongLong(), 3);
    // A list left with updates disabled would hold the right rows but not repaint them.
    EXPECT_TRUE(list.updatesEnabled());
    // Each call to the plugin service is preceded by its own "sort" request, so one fill makes two
    // entries in the record.
    EXPECT_EQ(service_record_at_open, (Texts{"sort", "getEPlugin"}));
    EXPECT_TRUE(ui.messages.empty());
}

// Installing is a chain of three signed calls: uninstall, install, then the list's refresh. With a
// "sort" before each, the record has six entries: 0, 2 and 4 are the "sort" requests, and 1, 3 and
// 5 are the calls they belong to.
TEST_F(PluginWindow, InstallSendsUninstallThenInstallThenRefreshes) {
    auto window = open_window();
    ASSERT_TRUE(select_row(list_of(*window), "1"));
    choose(*window, "安装插件");

    EXPECT_EQ(endpoints_with_signs(service),
              (Texts{"sort", "unInstallPlugin ok", "sort", "installPlugin ok", "sort", "getEPlugin ok"}));
    const auto requests = service.requests();
    // Must stop the test on a short record, since the lines below index up to 5.
    ASSERT_EQ(requests.size(), 6u);
    // The text handed to "sort" is the query of the call that follows, with "ysq" where that query
    // has "&": pluginId=1ysqserverKey=srvkey01 here against pluginId=1&serverKey=srvkey01 in
    // requests[1].
    EXPECT_EQ(requests[0].query, "text=pluginId=1ysqserverKey=srvkey01&signKey=408197");
    EXPECT_EQ(without_sign(requests[1].query), "pluginId=1&serverKey=srvkey01");
    // The install call carries userId even though its value is empty; the uninstall call has no
    // such field.
    EXPECT_EQ(without_sign(requests[3].query), "pluginId=1&serverKey=srvkey01&userId=");
    EXPECT_EQ(without_sign(requests[5].query), "appid=10001&appkey=dehf2seljzx8hpsjsj&serverKey=srvkey01");
    EXPECT_EQ(messages_of(ui), (std::vector<Message>{{"插件卸载成功!", MessageIcon::Information},
                                                     {"插件安装成功!", MessageIcon::Information}}));
    // The plugin keeps its place on the server's list, enabled.
    EXPECT_EQ(rows_of(list_of(*window)), (Rows{kFirstRow, kThirdRow}));
}

// The uninstall step's result is reported but does not decide whether the install is sent.
// Stopping the chain at the first failure would leave only two requests before the refresh and
// lose the second message.
TEST_F(PluginWindow, InstallGoesOutWhenTheUninstallStepFails) {
    auto window = open_window();
    ASSERT_TRUE(select_row(list_of(*window), "3"));
    // Set after the window has opened. Only unInstallPlugin gets this answer, whose body "1"
    // counts as a failure; the other endpoints answer as usual.
    service.set_faults(R"({"unInstallPlugin": {"body": "1"}})");
    choose(*window, "安装插件");
    EXPECT_EQ(service.endpoints(), (Texts{"sort", "unInstallPlugin", "sort", "installPlugin", "sort", "getEPlugin"}));
    EXPECT_EQ(messages_of(ui), (std::vector<Message>{{"插件卸载失败!", MessageIcon::Error},
                                                     {"插件安装成功!", MessageIcon::Information}}));
}

// The server's list keeps every plugin the account has for the server: uninstalled, a plugin
// stays on it with 是否启用 "否", and installing it from the same row enables it again.
TEST_F(PluginWindow, UninstallSendsOneChangeThenRefreshes) {
    auto window = open_window();
    ASSERT_TRUE(select_row(list_of(*window), "1"));
    choose(*window, "卸载插件");
    EXPECT_EQ(endpoints_with_signs(service), (Texts{"sort", "unInstallPlugin ok", "sort", "getEPlugin ok"}));
    EXPECT_EQ(without_sign(service.requests()[1].query), "pluginId=1&serverKey=srvkey01");
    EXPECT_EQ(messages_of(ui), (std::vector<Message>{{"插件卸载成功!", MessageIcon::Information}}));
    // Only the enabled cell changes, from "是" to "否"; the row and its place in the list stay.
    Texts uninstalled = kFirstRow;
    uninstalled[4] = "否";
    EXPECT_EQ(rows_of(list_of(*window)), (Rows{uninstalled, kThirdRow}));

    clear();
    ASSERT_TRUE(select_row(list_of(*window), "1"));
    // Plugin 1 is already uninstalled at this point, yet installing it sends the uninstall first
    // all the same, and the service accepts it. That is why two success messages are expected and
    // not one.
    choose(*window, "安装插件");
    EXPECT_EQ(messages_of(ui), (std::vector<Message>{{"插件卸载成功!", MessageIcon::Information},
                                                     {"插件安装成功!", MessageIcon::Information}}));
    EXPECT_EQ(rows_of(list_of(*window)), (Rows{kFirstRow, kThirdRow}));
}

// Neither a body with another code, "1002", nor an empty one passes for success. Both steps report
// their own error, in the order they ran, and the list is still fetched again so that it shows
// what the server really holds.
TEST_F(PluginWindow, RefusedChangesStillRefreshTheList) {
    auto window = open_window();
    ASSERT_TRUE(select_row(list_of(*window), "1"));
    service.set_faults(R"({"installPlugin": {"body": "1002"}, "unInstallPlugin": {"body": ""}})");
    choose(*window, "安装插件");
    EXPECT_EQ(messages_of(ui),
              (std::vector<Message>{{"插件卸载失败!", MessageIcon::Error}, {"插件安装失败!", MessageIcon::Error}}));
    EXPECT_EQ(service.endpoints().back(), "getEPlugin");
}

// The four items that act on one plugin share the same check: without a selected row they give one
// warning and go no further. The selection is cleared again in each round, so no round depends on
// what the item before it did.
TEST_F(PluginWindow, MenuItemsWithoutASelectedRowWarnAndDoNothing) {
    auto window = open_window();
    for (const char* caption : {"安装插件", "卸载插件", "复制重载指令", "RCON重载插件"}) {
        SCOPED_TRACE(caption);
        clear();
        list_of(*window).clearSelection();
        choose(*window, caption);
        EXPECT_EQ(messages_of(ui), (std::vector<Message>{{"请选择一个插件!", MessageIcon::Warning}}));
        EXPECT_TRUE(service.requests().empty());
        // clear() does not empty the clipboard's record, so this covers the rounds before this one
        // as well.
        EXPECT_TRUE(clipboard.texts.empty());
    }
}

TEST_F(PluginWindow, ReloadCommandOnlyForAPlainTokenId) {
    service.set_data(R"({"servers": {"srvkey01": [{"id": "12"}, {"id": "12\n/shutdown"}, {"id": "12 3"},
        {"id": "7\t"}, {"id": "8\u3000"}, {"id": "<b>9</b>"}, {"id": "插件5"}, {"id": ""}]}})");
    auto window = open_window();
    struct Case {
        const char* id;
        const char* copied;  // nullptr: refused with "插件ID无效!"
    };
    // The command is one line of words, so an ID with white space in it is refused.
    // "12\n/shutdown" would otherwise copy as two lines, the second a command of its own. The rule
    // covers trailing blanks and the full-width space U+3000 too, and the empty ID. Markup and
    // Chinese characters hold no blank and are copied unchanged.
    const Case cases[] = {
        {"12", "/tovreload plugin 12"},
        {"12\n/shutdown", nullptr},
        {"12 3", nullptr},
        {"7\t", nullptr},
        {"8\u3000", nullptr},
        {"<b>9</b>", "/tovreload plugin <b>9</b>"},
        {"插件5", "/tovreload plugin 插件5"},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        clear();
        // Needed beside clear(), because the check below expects exactly one copied text for this
        // ID.
        clipboard.texts.clear();
        ASSERT_TRUE(select_row(list_of(*window), c.id));
        choose(*window, "复制重载指令");
        if (c.copied) {
            ASSERT_EQ(clipboard.texts.size(), 1u);
            EXPECT_EQ(utf8(clipboard.texts[0]), c.copied);
            EXPECT_TRUE(ui.messages.empty());
        } else {
            EXPECT_TRUE(clipboard.texts.empty());
            EXPECT_EQ(messages_of(ui), (std::vector<Message>{{"插件ID无效!", MessageIcon::Warning}}));
        }
        EXPECT_TRUE(service.requests().empty()) << "copying sends nothing";
    }
}

// The opening fill and the two clicks load the list three times. If a refresh appended its rows,
// there would be six by the end; two rows show that each load replaces the one before.
TEST_F(PluginWindow, RefreshButtonReplacesTheRows) {
    auto window = open_window();
    auto* refresh = window->findChild<QPushButton*>(QStringLiteral("按钮_刷新插件"));
    ASSERT_NE(refresh, nullptr);
    QTest::mouseClick(refresh, Qt::LeftButton);
    QTest::mouseClick(refresh, Qt::LeftButton);
    EXPECT_EQ(rows_of(list_of(*window)), (Rows{kFirstRow, kThirdRow}));
    EXPECT_EQ(service.endpoints(), (Texts{"sort", "getEPlugin", "sort", "getEPlugin"}));
}

// While the list's refresh waits, "刷新插件" is off: a double click sends nothing more, and the note
// beside the button says what waits.
TEST_F(PluginWindow, ARefreshThatWaitsTakesNoSecondClick) {
    auto window = open_window();
    auto* refresh = window->findChild<QPushButton*>(QStringLiteral("按钮_刷新插件"));
    auto* note = window->findChild<QLabel*>(QStringLiteral("标签_等待提示"));
    ASSERT_TRUE(refresh && note);
    // Holds back one getEPlugin answer, which keeps the refresh waiting until release_held() is
    // called.
    service.set_faults(R"({"getEPlugin": {"hold": true, "count": 1}})");
    std::optional<bool> enabled_while_waiting;
    QString note_while_waiting;
    // Runs from inside the window's own wait, which is the only moment when the disabled button
    // and the note can be seen.
    ui.on_events = [&] {
        // Acts once, and not before both requests have arrived. The record was emptied at opening,
        // so "sort" makes it 1 and the held getEPlugin makes it 2; at 1 there would be no held
        // answer to release yet.
        if (enabled_while_waiting || service.requests().size() < 2) return;
        enabled_while_waiting = refresh->isEnabled();
        note_while_waiting = note->isVisible() ? note->text() : QString();
        // The double click has to come before the release. Afterwards the button may be enabled
        // again and a second refresh would be legitimate.
        QTest::mouseDClick(refresh, Qt::LeftButton);
        service.release_held();
    };
    // Returns only when the refresh is over, because the click handler waits for the answers
    // itself and calls on_events meanwhile.
    QTest::mouseClick(refresh, Qt::LeftButton);
    ui.on_events = nullptr;
    // An optional is compared so that a callback that never ran, leaving no value, fails here as
    // well as a button that stayed enabled.
    EXPECT_EQ(enabled_while_waiting, std::optional<bool>(false));
    EXPECT_EQ(note_while_waiting, QStringLiteral("正在加载插件列表…"));
    EXPECT_EQ(service.endpoints(), (Texts{"sort", "getEPlugin"}));
    EXPECT_TRUE(refresh->isEnabled());
    EXPECT_EQ(rows_of(list_of(*window)), (Rows{kFirstRow, kThirdRow}));
}

// An HTTP error and a reply with code 404 both show the failure message; code 200 with an empty
// PluginList is a valid answer and shows none. In all three cases the old rows go, unlike a
// refresh refused for want of an account, which keeps them.
TEST_F(PluginWindow, FailedOrEmptyAnswersEmptyTheList) {
    struct Case {
        const char* name;
        const char* faults;
        bool message;
    };
    const Case cases[] = {
        {"500 page", R"({"getEPlugin": {"status": 500, "content_type": "text/html", "body": "<html>500</html>"}})",
         true},
        {"unknown server", R"({"getEPlugin": {"json": {"code": 404}}})", true},
        {"empty server list", R"({"getEPlugin": {"json": {"code": 200, "PluginList": []}}})", false},
    };
    auto window = open_window();
    auto* refresh = window->findChild<QPushButton*>(QStringLiteral("按钮_刷新插件"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.clear_record();
        refresh->click();
        // The list is filled again before each fault is set, so the zero below comes from this
        // case's answer and not from the case before it.
        ASSERT_EQ(list_of(*window).topLevelItemCount(), 2);
        clear();
        service.set_faults(c.faults);
        refresh->click();
        EXPECT_EQ(list_of(*window).topLevelItemCount(), 0);
        EXPECT_EQ(messages_of(ui), message_if(c.message, "获取插件列表失败！"));
    }
}

TEST_F(PluginWindow, EmptyServerListStaysEmptyAfterEveryAction) {
    // Must be set before open_window(), which builds the server entry from it. The service knows
    // this key but has no plugins for it, so the fill succeeds and shows no message.
    server_key = "srvkey02";
    auto window = open_window();
    EXPECT_EQ(list_of(*window).topLevelItemCount(), 0);
    ASSERT_TRUE(ui.messages.empty());
    window->findChild<QPushButton*>(QStringLiteral("按钮_刷新插件"))->click();
    for (const char* caption : {"安装插件", "卸载插件", "复制重载指令", "RCON重载插件"}) choose(*window, caption);
    EXPECT_EQ(list_of(*window).topLevelItemCount(), 0);
    // Exactly four warnings, one for each menu item chosen; the refresh before them added no
    // message of its own.
    EXPECT_EQ(messages_of(ui), std::vector<Message>(4, {"请选择一个插件!", MessageIcon::Warning}));
}

TEST_F(PluginWindow, WithoutAnAccountNothingIsSentAndTheRowsStay) {
    auto window = open_window();
    // Takes away one account field at a time, through a pointer to the fixture's own account that
    // the open window still consults. The value is put back at the end of the round, so the second
    // round lacks only app_key.
    for (auto* missing : {&account.app_id, &account.app_key}) {
        const Text kept = *missing;
        missing->clear();
        clear();
        window->findChild<QPushButton*>(QStringLiteral("按钮_刷新插件"))->click();
        EXPECT_EQ(messages_of(ui), (std::vector<Message>{{"请先填写APPID和APPKEY", MessageIcon::None}}));
        EXPECT_TRUE(service.requests().empty());
        // The check comes before the list is emptied: a refresh that cannot be sent must not cost
        // the user the rows already shown.
        EXPECT_EQ(rows_of(list_of(*window)), (Rows{kFirstRow, kThirdRow}));
        *missing = kept;
    }
}

TEST_F(PluginWindow, RightClickPopsUpTheMenuManagePlugins) {
    auto window = open_window();
    QMenu* menu = window->plugin_menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title().toStdString(), "管理插件");
    Texts items;
    // Separators are written as "-", so their places between the items are compared along with the
    // captions.
    for (auto* action : menu->actions()) items.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    EXPECT_EQ(items,
              (Texts{"安装插件", "-", "卸载插件", "-", "复制重载指令", "-", "RCON重载插件", "-", "应用到其他服务器…"}));

    auto& list = list_of(*window);
    list.clearSelection();  // the popup comes whether or not a row is selected
    // Emits the signal the list sends for a right click, so the test covers the window's answer to
    // it and not the platform's mouse handling.
    emit list.customContextMenuRequested(QPoint(10, 10));
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 5000));
    menu->hide();
}

// Tab into the list puts the focus on its first row and makes that row the selected one; the Menu
// key opens the menu beside it on its first item, and its items act on that row; Down selects
// the next one. (A right-click on empty space keeps the list's own rule: see the desktop test.)
TEST_F(PluginWindow, TheKeyboardChoosesTheRowTheMenuActsOn) {
    auto window = open_window();
    // Keyboard focus counts only in an active window; without this the Tab below might not reach
    // the list.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto& list = list_of(*window);
    QMenu* menu = window->plugin_menu();
    auto* refresh = window->findChild<QPushButton*>(QStringLiteral("按钮_刷新插件"));
    refresh->setFocus();
    // Shows that nothing was selected beforehand, so the selection found after Tab is the work of
    // Tab alone.
    ASSERT_TRUE(list.selectedItems().isEmpty());
    QTest::keyClick(refresh, Qt::Key_Tab);
    ASSERT_TRUE(list.hasFocus());
    ASSERT_EQ(list.selectedItems().size(), 1);
    EXPECT_EQ(list.selectedItems().front(), list.topLevelItem(0));
    EXPECT_EQ(list.currentItem(), list.topLevelItem(0));

    // The cases run on one list and build on each other: Tab leaves row 0 current, Down moves to
    // row 1, and Ctrl+Space then takes the selection off row 1 while it stays current. Changing
    // their order changes the expected rows. Key_unknown means that no key is pressed first.
    const struct {
        const char* name;
        Qt::Key before;  // pressed in the list before the menu key
        Qt::KeyboardModifiers modifiers;
        int row;
    } cases[] = {{"the row Tab reached", Qt::Key_unknown, {}, 0},
                 {"Down", Qt::Key_Down, {}, 1},
                 // Ctrl+Space unselects the row but leaves the focus on it: the menu key selects it again.
                 {"focused but unselected", Qt::Key_Space, Qt::ControlModifier, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clipboard.texts.clear();
        if (c.before != Qt::Key_unknown) QTest::keyClick(&list, c.before, c.modifiers);
        QTreeWidgetItem* row = list.topLevelItem(c.row);
        ASSERT_EQ(list.currentItem(), row);
        // Only the Ctrl+Space case may reach the menu key with nothing selected.
        ASSERT_EQ(list.selectedItems().isEmpty(), c.modifiers == Qt::ControlModifier);
        QTest::keyClick(&list, Qt::Key_Menu);
        ASSERT_EQ(list.selectedItems(), QList<QTreeWidgetItem*>{row});
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 5000));
        // visualItemRect() is relative to the list's viewport, while the menu's position is in
        // screen coordinates, so the rectangle is mapped before the two are compared.
        const QRect row_area(list.viewport()->mapToGlobal(list.visualItemRect(row).topLeft()),
                             list.visualItemRect(row).size());
        // Allows one row height either way from the row's lower edge: with a row 20 high that ends
        // at 100, the menu's top may lie from 80 to 120.
        EXPECT_LE(std::abs(menu->pos().y() - row_area.bottom()), row_area.height());
        EXPECT_EQ(menu->activeAction(), menu_item(*menu, QStringLiteral("安装插件")));
        // Down passes the separators: 卸载插件, then 复制重载指令.
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
        EXPECT_FALSE(menu->isVisible());
        ASSERT_EQ(clipboard.texts.size(), 1u);
        // Row 0 gives "/tovreload plugin 1" and row 1 gives "/tovreload plugin 3", so a menu
        // acting on the wrong row is caught by the text it copies.
        EXPECT_EQ(utf8(clipboard.texts[0]), "/tovreload plugin " + row->text(0).toStdString());
        EXPECT_TRUE(ui.messages.empty());
    }
}

TEST_F(PluginWindow, ServiceTextsAreShownAsPlainText) {
    server_name = "<b>Tov</b><img src=x>";
    service.set_data(R"({"servers": {"srvkey01": [{"id": "1"}]},
        "catalogue": [{"id": "1", "pluginName": "<i>名</i>", "author": "<a href=x>a</a>", "describe": "&amp;"}]})");
    auto window = open_window();
    auto* name = window->findChild<QLabel*>(QStringLiteral("标签_服务器名称"));
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    EXPECT_EQ(name->text().toStdString(), "<b>Tov</b><img src=x>");
    EXPECT_EQ(rows_of(list_of(*window)), (Rows{{"1", "<i>名</i>", "<a href=x>a</a>", "&amp;", "是"}}));
    // QLabel's default format guesses whether a text is markup, so each label in the window has to
    // be set to plain text, not only the one with the server's name.
    for (auto* label : window->findChildren<QLabel*>()) {
        SCOPED_TRACE(label->objectName().toStdString());
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
}

// The texts that would drive a terminal (an escape that sets the title, a C1 control, a character
// code page 936 turns into ESC) are only characters to a label and a list: shown as plain text.
TEST_F(PluginWindow, TerminalControlsInServiceTextsAreShownAsPlainText) {
    server_name = "\x1b]0;pwned\x07Tov";
    service.set_data(R"({"servers": {"srvkey01": [{"id": "1"}]},
        "catalogue": [{"id": "1", "pluginName": "\u001b[2J名", "author": "\u009b31m", "describe": "\uffe9]52;c;eA=="}]})");
    auto window = open_window();
    auto* name = window->findChild<QLabel*>(QStringLiteral("标签_服务器名称"));
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    EXPECT_EQ(name->text().toStdString(), "\x1b]0;pwned\x07Tov");
    // Two cells differ from the JSON because the service's texts go through code page 936: U+009B
    // has no place there and becomes "?", and U+FFE9 becomes ESC. The tree shows both as they
    // come.
    EXPECT_EQ(rows_of(list_of(*window)), (Rows{{"1", "\x1b[2J名", "?31m", "\x1b]52;c;eA==", "是"}}));
    for (auto* label : window->findChildren<QLabel*>()) {
        SCOPED_TRACE(label->objectName().toStdString());
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
}

// Closing the window, or destroying it, while a request of the install waits: the late answers
// are dropped and nothing more is shown, nothing crashes, and the install once begun still sends
// both its requests, so the server keeps the plugin; only the refresh is not sent. The service
// holds the answer of the request named until the window has gone, so the close always falls
// inside the wait.
TEST_F(PluginWindow, ClosedWhileARequestWaitsDropsTheLateAnswer) {
    struct Case {
        const char* name;
        const char* held;         // the endpoint whose answer waits for the close
        std::size_t close_after;  // requests received, the held one last, before the window goes
        bool destroy;
        Texts sent;
    };
    // close_after counts along the fixed order of an install: 1 sort, 2 unInstallPlugin, 3 sort, 4
    // installPlugin, 5 sort, 6 getEPlugin. A window that goes at 1, 2 or 4 still ends with four
    // requests sent. At 6 the refresh has already gone out, so all six are in the record and only
    // its answer is dropped.
    const Case cases[] = {
        {"closed while signing", "sort", 1, false, {"sort", "unInstallPlugin", "sort", "installPlugin"}},
        {"closed while uninstalling",
         "unInstallPlugin",
         2,
         false,
         {"sort", "unInstallPlugin", "sort", "installPlugin"}},
        {"closed while installing", "installPlugin", 4, false, {"sort", "unInstallPlugin", "sort", "installPlugin"}},
        {"closed while refreshing",
         "getEPlugin",
         6,
         false,
         {"sort", "unInstallPlugin", "sort", "installPlugin", "sort", "getEPlugin"}},
        {"destroyed while uninstalling",
         "unInstallPlugin",
         2,
         true,
         {"sort", "unInstallPlugin", "sort", "installPlugin"}},
        {"destroyed while refreshing",
         "getEPlugin",
         6,
         true,
         {"sort", "unInstallPlugin", "sort", "installPlugin", "sort", "getEPlugin"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.clear_record();
        ui.messages.clear();
        ui.on_events = nullptr;
        auto window = open_window();
        // Becomes null when the window is destroyed, so the callback and the checks below can ask
        // whether it still exists without touching a deleted object.
        QPointer<ServerPluginWindow> watch(window.get());
        ASSERT_TRUE(select_row(list_of(*window), "1"));
        // Builds, for example, {"sort": {"hold": true, "count": 1}}. The count matters for "sort",
        // which an install sends more than once: only the first answer is held, and the later ones
        // come at once.
        service.set_faults(std::string(R"({")") + c.held + R"(": {"hold": true, "count": 1}})");
        std::vector<Message> shown_before_close;
        bool closed_while_held = false;
        ui.on_events = [&] {
            // Also keeps the callback from acting twice: once the window is gone or hidden, later
            // event rounds return here while the install finishes.
            if (!watch || !watch->isVisible() || service.requests().size() < c.close_after) return;
            shown_before_close = messages_of(ui);
            if (c.destroy) {
                // Deletes the window while its own install_selected() is still running further up
                // the stack. After the wait that method may not touch any member, which is what
                // the "destroyed" cases check.
                window.reset();
            } else {
                watch->reject();
            }
            closed_while_held = true;
            // Released only after the window has gone, so the answer is late by construction and
            // not by timing.
            service.release_held();
        };
        watch->install_selected();
        // The callback refers to this round's local variables, so it is taken out before they go
        // out of scope.
        ui.on_events = nullptr;

        EXPECT_TRUE(closed_while_held);
        EXPECT_EQ(service.endpoints(), c.sent);
        EXPECT_EQ(messages_of(ui), shown_before_close) << "nothing shown after the window went";
        if (!c.destroy) {
            ASSERT_TRUE(watch);
            EXPECT_FALSE(watch->isVisible());
            EXPECT_EQ(rows_of(list_of(*watch)), (Rows{kFirstRow, kThirdRow})) << "rows untouched";
        } else {
            EXPECT_FALSE(watch);
        }
    }
}

// The service holds the list's answer until the window is closed: the close falls inside the wait.
TEST_F(PluginWindow, FirstFillOfAWindowClosedMeanwhileIsDropped) {
    // The fault and the callback must be in place before show(). open_window() would not do here,
    // since it clears the messages that the last check needs.
    service.set_faults(R"({"getEPlugin": {"hold": true, "count": 1}})");
    auto window = make_window();
    QPointer<ServerPluginWindow> watch(window.get());
    bool closed_while_held = false;
    ui.on_events = [&] {
        if (!watch || !watch->isVisible() || service.requests().size() < 2) return;
        watch->reject();
        closed_while_held = true;
        service.release_held();
    };
    window->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 10000));
    ui.on_events = nullptr;
    EXPECT_TRUE(closed_while_held);
    EXPECT_EQ(service.endpoints(), (Texts{"sort", "getEPlugin"}));
    EXPECT_EQ(list_of(*window).topLevelItemCount(), 0);
    EXPECT_TRUE(ui.messages.empty());
}

// The first fill is queued when the window shows; closed before it runs, the fill sends nothing.
// A second window, shown after and left open, proves the first one's fill has run: its own fill
// was queued later, so once its requests are in, the closed window's turn is over.
TEST_F(PluginWindow, WindowClosedBeforeItsFirstFillSendsNothing) {
    const Text closed_key = "closed-window-key";
    server_key = closed_key;
    auto closed = make_window();
    closed->show();
    // Follows show() with no event loop in between, so the queued fill cannot have run yet.
    closed->reject();
    server_key = "srvkey01";
    auto open = make_window();
    open->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list_of(*open).topLevelItemCount() == 2; }, 10000));

    EXPECT_EQ(service.endpoints(), (Texts{"sort", "getEPlugin"}));
    // The closed window has a key of its own, so a request it sent could be told from those of the
    // open one.
    for (const auto& request : service.requests()) EXPECT_EQ(request.query.find(closed_key), std::string::npos);
    EXPECT_EQ(list_of(*closed).topLevelItemCount(), 0);
    EXPECT_TRUE(ui.messages.empty());
}

// "RCON重载插件" against the stand-in RCON listener: the window's server folder holds a
// Rocket.config.xml whose RCON element points at it.
class RconReload : public PluginWindow {
protected:
    static constexpr const char* kPassword = "pw-0451";

    // Set here because make_window() copies server_folder into the entry; a window made earlier
    // would have no folder to read the RCON settings from.
    void SetUp() override {
        PluginWindow::SetUp();
        server_folder = folder_.path();
    }

    void write_settings(const std::string& content) const { folder_.write("Rocket/Rocket.config.xml", content); }
    static std::string settings_with(const std::string& rcon_element) {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<RocketSettings>\r\n  " + rcon_element +
               "\r\n</RocketSettings>";
    }
    // A null password leaves the attribute out altogether, which is how the default password case
    // is made. The values go in unescaped, so a password given here must not hold quotes, "<" or
    // "&".
    static std::string rcon_element(std::uint16_t port, const char* password, const char* enabled = "true") {
        std::string element = "<RCON Enabled=\"" + std::string(enabled) + "\" Port=\"" + std::to_string(port) + "\"";
        if (password) element += " Password=\"" + std::string(password) + "\"";
        return element + " />";
    }

    // Keeps what the listener read and drops its other events: "recv quit" becomes "quit", five
    // characters being the length of "recv ".
    static Texts received(const Texts& events) {
        Texts lines;
        for (const auto& e : events)
            if (e.starts_with("recv ")) lines.push_back(e.substr(5));
        return lines;
    }
    static bool holds(const Texts& events, const std::string& wanted) {
        return std::find(events.begin(), events.end(), wanted) != events.end();
    }

    TempDir folder_;
};

TEST_F(RconReload, SendsTheReloadCommandAndShowsTheOutcome) {
    // One row of the table. The settings are a function because the port is known only after the
    // listener, or the port where nothing listens, has been set up in the round.
    struct Case {
        const char* name;
        std::vector<std::string> listener;  // its arguments
        bool not_listening;                 // a port where nothing listens instead
        std::function<std::string(std::uint16_t port)> settings;
        std::vector<std::string> shown;  // UTF-8 parts of the message, in this order; {port} is the port
        MessageIcon icon;
        Texts received;  // the lines the listener read; nothing connects when empty
    };
    // The cases with no received lines must be settled before any connection is made, except the
    // one where the connection itself fails. After a wrong password only the login line arrives,
    // so the command is never sent. The settings that are not XML are cut at 60 characters,
    // exactly where the RCON element would begin, which leaves RocketSettings unclosed.
    const Case cases[] = {
        {"answered",
         {"--password", kPassword},
         false,
         [](std::uint16_t port) { return settings_with(rcon_element(port, kPassword)); },
         {"已通过 RCON（127.0.0.1:{port}）发送指令：/tovreload plugin 1", "服务器回应：", "[TovLib] 正在重载插件 1 ...",
          "[World] 玩家 Nelson 加入了服务器", "[TovLib] 插件 1 已重载"},
         MessageIcon::Information,
         {"login pw-0451", "/tovreload plugin 1", "quit"}},
        {"default password",
         {},
         false,
         [](std::uint16_t port) { return settings_with(rcon_element(port, nullptr)); },
         {"警告：RCON 密码仍是默认的 changeme，任何知道这个默认密码的人都能控制这台服务器",
          "已通过 RCON（127.0.0.1:{port}）发送指令：/tovreload plugin 1", "[TovLib] 插件 1 已重载"},
         MessageIcon::Warning,
         {"login changeme", "/tovreload plugin 1", "quit"}},
        {"wrong password",
         {"--password", "other-0451"},
         false,
         [](std::uint16_t port) { return settings_with(rcon_element(port, kPassword)); },
         {"RCON 登录失败：密码错误，指令没有执行", "Password"},
         MessageIcon::Error,
         {"login pw-0451"}},
        {"not enabled",
         {"--password", kPassword},
         false,
         [](std::uint16_t port) { return settings_with(rcon_element(port, kPassword, "false")); },
         {"这台服务器没有启用 RCON", "Enabled=\"true\""},
         MessageIcon::Warning,
         {}},
        {"settings not XML",
         {"--password", kPassword},
         false,
         [](std::uint16_t port) { return settings_with(rcon_element(port, kPassword)).substr(0, 60); },
         {"不是有效的 XML，RCON 视为未启用", "Enabled=\"true\""},
         MessageIcon::Warning,
         {}},
        {"password holding a blank",
         {"--password", "pw"},
         false,
         [](std::uint16_t port) { return settings_with(rcon_element(port, "pw 0451")); },
         {"RCON 密码含有空格", "永远无法登录，因此没有连接服务器"},
         MessageIcon::Warning,
         {}},
        {"server not running",
         {},
         true,
         [](std::uint16_t port) { return settings_with(rcon_element(port, kPassword)); },
         {"无法连接到 127.0.0.1:{port}：没有程序在这个端口监听"},
         MessageIcon::Error,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Those a listener greets reach the question of the listener's owner.
        if (!c.received.empty() && running_under_wine()) {
            std::printf("skipped under Wine (%s): %s\n", kWineNamesNoListenerOwner, c.name);
            continue;
        }
        // At most one of the two is filled in a round. Both are declared out here so that the
        // listener, or the unused port, lasts until the checks are done.
        std::optional<StandInListener> listener;
        std::optional<LoopbackPort> nothing;
        std::uint16_t port = 0;
        if (c.not_listening) {
            port = nothing.emplace(false).port();
        } else {
            listener.emplace(c.listener);
            ASSERT_TRUE(listener->running());
            port = listener->port();
        }
        write_settings(c.settings(port));
        clear();
        auto window = open_window();
        ASSERT_TRUE(select_row(list_of(*window), "1"));
        const int events_before = ui.event_rounds;
        choose(*window, "RCON重载插件");

        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].icon, c.icon);
        const std::string shown = utf8(ui.messages[0].text);
        // Search position that makes the parts appear in order: a part of 5 bytes found at 10
        // moves the next search to 15. A missing part leaves it where it was, so the parts after
        // it are still checked.
        std::size_t at = 0;
        for (std::string part : c.shown) {
            if (const auto mark = part.find("{port}"); mark != std::string::npos)
                part.replace(mark, 6, std::to_string(port));
            const auto found = shown.find(part, at);
            EXPECT_NE(found, std::string::npos) << part << "\nin: " << shown;
            if (found != std::string::npos) at = found + part.size();
        }
        // "changeme" is not among these, because the warning about the default password names it
        // on purpose.
        for (const char* secret : {kPassword, "other-0451", "pw 0451"})
            EXPECT_EQ(shown.find(secret), std::string::npos);
        EXPECT_TRUE(service.requests().empty()) << "RCON only";
        if (listener) {
            if (c.received.empty()) {
                // Compares the whole record and not only the received lines, so a connection that
                // sent nothing would show too.
                EXPECT_EQ(listener->record(), Texts{}) << "nothing connected";
            } else {
                // The answer is over only once the line has been quiet a while.
                if (holds(c.received, "quit")) {
                    EXPECT_GT(ui.event_rounds, events_before) << "events ran meanwhile";
                }
                // Waits for the connection to end before comparing; "quit" is the last line and
                // might not be recorded yet when the window is done.
                EXPECT_EQ(received(listener->wait_until_closed()), c.received);
            }
        }
    }
}

// Checks the same ID rule as the copied command, this time with a running listener and valid
// settings, so the ID is the only reason for refusing. One listener serves all three IDs, and its
// record is compared after the last.
TEST_F(RconReload, AnIdThatIsNoPlainTokenSendsNothing) {
    StandInListener listener({"--password", kPassword});
    ASSERT_TRUE(listener.running());
    write_settings(settings_with(rcon_element(listener.port(), kPassword)));
    service.set_data(R"({"servers": {"srvkey01": [{"id": "12 3"}, {"id": "12\n/shutdown"}, {"id": "7\t"}]}})");
    auto window = open_window();
    for (const char* id : {"12 3", "12\n/shutdown", "7\t"}) {
        SCOPED_TRACE(id);
        clear();
        ASSERT_TRUE(select_row(list_of(*window), id));
        choose(*window, "RCON重载插件");
        EXPECT_EQ(messages_of(ui), (std::vector<Message>{{"插件ID无效!", MessageIcon::Warning}}));
    }
    EXPECT_EQ(listener.record(), Texts{}) << "nothing connected";
}

// D7: the window closed, or destroyed, while the server answers: the exchange still ends with
// "quit", and nothing is shown afterwards.
TEST_F(RconReload, AWindowClosedWhileTheServerAnswersShowsNothing) {
    if (running_under_wine()) GTEST_SKIP() << kWineNamesNoListenerOwner;
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "closed");
        StandInListener listener({"--password", kPassword});
        ASSERT_TRUE(listener.running());
        write_settings(settings_with(rcon_element(listener.port(), kPassword)));
        clear();
        auto window = open_window();
        QPointer<ServerPluginWindow> watch(window.get());
        ASSERT_TRUE(select_row(list_of(*window), "1"));
        bool went = false;
        ui.on_events = [&] {
            // Waits until the listener has read the command, so the window goes after the reload
            // was sent and while the reply is being read. The flag keeps later event rounds from
            // closing it again.
            if (went || !holds(received(listener.record()), "/tovreload plugin 1")) return;
            went = true;
            if (destroy)
                window.reset();
            else
                watch->reject();
        };
        // Called through the guarded pointer. In the destroyed round the callback deletes the
        // window during this call, so nothing after it may use the window itself.
        watch->reload_over_rcon();
        ui.on_events = nullptr;

        EXPECT_TRUE(went);
        EXPECT_TRUE(ui.messages.empty()) << "nothing shown after the window went";
        EXPECT_EQ(received(listener.wait_until_closed()), (Texts{"login pw-0451", "/tovreload plugin 1", "quit"}));
        EXPECT_EQ(static_cast<bool>(watch), !destroy);
    }
}

}  // namespace
}  // namespace upm::testing
