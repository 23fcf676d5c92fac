#include "gui/outer_frame.hpp"

#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace upm::gui {

void OuterFrame::fit(QWidget& window, QRect outer, Sizing sizing) { new OuterFrame(window, outer, sizing); }

OuterFrame::OuterFrame(QWidget& window, QRect outer, Sizing sizing)
    : QObject(&window), window_(window), outer_(outer), sizing_(sizing) {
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
    const QSize inside = outer_.size() - frame_extra;
    if (sizing_ == Sizing::Fixed)
        window_.setFixedSize(inside);
    else
        window_.resize(inside);
    // A move places the frame's corner, not the inside's.
    window_.move(outer_.topLeft());
}

}  // namespace upm::gui
