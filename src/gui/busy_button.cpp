#include "gui/busy_button.hpp"

#include <QApplication>
#include <QPushButton>

namespace upm::gui {

ButtonOffWhileWaiting::ButtonOffWhileWaiting(QPushButton& button)
    : button_(&button), had_focus_(button.hasFocus()) {
    button.setEnabled(false);
    // Turned off, a focused button hands the focus to the next control.
    if (had_focus_) handed_to_ = QApplication::focusWidget();
}

ButtonOffWhileWaiting::~ButtonOffWhileWaiting() {
    if (!button_) return;
    button_->setEnabled(true);
    if (had_focus_ && (!handed_to_ || QApplication::focusWidget() == handed_to_)) button_->setFocus();
}

}  // namespace upm::gui
