#include "uPageStrip.h"

#include "core/uPaths.h"
#include "mainwindow/uDrawCursor.h"
#include "platform/os/uFocusFrameWidget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

TPageStrip::TPageStrip(QWidget* parent) : QWidget(parent) {
    setFixedHeight(StripHeight);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Контакты"));
    setAccessibleDescription(QStringLiteral("Страницы: Контакты, Статусы"));
    const QString folder = ProgramFolder() + QStringLiteral("Images/Main/");
    background_.load(folder + QStringLiteral("page_strip.png"));
    for (int i = 0; i < 4; ++i)
        edges_[std::size_t(i)].load(folder + QStringLiteral("page_edge_%1.png").arg(i));
    icons_[0].load(folder + QStringLiteral("page_contacts.png"));
    icons_[1].load(folder + QStringLiteral("page_statuses.png"));
}

void TPageStrip::SetActivePage(int page) {
    active_ = std::clamp(page, 0, Columns - 1);
    setAccessibleName(active_ == 0 ? QStringLiteral("Контакты") : QStringLiteral("Статусы"));
    update();
}

int TPageStrip::ColumnAt(int x, int width, int columns) {
    const int columnWidth = std::max(1, RoundHalfToEven(double(width) / columns));
    return std::clamp(x / columnWidth, 0, columns - 1);
}

void TPageStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!background_.isNull())
        painter.fillRect(rect(), QBrush(background_));
    else
        painter.fillRect(rect(), QColor(0x5E, 0x82, 0xA8));
    const int columnWidth = width() / Columns;
    for (int c = 0; c < Columns; ++c) {
        const int left = c * columnWidth;
        const QRect column(left, 0, columnWidth, StripHeight);
        if (c == active_) {
            painter.fillRect(column, Qt::white);
            painter.drawImage(left, 0, edges_[2]);
            painter.drawImage(left + columnWidth - 10, 0, edges_[3]);
        } else {
            painter.fillRect(QRect(left, 20, columnWidth, 12), Qt::white);
            if (c == active_ + 1)
                painter.drawImage(left, 0, edges_[1]);
            if (c == active_ - 1)
                painter.drawImage(left + columnWidth - 10, 0, edges_[0]);
        }
        painter.drawImage(left + RoundHalfToEven(columnWidth / 2.0) - 12, 3, icons_[std::size_t(c)]);
    }
    // The keyboard focus frames the active column.
    if (hasFocus())
        PaintFocusFrame(painter, *this,
                        QRect(active_ * columnWidth, 0, columnWidth, StripHeight).adjusted(3, 2, -3, -2));
}

void TPageStrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const int page = ColumnAt(int(event->position().x()), width());
    if (OnPageClick)
        OnPageClick(page);
}

void TPageStrip::keyPressEvent(QKeyEvent* event) {
    // The strip is a tab bar for the keyboard too.
    int page = -1;
    if (event->key() == Qt::Key_Left)
        page = 0;
    else if (event->key() == Qt::Key_Right)
        page = 1;
    if (page >= 0 && page != active_ && OnPageClick) {
        OnPageClick(page);
        return;
    }
    QWidget::keyPressEvent(event);
}
