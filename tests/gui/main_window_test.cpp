// The main window under the offscreen platform: its controls as the form lays them out, the
// account and game-directory handlers against a real settings file, and the server menu.

#include "gui/main_window.hpp"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/file_chooser.hpp"
#include "gui/server_key_window.hpp"
#include "desktop_folder.hpp"
#include "gui/server_list.hpp"
#include "servers/fixed_names.hpp"
#include "platform.hpp"
#include "qt_test_environment.hpp"
#include "recording_ui.hpp"
#include "temp_dir.hpp"
#include "widget_lookup.hpp"

namespace upm::gui {
namespace {

using upm::testing::child;

using upm::testing::RecordedMessage;
using upm::testing::RecordingClipboard;
using upm::testing::RecordingUserInterface;
using upm::testing::TempDir;

// Code page 936 bytes of the texts the window shows and stores.
const Text kSaved = "\xB1\xA3\xB4\xE6\xB3\xC9\xB9\xA6!";            // 保存成功!
// Carries no exclamation mark, unlike the success texts. The failure tests compare the whole text,
// so a mark added to the program's message would fail them.
const Text kSaveFailed = "\xB1\xA3\xB4\xE6\xCA\xA7\xB0\xDC";        // 保存失败
// Ends in the two-byte full-width mark, where kSaved ends in an ASCII "!". Saving the account
// reports kSaved and the key window reports this one, so the two constants can't be merged.
const Text kKeySaved = "\xB1\xA3\xB4\xE6\xB3\xC9\xB9\xA6\xA3\xA1";  // 保存成功！
const Text kWrongPath =                                             // 请选择正确的Unturned路径
    "\xC7\xEB\xD1\xA1\xD4\xF1\xD5\xFD\xC8\xB7\xB5\xC4Unturned\xC2\xB7\xBE\xB6";
// Shown with the Warning icon when a server menu item is triggered while no row is selected.
const Text kPickServer = "\xC7\xEB\xD1\xA1\xD4\xF1\xD2\xBB\xB8\xF6\xB7\xFE\xCE\xF1\xC6\xF7!";  // 请选择一个服务器!
// The section constants include their CR LF, so a test can append key lines directly and match the
// exact bytes of the settings file.
const std::string kAccountSection = "[\xD5\xCB\xBB\xA7\xD0\xC5\xCF\xA2]\r\n";                  // [账户信息]
const std::string kGameSection = "[\xD3\xCE\xCF\xB7\xC4\xBF\xC2\xBC]\r\n";                     // [游戏目录]
// Holds the key with its equals sign. Section, key, directory and CR LF joined in that order give
// the stored line that the directory tests look for.
const std::string kPathKey = "\xC2\xB7\xBE\xB6=";                                              // 路径=

// Points HOME at a folder of the test for its lifetime.
class HomeFolder {
public:
    // The initialiser list reads the old HOME before the body overwrites it; reading it in the
    // body after qputenv would save the test's own folder instead.
    explicit HomeFolder(const std::filesystem::path& folder) : real_(qgetenv("HOME")) {
        qputenv("HOME", QByteArray::fromStdString(folder.string()));
    }
    ~HomeFolder() { qputenv("HOME", real_); }
    // A copy would put HOME back a second time, possibly while another instance still needs its
    // own value, so an instance can't be copied.
    HomeFolder(const HomeFolder&) = delete;
    HomeFolder& operator=(const HomeFolder&) = delete;

private:
    QByteArray real_;
};

// Answers the dialog with scripted paths (nothing = cancel) and records what it was asked.
class ScriptedChooser : public GameFileChooser {
public:
    // Records the request before looking at the script, so a cancelled dialog is counted in calls
    // too. Each call uses up one answer from the front, which lets one queue serve several clicks
    // in order.
    std::optional<QString> choose(const FileChoice& choice) override {
        calls.push_back(choice);
        // An exhausted script means cancel, so a test that cares only about what the dialog was
        // asked can leave answers empty.
        if (answers.empty()) return std::nullopt;
        std::optional<QString> answer = answers.front();
        answers.pop_front();
        return answer;
    }
    // An entry that holds nothing cancels that one call and is still removed from the queue, so a
    // test can cancel between two real choices.
    std::deque<std::optional<QString>> answers;
    std::vector<FileChoice> calls;
};

// Each test gets a fresh program folder, application state and set of recorders. The windows hold
// on to these members while they work, so a test keeps its windows as locals, which are destroyed
// before the fixture.
class MainWindowTest : public ::testing::Test {
protected:
    // Returns a shown window whose start-up has ended and whose start-up messages are dropped, so
    // a test can compare the complete message list with what its own clicks caused. Tests that
    // don't need a visible window construct MainWindow directly.
    std::unique_ptr<MainWindow> open_window() {
        auto window = std::make_unique<MainWindow>(state, ui, clipboard, chooser, MainWindowSetup{program.path()});
        window->show();
        // EXPECT rather than ASSERT, because googletest's ASSERT macros return without a value and
        // can't be used in a function that returns the window.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // The window is painted first; the creation sequence's service steps end after that.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->starting_up(); }, 20000));
        ui.messages.clear();  // of the creation sequence's service steps
        return window;
    }

    // Reads the raw bytes, with no decoding and no line-end conversion by the test, so the code
    // page 936 text and the CR LF pairs can be compared exactly.
    std::string settings_file() const { return TempDir::read(program / "Config" / "Config.ini"); }
    // An empty argument gives the program folder without a closing separator; callers that need
    // one add separator() themselves.
    QString program_text(const char* relative) const {
        return QString::fromStdString(program.path().string()) + QString::fromUtf8(relative);
    }
    // The system's own separator, as the program ends a folder's path with it.
    static QString separator() {
        // Passes the length explicitly, so the conversion doesn't depend on a terminating zero
        // after the characters.
        return QString::fromLatin1(servers::kSeparator.data(), static_cast<qsizetype>(servers::kSeparator.size()));
    }

