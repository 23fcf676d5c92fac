// Closing the main window ends the program at once, but never between the two requests of an
// install that has begun (D11): the process waits for that work, then ends.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

#include "gui/qt_user_interface.hpp"
#include "qt_test_environment.hpp"

namespace upm::gui {
namespace {

// The child ends in std::_Exit(0); what it printed before shows how far it got. Qt reports the
// last window closed from its event loop, so the steps run inside it, as in the program.
void close_the_main_window(bool committed_work) {
    QtUserInterface ui;
    QWidget main;
    main.show();
    ui.set_main_window(&main);
    if (committed_work) ui.begin_committed_work();
    // As while a call waits: the window closes inside the event loop, and the call lets events
    // run again before it can return to it.
    QTimer::singleShot(0, [&] {
        main.close();
        std::fputs("closed;", stderr);
        ui.process_events();
        std::fputs("still running;", stderr);
        if (committed_work) ui.end_committed_work();
        std::fputs("after the work;", stderr);
        std::_Exit(3);
    });
    QCoreApplication::exec();
    std::_Exit(4);
}

TEST(PromptExit, ClosingTheMainWindowEndsTheProgramInItsNextWait) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(close_the_main_window(false), ::testing::ExitedWithCode(0), "closed;$");
}

TEST(PromptExit, CommittedWorkRunsToItsEndFirst) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(close_the_main_window(true), ::testing::ExitedWithCode(0), "closed;still running;$");
}

}  // namespace
}  // namespace upm::gui
