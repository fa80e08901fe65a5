/*
 * Builds Tahoma fonts by point size and weight, regular 8 point for windows.
 */
#include "uFonts.h"

#include <QString>

QFont TahomaFont(int points, bool bold) {
    QFont font(QStringLiteral("Tahoma"), points);
    font.setBold(bold);
    return font;
}

QFont WindowFont() {
    return TahomaFont(8);
}
