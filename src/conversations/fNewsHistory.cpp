#include "fNewsHistory.h"

#include "images/uFonts.h"

TfrmNewsHistory::TfrmNewsHistory(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("История статусов"));
    setFont(WindowFont());
    resize(323, 358);
}
