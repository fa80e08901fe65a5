/*
 * Carries a window's bounds and maximised state between the window and a WindowPlacement record
 * owned by the caller.
 */
#include "fPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <climits>

void ApplyPlacement(WindowPlacement& p, QWidget* window) {
    if (!window || !p.IsSet())
        return;
    // Without a screen only negative positions are corrected.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->geometry().size() : QSize(INT_MAX, INT_MAX);
    ClampPlacementToScreen(p, size.width(), size.height());
    // Normal bounds are set before maximising, so that restoring the window has them to return to.
    window->resize(p.Width, p.Height);
    window->move(p.Left, p.Top);
    if (p.Maximized)
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

void CapturePlacement(WindowPlacement& p, const QWidget* window) {
    if (!window)
        return;
    // Stored before the early return: a maximised window updates this flag but keeps its earlier
    // normal bounds.
    p.Maximized = window->isMaximized();
    if (window->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))
        return;
    const QPoint pos = window->pos();
    p.Left = pos.x();
    p.Top = pos.y();
    p.Width = window->width();
    p.Height = window->height();
}
