// The main window's life: creating the skin, the controller, the service client and the other
// windows it owns, the option bindings made at the first activation, the two pages, the tray
// icon, and the window's own events (show, hide, close, minimise) with the exit action.
// Elsewhere: the controls (uMainControls.cpp), the connection and its retry
// (uMainConnection.cpp), the menus and their actions (uMainActions.cpp).
#include "uMain.h"

#include "control/uCoreControl.h"
#include "control/uRosterFile.h"
#include "conversations/fArchiveSearch.h"
#include "conversations/uChatsHost.h"
#include "conversations/uRichViewUtils.h"
#include "conversations/uSmiles.h"
#include "conversations/uUserData.h"
#include "core/uEndpoints.h"
#include "core/uLog.h"
#include "core/uOptionsBase.h"
#include "core/uPaths.h"
#include "images/uFonts.h"
#include "images/uSkins.h"
#include "mainwindow/fGroupName.h"
#include "mainwindow/fUserInfo.h"
#include "mainwindow/uBuddyList.h"
#include "mainwindow/uDrawCursor.h"
#include "mainwindow/uInformIcons.h"
#include "mainwindow/uLogPanel.h"
#include "mainwindow/uMainWindowOptions.h"
#include "mainwindow/uNewsPane.h"
#include "mainwindow/uPageStrip.h"
#include "mainwindow/uUnreadCounts.h"
#include "notifications/uPopup.h"
#include "notifications/uSound.h"
#include "platform/richtext/uRichView.h"
#include "platform/tree/uTreeModel.h"
#include "platform/tree/uTreeView.h"
#include "service/ApiCore.h"
#include "service/formUpdate.h"
#include "service/uNewsAPI.h"
#include "service/VKAuth.h"
#include "settings/fAccount.h"
#include "settings/fPlacement.h"
#include "settings/uOptions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QScreen>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <utility>

namespace {
QIcon SkinIcon(int index) { return Skin() ? Skin()->Icon(index) : QIcon(); }

QIcon EmptyTrayIcon() {
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    return QIcon(blank);
}
} // namespace

// What the controller asks of the windows: popups go to the main window's popup stack, sounds
// to the program's sound output.
class TfrmMain::TWindowsForControl : public TCoreControlWindows {
public:
    explicit TWindowsForControl(TfrmMain* main) : main_(main) {}
    void PlaySound(int slot) override { ::PlaySound(slot); }
    void ShowMessagePopup(TUser* contact, const QString& text) override {
        if (main_->popups_)
            main_->popups_->ShowMessagePopup(contact, text);
    }
    void ShowPresencePopup(TUser* contact, bool online) override {
        if (main_->popups_)
            main_->popups_->ShowPresencePopup(contact, online);
    }
    void ShowStatusPopup(TUser* contact, const QString& text) override {
        if (main_->popups_)
            main_->popups_->ShowStatusPopup(contact, text);
    }
    bool AskCredentials() override { return ::AskCredentials(std::exchange(main_->credentialsNotice_, QString())); }
    void SortContactTree() override {
        if (main_->buddyList_)
            main_->buddyList_->SortContactTree();
    }

private:
    TfrmMain* main_;
};

