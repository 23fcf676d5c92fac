// The captions of the account fields under the window's own CJK font, at the scale factor this
// program was built for (UPM_SCALE_FACTOR): each caption's letters show wholly, before its field
// and inside its group box.

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <optional>

#include "gui/file_chooser.hpp"
#include "gui/main_window.hpp"
#include "qt_test_environment.hpp"
#include "recording_ui.hpp"
#include "temp_dir.hpp"
#include "widget_lookup.hpp"

namespace upm::gui {
namespace {

// Before the test program's QApplication is made (that happens before the first test).
[[maybe_unused]] const bool scaled = qputenv("QT_SCALE_FACTOR", UPM_SCALE_FACTOR);

using upm::testing::child;
using upm::testing::RecordingClipboard;
using upm::testing::RecordingUserInterface;
using upm::testing::TempDir;

class NoChooser : public GameFileChooser {
public:
    std::optional<QString> choose(const FileChoice&) override { return std::nullopt; }
};

TEST(CaptionRoom, EachAccountCaptionEndsBeforeItsField) {
    EXPECT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), QByteArray(UPM_SCALE_FACTOR).toDouble());
    TempDir program;
    app::AppState state;
    RecordingUserInterface ui;
    RecordingClipboard clipboard;
    NoChooser chooser;
    MainWindow window(state, ui, clipboard, chooser, MainWindowSetup{program.path()});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const struct {
        const char* label;
        const char* field;
    } cases[] = {{"透明标签1", "编辑框_APPID"}, {"透明标签2", "编辑框_APPKEY"}};
    auto* group = child<QGroupBox>(window, "分组框2");
    ASSERT_NE(group, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto* label = child<QLabel>(window, c.label);
        auto* field = child<QLineEdit>(window, c.field);
        ASSERT_TRUE(label && field);
        ASSERT_EQ(label->parentWidget(), group);
        ASSERT_EQ(field->parentWidget(), group);
        // A plain-text label without a frame draws its text from its contents' left edge; what
        // shows of it is the letters' ink.
        const QRectF ink = QFontMetricsF(label->font()).tightBoundingRect(label->text());
        const qreal text_left = label->x() + label->contentsRect().left();
        EXPECT_LE(text_left + ink.right(), field->x()) << "the field covers the caption's end";
        // The box's frame line runs along its left edge.
        EXPECT_GE(text_left + ink.left(), 1) << "the caption starts on its box's frame";
        // The field is where the form puts it: only the caption gave way.
        EXPECT_EQ(field->x(), 48);
    }
}

}  // namespace
}  // namespace upm::gui
