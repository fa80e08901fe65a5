#pragma once
// The keyboard focus as the program's own controls show it: a dotted frame in the palette's
// highlight colour, a little inside the control. Flat tool buttons show focus and mouse hover
// alike in most styles; the frame tells the focus apart.

#include <QToolButton>

class QPainter;
class QRect;

void PaintFocusFrame(QPainter& painter, const QWidget& widget, const QRect& rect);

// Frames a control (a text view, say) from above while it has the keyboard focus: the frame
// stays in place when the control's content scrolls under it. The frame goes with the control.
void ShowFocusFrame(QWidget* control);

// A tool button that draws the frame while it has the keyboard focus.
class TFocusToolButton : public QToolButton {
    Q_OBJECT
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent* event) override;
};
