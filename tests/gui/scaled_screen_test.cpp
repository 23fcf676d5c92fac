// The windows under QT_SCALE_FACTOR=2 on the test's 1600 x 1000 screen (800 x 500 in the
// scaled pixels the widgets use): none opens larger than the screen's available area or past its
// edges, a window kept smaller than its controls scrolls to every one of them, and a window that
// fits keeps the form's size, so its proportions stay.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <filesystem>
#include <memory>
#include <optional>

#include "gui/file_chooser.hpp"
#include "gui/main_window.hpp"
#include "gui/server_key_window.hpp"
#include "qt_test_environment.hpp"
#include "recording_ui.hpp"
#include "temp_dir.hpp"

namespace upm::gui {
namespace {

// Before the test program's QApplication is made (that happens before the first test).
[[maybe_unused]] const bool scaled = qputenv("QT_SCALE_FACTOR", "2");

using upm::testing::RecordingClipboard;
using upm::testing::RecordingUserInterface;
using upm::testing::TempDir;

class NoChooser : public GameFileChooser {
public:
    std::optional<QString> choose(const FileChoice&) override { return std::nullopt; }
};

QRect available() { return QApplication::primaryScreen()->availableGeometry(); }

TEST(ScaledScreen, TheScreenIsHalvedInWidgetPixels) {
    EXPECT_EQ(QApplication::primaryScreen()->devicePixelRatio(), 2.0);
    EXPECT_EQ(available(), QRect(0, 0, 800, 500));
}

TEST(ScaledScreen, TheMainWindowOpensWithinTheAvailableArea) {
    TempDir program;
    app::AppState state;
    RecordingUserInterface ui;
    RecordingClipboard clipboard;
    NoChooser chooser;
    MainWindow window(state, ui, clipboard, chooser, MainWindowSetup{program.path()});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.starting_up(); }, 20000));
    // The form's 925 x 558 at (50, 50) is wider and taller than the screen: it gives way to it,
    // and so does the least size that shows every control.
    EXPECT_TRUE(available().contains(window.frameGeometry()))
        << window.frameGeometry().x() << "," << window.frameGeometry().y();
    EXPECT_EQ(window.frameGeometry().size(), available().size());
    EXPECT_TRUE(window.minimumSize().width() <= available().width() &&
                window.minimumSize().height() <= available().height());
    // Smaller than what shows every control, the window scrolls: "保存配置", far right, and
    // "选择路径" beside the path field can each be brought wholly into view.
    auto* area = window.findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    for (const char* name : {"按钮_保存配置", "按钮1"}) {
        SCOPED_TRACE(name);
        auto* control = window.findChild<QWidget*>(QString::fromUtf8(name));
        ASSERT_NE(control, nullptr);
        area->ensureWidgetVisible(control, 0, 0);
        const QRect shown(control->mapTo(area->viewport(), QPoint(0, 0)), control->size());
        EXPECT_TRUE(area->viewport()->rect().contains(shown))
            << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height();
    }
}

TEST(ScaledScreen, TheKeyWindowFitsAndKeepsTheFormsSize) {
    TempDir game;
    RecordingUserInterface ui;
    const service::Account account{"10001", "abc"};
    ServerKeyWindow window(account, {"A", "/game/Servers/A", "", game.path() / "Servers/A"}, game.path(), ui, [] {});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // 416 x 114 fits the 800 x 500 area: the form's rectangle as it is, each pixel twice as big.
    EXPECT_EQ(window.frameGeometry(), QRect(50, 50, 416, 114));
    EXPECT_TRUE(available().contains(window.frameGeometry()));
}

}  // namespace
}  // namespace upm::gui
