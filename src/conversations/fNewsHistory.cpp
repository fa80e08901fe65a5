#include "fNewsHistory.h"

TfrmNewsHistory::TfrmNewsHistory(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("История статусов"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    resize(323, 358);
}
