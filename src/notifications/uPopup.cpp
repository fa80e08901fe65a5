#include "notifications/uPopup.h"

#include "core/uDirectionIsolate.h"
#include "core/uPaths.h"
#include "core/uUserCore.h"
#include "images/uFonts.h"
#include "images/uImage.h"
#include "images/uUserpic.h"
#include "notifications/uDesktopNotify.h"
#include "notifications/uPopupReply.h"
#include "platform/os/uForegroundWindow.h"
#include "platform/richtext/uRVDocument.h"
#include "settings/uOptions.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <utility>

// --- the shared background

namespace {
QImage& SharedBackground() {
    static QImage background;
    return background;
}
bool backgroundLoaded = false;

// Whether the program is to be told to the user through the desktop's own notifications:
// on a Wayland desktop a program cannot place its own windows.
bool DesktopPlacesWindows() {
    return QGuiApplication::platformName() != QLatin1String("wayland");
}
} // namespace

void LoadPopupBackground() {
    SharedBackground() = LoadPicture(ProgramFolder() + QStringLiteral("Images/glass_popup.png"));
    backgroundLoaded = true;
}

void ReleasePopupBackground() {
    SharedBackground() = QImage();
    backgroundLoaded = false;
}

QImage PopupBackground() {
    if (!backgroundLoaded)
        LoadPopupBackground();
    return SharedBackground();
}

void FillPopupStyleSheet(TRVStyle& sheet) {
    sheet.AddTextStyle({QStringLiteral("Normal"), TahomaFont(8), QColor()});
    sheet.AddTextStyle({QStringLiteral("Caption"), TahomaFont(8, true), QColor()});
    sheet.AddTextStyle({QStringLiteral("Blue Bold"), TahomaFont(8, true), QColor(42, 110, 187)});
    sheet.AddTextStyle({QStringLiteral("Red Bold"), TahomaFont(8, true), QColor(248, 90, 122)});
    sheet.AddParaStyle({QStringLiteral("Justified"), Qt::AlignJustify});
    sheet.AddParaStyle({QStringLiteral("Centered"), Qt::AlignHCenter});
}

bool IsFullScreenRect(const QRect& window, const QRect& screen) {
    return window.topLeft() == screen.topLeft() && window.x() + window.width() >= screen.x() + screen.width() - 1 &&
           window.y() + window.height() >= screen.y() + screen.height() - 1;
}

// --- one card

TPopupForm::TPopupForm(TPopupCore* core, TRVStyle* style, TLevel level) : TAlphaForm(style, level), core_(core) {
    ContentWidth = TPopupCore::kWidth - 2 * TPopupCore::kMargin;
}

void TPopupForm::SetPicture(const QImage& picture, int edge) {
    picture_ = picture.convertToFormat(QImage::Format_ARGB32);
    pictureEdge_ = edge > 0 ? edge : picture_.width();
    ContentWidth -= pictureEdge_ + 4;
}

void TPopupForm::AddTextLines(const QString& text) {
    if (text.isEmpty() || !Document())
        return;
    QString shown = text;
    if (text.size() >= TPopupCore::kMaxTextLength) {
        int cut = TPopupCore::kMaxTextLength;
        // Never half a character: a pair of surrogates stays whole or goes.
        if (text.at(cut - 1).isHighSurrogate())
            --cut;
        shown = text.left(cut) + QChar(0x2026);
    }
    TRVWriter writer = Document()->Writer();
    for (const QString& piece : shown.split(u'\n'))
        writer.AddText(piece.trimmed(), psNormal, true, ppJustified);
}

void TPopupForm::EnableReply(std::function<void(const QString&)> send) {
    if (reply_ || Built())
        return;
    KeepsText = true;
    reply_ = new TCardReply(this, std::move(send));
}

int TPopupForm::BelowTextHeight() const {
    return reply_ ? reply_->RowHeight() : 0;
}

void TPopupForm::PlaceControls() {
    if (reply_)
        reply_->Place(TextPosition(), ContentWidth, TextHeight());
}

