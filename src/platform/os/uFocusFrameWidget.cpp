/*
 * Draws a dotted focus rectangle in two ways: a child widget laid over a control, shown and hidden
 * by the control's own events, or extra painting at the end of a tool button's paint event. Both
 * end in PaintFocusFrame, which leaves the painter's state as it found it.
 */
#include "platform/os/uFocusFrameWidget.h"

#include <QEvent>
#include <QPainter>

namespace {
// Lies over the control, lets the mouse through, and follows its focus and size.
class TFocusOverlay : public QWidget {
public:
    explicit TFocusOverlay(QWidget* control) : QWidget(control) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        control->installEventFilter(this);
        hide();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* control = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::Resize:
            // The overlay is a child, so the control's own rectangle fits it as it is. Raising it
            // again keeps it above children added since.
            setGeometry(control->rect());
            setVisible(control->hasFocus());
            raise();
            break;
        default:
            break;
        }
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        PaintFocusFrame(painter, *parentWidget(), rect().adjusted(1, 1, -1, -1));
    }
};
} // namespace

void PaintFocusFrame(QPainter& painter, const QWidget& widget, const QRect& rect) {
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(widget.palette().color(QPalette::Highlight), 1, Qt::DotLine));
    // A one-pixel outline covers one pixel more than the rectangle's size, so an area 100 wide is
    // drawn as 99.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.restore();
}

void ShowFocusFrame(QWidget* control) {
    // No pointer is kept: the control is the parent and deletes the overlay.
    new TFocusOverlay(control);
}

void TFocusToolButton::paintEvent(QPaintEvent* event) {
    QToolButton::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter painter(this);
    PaintFocusFrame(painter, *this, rect().adjusted(2, 2, -2, -2));
}
