#pragma once
// The fonts the windows and the skin ask for by name. A free Tahoma is registered at start on
// systems without one (it ships in the program folder's "Fonts").

#include <QFont>

QFont TahomaFont(int points, bool bold = false);
// Every window's and dialog's own font: Tahoma 8.
QFont WindowFont();