void TPopupForm::DrawExtras(QPainter& painter) {
    if (picture_.isNull())
        return;
    const int m = TPopupCore::kMargin;
    painter.drawImage(QRect(m, m, pictureEdge_, pictureEdge_), picture_);
}

// --- the stack

TPopupCore::TPopupCore(TRVStyle* style, QObject* parent) : QObject(parent), style_(style) {
    if (!style_) {
        ownStyle_ = std::make_unique<TRVStyle>();
        FillPopupStyleSheet(*ownStyle_);
        style_ = ownStyle_.get();
    }
    WorkArea = [] {
        QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    };
    ScreenRect = [] {
        QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    };
    ForegroundWindowRect = [] { return ForegroundWindowRectangle(); };
    Clock = [clock = std::make_shared<QElapsedTimer>()] {
        if (!clock->isValid())
            clock->start();
        return clock->elapsed();
    };
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &TPopupCore::Animate);
    if (!DesktopPlacesWindows())
        desktop_ = TDesktopNotifier::Create();
}

void TPopupCore::UseDesktopNotifier(std::unique_ptr<TDesktopNotifier> notifier) {
    desktop_ = std::move(notifier);
}

TPopupCore::~TPopupCore() {
    timer_.stop();
    for (TPopupForm* card : live_)
        delete card;
    for (TPopupForm* card : unplaced_)
        delete card;
    for (TPopupForm* card : waiting_)
        delete card;
    delete more_;
}

namespace {
// The shared glass picture stretched to a card of this height.
QImage CardBackground(int height) {
    const QImage glass = PopupBackground();
    if (glass.isNull()) {
        QImage plain(TPopupCore::kWidth, height, QImage::Format_ARGB32);
        plain.fill(QColor(240, 246, 253));
        return plain;
    }
    const int m = TPopupCore::kMargin;
    return NineSliceStretch(glass, TPopupCore::kWidth, height, QMargins(m, m, m, m));
}

// The text at the card's right margin, centred vertically together with what stands under it.
void PlaceCardText(TPopupForm* card) {
    card->OnTextPositionWanted = [card](const QSize& composed, int textHeight) {
        return QPoint(composed.width() - TPopupCore::kMargin - card->ContentWidth,
                      int(std::lround((composed.height() - textHeight - card->BelowTextHeight()) / 2.0)));
    };
}
} // namespace

TAlphaForm::TLevel TPopupCore::CardLevel() const {
    // Wanted over full-screen programs, a card stands over everything; otherwise it keeps
    // below a full-screen program in the foreground.
    if (Options() && Options()->PopupOverFullscreen->Value())
        return TAlphaForm::OverFullScreen;
    if (ForegroundWindowRect) {
        if (const std::optional<QRect> foreground = ForegroundWindowRect();
            foreground && IsFullScreenRect(*foreground, ScreenRect()))
            return TAlphaForm::Normal;
    }
    return TAlphaForm::TopMost;
}

TPopupForm* TPopupCore::CreatePopup() {
    auto* card = new TPopupForm(this, style_, CardLevel());
    card->OnBackgroundWanted = [card](int textHeight) {
        return CardBackground(2 * kMargin +
                              std::max(textHeight + card->BelowTextHeight(), card->PictureEdge()));
    };
    PlaceCardText(card);
    card->OnShown = [this](TAlphaForm* form) { return Place(static_cast<TPopupForm*>(form)); };
    card->OnLeftClick = [this](TAlphaForm* form) { LeftClick(static_cast<TPopupForm*>(form)); };
    card->OnRightClick = [this](TAlphaForm* form) { RightClick(static_cast<TPopupForm*>(form)); };
    unplaced_.push_back(card);
    return card;
}

void TPopupCore::Show(TPopupForm* card) {
    if (card)
        card->ShowCard();
}

bool TPopupCore::Place(TPopupForm* card) {
    std::erase(unplaced_, card);
    // The cards already up have aged meanwhile (and may have made room); the new one starts
    // from here.
    CatchUp();
    MoreCardHeight();
    // A new card keeps room for the "Ещё %d" card: it cannot know whether more will come.
    if (waiting_.empty() && Fits(card, true)) {
        PutOnStack(card);
        UpdateMoreCard();
        return true;
    }
    waiting_.push_back(card);
    UpdateMoreCard();
    return false;
}

