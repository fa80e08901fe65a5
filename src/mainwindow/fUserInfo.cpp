#include "fUserInfo.h"

#include "images/uFonts.h"

TfrmUserInfo::TfrmUserInfo(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFont(WindowFont());
    resize(345, 229);
    setMinimumHeight(50);
    setWindowOpacity(0.0);
}
