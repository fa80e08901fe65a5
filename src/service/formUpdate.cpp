#include "formUpdate.h"

TfrmUpdate::TfrmUpdate(QWidget* parent)
    : QDialog(parent, Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("Taq - новая версия"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setFixedSize(482, 208);
}
