#pragma once
// Popup cards: small translucent cards that slide in at the right edge of the screen above the
// task bar, stack upwards, stay about seven seconds and slide out again. They tell of a new
// message, a friend coming online or going offline, and a friend's new status. A card is
// composed once when shown; the stack's timer only moves the windows. Ages follow the clock
// (10 ms a tick): the timer gives a frame every tick while a card slides, and sleeps while all
// rest, up to the tick when the first of them starts sliding out.
//
// The stack never leaves the work area: a card that would not fit waits until cards expire,
// in the order the cards came, and while cards wait the topmost card of the stack says how
// many ("Ещё %d"); clicking it opens the chats window.

#include "notifications/fAlphaForm.h"
#include "platform/richtext/uRVStyle.h"

#include <QObject>
#include <QRect>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TCardReply;
class TDesktopNotifier;
class TPopupCore;
class TUser;

// The popup style sheet: text styles 0 "Normal", 1 "Caption", 2 "Blue Bold", 3 "Red Bold"
// (Tahoma 8); paragraph styles 0 justified, 1 "Centered".
enum TPopupTextStyle { psNormal = 0, psCaption = 1, psBlueBold = 2, psRedBold = 3 };
enum TPopupParaStyle { ppJustified = 0, ppCentered = 1 };
void FillPopupStyleSheet(TRVStyle& sheet);

// The glass card background "Images/glass_popup.png" of the program folder, shared by every
// card; loaded at module start, released at module shutdown (asking before that loads it).
QImage PopupBackground();
void LoadPopupBackground();
void ReleasePopupBackground();

// Whether a window of this rectangle covers the whole screen: it starts at the screen's top
// left and reaches at least one pixel short of its right and bottom edges.
bool IsFullScreenRect(const QRect& window, const QRect& screen);

class TPopupForm : public TAlphaForm {
    Q_OBJECT
public:
    TPopupForm(TPopupCore* core, TRVStyle* style, TLevel level);

    TPopupCore* Core() const { return core_; }
    // The card's age in ticks, from 0 when shown to the life time.
    int PopupTick = 0;
    // Run by a left click; may be empty.
    std::function<void()> OnClickAction;

    // The picture, drawn at (15, 15) as a square of the edge (0: the picture's own width).
    // The text gets edge + 4 pixels less.
    void SetPicture(const QImage& picture, int edge = 0);
    int PictureEdge() const { return pictureEdge_; }
    // At most the first 200 characters (then "…"), one trimmed paragraph per line.
    void AddTextLines(const QString& text);

    // Before the card is shown: it can be answered (the "Ответить" link and the reply box of
    // uPopupReply.h); send gets the answer.
    void EnableReply(std::function<void(const QString&)> send);
    // The card's answer; null on cards that cannot be answered.
    TCardReply* Reply() const { return reply_; }
    // The height of what stands under the text (the reply's row), 0 when nothing does.
    int BelowTextHeight() const;
    // The card does not age while its life stands still (the stack says when).
    bool LifePaused() const { return lifePaused_; }

protected:
    void DrawExtras(QPainter& painter) override;
    void PlaceControls() override;

private:
    friend class TPopupCore;
    TPopupCore* core_;
    QImage picture_;
    int pictureEdge_ = 0;
    TCardReply* reply_ = nullptr; // a child
    bool lifePaused_ = false;
};

class TPopupCore : public QObject {
    Q_OBJECT
public:
    static constexpr int kWidth = 260;
    static constexpr int kMargin = 15; // the background's fixed margins, all four sides
    static constexpr int kLifeTicks = 700;
    static constexpr int kSlideInTicks = 20;
    static constexpr int kSlideOutTicks = 20;
    static constexpr int kTickMs = 10;
    static constexpr int kMaxTextLength = 200;
    static constexpr int kGapRight = 5; // between the card and the work area's right edge

    // With no sheet, the stack keeps a popup sheet of its own.
    explicit TPopupCore(TRVStyle* style = nullptr, QObject* parent = nullptr);
    ~TPopupCore() override;

    // Where cards go. By default the primary screen's work area (the desktop without the
    // task bar) and the screen itself; tests and odd desktops set their own.
    std::function<QRect()> WorkArea;
    std::function<QRect()> ScreenRect;
    // The rectangle of the window that has the focus, when it is known.
    std::function<std::optional<QRect>()> ForegroundWindowRect;

    // A new, empty card; not top-most when a full-screen window has the focus and the user
    // does not want cards over it.
    TPopupForm* CreatePopup();
    // Builds (once) and shows the card; placing it makes it live.
    void Show(TPopupForm* card);

