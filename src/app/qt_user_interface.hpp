#pragma once
// Message boxes and event processing for the program, on Qt.

#include "text/user_interface.hpp"

namespace upm::app {

class QtUserInterface : public UserInterface {
public:
    // Title "信息：", one OK button, no owner window; the text is never read as rich text.
    void show_message(const Text& text, MessageIcon icon) override;
    void process_events() override;
};

}  // namespace upm::app