    TempDir program;
    // Filled by the window from the settings file and by its handlers. Tests read it beside the
    // edit fields to see that the two agree.
    app::AppState state;
    RecordingUserInterface ui;
    RecordingClipboard clipboard;
    ScriptedChooser chooser;
};

TEST_F(MainWindowTest, OuterFrameAndCaption) {
    auto window = open_window();
    // The frame geometry includes whatever frame the platform adds, so the expected 925 x 558 is
    // the outer size and not the client area.
    EXPECT_EQ(window->frameGeometry(), QRect(50, 50, 925, 558));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Unturned插件管理软件"));
    auto* tab = child<QTabWidget>(*window, "选择夹1");
    ASSERT_NE(tab, nullptr);
    // On the window's scroll area, which adds no frame or margin at the default size.
    EXPECT_EQ(tab->window(), window.get());
    // Mapping to the window adds up the offsets of the widgets in between. A margin added by the
    // scroll area would therefore show here even though the tab's own geometry stayed the same.
    EXPECT_EQ(tab->mapTo(window.get(), QPoint(0, 0)), QPoint(0, 1));
    auto* area = window->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    // Fails if either bar is visible, since the whole form has to fit at the default size.
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible() || area->verticalScrollBar()->isVisible());
    EXPECT_EQ(area->viewport()->geometry(), window->rect());
    // Taller than the form's 504: the tab holds the server list's group box down to its lower edge.
    EXPECT_EQ(tab->geometry(), QRect(0, 1, 920, 546));
    ASSERT_EQ(tab->count(), 1);
    EXPECT_EQ(tab->tabText(0), QStringLiteral("首页"));
}

TEST_F(MainWindowTest, EveryControlSitsWhereTheFormPutsIt) {
    // One row per control. The geometry is relative to the named parent, not to the window, and a
    // null caption stands for a control that has no fixed text of its own to compare.
    struct Case {
        const char* name;
        const char* kind;
        const char* parent;
        QRect geometry;
        const char* caption;
    };
    const Case cases[] = {
        {"透明标签5", "QLabel", "选择夹1", {10, 282, 88, 24}, "游戏路径："},
        {"编辑框_路径", "QLineEdit", "选择夹1", {70, 281, 376, 28}, nullptr},
        {"按钮1", "QPushButton", "选择夹1", {448, 279, 80, 32}, "选择路径"},
        // Shorter than the form's 208 and 183, which reached below the tab (see below).
        {"分组框4", "QGroupBox", "选择夹1", {6, 334, 904, 208}, "服务器列表"},
        {"超级列表框_服务器列表", "QTreeWidget", "分组框4", {5, 17, 891, 183}, nullptr},
        {"分组框2", "QGroupBox", "选择夹1", {478, 25, 432, 248}, "我的信息"},
        {"透明标签1", "QLabel", "分组框2", {14, 21, 40, 24}, "APPID"},
        {"编辑框_APPID", "QLineEdit", "分组框2", {48, 24, 200, 20}, nullptr},
        // The form's 9, 56, 56 x 24 ends under its field with our CJK font: it starts further left
        // and ends where the field begins (caption_room_test measures the caption).
        {"透明标签2", "QLabel", "分组框2", {-1, 56, -1, 24}, "APPKEY"},
        {"编辑框_APPKEY", "QLineEdit", "分组框2", {48, 59, 200, 20}, nullptr},
        {"标签_软件当期版本", "QLabel", "分组框2", {264, 16, 128, 24}, "当前版本:1.0.0"},
        {"标签_软件最新版本", "QLabel", "分组框2", {264, 56, 128, 24}, "最新版本:1.0.0"},
        {"按钮_保存配置", "QPushButton", "分组框2", {360, 208, 64, 32}, "保存配置"},
        {"分组框3", "QGroupBox", "分组框2", {8, 88, 336, 152}, "TovLib信息"},
        {"标签3", "QLabel", "分组框3", {8, 16, 80, 24}, "安装状态："},
        {"透明标签_安装状态", "QLabel", "分组框3", {70, 16, 60, 24}, "未安装"},
        {"标签1", "QLabel", "分组框3", {128, 16, 80, 24}, "会员到期："},
        // "未开通" on the form; the start-up's membership step (no service set here) replaces it.
        {"透明标签_会员到期日期", "QLabel", "分组框3", {186, 16, 144, 24}, "已到期/未开通"},
        {"透明标签3", "QLabel", "分组框3", {8, 48, 56, 24}, "安装版本："},
        {"透明标签_安装版本", "QLabel", "分组框3", {70, 47, 52, 24}, "0.0.0.0"},
        {"透明标签4", "QLabel", "分组框3", {8, 75, 72, 32}, "最新版本："},
        {"透明标签_最新版本", "QLabel", "分组框3", {70, 79, 64, 24}, "0.0.0.0"},
        {"按钮_前置更新", "QPushButton", "分组框3", {8, 112, 80, 32}, "更  新"},
        {"按钮_前置检查更新", "QPushButton", "分组框3", {96, 112, 80, 32}, "检 查 更 新"},
        {"按钮_安装前置", "QPushButton", "分组框3", {184, 112, 80, 32}, "安 装 前 置"},
        {"分组框1", "QGroupBox", "选择夹1", {6, 25, 464, 248}, "可用插件列表"},
        {"透明标签6", "QLabel", "分组框1", {90, 14, 72, 24}, "免费插件数："},
        {"透明标签_免费插件个数", "QLabel", "分组框1", {162, 12, 48, 28}, "0"},
        {"透明标签7", "QLabel", "分组框1", {224, 14, 72, 24}, "收费插件数："},
        {"透明标签_收费插件个数", "QLabel", "分组框1", {296, 12, 48, 28}, "0"},
        {"按钮_刷新插件", "QPushButton", "分组框1", {384, 11, 72, 24}, "刷新插件"},
        {"超级列表框_插件列表", "QTreeWidget", "分组框1", {3, 40, 455, 202}, nullptr},
    };
    auto window = open_window();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* widget = child<QWidget>(*window, c.name);
        ASSERT_NE(widget, nullptr);
        // Compares the exact class name, so replacing a control with a subclass that declares its
        // own meta-object fails here although child<QWidget> would still find it.
        EXPECT_STREQ(widget->metaObject()->className(), c.kind);
        ASSERT_NE(widget->parentWidget(), nullptr);
        // The geometry in the table means nothing without the right parent, so the parent is
        // checked first: 5, 17 in a group box is a different place from 5, 17 on the tab.
        EXPECT_EQ(widget->parentWidget()->objectName(), QString::fromUtf8(c.parent));
        // The account captions sit before their fields; one its font makes wider than the form's
        // room ends where its field starts instead (only APPKEY's in the Linux tests' font).
        const bool is_id_caption = QString::fromUtf8(c.name) == QStringLiteral("透明标签1");
        // For rows other than the two account captions this picks the APPKEY field as a filler; it
        // is read only when the caption counts as moved.
        const QWidget* field = child<QWidget>(*window, is_id_caption ? "编辑框_APPID" : "编辑框_APPKEY");
        // A negative x in the table marks a caption that is expected to move. The APPID caption
        // moves only if its text needs more than the gap: it starts at 14 and its field at 48, so
        // a width hint of 34 stays and 35 moves it.
        const bool moved_caption =
            c.geometry.x() < 0 || (is_id_caption && c.geometry.x() + widget->sizeHint().width() > field->x());
        if (moved_caption) {
            EXPECT_EQ(widget->y(), c.geometry.y());
            EXPECT_EQ(widget->height(), c.geometry.height());
            // QRect::right() is left + width - 1, the last pixel inside, so 1 is added to get the
            // first pixel after the caption. That must be the field's first pixel, with neither
            // gap nor overlap.
            EXPECT_EQ(widget->geometry().right() + 1, field->x());
        } else {
            EXPECT_EQ(widget->geometry(), c.geometry);
        }
        // A null caption becomes an empty string here, because building a std::string-like value
        // from the table entry later would need a check in each branch below.
        const QString caption = QString::fromUtf8(c.caption ? c.caption : "");
        // The branches follow the widget's type because each type keeps its caption under another
        // property. The tree lists match none of them, as their headers are checked in
        // ListColumnsAndStyle.
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            EXPECT_EQ(label->text(), caption);
            // Plain text keeps the label from treating markup-like characters in a value as
            // formatting, which Qt's automatic format would do.
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
            // Only the transparent labels leave their background unpainted.
            EXPECT_EQ(label->autoFillBackground(), !QString::fromUtf8(c.name).startsWith(QStringLiteral("透明")));
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            EXPECT_EQ(button->text(), caption);
            EXPECT_EQ(button->accessibleName(), caption);
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            EXPECT_EQ(group->title(), caption);
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            // The path field is the exception because it shows the program's directory on a first
            // run, as FirstRunCreatesConfigFolderAndShowsProgramDirectory checks.
            EXPECT_TRUE(edit->text().isEmpty() || QString::fromUtf8(c.name) == QStringLiteral("编辑框_路径"));
        }
    }
}

