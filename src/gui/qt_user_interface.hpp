#pragma once
// Message boxes, event processing and the clipboard for the program, on Qt.

#include <QPointer>
#include <QWidget>

#include "text/user_interface.hpp"

namespace upm::gui {

class QtUserInterface : public UserInterface {
public:
    // Title "信息：", one OK button, the text never read as rich text. The box is owned by the
    // window it belongs to: the modal window in front, else the main window.
    // The reason goes into the box's details ("显示详细信息..."); its visible text is the message.
    using UserInterface::show_message;
    void show_message(const Text& text, MessageIcon icon, const Reason& reason) override;
    // Once the main window has closed while a call waits here, the program ends at once, or as
    // soon as committed work (an install under way) is done.
    void process_events() override;
    void begin_committed_work() override { ++committed_work_; }
    void end_committed_work() override;

    // The owner of boxes no modal window claims, and the window whose closing ends the program.
    void set_main_window(QWidget* window);

private:
    QWidget* owner() const;

    QPointer<QWidget> main_window_;
    bool main_window_closed_ = false;
    int committed_work_ = 0;
};

// The system clipboard; the text replaces whatever it held.
class QtClipboard : public Clipboard {
public:
    void set_text(const Text& text) override;
};

// Application-wide set-up: Qt's own Simplified Chinese texts (buttons, the file dialog) whatever
// the desktop's language, and the program's icon on every window.
void prepare_application();

}  // namespace upm::gui
