// The program: one QApplication, one AppState, the main window until it closes.

#include <QApplication>
#include <QByteArray>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#ifdef UPM_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

#include "app/app_state.hpp"
#include "app/settings.hpp"
#include "gui/file_chooser.hpp"
#include "gui/main_window.hpp"
#include "gui/qt_user_interface.hpp"
#include "http/http_fetch.hpp"
#include "service/sign_request.hpp"

namespace {

constexpr const char* kNoDisplay =
    "unturned-plugin-manager: no display could be opened; run it inside a desktop session "
    "(DISPLAY or WAYLAND_DISPLAY must be set)\n";

QtMessageHandler previous_handler = nullptr;

// Qt ends the process with abort() when no platform plugin starts; say why and exit instead.
void start_up_message_handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        std::fputs(kNoDisplay, stderr);
        std::_Exit(1);
    }
    if (previous_handler) previous_handler(type, context, text);
}

bool display_named() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    return qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#else
    return true;
#endif
}

// Library set-up that the window needs before it takes input but that does not touch Qt: the
// fontconfig configuration (read on the first font use), the TLS library behind libcurl and
// OpenSSL's MD5 used for signing. Done beside QApplication's own start-up instead of after it.
void prepare_libraries() {
#ifdef UPM_HAVE_FONTCONFIG
    FcInit();
#endif
    upm::http::prepare_http_client();
    (void)upm::service::md5_upper_hex({});
}

}  // namespace

int main(int argc, char** argv) {
    if (!display_named()) {
        std::fputs(kNoDisplay, stderr);
        return 1;
    }
    std::jthread preparation(prepare_libraries);
    previous_handler = qInstallMessageHandler(start_up_message_handler);
    QApplication application(argc, argv);
    qInstallMessageHandler(previous_handler);
    preparation.join();
    upm::gui::prepare_application();

    upm::app::AppState state;
    upm::gui::QtUserInterface ui;
    upm::gui::QtClipboard clipboard;
    upm::gui::QtGameFileChooser chooser;
    upm::gui::MainWindow window(state, ui, clipboard, chooser, {upm::app::program_directory()});
    window.show();
    ui.set_main_window(&window);
    return application.exec();
}
