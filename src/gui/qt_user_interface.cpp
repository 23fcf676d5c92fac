#include "gui/qt_user_interface.hpp"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>

#include "gui/qt_text.hpp"

namespace upm::gui {
namespace {

QMessageBox::Icon box_icon(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Warning: return QMessageBox::Warning;
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::Error: return QMessageBox::Critical;
    case MessageIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

void QtUserInterface::show_message(const Text& text, MessageIcon icon) {
    QMessageBox box(box_icon(icon), QStringLiteral("信息："), QString(), QMessageBox::Ok, nullptr);
    box.setObjectName(QStringLiteral("信息框"));
    // Messages may quote service answers and folder names: plain text only.
    box.setTextFormat(Qt::PlainText);
    box.setText(to_qstring(text));
    box.exec();
}

void QtUserInterface::process_events() { QCoreApplication::processEvents(); }

void QtClipboard::set_text(const Text& text) { QGuiApplication::clipboard()->setText(to_qstring(text)); }

}  // namespace upm::gui
