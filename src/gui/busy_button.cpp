#include "gui/busy_button.hpp"

#include <QApplication>
#include <QPushButton>

namespace upm::gui {

ButtonOffWhileWaiting::ButtonOffWhileWaiting(QPushButton& button) : button_(&button), had_focus_(button.hasFocus()) {
    // Turned off with the focus, a button would pass it on to the next control as Tab does (a
    // list there would select a row meanwhile); left with no focus at all, the window would give
    // it to its first control when next activated. The window itself holds it meanwhile.
    if (had_focus_) button.window()->setFocus(Qt::OtherFocusReason);
    button.setEnabled(false);
}

ButtonOffWhileWaiting::~ButtonOffWhileWaiting() {
    if (!button_) return;
    button_->setEnabled(true);
    // Back to the button, unless the user put the focus somewhere meanwhile.
    const QWidget* focus = QApplication::focusWidget();
    if (had_focus_ && (!focus || focus == button_->window())) button_->setFocus();
}

}  // namespace upm::gui
