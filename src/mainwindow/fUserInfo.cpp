#include "fUserInfo.h"

TfrmUserInfo::TfrmUserInfo(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    resize(345, 229);
    setMinimumHeight(50);
    setWindowOpacity(0.0);
}
