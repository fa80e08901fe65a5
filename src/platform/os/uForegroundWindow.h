#pragma once
// The rectangle of the window that has the keyboard focus on the desktop, whichever program it
// belongs to: on X11 the window manager's active window; elsewhere only a window of our own is
// known. Nothing when no window has the focus or the desktop does not tell.

#include <QRect>

#include <optional>

std::optional<QRect> ForegroundWindowRectangle();