bool TPopupCore::Fits(const TPopupForm* card, bool reserve) const {
    if (live_.empty())
        return true;
    const int top = live_.back()->y() - card->height() - (reserve ? moreHeight_ : 0);
    return top >= WorkArea().y();
}

void TPopupCore::PutOnStack(TPopupForm* card) {
    const QRect area = WorkArea();
    const int bottom = live_.empty() ? area.y() + area.height() : live_.back()->y();
    card->move(area.x() + area.width() - kWidth - kGapRight, bottom - card->height());
    if (const std::optional<int> left = SlideLeft(card->PopupTick))
        card->move(*left, card->y());
    if (live_.empty())
        lastStepMs_ = Clock();
    live_.push_back(card);
    Schedule();
}

void TPopupCore::PlaceWaiting() {
    if (waiting_.empty())
        return;
    // In the order they came; the last one needs no room for the "Ещё %d" card above it.
    while (!waiting_.empty() && Fits(waiting_.front(), waiting_.size() > 1)) {
        TPopupForm* card = waiting_.front();
        waiting_.erase(waiting_.begin());
        PutOnStack(card);
        card->show();
    }
    UpdateMoreCard();
}

int TPopupCore::MoreCardHeight() {
    if (moreHeight_ == 0) {
        std::unique_ptr<TPopupForm> sample(BuildMoreCard(99));
        moreHeight_ = sample->height();
    }
    return moreHeight_;
}

TPopupForm* TPopupCore::BuildMoreCard(int count) {
    auto* card = new TPopupForm(this, style_, CardLevel());
    card->setObjectName(QStringLiteral("popupMore"));
    card->OnBackgroundWanted = [](int textHeight) { return CardBackground(2 * kMargin + textHeight); };
    PlaceCardText(card);
    card->OnLeftClick = [this](TAlphaForm*) {
        // Deferred: the card that was clicked goes away with the waiting ones.
        QTimer::singleShot(0, this, [this] {
            DropWaiting();
            if (OnShowAll)
                OnShowAll();
        });
    };
    card->OnRightClick = [this](TAlphaForm*) { QTimer::singleShot(0, this, &TPopupCore::DropWaiting); };
    card->Document()->Writer().AddText(QStringLiteral("Ещё %1").arg(count), psCaption, true, ppCentered);
    card->BuildCard();
    return card;
}

void TPopupCore::UpdateMoreCard() {
    const int count = int(waiting_.size());
    if (count == 0) {
        delete std::exchange(more_, nullptr);
        moreCount_ = 0;
        return;
    }
    if (!more_ || moreCount_ != count) {
        delete std::exchange(more_, BuildMoreCard(count));
        moreCount_ = count;
    }
    // On top of the stack, inside the work area, in line with the cards that came to rest.
    const QRect area = WorkArea();
    const QRect screen = ScreenRect();
    const int bottom = live_.empty() ? area.y() + area.height() : live_.back()->y();
    more_->move(screen.x() + screen.width() - kWidth, std::max(area.y(), bottom - more_->height()));
    more_->show();
}

void TPopupCore::DropWaiting() {
    for (TPopupForm* card : waiting_)
        delete card;
    waiting_.clear();
    UpdateMoreCard();
}

std::optional<int> TPopupCore::SlideLeft(int age) const {
    const QRect screen = ScreenRect();
    const int right = screen.x() + screen.width();
    if (age <= kSlideInTicks)
        return right - int(std::lround(double(age) / kSlideInTicks * kWidth));
    if (age >= kLifeTicks - kSlideOutTicks)
        return right - int(std::lround(double(kLifeTicks - age) / kSlideOutTicks * kWidth));
    return std::nullopt;
}

void TPopupCore::Tick() {
    Advance(1);
    lastStepMs_ = Clock();
    Schedule();
}

void TPopupCore::Animate() {
    CatchUp();
    Schedule();
}

