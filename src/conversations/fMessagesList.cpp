/*
 * Keeps the open chats as pages of one window and tells each chat when it gains or loses the
 * user's attention. Page switches come through PageChanged and window switches through
 * changeEvent; both end in the chat's WindowActivation, with 1 for gained and 0 for lost. current_
 * remembers the chat last made active, and quietPageChange_ mutes PageChanged while pages are
 * added or removed, so that code must do the notifying itself. Icons are stored by chat, not by
 * page number, and one timer alternates the blinking ones.
 */
#include "conversations/fMessagesList.h"

#include "conversations/uChatTabStrip.h"
#include "conversations/uMessageForm.h"
#include "core/uDirectionIsolate.h"
#include "core/uLog.h"
#include "images/uFonts.h"
#include "images/uSkins.h"
#include "settings/fPlacement.h"
#include "settings/uOptions.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

TfrmMessagesList::TfrmMessagesList(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("frmMessagesList"));
    setWindowTitle(QStringLiteral("Taq | Окно сообщений"));
    setAccessibleName(windowTitle());
    setFont(WindowFont());
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
    resize(548, 282);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    rzPages = new QTabWidget(this);
    rzPages->setObjectName(QStringLiteral("rzPages"));
    rzPages->setAccessibleName(QStringLiteral("Чаты"));
    rzPages->setMovable(true);
    rzPages->setDocumentMode(true);
    tabStrip = new TChatTabStrip(rzPages, this);
    layout->addWidget(tabStrip);
    layout->addWidget(rzPages);
    connect(tabStrip, &TChatTabStrip::CloseRequested, this, &TfrmMessagesList::CloseActivePage);

    popupPages = new QMenu(this);
    btnPageList = tabStrip->MenuButton();
    btnPageList->setMenu(popupPages);
    connect(popupPages, &QMenu::aboutToShow, this, &TfrmMessagesList::FillPageMenu);

    connect(rzPages, &QTabWidget::currentChanged, this, &TfrmMessagesList::PageChanged);
    // A moved tab changes page numbers only: icons_ is keyed by chat and stays right, so redoing
    // the strip is enough.
    connect(rzPages->tabBar(), &QTabBar::tabMoved, this, [this] { UpdateTabs(); });

    tmrFlashIcon = new QTimer(this);
    tmrFlashIcon->setInterval(BlinkIntervalMs);
    connect(tmrFlashIcon, &QTimer::timeout, this, &TfrmMessagesList::BlinkIcons);

    // The window sees every key pressed inside it before the focused control does.
    qApp->installEventFilter(this);

    if (TOptions* o = Options())
        ApplyPlacement(o->MessagesForm, this);
}

TfrmMessagesList::~TfrmMessagesList() {
    qApp->removeEventFilter(this);
    // A hidden window had its placement captured in hideEvent. A visible one is captured here,
    // since the hideEvent override is no longer reached once the base destructor runs.
    if (TOptions* o = Options(); o && isVisible())
        CapturePlacement(o->MessagesForm, this);
    // The pages free their chats with the tab widget; they must not call back into a window
    // that is half gone.
    quietPageChange_ = true;
    disconnect(rzPages, nullptr, this, nullptr);
    disconnect(rzPages, nullptr, tabStrip, nullptr);
}

int TfrmMessagesList::PageCount() const {
    return rzPages->count();
}

// Gives null for a page number out of range, including the -1 that stands for no current page.
TfrmMsg* TfrmMessagesList::ChatAt(int page) const {
    return qobject_cast<TfrmMsg*>(rzPages->widget(page));
}

TfrmMsg* TfrmMessagesList::ActiveChat() const {
    return ChatAt(rzPages->currentIndex());
}

int TfrmMessagesList::PageOf(const TfrmMsg* chat) const {
    for (int i = 0; i < rzPages->count(); ++i)
        if (rzPages->widget(i) == chat)
            return i;
    return -1;
}

bool TfrmMessagesList::IsForeground() const {
    return isVisible() && QApplication::activeWindow() == this;
}

