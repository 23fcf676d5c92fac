#include "gui/qt_user_interface.hpp"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QSpacerItem>
#include <QTranslator>
#include <cstdlib>

#include "gui/qt_text.hpp"

namespace upm::gui {
namespace {

// Room a window manager's title bar takes beside the title: the window's icon, its three
// buttons and the margins between them.
constexpr int kTitleBarExtra = 160;

QMessageBox::Icon box_icon(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Warning: return QMessageBox::Warning;
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::Error: return QMessageBox::Critical;
    case MessageIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

// A box sized by a short text alone would cut its title off in the title bar.
void make_room_for_title(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return;
    const int width = QFontMetrics(box.font()).horizontalAdvance(box.windowTitle()) + kTitleBarExtra;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

}  // namespace

void QtUserInterface::show_message(const Text& text, MessageIcon icon, const Reason& reason) {
    QMessageBox box(box_icon(icon), QStringLiteral("信息："), QString(), QMessageBox::Ok, owner());
    box.setObjectName(QStringLiteral("信息框"));
    // Messages may quote service answers and folder names: plain text only.
    box.setTextFormat(Qt::PlainText);
    box.setText(to_qstring(text));
    // Plain text too: QMessageBox shows its details in a read-only plain text box.
    if (!reason.empty()) box.setDetailedText(QString::fromUtf8(reason.data(), static_cast<qsizetype>(reason.size())));
    make_room_for_title(box);
    box.exec();
}

// The modal window in front is the one a message belongs to (the plugin window while it is
// open, a dialog over it); without one, the main window. Focus plays no part: a call that
// finishes while the user works in another program still gets a box tied to this one.
QWidget* QtUserInterface::owner() const {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    return main_window_.data();
}

void QtUserInterface::process_events() {
    QCoreApplication::processEvents();
    // The main window closed while a call waits in here: end now instead of when the call is
    // done. Nothing is left half written: settings and plugin-manager files are replaced
    // atomically and never while events run, and the program buffers no output.
    if (main_window_closed_ && committed_work_ == 0) std::_Exit(0);
}

void QtUserInterface::end_committed_work() {
    if (--committed_work_ == 0 && main_window_closed_) std::_Exit(0);
}

void QtUserInterface::set_main_window(QWidget* window) {
    main_window_ = window;
    if (!window) return;
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, window, [this] { main_window_closed_ = true; });
}

void QtClipboard::set_text(const Text& text) { QGuiApplication::clipboard()->setText(to_qstring(text)); }

void prepare_application() {
    // Parented to the application, so it stays installed as long as the application lives.
    auto* translator = new QTranslator(qApp);
    // Beside the executable first: the Windows zip carries Qt's catalogue there. Else where the
    // system's Qt keeps its translations (Debian's qt6-translations-l10n).
    const QString folders[] = {QCoreApplication::applicationDirPath(),
                               QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    for (const QString& folder : folders) {
        if (translator->load(QStringLiteral("qtbase_zh_CN"), folder)) {
            QCoreApplication::installTranslator(translator);
            break;
        }
    }
    // The build names the picture: the SVG where Qt draws SVG, the .ico on Windows.
    QApplication::setWindowIcon(QIcon(QStringLiteral(UPM_WINDOW_ICON)));
}

}  // namespace upm::gui