    // The three kinds of card, filled but not shown (null when the setting says no).
    TPopupForm* CreateMessageCard(TUser* contact, const QString& text);
    TPopupForm* CreatePresenceCard(TUser* contact, bool online);
    TPopupForm* CreateStatusCard(TUser* contact, const QString& text);
    // The same, shown; without a desktop that lets the program place windows, the desktop's
    // own notification service shows them instead.
    void ShowMessagePopup(TUser* contact, const QString& text);
    void ShowPresencePopup(TUser* contact, bool online);
    void ShowStatusPopup(TUser* contact, const QString& text);

    // One animation step (one tick) for every live card, by hand.
    void Tick();
    // What the timer runs: every live card ages by the ticks elapsed on the clock since the
    // last step, the frame that shows their ages follows, and the timer is set again.
    void Animate();
    // Milliseconds on a monotonic clock (tests set their own).
    std::function<qint64()> Clock;
    // Live cards, in the order they were shown.
    const std::vector<TPopupForm*>& Live() const { return live_; }
    // Built cards that did not fit yet, in the order they came.
    const std::vector<TPopupForm*>& Waiting() const { return waiting_; }
    // The card that tells how many wait; null while none does.
    TPopupForm* MoreCard() const { return more_; }
    // Run by a left click on the "Ещё %d" card (the waiting cards are dropped then).
    std::function<void()> OnShowAll;
    bool TimerActive() const { return timer_.isActive(); }
    // The desktop's notification service that shows the cards instead, on desktops where the
    // program cannot place its own windows (made then at construction); null elsewhere.
    void UseDesktopNotifier(std::unique_ptr<TDesktopNotifier> notifier);
    // Whether the timer gives a frame every tick (a card slides); otherwise it waits for the
    // next slide, this many milliseconds.
    bool Framing() const { return timer_.isActive() && timer_.interval() <= kTickMs; }
    int TimerInterval() const { return timer_.interval(); }

    // The left edge of a card of this age: sliding in over the first 20 ticks from beyond the
    // screen's right edge, sliding out over the last 20; nullopt while it rests.
    std::optional<int> SlideLeft(int age) const;

    void LeftClick(TPopupForm* card);
    void RightClick(TPopupForm* card);

    // A card whose life stands still rests in place at full width and does not age; the timer
    // stops while no card ages.
    void PauseLife(TPopupForm* card);
    void ResumeLife(TPopupForm* card);
    // The card goes at once: hidden now, destroyed at the next tick.
    void Finish(TPopupForm* card);
    // Composes a card again at its new height: its bottom edge stays, its top stays inside
    // the work area.
    void Regrow(TPopupForm* card);

private:
    // Places a card on the stack when it fits (see Fits) and no earlier card waits; otherwise
    // the card waits. Returns whether it was placed.
    bool Place(TPopupForm* card);
    // Whether the card fits above the stack inside the work area, leaving room for the
    // "Ещё %d" card when reserve is set; a card always fits on an empty stack.
    bool Fits(const TPopupForm* card, bool reserve) const;
    // Top-most; over full-screen programs when the setting wants it, below a focused one otherwise.
    TAlphaForm::TLevel CardLevel() const;
    void PutOnStack(TPopupForm* card);
    // Places the waiting cards that fit now, then brings the "Ещё %d" card up to date.
    void PlaceWaiting();
    void UpdateMoreCard();
    int MoreCardHeight();
    TPopupForm* BuildMoreCard(int count);
    void DropWaiting();
    void Remove(TPopupForm* card);
    // Every live card grows ticks older: one step at the last of those ages. The card kept (the
    // one being clicked, inside its own event) is not destroyed in this step.
    void Advance(int ticks, const TPopupForm* keep = nullptr);
    // Brings the ages up to the clock (before a card joins or one is clicked).
    void CatchUp(const TPopupForm* keep = nullptr);
    // A click: the card starts sliding out now.
    void Dismiss(TPopupForm* card);
    // Starts the timer for the next tick that moves a card; stops it without cards.
    void Schedule();
    // A card not yet shown goes back (the setting said no after all, or it was not placed).
    TPopupForm* Fill(TPopupForm* card, TUser* contact, int pictureEdge);
    void ShowOrNotify(TPopupForm* card, TUser* contact, const QString& title, const QString& text);

    std::unique_ptr<TRVStyle> ownStyle_;
    TRVStyle* style_;
    std::vector<TPopupForm*> live_;      // owned
    std::vector<TPopupForm*> unplaced_; // created and not shown yet, owned
    std::vector<TPopupForm*> waiting_;  // built, waiting for room, owned
    TPopupForm* more_ = nullptr;        // owned
    int moreCount_ = 0;
    int moreHeight_ = 0;
    QTimer timer_;
    qint64 lastStepMs_ = 0; // the clock when the ages were last brought up to date
    std::unique_ptr<TDesktopNotifier> desktop_;
};
