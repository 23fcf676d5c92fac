#pragma once
// A button that starts a request stays off until the request has ended, so a second click (a
// double click, an impatient one) starts no second request, and the button looks it.

#include <QPointer>

class QPushButton;

namespace upm::gui {

class ButtonOffWhileWaiting {
public:
    explicit ButtonOffWhileWaiting(QPushButton& button);
    // On again, with the focus it had unless the user moved it meanwhile. The button may be gone
    // by then (its window closed meanwhile).
    ~ButtonOffWhileWaiting();
    ButtonOffWhileWaiting(const ButtonOffWhileWaiting&) = delete;
    ButtonOffWhileWaiting& operator=(const ButtonOffWhileWaiting&) = delete;

private:
    QPointer<QPushButton> button_;
    bool had_focus_ = false;
};

}  // namespace upm::gui