TfrmMain::TfrmMain(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Taq"));
    setAccessibleName(QStringLiteral("Taq"));
    setFont(WindowFont());
    resize(436, 385);
    setMaximumWidth(600);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    // Stay on top, the task-bar button, the opacity fade and docking to the screen edges.
    windowOptions_ = new TMainWindowOptions(this);

    // The skin first: every button and menu below takes its icons from it.
    skin_ = std::make_unique<TSkin>();
    SetSkin(skin_.get());
    skin_->LoadIcons();
    SetControlImageSetter([](QObject* control, int imageIndex) {
        if (auto* button = qobject_cast<QAbstractButton*>(control); button && Skin())
            button->setIcon(Skin()->Icon(imageIndex));
    });
    style_ = std::make_unique<TRVStyle>();
    FillMainStyleSheet(*style_);

    tree_ = std::make_unique<TTreeModel>();
    SetContactTree(tree_.get());
    CreateControls();
    skin_->OnChange = [this] {
        const QString background = skin_->ListBackgroundFile();
        if (!QFile::exists(background))
            return;
        QPalette pal = treeView_->viewport()->palette();
        pal.setBrush(QPalette::Base, QBrush(QPixmap(background)));
        treeView_->viewport()->setPalette(pal);
    };
    CreateActions();
    CreateMenus();

    TCheckNewVersion::SetWindowShower([](const QString& notes) {
        TfrmUpdate window;
        window.SetNotes(notes);
        window.exec();
    });
    if (StartUpdateCheck)
        updateCheck_ = TCheckNewVersion::Start();

    windowsForControl_ = std::make_unique<TWindowsForControl>(this);
    control_ = std::make_unique<TCoreControl>(windowsForControl_.get());
    control_->OnStatusesAdded = [this] {
        if (activePage_ == 1) {
            RebuildNews();
            LogPanel->hide();
        }
    };
    control_->GroupCommands.AskGroupName = [this](const QString& caption, const QString& prompt,
                                                  const QString& text) {
        return TfrmGroupName::Ask(this, caption, prompt, text);
    };
    buddyList_ = new TBuddyList(tree_.get(), treeView_, control_.get(), this);
    buddyList_->BindOptions(Options());
    buddyList_->OnOpenChat = [](TUser* contact) {
        if (contact->ChatData)
            contact->ChatData->OpenChat(true);
    };
    buddyList_->OnContactMenu = [this](TUser* contact, const QPoint& pos) { PopupContactMenu(contact, pos); };
    buddyList_->OnGroupMenu = [this](TBaseGroup*, const QPoint& pos) {
        PrepareGroupsMenu();
        GroupsMenu->popup(pos);
    };
    buddyList_->UpdateNodeHeights();

    chats_ = std::make_unique<TChatsHost>(control_.get());
    api_ = std::make_unique<TApiCore>(control_.get());
    chats_->SetApi(api_.get());
    card_ = std::make_unique<TfrmUserInfo>(control_.get(), [this](qint32 uid) { return api_->Profile(uid); });
    card_->OnOpenChat = buddyList_->OnOpenChat;
    buddyList_->Card = card_.get();
    // The contact menu's history actions: the contact's windows, made once and brought to front.
    OnShowMessageHistory = [](TUser* contact) {
        if (auto* data = dynamic_cast<TUserData*>(contact->ChatData.get()))
            data->ShowMessageHistory();
    };
    OnShowStatusHistory = [](TUser* contact) {
        if (auto* data = dynamic_cast<TUserData*>(contact->ChatData.get()))
            data->ShowStatusHistory();
    };
    popups_ = std::make_unique<TPopupCore>();
    // "Ещё %d" on the popup stack: the chats hold what the waiting cards told of.
    popups_->OnShowAll = [this] {
        if (chats_ && chats_->Chats()->PageCount() > 0)
            chats_->Chats()->ShowAndRaise();
        else
            ShowAndRaise();
    };
    ConnectServiceCallbacks();
    api_->OnTerminateRequested = [this] { Exit(); };

    NewsPane->OwnStatus = [this]() -> TStatus* {
        const TUser* own = FindUser(AllUsers(), api_->OwnMemberId());
        return own ? own->LatestStatus : nullptr;
    };
    NewsPane->OnSendStatus = [this](const QString& text) { api_->SetOwnStatus(text); };
    NewsPane->OnAuthorClicked = [this](TUser* author) { PopupContactMenu(author, QCursor::pos()); };
    NewsPane->OnOlderWanted = [this] {
        if (api_->State() == TApiCore::StateOnline)
            api_->News().OlderPage();
    };
    NewsPane->ReloadStatus();

    newsTimer_ = new QTimer(this);
    newsTimer_->setObjectName(QStringLiteral("News Update"));
    newsTimer_->setInterval(30000);
    connect(newsTimer_, &QTimer::timeout, this, [this] {
        if (api_->State() != TApiCore::StateOnline)
            return;
        api_->News().PollNewer();
        feeds_->RequestCounters(api_->PictureQueue());
    });
    newsTimer_->start();
    onlineTimer_ = new QTimer(this);
    onlineTimer_->setObjectName(QStringLiteral("Online State Refresh"));
    onlineTimer_->setInterval(300000);
    connect(onlineTimer_, &QTimer::timeout, this, [this] { api_->KeepOnline(); });
    onlineTimer_->start();
    // The tray's hint and the launcher's count follow the unread lists, recounted once per turn
    // of the event loop however many messages a batch brings.
    launcher_ = std::make_unique<TLauncherEntry>();
    UserHooks().UnreadChanged = [this](TUser*) {
        if (unreadCountsDue_)
            return;
        unreadCountsDue_ = true;
        QTimer::singleShot(0, this, &TfrmMain::UpdateUnreadCounts);
    };
    trayTimer_ = new QTimer(this);
    connect(trayTimer_, &QTimer::timeout, this, &TfrmMain::TrayTick);
    if (TUserList* unread = UnreadUsers())
        unread->OnChanged = [this] {
            // Someone became unread: the blinking starts within one blink, not at the next slow tick.
            if (!terminating_ && trayTimer_->interval() != TrayBlinkMs && UnreadUsers()->Count() > 0)
                trayTimer_->start(TrayBlinkMs);
        };
    TrayTick();

    connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { Exit(); });
}

