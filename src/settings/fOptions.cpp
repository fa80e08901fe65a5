#include "fOptions.h"

TfrmOptions::TfrmOptions(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Настройки Taq"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setFixedSize(534, 336);
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("TfrmOptions { background: white; }"));
}
