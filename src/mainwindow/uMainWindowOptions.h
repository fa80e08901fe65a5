#pragma once
// The main window's own settings, applied the moment they change: stay on top (StayOnTop), a
// task-bar button (ShowOnTaskbar), the opacity (AlphaValue, faded to opaque while the window
// is active or under the mouse when AlphaNoActive is on) and docking to the screen edges (Magnet).

#include <QObject>
#include <QPoint>
#include <QPointer>

class QRect;
class QTimer;
class QWidget;

class TMainWindowOptions : public QObject {
public:
    // Steps of the fade from AlphaValue to opaque; one step per tick.
    static constexpr int FadeSteps = 10;
    static constexpr int FadeTickMs = 10;

    explicit TMainWindowOptions(QWidget* window);
    ~TMainWindowOptions() override;

    // How near an edge of the screen's work area a moved window docks to it, and how long after
    // the last move: docking once the move has come to rest never fights a drag in progress.
    static constexpr int MagnetDistance = 10;
    static constexpr int MagnetRestMs = 150;

    // The opacity (0..255) at a step of the fade: AlphaValue at 0, 255 at FadeSteps.
    static int FadeOpacity(int alphaValue, int step);
    // Where a window's frame goes when it docks: each side within MagnetDistance of the same
    // side of the work area is moved onto it (left and top win over right and bottom).
    static QPoint DockedPosition(const QRect& frame, const QRect& workArea);

    // Sets the window's level and task-bar button from the settings; a visible window is shown
    // again after its flags change.
    void ApplyWindowFlags();
    int FadeStep() const { return step_; }

    // Without a tray the task-bar button is the only way back to a covered window, so it is
    // hidden only when a tray exists (tests replace the question).
    static inline bool (*TrayAvailable)() = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ApplyOpacity();
    void StartFade();
    void FadeTick();
    bool WindowWanted() const;
    void Dock();

    QPointer<QWidget> window_;
    QTimer* fadeTimer_;
    QTimer* magnetTimer_;
    int step_ = 0;
};