void TfrmMessagesList::AddChatPage(TfrmMsg* chat) {
    // The first tab added becomes current at once, and the signal would reach PageChanged before
    // the chat has an icon entry. current_ is therefore set by hand below.
    quietPageChange_ = true;
    const int page = rzPages->addTab(chat, QStringLiteral(" ") + Isolated(chat->windowTitle()));
    quietPageChange_ = false;
    rzPages->setTabToolTip(page, chat->windowTitle());
    // Must come before ApplyIcon, which reads the stored icon. IconNil is one half of the blink,
    // so a new page starts the timer and blinks until SetPageIcon gives it another icon.
    icons_.insert(chat, IconNil);
    ApplyIcon(page);
    if (rzPages->count() == 1) {
        rzPages->setCurrentIndex(page);
        current_ = chat;
    }
    UpdateTabs();
    if (!isVisible()) {
        // The pages of a hidden window get their size only when it shows: until then a chat
        // would lay out its messages in a strip a few characters wide.
        layout()->activate();
        chat->TakeSize(
            rzPages->contentsRect().adjusted(0, rzPages->tabBar()->sizeHint().height(), 0, 0).size());
    }
    // In a background window the chat hears nothing yet; changeEvent tells it when the window is
    // activated.
    if (rzPages->currentIndex() == page && IsForeground())
        ForwardActivation(1);
}

void TfrmMessagesList::ForwardActivation(int state) {
    if (TfrmMsg* chat = ActiveChat())
        chat->WindowActivation(state);
}

// The tab widget has already switched when this runs, so current_ is the only record of the chat
// that was left. With index -1 that chat still hears 0 and no chat hears 1.
void TfrmMessagesList::PageChanged(int index) {
    if (quietPageChange_)
        return;
    // The chat that was left hears it first, then the new one.
    if (current_ && current_ != ChatAt(index))
        current_->WindowActivation(0);
    current_ = ChatAt(index);
    UpdateTabs();
    if (current_)
        current_->WindowActivation(1);
}

void TfrmMessagesList::SetActiveChat(TfrmMsg* chat) {
    const int page = PageOf(chat);
    if (page >= 0)
        rzPages->setCurrentIndex(page);
}

void TfrmMessagesList::ShowAndRaise() {
    // Only the minimized flag is cleared, so a maximized window comes back maximized.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TfrmMessagesList::CloseActivePage() {
    if (TfrmMsg* chat = ActiveChat())
        ClosePage(chat);
}

void TfrmMessagesList::ClosePage(TfrmMsg* chat) {
    const int page = PageOf(chat);
    if (page < 0)
        return;
    // Read before removeTab, which changes the current index.
    const bool wasActive = page == rzPages->currentIndex();
    if (wasActive && current_ == chat)
        chat->WindowActivation(0);
    // removeTab makes a neighbour current by itself; unmuted, that neighbour would be told it is
    // active before the first page is chosen below. The tab widget does not delete the removed
    // page, hence deleteLater.
    quietPageChange_ = true;
    rzPages->removeTab(page);
    quietPageChange_ = false;
    icons_.remove(chat);
    // The chat lets go of its contact now; the widget itself may be inside its own key handler.
    chat->Detach();
    chat->deleteLater();
    if (rzPages->count() == 0) {
        current_ = nullptr;
        hide();
        return;
    }
    if (wasActive) {
        // No page is active any more: the first one becomes active.
        current_ = nullptr;
        // PageChanged is called by hand because setCurrentIndex(0) signals nothing when page 0 is
        // already current: with pages A and B, closing A leaves B there. current_ is null by then,
        // so the closed chat does not hear 0 twice.
        quietPageChange_ = true;
        rzPages->setCurrentIndex(0);
        quietPageChange_ = false;
        PageChanged(0);
    }
    UpdateTabs();
}

void TfrmMessagesList::UpdateTabs() {
    tabStrip->Rebuild();
}

// Filled afresh at each opening, so titles, icons and order match the tabs. The leading space and
// the isolates AddChatPage put around the title are taken off again.
void TfrmMessagesList::FillPageMenu() {
    popupPages->clear();
    for (int i = 0; i < rzPages->count(); ++i) {
        QAction* action =
            popupPages->addAction(rzPages->tabIcon(i), WithoutIsolates(rzPages->tabText(i)).trimmed());
        action->setCheckable(true);
        action->setChecked(i == rzPages->currentIndex());
        TfrmMsg* chat = ChatAt(i);
        // The action holds the chat, not its page number, which may change; the guarded pointer
        // covers a chat deleted before the action is triggered.
        connect(action, &QAction::triggered, this, [this, chat = QPointer<TfrmMsg>(chat)] {
            if (chat)
                SetActiveChat(chat);
        });
    }
}

