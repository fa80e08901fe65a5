#include "conversations/fMessagesList.h"

#include "conversations/uMessageForm.h"
#include "core/uLog.h"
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
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
    resize(548, 282);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rzPages = new QTabWidget(this);
    rzPages->setObjectName(QStringLiteral("rzPages"));
    rzPages->setAccessibleName(QStringLiteral("Чаты"));
    rzPages->setMovable(true);
    rzPages->setDocumentMode(true);
    rzPages->setUsesScrollButtons(true);
    rzPages->setElideMode(Qt::ElideRight);
    rzPages->tabBar()->setExpanding(false);
    rzPages->tabBar()->setDrawBase(false);
    // The highlight bar of the active tab is the colour 16637621 (B5 DE FD as red, green, blue).
    rzPages->setStyleSheet(QStringLiteral(
        "QTabBar::tab { background: rgb(238, 243, 250); border: 1px solid rgb(190, 200, 215);"
        " border-bottom: none; border-top-left-radius: 4px; border-top-right-radius: 4px;"
        " padding: 3px 6px; margin-right: 1px; }"
        "QTabBar::tab:selected { background: white; border-top: 3px solid rgb(181, 222, 253); }"));
    layout->addWidget(rzPages);

    popupPages = new QMenu(this);
    btnPageList = new QToolButton(rzPages);
    btnPageList->setObjectName(QStringLiteral("btnPageList"));
    btnPageList->setAccessibleName(QStringLiteral("Список чатов"));
    btnPageList->setToolTip(QStringLiteral("Список чатов"));
    btnPageList->setArrowType(Qt::DownArrow);
    btnPageList->setAutoRaise(true);
    btnPageList->setPopupMode(QToolButton::InstantPopup);
    btnPageList->setMenu(popupPages);
    rzPages->setCornerWidget(btnPageList, Qt::TopRightCorner);
    connect(popupPages, &QMenu::aboutToShow, this, &TfrmMessagesList::FillPageMenu);

    connect(rzPages, &QTabWidget::currentChanged, this, &TfrmMessagesList::PageChanged);
    connect(rzPages->tabBar(), &QTabBar::tabMoved, this, [this] { UpdateCloseButton(); });

    tmrFlashIcon = new QTimer(this);
    tmrFlashIcon->setInterval(BlinkIntervalMs);
    connect(tmrFlashIcon, &QTimer::timeout, this, &TfrmMessagesList::BlinkIcons);
    tmrFlashIcon->start();

    // The window sees every key pressed inside it before the focused control does.
    qApp->installEventFilter(this);

    if (TOptions* o = Options())
        ApplyPlacement(o->MessagesForm, this);
}

TfrmMessagesList::~TfrmMessagesList() {
    qApp->removeEventFilter(this);
    if (TOptions* o = Options(); o && isVisible())
        CapturePlacement(o->MessagesForm, this);
    // The pages free their chats with the tab widget; they must not call back into a window
    // that is half gone.
    quietPageChange_ = true;
    disconnect(rzPages, nullptr, this, nullptr);
}

int TfrmMessagesList::PageCount() const {
    return rzPages->count();
}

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
    quietPageChange_ = true;
    const int page = rzPages->addTab(chat, QStringLiteral(" ") + chat->windowTitle());
    quietPageChange_ = false;
    rzPages->setTabToolTip(page, chat->windowTitle());
    icons_.insert(chat, IconNil);
    ApplyIcon(page);
    if (rzPages->count() == 1) {
        rzPages->setCurrentIndex(page);
        current_ = chat;
    }
    UpdateCloseButton();
    if (rzPages->currentIndex() == page && IsForeground())
        ForwardActivation(1);
}

void TfrmMessagesList::ForwardActivation(int state) {
    if (TfrmMsg* chat = ActiveChat())
        chat->WindowActivation(state);
}