void TPopupCore::CatchUp(const TPopupForm* keep) {
    const qint64 ticks = (Clock() - lastStepMs_) / kTickMs;
    if (ticks <= 0)
        return;
    lastStepMs_ += ticks * kTickMs;
    Advance(int(std::min<qint64>(ticks, kLifeTicks)), keep);
}

void TPopupCore::Advance(int ticks, const TPopupForm* keep) {
    // Newest first, as the cards were stacked; a card that expires leaves the others in place.
    for (std::size_t i = live_.size(); i-- > 0;) {
        TPopupForm* card = live_[i];
        // A card whose reply box is open neither ages nor moves.
        if (card->LifePaused())
            continue;
        const int age = std::min(card->PopupTick + ticks - 1, kLifeTicks - 1);
        // A slide-in that the clock jumped over still ends where it ends.
        if (card->PopupTick <= kSlideInTicks && age > kSlideInTicks)
            if (const std::optional<int> left = SlideLeft(kSlideInTicks))
                card->move(*left, card->y());
        card->PopupTick = card == keep ? std::min(age, kLifeTicks - 2) : age;
        if (const std::optional<int> left = SlideLeft(card->PopupTick))
            card->move(*left, card->y());
        if (++card->PopupTick >= kLifeTicks)
            Remove(card);
    }
}

void TPopupCore::Schedule() {
    // Ticks until the next one that moves a card: the next tick while a card slides, else the
    // first tick of the earliest slide-out. Paused cards wait for nothing.
    int ticks = 0;
    for (const TPopupForm* card : live_) {
        if (card->LifePaused())
            continue;
        const int age = card->PopupTick;
        const int next = age <= kSlideInTicks || age >= kLifeTicks - kSlideOutTicks
                             ? 1
                             : kLifeTicks - kSlideOutTicks - age + 1;
        ticks = ticks == 0 ? next : std::min(ticks, next);
    }
    if (ticks == 0) {
        timer_.stop();
        return;
    }
    const qint64 due = lastStepMs_ + qint64(ticks) * kTickMs - Clock();
    timer_.start(int(std::clamp<qint64>(due, 0, qint64(kLifeTicks) * kTickMs)));
}

void TPopupCore::PauseLife(TPopupForm* card) {
    // The other cards' ages are brought up to now first: from here on this one stands still.
    CatchUp(card);
    card->lifePaused_ = true;
    // At rest, and not about to go once it lives on.
    card->PopupTick = std::clamp(card->PopupTick, kSlideInTicks + 1, kLifeTicks - kSlideOutTicks - 1);
    card->move(*SlideLeft(kSlideInTicks), card->y());
    Schedule();
}

void TPopupCore::ResumeLife(TPopupForm* card) {
    // The time it stood still is spent before it lives on, so it does not count for this card.
    CatchUp();
    card->lifePaused_ = false;
    if (std::find(live_.begin(), live_.end(), card) != live_.end())
        Schedule();
}

void TPopupCore::Finish(TPopupForm* card) {
    card->hide();
    card->PopupTick = kLifeTicks - 1;
    ResumeLife(card);
}

void TPopupCore::Regrow(TPopupForm* card) {
    const int bottom = card->y() + card->height();
    card->Recompose();
    card->move(card->x(), std::max(WorkArea().y(), bottom - card->height()));
    if (!live_.empty() && live_.back() == card)
        UpdateMoreCard();
}

void TPopupCore::Remove(TPopupForm* card) {
    std::erase(live_, card);
    delete card;
    PlaceWaiting();
}

void TPopupCore::Dismiss(TPopupForm* card) {
    CatchUp(card);
    card->PopupTick = std::max(card->PopupTick, kLifeTicks - kSlideOutTicks);
    Schedule();
}

void TPopupCore::LeftClick(TPopupForm* card) {
    // A click beside an open reply box closes it: the card goes as clicked cards do.
    if (card->Reply())
        card->Reply()->Close(false);
    Dismiss(card);
    if (card->OnClickAction)
        card->OnClickAction();
}

void TPopupCore::RightClick(TPopupForm* card) {
    if (card->Reply())
        card->Reply()->Close(true);
    Dismiss(card);
}