void TfrmMessagesList::SetPageIcon(TfrmMsg* chat, int icon) {
    const int page = PageOf(chat);
    if (page < 0)
        return;
    icons_.insert(chat, icon);
    ApplyIcon(page);
}

int TfrmMessagesList::PageIcon(int page) const {
    return icons_.value(ChatAt(page), -1);
}

void TfrmMessagesList::ApplyIcon(int page) {
    const int icon = PageIcon(page);
    rzPages->setTabIcon(page, Skin() ? Skin()->Icon(icon) : QIcon());
    tabStrip->UpdateIcon(page);
    // The blinking icon says "unread" to the eye; the tab says it to a screen reader.
    const TfrmMsg* chat = ChatAt(page);
    tabStrip->SetTabUnread(page, chat && chat->Unread());
    // The timer runs while an icon blinks, and stops at the first blink that finds none.
    if ((icon == IconNil || icon == IconUnread) && !tmrFlashIcon->isActive())
        tmrFlashIcon->start();
}

// One blink step. IconNil and IconUnread swap without asking the chat, so only SetPageIcon takes a
// page out of the cycle; any other icon joins it when the chat's Blinks() says so. Pages showing
// IconNil, IconUnread and a quiet presence icon become IconUnread, IconNil and unchanged.
void TfrmMessagesList::BlinkIcons() {
    bool blinking = false;
    for (int i = 0; i < rzPages->count(); ++i) {
        const int icon = PageIcon(i);
        int next = icon == IconNil ? IconUnread : IconNil;
        if (icon != IconNil && icon != IconUnread) {
            // A presence icon set while the chat is unread shows for one blink.
            const TfrmMsg* chat = ChatAt(i);
            if (!chat || !chat->Blinks())
                continue;
            next = IconUnread;
        }
        icons_.insert(ChatAt(i), next);
        ApplyIcon(i);
        blinking = true;
    }
    if (!blinking)
        tmrFlashIcon->stop();
}

void TfrmMessagesList::FlashChatsWindow() {
    // A visible, active window is not enough: a control in it must also hold the keyboard focus,
    // otherwise the user is alerted.
    const bool looking =
        isVisible() && isActiveWindow() && !isMinimized() && focusWidget() && focusWidget()->hasFocus();
    if (looking)
        return;
    flashing_ = true;
    QApplication::alert(this, 0);
}

void TfrmMessagesList::StopFlashing() {
    // The system stops flashing when the window comes to the foreground; Qt has no call to
    // stop it earlier.
    flashing_ = false;
}

void TfrmMessagesList::NextPage(bool backwards) {
    const int count = rzPages->count();
    if (count < 2)
        return;
    // Adding count - 1 steps back without a negative remainder: from page 0 of 4, (0 + 3) % 4
    // gives 3.
    rzPages->setCurrentIndex((rzPages->currentIndex() + (backwards ? count - 1 : 1)) % count);
}

bool TfrmMessagesList::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // The filter sits on the application and sees the keys of every window. Menus and dialogs are
    // windows of their own, so their Escape is left to them.
    if (!widget || widget->window() != this)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    if (key->key() == Qt::Key_Escape && !ctrl) {
        showMinimized();
        return true;
    }
    if (ctrl && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
        // Shift goes the other way (Qt makes Shift+Tab the back-tab key).
        NextPage(key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier));
        return true;
    }
    if (ctrl && key->key() == Qt::Key_W) {
        CloseActivePage();
        return true;
    }
    return false;
}

void TfrmMessagesList::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow()) {
            StopFlashing();
            Log(QStringLiteral("Activate Chat List"));
            ForwardActivation(1);
        } else {
            Log(QStringLiteral("Deactivate Chat List"));
            ForwardActivation(0);
        }
    }
    QWidget::changeEvent(event);
}

void TfrmMessagesList::showEvent(QShowEvent* event) {
    // Spontaneous events come from the window system, such as restoring a minimized window, and
    // must not move it back to the stored placement. hideEvent skips them likewise, so minimizing
    // does not overwrite what is stored.
    if (TOptions* o = Options(); o && !event->spontaneous())
        ApplyPlacement(o->MessagesForm, this);
    QWidget::showEvent(event);
}

void TfrmMessagesList::hideEvent(QHideEvent* event) {
    if (TOptions* o = Options(); o && !event->spontaneous())
        CapturePlacement(o->MessagesForm, this);
    QWidget::hideEvent(event);
}
