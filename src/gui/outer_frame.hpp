#pragma once
// A top-level window whose form gives the outer frame (title bar and borders included): a window
// manager reports its frame only once the window is mapped, so the inside is trimmed then, once.

#include <QObject>
#include <QRect>

class QWidget;

namespace upm::gui {

class OuterFrame : public QObject {
public:
    enum class Sizing { Resizable, Fixed };

    // Places window at outer now (without a frame that is the whole window) and fits its inside
    // to outer once the frame is known; the fitter lives as long as the window.
    static void fit(QWidget& window, QRect outer, Sizing sizing);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    OuterFrame(QWidget& window, QRect outer, Sizing sizing);
    void fit_when_framed();

    QWidget& window_;
    const QRect outer_;
    const Sizing sizing_;
    bool watching_handle_ = false;
    bool fitted_ = false;
};

}  // namespace upm::gui