// --- the kinds of card

namespace {
QImage UserpicPicture(TUser* contact) {
    if (TUserpic* userpic = UserpicOf(contact))
        return userpic->GetPicture();
    return DefaultUserpic();
}

bool Wanted(int kind) { return !Options() || Options()->PopupWanted(kind); }

// Opens the contact's chat, if the contact is still there when the card is clicked.
std::function<void()> OpenChatAction(TUser* contact) {
    return [id = contact->ID()] {
        TUser* user = FindUser(AllUsers(), id);
        if (user && user->ChatData)
            user->ChatData->OpenChat(true);
    };
}

// Sends an answer to the contact as the chat does, if the contact is still there.
std::function<void(const QString&)> SendTextAction(TUser* contact) {
    return [id = contact->ID()](const QString& text) {
        TUser* user = FindUser(AllUsers(), id);
        if (user && user->ChatData)
            user->ChatData->SendText(text);
    };
}
} // namespace

TPopupForm* TPopupCore::CreateMessageCard(TUser* contact, const QString& text) {
    if (!contact || !Wanted(PopupMessage))
        return nullptr;
    TPopupForm* card = CreatePopup();
    card->SetPicture(UserpicPicture(contact));
    card->Document()->Writer().AddText(Isolated(contact->FullName) + u':', psCaption, true, ppJustified);
    card->AddTextLines(text);
    card->OnClickAction = OpenChatAction(contact);
    card->EnableReply(SendTextAction(contact));
    return card;
}

TPopupForm* TPopupCore::CreatePresenceCard(TUser* contact, bool online) {
    if (!contact || !Wanted(online ? PopupOnline : PopupOffline))
        return nullptr;
    TPopupForm* card = CreatePopup();
    card->SetPicture(UserpicPicture(contact), 32);
    TRVWriter writer = card->Document()->Writer();
    writer.AddText(Isolated(contact->FullName), psCaption, true, ppCentered);
    writer.AddText(online ? QStringLiteral("В сети") : QStringLiteral("Не в сети"), online ? psBlueBold : psRedBold,
                   true, ppCentered);
    card->OnClickAction = OpenChatAction(contact);
    return card;
}

TPopupForm* TPopupCore::CreateStatusCard(TUser* contact, const QString& text) {
    if (!contact || !Wanted(PopupStatus))
        return nullptr;
    TPopupForm* card = CreatePopup();
    card->SetPicture(UserpicPicture(contact), 32);
    TRVWriter writer = card->Document()->Writer();
    writer.AddText(QStringLiteral("Статус [ "), psBlueBold, true, ppJustified);
    writer.AddText(Isolated(contact->FullName), psCaption, false);
    writer.AddText(QStringLiteral(" ]:"), psBlueBold, false);
    card->AddTextLines(text);
    card->OnClickAction = OpenChatAction(contact);
    return card;
}

void TPopupCore::ShowOrNotify(TPopupForm* card, TUser* contact, const QString& title, const QString& text) {
    if (!card)
        return;
    if (desktop_) {
        desktop_->Notify(title, text, UserpicPicture(contact), card->OnClickAction,
                         card->Reply() ? card->Reply()->SendAction() : nullptr);
        std::erase(unplaced_, card);
        delete card;
        return;
    }
    Show(card);
}

void TPopupCore::ShowMessagePopup(TUser* contact, const QString& text) {
    ShowOrNotify(CreateMessageCard(contact, text), contact, contact ? Isolated(contact->FullName) : QString(),
                 text);
}

void TPopupCore::ShowPresencePopup(TUser* contact, bool online) {
    ShowOrNotify(CreatePresenceCard(contact, online), contact,
                 contact ? Isolated(contact->FullName) : QString(),
                 online ? QStringLiteral("В сети") : QStringLiteral("Не в сети"));
}

void TPopupCore::ShowStatusPopup(TUser* contact, const QString& text) {
    ShowOrNotify(CreateStatusCard(contact, text), contact,
                 contact ? QStringLiteral("Статус [ %1 ]:").arg(Isolated(contact->FullName)) : QString(),
                 text);
}