void TfrmMessagesList::PageChanged(int index) {
    if (quietPageChange_)
        return;
    // The chat that was left hears it first, then the new one.
    if (current_ && current_ != ChatAt(index))
        current_->WindowActivation(0);
    current_ = ChatAt(index);
    UpdateCloseButton();
    if (current_)
        current_->WindowActivation(1);
}

void TfrmMessagesList::SetActiveChat(TfrmMsg* chat) {
    const int page = PageOf(chat);
    if (page >= 0)
        rzPages->setCurrentIndex(page);
}

void TfrmMessagesList::ShowAndRaise() {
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
    const bool wasActive = page == rzPages->currentIndex();
    if (wasActive && current_ == chat)
        chat->WindowActivation(0);
    // The tab bar frees the buttons of a removed tab; the close button moves on to another one.
    rzPages->tabBar()->setTabButton(page, QTabBar::RightSide, nullptr);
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
        quietPageChange_ = true;
        rzPages->setCurrentIndex(0);
        quietPageChange_ = false;
        PageChanged(0);
    }
    UpdateCloseButton();
}

void TfrmMessagesList::UpdateCloseButton() {
    // The close button rides on the active tab only.
    QTabBar* bar = rzPages->tabBar();
    const int active = rzPages->currentIndex();
    if (!closeButton_) {
        closeButton_ = new QToolButton(bar);
        closeButton_->setObjectName(QStringLiteral("btnClosePage"));
        closeButton_->setAccessibleName(QStringLiteral("Закрыть"));
        closeButton_->setToolTip(QStringLiteral("Закрыть"));
        closeButton_->setAutoRaise(true);
        closeButton_->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
        closeButton_->setFixedSize(16, 16);
        closeButton_->setFocusPolicy(Qt::NoFocus);
        connect(closeButton_, &QToolButton::clicked, this, &TfrmMessagesList::CloseActivePage);
    }
    for (int i = 0; i < bar->count(); ++i)
        if (i != active && bar->tabButton(i, QTabBar::RightSide) == closeButton_)
            bar->setTabButton(i, QTabBar::RightSide, nullptr);
    if (active >= 0 && bar->tabButton(active, QTabBar::RightSide) != closeButton_) {
        bar->setTabButton(active, QTabBar::RightSide, closeButton_);
        closeButton_->show();
    } else if (active < 0) {
        closeButton_->hide();
    }
}

void TfrmMessagesList::FillPageMenu() {
    popupPages->clear();
    for (int i = 0; i < rzPages->count(); ++i) {
        QAction* action = popupPages->addAction(rzPages->tabIcon(i), rzPages->tabText(i).trimmed());
        action->setCheckable(true);
        action->setChecked(i == rzPages->currentIndex());
        TfrmMsg* chat = ChatAt(i);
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
    rzPages->setTabIcon(page, Skin() ? Skin()->Icon(PageIcon(page)) : QIcon());
}

void TfrmMessagesList::BlinkIcons() {
    for (int i = 0; i < rzPages->count(); ++i) {
        const int icon = PageIcon(i);
        if (icon != IconNil && icon != IconUnread)
            continue;
        icons_.insert(ChatAt(i), icon == IconNil ? IconUnread : IconNil);
        ApplyIcon(i);
    }
}

void TfrmMessagesList::FlashChatsWindow() {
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

void TfrmMessagesList::NextPage() {
    if (rzPages->count() < 2)
        return;
    rzPages->setCurrentIndex((rzPages->currentIndex() + 1) % rzPages->count());
}

bool TfrmMessagesList::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    if (key->key() == Qt::Key_Escape && !ctrl) {
        showMinimized();
        return true;
    }
    if (ctrl && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
        NextPage();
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
    if (TOptions* o = Options(); o && !event->spontaneous())
        ApplyPlacement(o->MessagesForm, this);
    QWidget::showEvent(event);
}

void TfrmMessagesList::hideEvent(QHideEvent* event) {
    if (TOptions* o = Options(); o && !event->spontaneous())
        CapturePlacement(o->MessagesForm, this);
    QWidget::hideEvent(event);
}