TfrmMain::~TfrmMain() {
    TCheckNewVersion::StopAndWait(updateCheck_.data());
    if (TUserList* unread = UnreadUsers())
        unread->OnChanged = nullptr;
    UserHooks().UnreadChanged = nullptr;
    search_.reset();
    if (TOptions* o = Options()) {
        CapturePlacement(o->MainForm, this);
        o->ShowFeeds->Unsubscribe(this);
        o->SmilesPack->Unsubscribe(this);
    }
    buddyList_->Card = nullptr;
    card_.reset();
    api_.reset();
    delete buddyList_;
    buddyList_ = nullptr;
    control_.reset();
    chats_.reset();
    popups_.reset();
    if (ContactTree() == tree_.get())
        SetContactTree(nullptr);
    SetControlImageSetter(nullptr);
    if (Skin() == skin_.get())
        SetSkin(nullptr);
}

// --- bindings

void TfrmMain::BindOptions() {
    if (optionsBound_)
        return;
    optionsBound_ = true;
    TOptions* o = Options();
    if (!o)
        return;
    btnSound->setProperty("tag", int(siSoundOff));
    btnGroups->setProperty("tag", int(siGroupOff));
    o->UseSound->BindControl(btnSound, true);
    o->ShowOffline->BindControl(btnShowOffline, true);
    o->VisibleGroups->BindControl(btnGroups, true);
    connect(btnFeeds, &QToolButton::clicked, this, [o] { o->ShowFeeds->SetValue(!o->ShowFeeds->Value()); });
    o->ShowFeeds->Subscribe(this, [this](const bool& shown) {
        // The bar belongs to the online state: it shows once connected.
        if (api_ && api_->State() == TApiCore::StateOnline)
            FeedBar->setVisible(shown);
        else if (!shown)
            FeedBar->hide();
    });
    // Subscribing loads the pack at once: this is where the program gets its smileys.
    o->SmilesPack->Subscribe(this, [](const QString&) { LoadSmileyPack(); });
}

// --- pages

void TfrmMain::ShowPage(int page) {
    page = std::clamp(page, 0, 1);
    if (page == activePage_) {
        PageStrip->update();
        return;
    }
    if (activePage_ == 1)
        NewsPane->ClearNews();
    activePage_ = page;
    Pages->setCurrentIndex(page);
    PageStrip->SetActivePage(page);
    if (page == 1) {
        if (api_->State() == TApiCore::StateOnline)
            api_->News().Refresh();
        RebuildNews();
    }
}

void TfrmMain::RebuildNews() {
    // The friends' feed: the global status list.
    std::vector<TStatus*> statuses;
    if (const TStatusList* feed = GlobalStatusList()) {
        statuses.reserve(std::size_t(feed->Count()));
        for (int i = 0; i < feed->Count(); ++i)
            statuses.push_back(feed->At(i));
    }
    NewsPane->Rebuild(statuses, api_->News().EndReached());
}

// --- filter

void TfrmMain::ToggleFilter() {
    edtFilter->clear();
    const bool show = edtFilter->isHidden();
    edtFilter->setVisible(show);
    if (show)
        edtFilter->setFocus();
    btnFilter->setChecked(show);
}

// --- tray

bool TfrmMain::HasTray() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