// The tab clips what sits on it: every control, the server list's scroll bars included, is
// wholly inside it, so the RCON column can be scrolled to.
TEST_F(MainWindowTest, EveryControlIsInsideTheTab) {
    auto window = open_window();
    auto* tab = child<QTabWidget>(*window, "选择夹1");
    ASSERT_NE(tab, nullptr);
    auto* list = child<QTreeWidget>(*window, "超级列表框_服务器列表");
    ASSERT_NE(list, nullptr);
    // The sweep below skips hidden widgets, so the scroll bar has to be visible first; otherwise
    // the test would pass without having measured it.
    EXPECT_TRUE(list->horizontalScrollBar()->isVisible()) << "the columns are wider than the list";
    // Searches recursively and keeps unnamed widgets, so the viewports, headers and scroll bars
    // that Qt creates inside the lists are measured as well.
    for (auto* widget : tab->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(tab)) continue;
        SCOPED_TRACE(widget->objectName().toStdString() + " " + widget->metaObject()->className());
        // The position is mapped to the tab's coordinates because a widget's own geometry is
        // relative to its direct parent, which may be a nested group box.
        const QRect on_tab(widget->mapTo(tab, QPoint(0, 0)), widget->size());
        EXPECT_TRUE(tab->rect().contains(on_tab))
            << on_tab.x() << "," << on_tab.y() << " " << on_tab.width() << "x" << on_tab.height();
    }
}

// Every control lies wholly inside the window at the default size and at the least size, and
// what the window gains goes to the lists, whose columns keep their widths.
TEST_F(MainWindowTest, ControlsStayInsideAndTheListsFollowTheWindow) {
    auto window = open_window();
    // Run at three sizes: the default, an enlarged window and the minimum. It takes no arguments
    // and reads the current geometry, so it must be called after each resize.
    const auto all_inside = [&] {
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            // Skips what can't be clipped by the window: hidden widgets, and top-level ones such
            // as popup menus. Unnamed widgets are Qt's internal parts, not controls of the form.
            if (!widget->isVisibleTo(window.get()) || widget->isWindow() || widget->objectName().isEmpty()) continue;
            const QRect area(widget->mapTo(window.get(), QPoint(0, 0)), widget->size());
            EXPECT_TRUE(window->rect().contains(area)) << widget->objectName().toStdString();
            // Checks the direct parent as well, because a control can lie within the window and
            // still be cut off by a group box that is too small for it.
            if (QWidget* parent = widget->parentWidget(); parent && parent != window.get()) {
                EXPECT_TRUE(parent->rect().contains(widget->geometry())) << widget->objectName().toStdString();
            }
        }
    };
    all_inside();
    auto* servers = child<QTreeWidget>(*window, "超级列表框_服务器列表");
    auto* plugins = child<QTreeWidget>(*window, "超级列表框_插件列表");
    const QSize servers_before = servers->size();
    const QSize plugins_before = plugins->size();

    // Both lists get all 300 pixels of width, since the account panel beside the catalogue doesn't
    // grow. The 200 pixels of height are shared, 100 each, because the two lists stand one above
    // the other.
    window->resize(window->width() + 300, window->height() + 200);
    EXPECT_EQ(servers->size(), servers_before + QSize(300, 100));
    EXPECT_EQ(plugins->size(), plugins_before + QSize(300, 100));
    // Column 1 isn't the last one in either list, so it has to keep its width; the server list's
    // spare width goes to its RCON column.
    EXPECT_EQ(servers->columnWidth(1), 450);
    EXPECT_EQ(plugins->columnWidth(1), 200);
    all_inside();

    // Asks for far less than the form needs. Qt holds the resize at the minimum size, so this
    // tests the smallest window a user can get.
    window->resize(100, 100);
    EXPECT_EQ(window->size(), window->minimumSize());
    all_inside();
}

// Tab reads the window from the catalogue over the account panel and the path row to the server
// list.
TEST_F(MainWindowTest, TabMovesThroughTheControlsInReadingOrder) {
    auto window = open_window();
    // The expected order by object name. The first entry is the starting point, so the loop begins
    // with the second.
    const char* order[] = {"按钮_刷新插件", "超级列表框_插件列表",  "编辑框_APPID",
                           "编辑框_APPKEY", "按钮_前置更新",        "按钮_前置检查更新",
                           "按钮_安装前置", "按钮_保存配置",        "编辑框_路径",
                           "按钮1",         "超级列表框_服务器列表"};
    QWidget* widget = child<QWidget>(*window, order[0]);
    for (std::size_t i = 1; i < std::size(order); ++i) {
        SCOPED_TRACE(order[i]);
        widget = widget->nextInFocusChain();
        // The focus chain also holds labels, hidden widgets and widgets that take focus by click
        // only. Tab passes over these, so the walk does too. The chain is a ring, so the skipping
        // ends at the latest on a control already visited.
        while (widget->focusPolicy() == Qt::NoFocus || !widget->isVisibleTo(window.get()) ||
               !(widget->focusPolicy() & Qt::TabFocus))
            widget = widget->nextInFocusChain();
        EXPECT_EQ(widget->objectName(), QString::fromUtf8(order[i]));
    }
}

