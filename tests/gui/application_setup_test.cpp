// The application-wide set-up of the program: Qt's own buttons and dialogs speak Simplified
// Chinese whatever the locale the tests run in (C.UTF-8), and every window gets the program's icon.
// A test program of its own: the translator it installs stays for the program's lifetime.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QIcon>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <string>

#include "gui/qt_user_interface.hpp"
#include "qt_test_environment.hpp"

namespace upm::gui {
namespace {

class ApplicationSetupTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { prepare_application(); }
};

TEST_F(ApplicationSetupTest, MessageBoxButtonReadsQueDing) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("信息："), QStringLiteral("x"), QMessageBox::Ok);
    ASSERT_NE(box.button(QMessageBox::Ok), nullptr);
    EXPECT_EQ(box.button(QMessageBox::Ok)->text().toStdString(), "确定");
}

// A message (an RCON answer, a service's text, a folder name) is shown as plain text: markup and
// controls are characters of the box's text, never interpreted.
TEST_F(ApplicationSetupTest, MessagesAreShownAsPlainText) {
    const std::string message = "<b>x</b>\x1b]0;pwned\x07\x1b[2J";
    Qt::TextFormat format = Qt::RichText;
    std::string shown;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        format = box->textFormat();
        shown = box->text().toStdString();
        box->accept();
    });
    QtUserInterface ui;
    ui.show_message(message, MessageIcon::None);
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(shown, message);
}

TEST_F(ApplicationSetupTest, FileDialogButtonsReadDaKaiAndQuXiao) {
    // The dialog the program shows: Qt's own, as no platform dialog is used on this desktop.
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    // Qt's catalogue gives the open button its access key as Chinese Windows does: "打开(&O)".
    std::string texts;
    bool open = false;
    bool cancel = false;
    for (QAbstractButton* button : buttons->buttons()) {
        const QString text = button->text();
        texts += text.toStdString() + "|";
        open = open || text.startsWith(QStringLiteral("打开"));
        cancel = cancel || text.startsWith(QStringLiteral("取消"));
    }
    EXPECT_TRUE(open) << texts;
    EXPECT_TRUE(cancel) << texts;
}

TEST_F(ApplicationSetupTest, EveryWindowGetsTheProgramsIcon) {
    const QIcon icon = QApplication::windowIcon();
    ASSERT_FALSE(icon.isNull());
    // The icon's background colour around its rack, at a tenth of the width, half the height.
    const QImage image = icon.pixmap(64, 64).toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixel(image.width() / 10, image.height() / 2), qRgb(0x2b, 0x5d, 0x3a));
    QWidget window;
    EXPECT_EQ(window.windowIcon().cacheKey(), icon.cacheKey());
}

}  // namespace
}  // namespace upm::gui
