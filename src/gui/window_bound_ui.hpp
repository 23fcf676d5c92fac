#pragma once
// A UserInterface that stops passing messages on once the window it serves is closed, and
// tells service calls that their answer is no longer wanted.

#include <QPointer>
#include <QWidget>
#include <functional>

#include "text/user_interface.hpp"

namespace upm::gui {

class WindowBoundUi : public UserInterface {
public:
    WindowBoundUi(UserInterface& ui, std::function<bool()> gone) : ui_(ui), gone_(std::move(gone)) {}

    void show_message(const Text& text, MessageIcon icon) override {
        if (!gone_()) ui_.show_message(text, icon);
    }
    void process_events() override { ui_.process_events(); }
    bool gone() const { return gone_(); }

private:
    UserInterface& ui_;
    std::function<bool()> gone_;
};

}  // namespace upm::gui