// A line edit shows no caption of its own, so a screen reader depends on the accessible name. It
// has to equal the visible label's text, including the full-width colon of the path label.
TEST_F(MainWindowTest, EditBoxesAreNamedByTheirLabelsAndTheKeyIsMasked) {
    struct Case {
        const char* name;
        const char* accessible_name;
        QLineEdit::EchoMode echo;
    };
    const Case cases[] = {
        {"编辑框_APPID", "APPID", QLineEdit::Normal},
        {"编辑框_APPKEY", "APPKEY", QLineEdit::Password},
        {"编辑框_路径", "游戏路径：", QLineEdit::Normal},
    };
    auto window = open_window();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* edit = child<QLineEdit>(*window, c.name);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->accessibleName(), QString::fromUtf8(c.accessible_name));
        EXPECT_EQ(edit->echoMode(), c.echo);
    }
}

TEST_F(MainWindowTest, ListColumnsAndStyle) {
    struct Case {
        const char* name;
        std::vector<const char*> headers;
        std::vector<int> widths;
    };
    // The server columns add up to 940 pixels, more than the 891 of the list, so at the default
    // size there is no spare width and the last column still measures its 60.
    const Case cases[] = {
        {"超级列表框_服务器列表", {"服务器名称", "服务器路径", "服务器秘钥", "RCON"}, {150, 450, 280, 60}},
        {"超级列表框_插件列表", {"ID", "插件名称", "插件类型"}, {50, 200, 200}},
    };
    auto window = open_window();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* list = child<QTreeWidget>(*window, c.name);
        ASSERT_NE(list, nullptr);
        // ASSERT, because the loop below indexes the headers and widths by the list's column count
        // and would run past the vectors if the list had more columns.
        ASSERT_EQ(list->columnCount(), static_cast<int>(c.headers.size()));
        for (int i = 0; i < list->columnCount(); ++i) {
            EXPECT_EQ(list->headerItem()->text(i), QString::fromUtf8(c.headers[i]));
            EXPECT_EQ(list->columnWidth(i), c.widths[i]);
        }
        EXPECT_FALSE(list->rootIsDecorated());
        EXPECT_TRUE(list->uniformRowHeights());
        EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
        // Both lists are empty here: the program folder is a new temporary one without servers,
        // and no service is set that could supply plugins.
        EXPECT_EQ(list->topLevelItemCount(), 0);
    }
}

// The form's server columns are wider than the list: at the default size a scroll bar shows that
// the RCON column follows, and the header's tooltip names the column whose caption is cut; a
// wider window gives its spare width to that last column, a narrower one takes it back.
TEST_F(MainWindowTest, TheRconColumnFollowsOnAScrollBarAndTakesTheSpareWidth) {
    auto window = open_window();
    auto* list = child<QTreeWidget>(*window, "超级列表框_服务器列表");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->model()->headerData(3, Qt::Horizontal, Qt::ToolTipRole).toString(),
              QStringLiteral("RCON 端口：服务器启用了 RCON 时显示其端口"));
    // The first three widths are fixed at every window size; the fourth is the least width of the
    // RCON column.
    const int form[] = {150, 450, 280, 60};
    const int default_width = window->width();
    // The default size comes round again at the end, so the last case shows that the column gives
    // its extra width back when the window shrinks.
    const struct {
        const char* name;
        int wider;  // than the default size
        bool scrolls;
    } cases[] = {{"default size", 0, true},
                 {"a little wider", 20, true},
                 {"much wider", 300, false},
                 {"default size again", 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window->resize(default_width + c.wider, window->height());
        for (int column = 0; column < 3; ++column) EXPECT_EQ(list->columnWidth(column), form[column]);
        const int others = form[0] + form[1] + form[2];
        // The first three columns take 880. The 891 pixel list leaves 11 at most, so the minimum
        // of 60 wins and the columns overflow. With 20 more it leaves at most 31, still under 60.
        // With 300 more it leaves up to 311 and the column takes whatever the viewport has left.
        EXPECT_EQ(list->columnWidth(3), std::max(form[3], list->viewport()->width() - others));
        // The view sets its scroll bars in a layout pass of its own, after the resize.
        const auto scrolls = [&] { return list->horizontalScrollBar()->isVisibleTo(window.get()); };
        // Polls for up to five seconds instead of checking once, because the bar's state right
        // after the resize may still be that of the previous size.
        EXPECT_TRUE(QTest::qWaitFor([&] { return scrolls() == c.scrolls; }, 5000)) << scrolls();
        if (!c.scrolls) {
            // Without a scroll bar the columns have to fill the viewport exactly: a shorter header
            // would leave a bare strip at the right, a longer one would need the bar.
            EXPECT_EQ(list->header()->length(), list->viewport()->width());
        }
    }
}

TEST_F(MainWindowTest, CountLabelsAreBoldFourteenPixelsInTheirColours) {
    struct Case {
        const char* name;
        QColor colour;
    };
    const Case cases[] = {
        {"透明标签_免费插件个数", QColor(255, 128, 192)},
        {"透明标签_收费插件个数", QColor(255, 0, 0)},
    };
    auto window = open_window();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* label = child<QLabel>(*window, c.name);
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->font().bold());
        // QFont reports -1 here for a font set in points, so this also checks that the size was
        // given in pixels and doesn't vary with the screen's resolution.
        EXPECT_EQ(label->font().pixelSize(), 14);
        EXPECT_EQ(label->palette().color(QPalette::WindowText), c.colour);
    }
}

TEST_F(MainWindowTest, FirstRunCreatesConfigFolderAndShowsProgramDirectory) {
    auto window = open_window();
    EXPECT_TRUE(std::filesystem::is_directory(program / "Config"));
    // Opening the window creates the folder but writes no settings; the file appears with the
    // first successful save.
    EXPECT_FALSE(std::filesystem::exists(program / "Config" / "Config.ini"));
    EXPECT_EQ(child<QLineEdit>(*window, "编辑框_APPID")->text(), QString());
    EXPECT_EQ(child<QLineEdit>(*window, "编辑框_APPKEY")->text(), QString());
    // With no stored game directory the field falls back to the program's own folder, closed by a
    // separator like a chosen directory.
    EXPECT_EQ(child<QLineEdit>(*window, "编辑框_路径")->text(), program_text("") + separator());
    // The state names the settings file although it doesn't exist yet, so a later save knows where
    // to write.
    EXPECT_EQ(state.settings_path, program / "Config" / "Config.ini");
}

