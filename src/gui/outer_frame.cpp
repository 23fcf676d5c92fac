#include "gui/outer_frame.hpp"

#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace upm::gui {

namespace {

// A window never opens larger than the screen's available area (a large scale factor makes the
// form's pixels bigger than some screens), nor past its edges.
QRect available_area(const QWidget& window) {
    const QScreen* screen = window.screen();
    return screen ? screen->availableGeometry() : QRect();
}

QRect on_screen(QRect outer, const QRect& available) {
    if (available.isEmpty()) return outer;
    outer.setSize(outer.size().boundedTo(available.size()));
    if (outer.right() > available.right()) outer.moveRight(available.right());
    if (outer.bottom() > available.bottom()) outer.moveBottom(available.bottom());
    if (outer.left() < available.left()) outer.moveLeft(available.left());
    if (outer.top() < available.top()) outer.moveTop(available.top());
    return outer;
}

}  // namespace

void OuterFrame::fit(QWidget& window, QRect outer, Sizing sizing) { new OuterFrame(window, outer, sizing); }

OuterFrame::OuterFrame(QWidget& window, QRect outer, Sizing sizing)
    : QObject(&window), window_(window), outer_(on_screen(outer, available_area(window))), sizing_(sizing) {
    // What shows every control still gives way to the screen.
    if (sizing_ == Sizing::Resizable) window_.setMinimumSize(window_.minimumSize().boundedTo(outer_.size()));
    if (sizing_ == Sizing::Fixed) {
        window_.setFixedSize(outer_.size());
        window_.move(outer_.topLeft());
    } else {
        window_.setGeometry(outer_);
    }
    window_.installEventFilter(this);
}

bool OuterFrame::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
        // The native window exists from here on; its first Expose comes after the window
        // manager has framed and mapped it, which no widget event reports.
        if (!watching_handle_ && window_.windowHandle()) {
            watching_handle_ = true;
            window_.windowHandle()->installEventFilter(this);
        }
        [[fallthrough]];
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Expose: fit_when_framed(); break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

void OuterFrame::fit_when_framed() {
    if (fitted_ || !window_.isVisible()) return;
    const QSize frame_extra = window_.frameGeometry().size() - window_.size();
    if (frame_extra.width() <= 0 && frame_extra.height() <= 0) return;
    fitted_ = true;
    const QRect available = available_area(window_);
    const QSize room = available.isEmpty() ? QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX) : available.size() - frame_extra;
    // The inside grows to what shows every control, as far as the screen allows.
    QSize inside = (outer_.size() - frame_extra).boundedTo(room);
    if (sizing_ == Sizing::Resizable) {
        window_.setMinimumSize(window_.minimumSize().boundedTo(room));
        inside = inside.expandedTo(window_.minimumSize());
    }
    if (sizing_ == Sizing::Fixed)
        window_.setFixedSize(inside);
    else
        window_.resize(inside);
    // A move places the frame's corner, not the inside's.
    window_.move(on_screen(QRect(outer_.topLeft(), inside + frame_extra), available).topLeft());
}

}  // namespace upm::gui
