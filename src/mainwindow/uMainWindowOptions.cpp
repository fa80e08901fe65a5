/*
 * Keeps a window's flags, opacity and docking to the screen edges in step with the settings.
 * Changes arrive in two ways: subscriptions to the options, and an event filter on the window. The
 * window's events only start timers, and the timers do the work: a repeating one moves the opacity
 * step by step between resting and full, and a single-shot one docks the window once it has
 * stopped moving. The options are fetched anew and tested for null wherever they are used.
 */
#include "uMainWindowOptions.h"

#include "settings/uOptions.h"

#include <QCursor>
#include <QEvent>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

TMainWindowOptions::TMainWindowOptions(QWidget* window) : QObject(window), window_(window) {
    fadeTimer_ = new QTimer(this);
    fadeTimer_->setInterval(FadeTickMs);
    connect(fadeTimer_, &QTimer::timeout, this, &TMainWindowOptions::FadeTick);
    magnetTimer_ = new QTimer(this);
    magnetTimer_->setSingleShot(true);
    magnetTimer_->setInterval(MagnetRestMs);
    connect(magnetTimer_, &QTimer::timeout, this, &TMainWindowOptions::Dock);
    window->installEventFilter(this);

    TOptions* o = Options();
    if (!o)
        return;
    o->StayOnTop->Subscribe(this, [this](const bool&) { ApplyWindowFlags(); });
    o->ShowOnTaskbar->Subscribe(this, [this](const bool&) { ApplyWindowFlags(); });
    o->AlphaValue->Subscribe(this, [this](const int&) { ApplyOpacity(); });
    // Starts over from the resting opacity; if the setting is now on and the window is in use, the
    // timer fades it up from there.
    o->AlphaNoActive->Subscribe(this, [this](const bool&) {
        step_ = 0;
        fadeTimer_->stop();
        ApplyOpacity();
        StartFade();
    });
    // Switched on, a window already near an edge docks at once.
    o->Magnet->Subscribe(this, [this](const bool& on) {
        if (on)
            magnetTimer_->start();
        else
            magnetTimer_->stop();
    });
}

TMainWindowOptions::~TMainWindowOptions() {
    // The subscriptions capture this object, so they must not outlive it. The options may already
    // be gone.
    if (TOptions* o = Options()) {
        o->StayOnTop->Unsubscribe(this);
        o->ShowOnTaskbar->Unsubscribe(this);
        o->AlphaValue->Unsubscribe(this);
        o->AlphaNoActive->Unsubscribe(this);
        o->Magnet->Unsubscribe(this);
    }
}

// Step 0 gives alphaValue and step FadeSteps gives 255, evenly spaced between: from 155, halfway
// is 205. Dividing as double keeps the fraction that whole numbers would lose at every step.
int TMainWindowOptions::FadeOpacity(int alphaValue, int step) {
    return int(std::lround((255 - alphaValue) / double(FadeSteps) * step + alphaValue));
}

// Left is tested after right and top after bottom, so they win when both edges are near. QRect's
// right() is left + width - 1, hence the + 1: in a work area ending at 1919, a frame 300 wide goes
// to 1620.
QPoint TMainWindowOptions::DockedPosition(const QRect& frame, const QRect& workArea) {
    QPoint at = frame.topLeft();
    if (std::abs(frame.right() - workArea.right()) <= MagnetDistance)
        at.setX(workArea.right() - frame.width() + 1);
    if (std::abs(frame.left() - workArea.left()) <= MagnetDistance)
        at.setX(workArea.left());
    if (std::abs(frame.bottom() - workArea.bottom()) <= MagnetDistance)
        at.setY(workArea.bottom() - frame.height() + 1);
    if (std::abs(frame.top() - workArea.top()) <= MagnetDistance)
        at.setY(workArea.top());
    return at;
}

void TMainWindowOptions::Dock() {
    if (!window_ || !window_->isVisible() || window_->isMaximized() || !Options() || !Options()->Magnet->Value())
        return;
    const QScreen* screen = window_->screen();
    if (!screen)
        return;
    const QRect frame = window_->frameGeometry();
    const QPoint docked = DockedPosition(frame, screen->availableGeometry());
    // Moved by the difference, and only if there is one: the move raises another Move event, which
    // starts the timer again, and the next Dock finds nothing to do and ends the cycle.
    if (docked != frame.topLeft())
        window_->move(window_->pos() + (docked - frame.topLeft()));
}

void TMainWindowOptions::ApplyWindowFlags() {
    TOptions* o = Options();
    if (!window_ || !o)
        return;
    const bool trayAvailable = TrayAvailable ? TrayAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
    // A tool window gets no task-bar button.
    const bool taskbarButton = o->ShowOnTaskbar->Value() || !trayAvailable;
    const Qt::WindowFlags current = window_->windowFlags();
    // Replaces only the window type and keeps the other hints.
    Qt::WindowFlags wanted = (current & ~Qt::WindowType_Mask) | (taskbarButton ? Qt::Window : Qt::Tool);
    wanted.setFlag(Qt::WindowStaysOnTopHint, o->StayOnTop->Value());
    // setWindowFlags hides the window, so it is skipped when nothing changes; otherwise the
    // visibility is read beforehand and restored.
    if (wanted == current)
        return;
    const bool visible = window_->isVisible();
    window_->setWindowFlags(wanted);
    if (visible)
        window_->show();
}

void TMainWindowOptions::ApplyOpacity() {
    TOptions* o = Options();
    if (!window_ || !o)
        return;
    const int alpha = std::clamp(o->AlphaValue->Value(), 0, 255);
    const int opacity = o->AlphaNoActive->Value() ? FadeOpacity(alpha, step_) : alpha;
    window_->setWindowOpacity(opacity / 255.0);
}

// The mouse over the frame counts as use even when another window is active.
bool TMainWindowOptions::WindowWanted() const {
    return window_ && (window_->isActiveWindow() || window_->frameGeometry().contains(QCursor::pos()));
}

void TMainWindowOptions::StartFade() {
    // A running timer is left alone, because start() would begin its interval again and frequent
    // events would hold back the fade.
    if (Options() && Options()->AlphaNoActive->Value() && !fadeTimer_->isActive())
        fadeTimer_->start();
}

void TMainWindowOptions::FadeTick() {
    // The timer runs only until the fade settles; activation and the mouse start it again.
    const bool wanted = WindowWanted();
    // One step per tick from wherever the fade stands, so a change of direction midway does not
    // jump.
    step_ = std::clamp(step_ + (wanted ? 1 : -1), 0, FadeSteps);
    ApplyOpacity();
    if (step_ == (wanted ? FadeSteps : 0))
        fadeTimer_->stop();
}

bool TMainWindowOptions::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        switch (event->type()) {
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
        case QEvent::Enter:
        case QEvent::Leave:
        case QEvent::Show:
            StartFade();
            break;
        case QEvent::Move:
            // Each move restarts the wait, so a window being dragged docks only after resting for
            // MagnetRestMs.
            if (Options() && Options()->Magnet->Value())
                magnetTimer_->start();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