TEST_F(MainWindowTest, StoredSettingsFillTheFields) {
    // A plain APPKEY, as an older file holds it; 测试 in code page 936.
    program.write("Config/Config.ini", kAccountSection + "APPID=\xB2\xE2\xCA\xD4\r\nAPPKEY=plain-key\r\n" +
                                           kGameSection + kPathKey + "/games/u/\r\n");
    auto window = open_window();
    EXPECT_EQ(child<QLineEdit>(*window, "编辑框_APPID")->text(), QStringLiteral("测试"));
    EXPECT_EQ(child<QLineEdit>(*window, "编辑框_APPKEY")->text(), QStringLiteral("plain-key"));
    EXPECT_EQ(child<QLineEdit>(*window, "编辑框_路径")->text(), QStringLiteral("/games/u/"));
    // The state keeps the code page 936 bytes as read from the file, while the field above shows
    // the same text as Unicode. Comparing the state with the Chinese literal in UTF-8 would fail.
    EXPECT_EQ(state.account.app_id, "\xB2\xE2\xCA\xD4");
    EXPECT_EQ(state.account.app_key, "plain-key");
}

TEST_F(MainWindowTest, SaveAccountWritesTheFileAndSaysSo) {
    {
        // The inner scope destroys the window before the file is read, so the checks below see
        // what was stored once the window is gone.
        auto window = open_window();
        child<QLineEdit>(*window, "编辑框_APPID")->setText(QStringLiteral("测试"));
        child<QLineEdit>(*window, "编辑框_APPKEY")->setText(QStringLiteral("secret-key-1"));
        child<QPushButton>(*window, "按钮_保存配置")->click();
    }
    EXPECT_EQ(ui.messages, (std::vector<RecordedMessage>{{kSaved, MessageIcon::None}}));
    EXPECT_EQ(state.account.app_id, "\xB2\xE2\xCA\xD4");
    EXPECT_EQ(state.account.app_key, "secret-key-1");
    const std::string file = settings_file();
    // Protected by the key file on POSIX, by the system's per-user data protection on Windows.
    const std::string stored_form = upm::testing::kWindows ? "dpapi1:" : "enc1:";
    // One search covers the section, both keys and their order: the APPID line must be followed
    // directly by an APPKEY whose value starts with the mark of its stored form.
    EXPECT_NE(file.find(kAccountSection + "APPID=\xB2\xE2\xCA\xD4\r\nAPPKEY=" + stored_form), std::string::npos) << file;
    EXPECT_EQ(file.find("secret-key-1"), std::string::npos) << "the key must be stored protected";

    // A second, empty state: the key found in it can't be left over from the first window and must
    // have been read from the file and turned back into plain text.
    app::AppState reloaded;
    // This window isn't shown, which is enough here because the constructor itself loads the
    // settings into the fields and the state.
    MainWindow again(reloaded, ui, clipboard, chooser, MainWindowSetup{program.path()});
    EXPECT_EQ(child<QLineEdit>(again, "编辑框_APPKEY")->text(), QStringLiteral("secret-key-1"));
    EXPECT_EQ(reloaded.account.app_key, "secret-key-1");
}

