// What assistive technology hears: every group box is announced by its own caption, and a label
// whose text changes announces its current text, not a name fixed when the window was built.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QGroupBox>
#include <QLabel>
#include <QTest>
#include <QWidget>
#include <memory>
#include <string>

#include "gui/file_chooser.hpp"
#include "gui/main_window.hpp"
#include "gui/server_plugin_window.hpp"
#include "qt_test_environment.hpp"
#include "recording_ui.hpp"
#include "temp_dir.hpp"
#include "widget_lookup.hpp"

namespace upm::gui {
namespace {

using upm::testing::child;

// The name a screen reader reads out, as UTF-8.
std::string announced_name(QWidget* widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(QAccessible::Name).toStdString() : "<no accessible interface>";
}

class NoChooser : public GameFileChooser {
public:
    std::optional<QString> choose(const FileChoice&) override { return std::nullopt; }
};

class AccessibleNamesTest : public ::testing::Test {
protected:
    std::unique_ptr<MainWindow> open_main_window() {
        // Nothing listens on port 1: the creation sequence's service steps fail at once.
        auto window =
            std::make_unique<MainWindow>(state, ui, clipboard, chooser, MainWindowSetup{program.path()});
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }

    upm::testing::TempDir program;
    app::AppState state;
    upm::testing::RecordingUserInterface ui;
    upm::testing::RecordingClipboard clipboard;
    NoChooser chooser;
};

TEST_F(AccessibleNamesTest, EveryGroupBoxIsAnnouncedByItsOwnCaption) {
    auto window = open_main_window();
    const char* const groups[][2] = {
        {"分组框1", "可用插件列表"}, {"分组框2", "我的信息"}, {"分组框3", "TovLib信息"}, {"分组框4", "服务器列表"}};
    for (const auto& [name, caption] : groups) {
        SCOPED_TRACE(name);
        auto* group = child<QGroupBox>(*window, name);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(announced_name(group), caption);
    }
}

TEST_F(AccessibleNamesTest, ChangingLabelsOfTheMainWindowAnnounceTheirCurrentText) {
    auto window = open_main_window();
    const char* const labels[] = {"透明标签_免费插件个数", "透明标签_收费插件个数", "透明标签_安装状态",
                                  "透明标签_安装版本", "透明标签_会员到期日期"};
    for (const char* name : labels) {
        SCOPED_TRACE(name);
        auto* label = child<QLabel>(*window, name);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(announced_name(label), label->text().toStdString());
        // What the catalogue, module and membership steps do: set a new text.
        label->setText(QStringLiteral("2099-12-31 新"));
        EXPECT_EQ(announced_name(label), "2099-12-31 新");
    }
}

TEST_F(AccessibleNamesTest, ServerNameOfThePluginWindowIsAnnouncedAsTheServersName) {
    const service::Account account{"10001", "key"};
    const service::ServiceSettings settings;
    servers::ServerEntry server;
    server.name = "Main";
    ServerPluginWindow window(account, server, settings, ui, clipboard);
    auto* label = child<QLabel>(window, "标签_服务器名称");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(announced_name(label), "Main");
}

}  // namespace
}  // namespace upm::gui