void TfrmMain::TrayTick() {
    const bool unread = UnreadUsers() && UnreadUsers()->Count() > 0;
    if (unread) {
        trayBlinkOn_ = !trayBlinkOn_;
        Tray->setIcon(trayBlinkOn_ ? SkinIcon(siMessageBlue) : EmptyTrayIcon());
        trayIdleIcon_ = false;
    } else if (!trayIdleIcon_) {
        // Set once: each new icon is sent to the tray again.
        trayBlinkOn_ = false;
        Tray->setIcon(SkinIcon(siMessage));
        trayIdleIcon_ = true;
    }
    if (HasTray() && !terminating_ && !Tray->isVisible())
        Tray->show();
    // Quick ticks only while the icon blinks; otherwise a slow look for a tray that appeared.
    const int interval = unread ? TrayBlinkMs : TrayWatchMs;
    if (!terminating_ && (trayTimer_->interval() != interval || !trayTimer_->isActive()))
        trayTimer_->start(interval);
}

void TfrmMain::UpdateUnreadCounts() {
    unreadCountsDue_ = false;
    const TUnreadSummary unread = CountUnread(AllUsers());
    Tray->setToolTip(TrayHintText(unread));
    launcher_->SetCount(unread.Messages);
}

void TfrmMain::TrayClicked() {
    TUserList* unread = UnreadUsers();
    if (unread && unread->Count() > 0) {
        if (TUser* first = unread->At(0); first->ChatData)
            first->ChatData->OpenChat(true);
        return;
    }
    if (isVisible())
        showMinimized();
    else
        ShowAndRaise();
}

// --- window

void TfrmMain::ApplyStayOnTop() { windowOptions_->ApplyWindowFlags(); }

void TfrmMain::ShowAndRaise() {
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

bool TfrmMain::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate)
        StartOnce();
    return QWidget::event(e);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* e) {
    if (watched == edtFilter && e->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(e)->key()) {
        case Qt::Key_Escape:
            // Escape closes the filter edit like its clear button.
            ToggleFilter();
            return true;
        case Qt::Key_Down:
            // Down goes on into the list, Enter opens the chat of the only or first match.
            return buddyList_ && buddyList_->FocusFirstRow();
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return buddyList_ && buddyList_->OpenFirstContact();
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void TfrmMain::Exit() {
    if (terminating_)
        return;
    terminating_ = true;
    SaveFilesNow();
    Tray->hide();
    QCoreApplication::processEvents();
    if (api_) {
        if (api_->State() == TApiCore::StateOnline)
            hide();
        api_->OnApiError = nullptr;
        api_->Disconnect();
    }
    newsTimer_->stop();
    onlineTimer_->stop();
    trayTimer_->stop();
    hide();
    QCoreApplication::quit();
}

void TfrmMain::SaveFilesNow() {
    // Disconnecting and waiting for the listener take a while: a kill or a power cut meanwhile
    // must not lose this session's settings and roster. The last writes at release stay.
    if (TOptions* o = Options()) {
        if (isVisible())
            CapturePlacement(o->MainForm, this);
        o->Save();
    }
    api_->SaveRosterNow();
}

void TfrmMain::closeEvent(QCloseEvent* e) {
    const bool toTray = Options() && Options()->CloseToTray->Value() && HasTray();
    e->ignore();
    if (toTray || terminating_) {
        hide();
        return;
    }
    Exit();
}

void TfrmMain::changeEvent(QEvent* e) {
    // Minimising hides the window into the tray, when there is a tray to come back from.
    if (e->type() == QEvent::WindowStateChange && isMinimized() && HasTray())
        QTimer::singleShot(0, this, &QWidget::hide);
    QWidget::changeEvent(e);
}

void TfrmMain::showEvent(QShowEvent* e) {
    if (TOptions* o = Options())
        ApplyPlacement(o->MainForm, this);
    QWidget::showEvent(e);
    // The program starts its work when the window is first activated. A desktop whose focus
    // stealing prevention keeps a new window inactive, or a display without a window manager,
    // never activates it: then the work starts a moment after the window was first shown.
    if (firstActivation_ && !e->spontaneous())
        QTimer::singleShot(StartWithoutActivationMs, this, &TfrmMain::StartOnce);
}

void TfrmMain::hideEvent(QHideEvent* e) {
    if (TOptions* o = Options(); o && !e->spontaneous())
        CapturePlacement(o->MainForm, this);
    QWidget::hideEvent(e);
}

void TfrmMain::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    PageStrip->update();
}
