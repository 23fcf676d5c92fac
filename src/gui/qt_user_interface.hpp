#pragma once
// Message boxes, event processing and the clipboard for the program, on Qt.

#include "text/user_interface.hpp"

namespace upm::gui {

class QtUserInterface : public UserInterface {
public:
    // Title "信息：", one OK button, no owner window; the text is never read as rich text.
    void show_message(const Text& text, MessageIcon icon) override;
    void process_events() override;
};

// The system clipboard; the text replaces whatever it held.
class QtClipboard : public Clipboard {
public:
    void set_text(const Text& text) override;
};

}  // namespace upm::gui