TEST_F(MainWindowTest, SaveAccountReportsAFailedWrite) {
    struct Case {
        const char* name;
        bool config_is_a_file;
        const char* app_id;
    };
    // In the first case a plain file named Config stands where the folder should be created. In
    // the second the line break would end the APPID line and make the rest read as an APPKEY line
    // of its own, so the save has to be refused.
    const Case cases[] = {
        {"Config is a file", true, "id"},
        {"line break in the APPID", false, "id\nAPPKEY=forged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.config_is_a_file) dir.write("Config", "not a folder");
        MainWindow window(state, ui, clipboard, chooser, MainWindowSetup{dir.path()});
        ui.messages.clear();  // of the creation sequence's service steps
        child<QLineEdit>(window, "编辑框_APPID")->setText(QString::fromUtf8(c.app_id));
        child<QPushButton>(window, "按钮_保存配置")->click();
        // Compares text and icon without the reason, as the reason's wording depends on what
        // failed; the next check only requires that there is one.
        EXPECT_EQ(ui.without_reasons(), (std::vector<RecordedMessage>{{kSaveFailed, MessageIcon::Error}}));
        EXPECT_FALSE(ui.messages.empty() || ui.messages.front().reason.empty()) << "a failed save says why";
        if (c.config_is_a_file)
            EXPECT_EQ(TempDir::read(dir / "Config"), "not a folder");
        else
            EXPECT_EQ(TempDir::read(dir / "Config" / "Config.ini").find("forged"), std::string::npos);
    }
}

TEST_F(MainWindowTest, ChooseGameDirectory) {
    struct Case {
        const char* name;
        // One entry per click on the button. The outer vector is the sequence of clicks, and an
        // entry holding nothing is a cancelled dialog.
        std::vector<std::optional<const char*>> answers;  // relative to the temp folder; nothing = cancel
        std::optional<const char*> directory;             // expected field text; nothing = rejected
        const char* stored = "";                          // its code page 936 bytes when they differ
    };
    // The directory is what remains when the program's name is cut from the end. For Unturned.exe
    // only the ending has to match, in exact case, so /games/MyUnturned.exe leaves /games/My. The
    // two Linux names must be the whole file name, so a prefix is rejected.
    const Case cases[] = {
        {"Unturned.exe", {"/游戏/Unturned/Unturned.exe"}, "/游戏/Unturned/", "/\xD3\xCE\xCF\xB7/Unturned/"},
        {"lower case rejected", {"/games/unturned.exe"}, std::nullopt},
        {"name ending in Unturned.exe", {"/games/MyUnturned.exe"}, "/games/My"},
        {"Unturned.exe as a folder name", {"/games/Unturned.exe/x"}, std::nullopt},
        {"cancel on first use", {std::nullopt}, std::nullopt},
        {"cancel reapplies the last choice", {"/games/a/Unturned.exe", std::nullopt}, "/games/a/"},
        {"headless server", {"/srv/u/Unturned_Headless.x86_64"}, "/srv/u/"},
        {"linux client", {"/srv/u/Unturned.x86_64"}, "/srv/u/"},
        {"linux name in lower case", {"/srv/u/unturned.x86_64"}, std::nullopt},
        {"linux name with a prefix", {"/srv/u/MyUnturned.x86_64"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // All cases share one program folder. Without this, the directory saved by one case would
        // be loaded by the next, and the check that a rejected choice writes no file would find
        // the old one.
        std::filesystem::remove(program / "Config" / "Config.ini");
        chooser.calls.clear();
        // A new window for each case starts without a last choice, which "cancel on first use"
        // needs after the cases before it have chosen successfully.
        auto window = std::make_unique<MainWindow>(state, ui, clipboard, chooser, MainWindowSetup{program.path()});
        ui.messages.clear();  // of the creation sequence's service steps
        auto* field = child<QLineEdit>(*window, "编辑框_路径");
        const QString root = QString::fromStdString(dir.path().string());
        for (const auto& answer : c.answers) {
            // A marker that no handler would produce. If it is still there after the click the
            // handler left the field alone; if it is gone the handler wrote the field, also when a
            // cancel reapplies the last choice.
            field->setText(QStringLiteral("typed by hand"));
            chooser.answers.push_back(answer ? std::optional<QString>(root + QString::fromUtf8(*answer))
                                             : std::nullopt);
            child<QPushButton>(*window, "按钮1")->click();
        }
        if (c.directory) {
            const QString expected = root + QString::fromUtf8(*c.directory);
            EXPECT_TRUE(ui.messages.empty());
            EXPECT_EQ(field->text(), expected);
            // The stored text is in code page 936, so a case with Chinese characters gives those
            // bytes separately. An empty "stored" means that the bytes equal the directory text,
            // as for plain ASCII names.
            const std::string stored =
                kGameSection + kPathKey + dir.path().string() + (*c.stored ? c.stored : *c.directory) + "\r\n";
            EXPECT_NE(settings_file().find(stored), std::string::npos) << settings_file();
        } else {
            // A cancelled dialog with no earlier choice ends here as well: it is reported as a
            // wrong path, just like a file with the wrong name.
            EXPECT_EQ(ui.messages, (std::vector<RecordedMessage>{{kWrongPath, MessageIcon::None}}));
            EXPECT_EQ(field->text(), QStringLiteral("typed by hand"));
            EXPECT_FALSE(std::filesystem::exists(program / "Config" / "Config.ini"));
        }
    }
}

TEST_F(MainWindowTest, ChooserIsAskedOnTheDesktopWithTheLastConfirmedPath) {
    TempDir home;
    // Declared after the folder it points to, so HOME is put back before that folder is deleted.
    // It also has to stand before the window opens and the dialog is asked for.
    const HomeFolder moved(home.path());
    auto window = open_window();
    // No folder of that name: the dialog cannot open in the game directory.
    child<QLineEdit>(*window, "编辑框_路径")->setText(QStringLiteral("/no/such/game/"));
    // The first click succeeds and the second is cancelled, so the second request can be checked
    // for the path that the first one confirmed.
    chooser.answers = {QStringLiteral("/g/Unturned.exe"), std::nullopt};
    child<QPushButton>(*window, "按钮1")->click();
    child<QPushButton>(*window, "按钮1")->click();
    ASSERT_EQ(chooser.calls.size(), 2u);
    // $HOME/Desktop/ on POSIX; on Windows the shell's Desktop folder, which HOME does not move.
    const QString desktop = QString::fromStdU16String((upm::testing::desktop_folder() / "").u16string());
    // Both requests start on the desktop. After the first choice the field names /g/, which is
    // expected not to exist on the test machine either.
    for (const FileChoice& call : chooser.calls) {
        EXPECT_EQ(call.start_folder, desktop);
        EXPECT_EQ(call.title, QStringLiteral("请选择Unturned根目录"));
        EXPECT_EQ(call.filter, QStringLiteral("Unturned(*.exe Unturned_Headless.x86_64 Unturned.x86_64)"));
    }
    // Nothing is confirmed before the first click. Afterwards the whole file path is handed over,
    // not the directory that the field shows.
    EXPECT_EQ(chooser.calls[0].last_path, QString());
    EXPECT_EQ(chooser.calls[1].last_path, QStringLiteral("/g/Unturned.exe"));
}

TEST_F(MainWindowTest, ChooserOpensInTheGameDirectoryTheFieldNames) {
    TempDir game;
    // Written for the folder it creates: Servers must exist on disk, because a field naming a
    // missing folder sends the dialog to the desktop instead.
    game.write("Servers/Main/x.txt", "");
    const QString folder = QString::fromStdString(game.path().string());
    struct Case {
        const char* name;
        QString field;
        QString start;
    };
    // The start folder always ends in the system's separator, whichever way the field was typed;
    // the second case has none and gets one added.
    const Case cases[] = {
        {"with its separator", folder + QStringLiteral("/"), folder + separator()},
        {"without a separator", folder + QStringLiteral("/Servers"), folder + separator() + QStringLiteral("Servers") + separator()},
    };
    auto window = open_window();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chooser.calls.clear();
        child<QLineEdit>(*window, "编辑框_路径")->setText(c.field);
        // No answer is scripted, so the dialog is cancelled each time. The test reads only the
        // request, and the next case sets the field again.
        child<QPushButton>(*window, "按钮1")->click();
        ASSERT_EQ(chooser.calls.size(), 1u);
        EXPECT_EQ(chooser.calls[0].start_folder, c.start);
    }
}

TEST_F(MainWindowTest, ChoosingReplacesUnsavedAccountEditsWithStoredValues) {
    program.write("Config/Config.ini", kAccountSection + "APPID=stored-id\r\nAPPKEY=stored-key\r\n");
    auto window = open_window();
    child<QLineEdit>(*window, "编辑框_APPID")->setText(QStringLiteral("unsaved-id"));
    child<QLineEdit>(*window, "编辑框_APPKEY")->setText(QStringLiteral("unsaved-key"));
    // A successful choice saves the directory and then shows the account as the file holds it, so
    // edits that were never saved are lost from the fields and don't reach the state.
    chooser.answers = {QStringLiteral("/g/Unturned.exe")};
    child<QPushButton>(*window, "按钮1")->click();
    EXPECT_EQ(child<QLineEdit>(*window, "编辑框_APPID")->text(), QStringLiteral("stored-id"));
    EXPECT_EQ(child<QLineEdit>(*window, "编辑框_APPKEY")->text(), QStringLiteral("stored-key"));
    EXPECT_EQ(child<QLineEdit>(*window, "编辑框_路径")->text(), QStringLiteral("/g/"));
    EXPECT_EQ(state.account.app_id, "stored-id");
    EXPECT_EQ(state.account.app_key, "stored-key");
}

TEST_F(MainWindowTest, ChoosingReportsAFailedWrite) {
    struct Case {
        const char* name;
        bool config_is_a_file;
        const char* chosen;
    };
    // The same two obstacles as for the account: no folder can be created over a file, and a line
    // break in the directory would let the rest of the name pass for a section line.
    const Case cases[] = {
        {"Config is a file", true, "/g/Unturned.exe"},
        {"line break in the folder name", false, "/g\n[x]/Unturned.exe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.config_is_a_file) dir.write("Config", "not a folder");
        MainWindow window(state, ui, clipboard, chooser, MainWindowSetup{dir.path()});
        ui.messages.clear();  // of the creation sequence's service steps
        chooser.answers = {QString::fromUtf8(c.chosen)};
        child<QPushButton>(window, "按钮1")->click();
        EXPECT_EQ(ui.without_reasons(), (std::vector<RecordedMessage>{{kSaveFailed, MessageIcon::Error}}));
        EXPECT_FALSE(ui.messages.empty() || ui.messages.front().reason.empty()) << "a failed save says why";
        // Nothing was stored, yet the chosen directory stays the one in use for this run.
        const QString chosen = QString::fromUtf8(c.chosen);
        // Cuts the 12 characters of Unturned.exe: "/g/Unturned.exe" has 15, which leaves "/g/".
        // Both cases choose that file name, so one number serves them.
        EXPECT_EQ(child<QLineEdit>(window, "编辑框_路径")->text(), chosen.left(chosen.size() - 12));
        if (c.config_is_a_file)
            EXPECT_EQ(TempDir::read(dir / "Config"), "not a folder");
        else
            EXPECT_FALSE(std::filesystem::exists(dir / "Config" / "Config.ini"));
    }
}

// A game directory with one server, A, and the framework module at version 1.2.3.4.
void make_game(const TempDir& root, const std::filesystem::path& game) {
    root.write(game / "Unturned.exe", "");
    // The folder's name becomes the server's name in the list, and the key in this file is what
    // FolderNamesCodePage936CannotHold later expects in the row's entry.
    root.write(game / "Servers/A/Rocket/Rocket.Velmora.Plugins.xml", "<serverKey>a-key</serverKey>");
    root.write(game / "Modules/TovLib/Rocket.TovLib.dll", "MZ");
    root.write(game / "Modules/TovLib/Rocket.tovlib.module", R"({"Version":"1.2.3.4"})");
}

// Returns the first column in row order, so comparing it with a list checks the servers' number
// and order as well as their names.
QStringList server_names(QWidget& window) {
    QStringList names;
    auto* list = child<QTreeWidget>(window, "超级列表框_服务器列表");
    for (int i = 0; i < list->topLevelItemCount(); ++i) names << list->topLevelItem(i)->text(0);
    return names;
}

// However the save fails, the field, the server list and the module captions all show the chosen
// directory, the one in use until the program ends.
TEST_F(MainWindowTest, FailedDirectorySaveKeepsFieldListAndCaptionsOnOneDirectory) {
    struct Case {
        const char* name;
        // Given as UTF-8 and turned into a path through char8_t below, so that the name doesn't
        // pass through the system's narrow encoding, which may be unable to hold it.
        const char* game;       // below the temp folder
        bool config_is_a_file;  // else the file stores another directory, with servers of its own
    };
    const Case cases[] = {
        {"Config is a file", "games/u", true},
        {"folder name code page 936 cannot hold", "j\u00f6rg/game", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::filesystem::path game = dir / std::filesystem::path(reinterpret_cast<const char8_t*>(c.game));
        make_game(dir, game);
        // A second game directory with a differently named server. If the list were refilled from
        // the stored directory after the failed save, it would show Old instead of A.
        dir.mkdir("other/Servers/Old");
        if (c.config_is_a_file)
            dir.write("program/Config", "not a folder");
        else
            dir.write("program/Config/Config.ini", kGameSection + kPathKey + (dir / "other/").string() + "\r\n");
        // Kept to show that the failed save left the file as it was. With Config as a plain file
        // there are no settings to read, so the text stays empty and is not compared.
        const std::string before = c.config_is_a_file ? "" : TempDir::read(dir / "program/Config/Config.ini");
        MainWindow window(state, ui, clipboard, chooser, MainWindowSetup{dir / "program"});
        ui.messages.clear();  // of the creation sequence's service steps

        chooser.answers = {QString::fromStdString((game / "Unturned.exe").string())};
        child<QPushButton>(window, "按钮1")->click();

        EXPECT_EQ(ui.without_reasons(), (std::vector<RecordedMessage>{{kSaveFailed, MessageIcon::Error}}));
        EXPECT_FALSE(ui.messages.empty() || ui.messages.front().reason.empty()) << "a failed save says why";
        // Appending an empty component gives the path its closing separator, the form in which the
        // window shows a directory.
        EXPECT_EQ(child<QLineEdit>(window, "编辑框_路径")->text(), QString::fromStdString((game / "").string()));
        EXPECT_EQ(server_names(window), QStringList{QStringLiteral("A")});
        EXPECT_EQ(child<QLabel>(window, "透明标签_安装状态")->text(), QStringLiteral("已安装"));
        EXPECT_EQ(child<QLabel>(window, "透明标签_安装版本")->text(), QStringLiteral("1.2.3.4"));
        if (!c.config_is_a_file) {
            EXPECT_EQ(TempDir::read(dir / "program/Config/Config.ini"), before);
        }
    }
}

// A program folder and a game directory whose names code page 936 cannot hold: the settings
// load and save, the servers are listed, the module is read and the key window saves.
TEST_F(MainWindowTest, FolderNamesCodePage936CannotHold) {
    const std::filesystem::path jorg = program / std::filesystem::path(u8"j\u00f6rg");
    // The game directory lies below the folder with the special name, so every path used from here
    // on, for settings, servers and module, contains the character.
    const std::filesystem::path game = jorg / "game";
    make_game(program, game);
    // Holds no game directory section. The path field therefore falls back to the program folder,
    // and the later check that the section is absent proves that the failed save added nothing.
    program.write(jorg / "bin/Config/Config.ini", kAccountSection + "APPID=stored-id\r\nAPPKEY=stored-key\r\n");
    // A state separate from the fixture's, filled from the settings below and passed on to the key
    // window, which works with the same account.
    app::AppState own;
    MainWindow window(own, ui, clipboard, chooser, MainWindowSetup{jorg / "bin"});
    ui.messages.clear();  // of the creation sequence's service steps
    EXPECT_EQ(child<QLineEdit>(window, "编辑框_APPID")->text(), QStringLiteral("stored-id"));
    EXPECT_EQ(child<QLineEdit>(window, "编辑框_路径")->text(), QString::fromStdU16String((jorg / "bin" / "").u16string()));

    child<QLineEdit>(window, "编辑框_APPID")->setText(QStringLiteral("new-id"));
    child<QPushButton>(window, "按钮_保存配置")->click();
    // Saving the account succeeds here although the folder's name can't be encoded: only the
    // file's contents have to fit code page 936, not the path it is written to.
    EXPECT_EQ(ui.messages, (std::vector<RecordedMessage>{{kSaved, MessageIcon::None}}));
    EXPECT_NE(TempDir::read(jorg / "bin/Config/Config.ini").find("APPID=new-id\r\n"), std::string::npos);

    ui.messages.clear();
    chooser.answers = {QString::fromStdString((game / "Unturned.exe").string())};
    child<QPushButton>(window, "按钮1")->click();
    // The directory has no code page 936 text to be stored as; it is in use all the same.
    EXPECT_EQ(ui.without_reasons(), (std::vector<RecordedMessage>{{kSaveFailed, MessageIcon::Error}}));
        EXPECT_FALSE(ui.messages.empty() || ui.messages.front().reason.empty()) << "a failed save says why";
    EXPECT_EQ(TempDir::read(jorg / "bin/Config/Config.ini").find(kGameSection), std::string::npos);
    EXPECT_EQ(child<QLineEdit>(window, "编辑框_路径")->text(), QString::fromStdString((game / "").string()));
    EXPECT_EQ(server_names(window), QStringList{QStringLiteral("A")});
    EXPECT_EQ(child<QLabel>(window, "透明标签_安装状态")->text(), QStringLiteral("已安装"));
    EXPECT_EQ(child<QLabel>(window, "透明标签_安装版本")->text(), QStringLiteral("1.2.3.4"));

    auto* list = child<QTreeWidget>(window, "超级列表框_服务器列表");
    ASSERT_EQ(list->topLevelItemCount(), 1);
    // Reads the server back from the row itself, as the key window needs an entry and not just the
    // texts in the columns. An unset result means the row carries no entry, so it is checked
    // before use.
    std::optional<servers::ServerEntry> entry = server_entry_of(*list->topLevelItem(0));
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->key, "a-key");
    ui.messages.clear();
    // Built directly rather than through the server menu, with an empty callback because the test
    // has no list to refresh after the save.
    ServerKeyWindow key_window(own.account, *entry, game, ui, [] {});
    QTest::keyClicks(key_window.findChild<QLineEdit*>(QStringLiteral("编辑框1")), QStringLiteral("k1"));
    QTest::mouseClick(key_window.findChild<QPushButton*>(QStringLiteral("按钮1")), Qt::LeftButton);
    EXPECT_EQ(ui.messages, (std::vector<RecordedMessage>{{kKeySaved, MessageIcon::Information}}));
    // The file must hold k1 alone: the typed key replaces a-key and isn't appended to it.
    EXPECT_NE(TempDir::read(game / "Servers/A/Rocket/Rocket.Velmora.Plugins.xml").find("<serverKey>k1</serverKey>"),
              std::string::npos);
}

// An APPID or APPKEY that code page 936 cannot hold is not stored with "?" in its place.
TEST_F(MainWindowTest, SaveAccountRefusesWhatCodePage936CannotHold) {
    struct Case {
        const char* name;
        QString app_id;
        QString app_key;
    };
    // The last case is an e followed by a combining accent. Code page 936 does have the single
    // character é, so this expects the text to be refused as typed and not composed into that
    // character first.
    const Case cases[] = {
        {"letter in the APPID", QStringLiteral(u"j\u00f6rg"), QStringLiteral("key")},
        {"emoji in the APPKEY", QStringLiteral("10001"), QStringLiteral(u"key\U0001F600")},
        {"decomposed accent in the APPID", QStringLiteral(u"e\u0301"), QStringLiteral("key")},
    };
    // The key is stored plain on purpose: a save that got through would rewrite it in protected
    // form, so even saving the same values would change the file.
    const std::string stored = kAccountSection + "APPID=stored-id\r\nAPPKEY=stored-key\r\n";
    program.write("Config/Config.ini", stored);
    auto window = open_window();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.messages.clear();
        child<QLineEdit>(*window, "编辑框_APPID")->setText(c.app_id);
        child<QLineEdit>(*window, "编辑框_APPKEY")->setText(c.app_key);
        child<QPushButton>(*window, "按钮_保存配置")->click();
        EXPECT_EQ(ui.without_reasons(), (std::vector<RecordedMessage>{{kSaveFailed, MessageIcon::Error}}));
        EXPECT_FALSE(ui.messages.empty() || ui.messages.front().reason.empty()) << "a failed save says why";
        // The file must be the same byte for byte. Each case has one field that could be stored,
        // and this shows that it isn't written on its own when the other is refused.
        EXPECT_EQ(settings_file(), stored);
    }
}

TEST_F(MainWindowTest, ServerMenuWithoutASelectedRowWarnsAndOpensNothing) {
    auto window = open_window();
    auto* list = child<QTreeWidget>(*window, "超级列表框_服务器列表");
    auto* menu = child<QMenu>(*window, "服务器菜单");
    ASSERT_NE(menu, nullptr);
    // ASSERT, because the next two checks index the actions. The order matters too: the key item
    // comes before the plugin item.
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("填写服务器秘钥"));
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("管理插件"));

    // A right-click on empty space pops the menu up without selecting anything.
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(400, 150),
                            list->viewport()->mapToGlobal(QPoint(400, 150)));
    // sendEvent delivers the event before it returns, so the menu can be checked on the next line.
    // The menu must not run a loop of its own here, or the test would hang at this call.
    QCoreApplication::sendEvent(list->viewport(), &click);
    EXPECT_TRUE(menu->isVisible());
    menu->hide();

    // Triggers the items directly, without opening the menu, so each handler has to check the
    // selection itself.
    for (QAction* item : menu->actions()) {
        SCOPED_TRACE(item->text().toStdString());
        ui.messages.clear();
        item->trigger();
        EXPECT_EQ(ui.messages, (std::vector<RecordedMessage>{{kPickServer, MessageIcon::Warning}}));
        // No modal window may be left open: the handler has to stop after the warning and not go
        // on to the window for a server.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

TEST_F(MainWindowTest, RightClickOnARowSelectsIt) {
    auto window = open_window();
    auto* list = child<QTreeWidget>(*window, "超级列表框_服务器列表");
    auto* menu = child<QMenu>(*window, "服务器菜单");
    // Passing the list as parent appends the item and gives the list ownership, so the test
    // doesn't delete it.
    auto* first = new QTreeWidgetItem(list, QStringList{QStringLiteral("a"), QStringLiteral("/g/Servers/a/")});
    auto* second = new QTreeWidgetItem(list, QStringList{QStringLiteral("b"), QStringLiteral("/g/Servers/b/")});
    // Selects the other row first. Otherwise the check after the click couldn't tell a changed
    // selection from one that was there before.
    list->setCurrentItem(first);

    // visualItemRect is in viewport coordinates, which is also what the event's local position
    // needs, as it is sent to the viewport and not to the list.
    const QPoint on_second = list->visualItemRect(second).center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, on_second, list->viewport()->mapToGlobal(on_second));
    QCoreApplication::sendEvent(list->viewport(), &click);
    EXPECT_TRUE(menu->isVisible());
    menu->hide();
    // The list must hold exactly the clicked row, which also shows that the earlier selection was
    // dropped.
    EXPECT_EQ(list->selectedItems(), QList<QTreeWidgetItem*>{second});

    // With a row selected, neither item may show the request to pick a server, so the right-click
    // alone is enough to get past that check.
    for (QAction* item : menu->actions()) item->trigger();
    EXPECT_TRUE(ui.messages.empty());
}

}  // namespace
}  // namespace upm::gui
