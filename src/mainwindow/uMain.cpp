#include "uMain.h"

#include "control/uCoreControl.h"
#include "control/uRosterFile.h"
#include "conversations/fArchiveSearch.h"
#include "conversations/uRichViewUtils.h"
#include "conversations/uSmiles.h"
#include "core/uEndpoints.h"
#include "conversations/uChatsHost.h"
#include "conversations/uUserData.h"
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
#include "notifications/uPopup.h"
#include "notifications/uSound.h"
#include "platform/os/uOpenLink.h"
#include "platform/richtext/uRichView.h"
#include "platform/tree/uTreeModel.h"
#include "platform/tree/uTreeView.h"
#include "service/ApiCore.h"
#include "service/VKAuth.h"
#include "service/formUpdate.h"
#include "service/uNewsAPI.h"
#include "settings/fAccount.h"
#include "settings/fPlacement.h"
#include "settings/uOptions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QScreen>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
QIcon SkinIcon(int index) { return Skin() ? Skin()->Icon(index) : QIcon(); }

QIcon EmptyTrayIcon() {
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    return QIcon(blank);
}

QToolButton* ToolButton(QWidget* parent, const char* name, const QString& hint, int icon) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(hint);
    button->setAccessibleName(hint);
    button->setAutoRaise(true);
    button->setFixedSize(24, 22);
    button->setIconSize(QSize(16, 16));
    button->setFocusPolicy(Qt::TabFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("tag", icon);
    button->setIcon(SkinIcon(icon));
    return button;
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
    bool AskCredentials() override { return ::AskCredentials(); }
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
    api_->OnApiConnecting = [this](TApiCore*) {
        tree_->Clear();
        ShowLogLine(QStringLiteral("Авторизация…"), false);
    };
    api_->OnApiConnected = [this](TApiCore*) {
        if (OnSignedIn)
            OnSignedIn(api_->OwnMemberId());
        reconnectBackoff_.Reset();
        ShowLogLine(QStringLiteral("Онлайн"), false);
        LogPanel->hide();
        // History windows opened while offline load what they could not meanwhile.
        if (chats_)
            chats_->Reconnected();
        // A site page, not an API call: it goes on the picture queue and takes none of the
        // API queue's rate-limited starts.
        feeds_->RequestCounters(api_->PictureQueue());
        FeedBar->setVisible(Options() ? Options()->ShowFeeds->Value() : true);
    };
    api_->OnWrongPassword = [this](TApiCore*) {
        ShowLogLine(QStringLiteral("Неверный логин или пароль"), true);
        if (Options())
            Options()->Account.Password.clear();
        // Asked again outside the failed attempt's completion.
        QTimer::singleShot(0, this, [this] {
            if (!terminating_)
                api_->SignIn();
        });
    };
    api_->OnApiError = [this](TApiCore*, const QString& text) { ConnectionError(text); };
    api_->OnSignInCancelled = [this](TApiCore*) {
        ShowLogLine(QStringLiteral("Авторизация отменена"), false);
    };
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
    trayTimer_ = new QTimer(this);
    trayTimer_->setInterval(400);
    connect(trayTimer_, &QTimer::timeout, this, &TfrmMain::TrayTick);
    trayTimer_->start();
    TrayTick();

    connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { Exit(); });
}

TfrmMain::~TfrmMain() {
    TCheckNewVersion::StopAndWait(updateCheck_.data());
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

void TfrmMain::CreateControls() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    PageStrip = new TPageStrip(this);
    PageStrip->OnPageClick = [this](int page) { ShowPage(page); };
    layout->addWidget(PageStrip);

    Pages = new QStackedWidget(this);
    layout->addWidget(Pages, 1);

    // --- contacts page
    auto* contacts = new QWidget(Pages);
    contacts->setAccessibleName(QStringLiteral("Контакты"));
    auto* contactsLayout = new QVBoxLayout(contacts);
    contactsLayout->setContentsMargins(0, 0, 0, 0);
    contactsLayout->setSpacing(0);
    auto* toolBar = new QWidget(contacts);
    toolBar->setFixedHeight(22);
    auto* tools = new QHBoxLayout(toolBar);
    tools->setContentsMargins(2, 0, 2, 0);
    tools->setSpacing(0);
    btnShowOffline = ToolButton(toolBar, "btnShowOffline", QStringLiteral("Показать/скрыть оффлайн контакты"),
                                siOnlyOnlineOff);
    btnFilter = ToolButton(toolBar, "btnFilter", QStringLiteral("Фильтр списка контактов"), siSearch);
    btnFilter->setCheckable(true);
    btnSound = ToolButton(toolBar, "btnSound", QStringLiteral("Вкл./Выкл. звуки"), siSoundOff);
    btnFeeds = ToolButton(toolBar, "btnFeeds", QStringLiteral("Показать/скрыть горячие кнопки"), siOn);
    btnGroups = ToolButton(toolBar, "btnGroups", QStringLiteral("Группы контактов"), siGroupOff);
    btnSettings = ToolButton(toolBar, "btnSettings", QStringLiteral("Настройки"), siOptions);
    for (QToolButton* b : {btnShowOffline, btnFilter, btnSound, btnFeeds, btnGroups, btnSettings})
        tools->addWidget(b);
    tools->addStretch(1);
    contactsLayout->addWidget(toolBar);

    edtFilter = new QLineEdit(contacts);
    edtFilter->setObjectName(QStringLiteral("edtFilter"));
    edtFilter->setAccessibleName(QStringLiteral("Фильтр списка контактов"));
    edtFilter->addAction(SkinIcon(siSearch), QLineEdit::LeadingPosition)->setText(QStringLiteral("Фильтр"));
    QIcon clearIcon;
    if (Skin()) {
        clearIcon.addPixmap(QPixmap::fromImage(Skin()->IconImage(siEraser)), QIcon::Normal);
        clearIcon.addPixmap(QPixmap::fromImage(Skin()->IconImage(siEraserHot)), QIcon::Active);
    }
    QAction* clear = edtFilter->addAction(clearIcon, QLineEdit::TrailingPosition);
    clear->setText(QStringLiteral("Очистить фильтр"));
    connect(clear, &QAction::triggered, this, &TfrmMain::ToggleFilter);
    // The edit's icon buttons are read out by their actions' texts.
    for (QToolButton* button : edtFilter->findChildren<QToolButton*>())
        if (button->defaultAction())
            button->setAccessibleName(button->defaultAction()->text());
    edtFilter->installEventFilter(this);
    edtFilter->hide();
    contactsLayout->addWidget(edtFilter);

    treeView_ = new TTreeView(tree_.get(), contacts);
    treeView_->setObjectName(QStringLiteral("vList"));
    contactsLayout->addWidget(treeView_, 1);

    FeedBar = new QWidget(contacts);
    FeedBar->setObjectName(QStringLiteral("FeedBar"));
    FeedBar->setAccessibleName(QStringLiteral("Горячие кнопки"));
    FeedBar->setFixedHeight(22);
    FeedBar->setAutoFillBackground(true);
    QPalette feedPalette = FeedBar->palette();
    const QPixmap feedTile(ProgramFolder() + QStringLiteral("Images/Main/feed_bar.png"));
    if (!feedTile.isNull())
        feedPalette.setBrush(QPalette::Window, QBrush(feedTile));
    FeedBar->setPalette(feedPalette);
    feeds_ = new TInformIcons(FeedBar);
    FeedBar->hide();
    contactsLayout->addWidget(FeedBar);
    Pages->addWidget(contacts);

    // --- statuses page
    NewsPane = new TNewsPane(style_.get(), Pages);
    NewsPane->StatusBox->OnContextMenu = [this](TRichView* view, const QPoint& pos) { PopupRichTextMenu(view, pos); };
    NewsPane->NewsView->OnContextMenu = [this](TRichView* view, const QPoint& pos) { PopupRichTextMenu(view, pos); };
    Pages->addWidget(NewsPane);

    LogPanel = new TLogPanel(this);
    LogPanel->hide();
    layout->addWidget(LogPanel);

    connect(btnFilter, &QToolButton::clicked, this, &TfrmMain::ToggleFilter);
    connect(btnSettings, &QToolButton::clicked, this, [this] {
        if (OnShowSettings)
            OnShowSettings();
    });
    connect(edtFilter, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (buddyList_)
            buddyList_->SetFilterText(text);
    });
    setTabOrder(PageStrip, btnShowOffline);

    Tray = new QSystemTrayIcon(this);
    Tray->setToolTip(QStringLiteral("Taq"));
    connect(Tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            TrayClicked();
    });
    Pages->setCurrentIndex(0);
}

void TfrmMain::CreateActions() {
    auto action = [this](const QString& caption, int icon) {
        auto* a = new QAction(caption, this);
        if (icon >= 0)
            a->setIcon(SkinIcon(icon));
        return a;
    };
    actMessage = action(QStringLiteral("Отправить сообщение"), siMessageBlue);
    actProfile = action(QStringLiteral("Страница ВКонтакте"), siUser);
    actVideo = action(QStringLiteral("Видео"), siVideo);
    actMusic = action(QStringLiteral("Музыка"), siMusic);
    actPhoto = action(QStringLiteral("Фото"), siPhoto);
    actMessageHistory = action(QStringLiteral("История сообщений"), siHistory);
    actStatusHistory = action(QStringLiteral("История статусов"), siNewsHistory);
    actDeleteContact = action(QStringLiteral("Удалить контакт"), siEraser);
    actExit = action(QStringLiteral("Выход"), -1);
    actSettings = action(QStringLiteral("Настройки"), -1);
    actShowWindow = action(QStringLiteral("Показать Taq"), siMessage);
    actExpandGroups = action(QStringLiteral("Раскрыть группы"), siGroupOpen);
    actCollapseGroups = action(QStringLiteral("Свернуть группы"), siGroup);
    actNewGroup = action(QStringLiteral("Новая группа"), siGroupAdd);
    actRemoveGroup = action(QStringLiteral("Удалить группу"), siGroupDel);
    actRenameGroup = action(QStringLiteral("Переименовать группу"), siGroupRename);
    actClearGroup = action(QStringLiteral("Очистить группу"), siEraser);
    actCut = action(QStringLiteral("Вырезать"), siCut);
    // Copy and paste show the copy and paste pictures (the table's neighbours are erasers).
    actCopy = action(QStringLiteral("Копировать"), siCopy);
    actCopyAll = action(QStringLiteral("Копировать все"), siCopy);
    actPaste = action(QStringLiteral("Вставить"), siPaste);
    actSearchConversation = action(QStringLiteral("Поиск в переписке"), siSearch);
    actSearchHistory = action(QStringLiteral("Поиск по истории"), siSearch);
    actSearchHistory->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    actSearchHistory->setShortcutContext(Qt::WindowShortcut);
    addAction(actSearchHistory);
    connect(actSearchHistory, &QAction::triggered, this, [this] { ShowArchiveSearch(); });

    auto withContact = [this](const std::function<void(TUser*)>& fn) {
        return [this, fn] {
            if (TUser* c = ContextContact())
                fn(c);
        };
    };
    connect(actMessage, &QAction::triggered, this, withContact([](TUser* c) {
                if (c->ChatData)
                    c->ChatData->OpenChat(true);
            }));
    connect(actProfile, &QAction::triggered, this,
            withContact([this](TUser* c) { OpenSitePage(QStringLiteral("/id%1").arg(c->ID())); }));
    connect(actVideo, &QAction::triggered, this,
            withContact([this](TUser* c) { OpenSitePage(QStringLiteral("/video.php?id=%1").arg(c->ID())); }));
    connect(actMusic, &QAction::triggered, this,
            withContact([this](TUser* c) { OpenSitePage(QStringLiteral("/audio.php?id=%1").arg(c->ID())); }));
    connect(actPhoto, &QAction::triggered, this,
            withContact([this](TUser* c) { OpenSitePage(QStringLiteral("/photos.php?id=%1").arg(c->ID())); }));
    connect(actMessageHistory, &QAction::triggered, this, withContact([this](TUser* c) {
                if (OnShowMessageHistory)
                    OnShowMessageHistory(c);
            }));
    connect(actStatusHistory, &QAction::triggered, this, withContact([this](TUser* c) {
                if (OnShowStatusHistory)
                    OnShowStatusHistory(c);
            }));
    connect(actDeleteContact, &QAction::triggered, this, withContact([this](TUser* c) { DeleteContact(c); }));
    connect(actSearchConversation, &QAction::triggered, this, withContact([this](TUser* c) { ShowArchiveSearch(c); }));

    connect(actExit, &QAction::triggered, this, &TfrmMain::Exit);
    connect(actSettings, &QAction::triggered, this, [this] {
        if (OnShowSettings)
            OnShowSettings();
    });
    connect(actShowWindow, &QAction::triggered, this, [this] {
        ShowAndRaise();
        if (TOptions* o = Options())
            ApplyPlacement(o->MainForm, this);
        ApplyStayOnTop();
    });
    connect(actExpandGroups, &QAction::triggered, this, [this] { control_->GroupCommands.ExpandAll(); });
    connect(actCollapseGroups, &QAction::triggered, this, [this] { control_->GroupCommands.CollapseAll(); });
    connect(actNewGroup, &QAction::triggered, this, [this] {
        control_->GroupCommands.NewGroupDialog();
        buddyList_->SortContactTree();
    });
    connect(actRemoveGroup, &QAction::triggered, this, [this] {
        if (TBaseGroup* g = SelectedGroup())
            control_->GroupCommands.RemoveGroup(g->ID());
    });
    connect(actRenameGroup, &QAction::triggered, this, [this] {
        if (TBaseGroup* g = SelectedGroup())
            control_->GroupCommands.RenameGroup(g->ID());
    });
    connect(actClearGroup, &QAction::triggered, this, &TfrmMain::ClearNotInListGroup);

    connect(actCut, &QAction::triggered, this, [this] {
        if (richMenuView_)
            richMenuView_->cut();
    });
    connect(actCopy, &QAction::triggered, this, [this] {
        if (richMenuView_)
            richMenuView_->copy();
    });
    connect(actCopyAll, &QAction::triggered, this, [this] {
        if (richMenuView_)
            richMenuView_->CopyAll();
    });
    connect(actPaste, &QAction::triggered, this, [this] {
        if (richMenuView_)
            richMenuView_->paste();
    });
}

void TfrmMain::CreateMenus() {
    ContactMenu = new QMenu(this);
    ContactMenu->setAccessibleName(QStringLiteral("Действия с контактом"));
    ContactMenu->addAction(actMessage);
    ContactMenu->addSeparator();
    ContactMenu->addAction(actMessageHistory);
    ContactMenu->addAction(actStatusHistory);
    ContactMenu->addAction(actSearchConversation);
    ContactMenu->addSeparator();
    ContactMenu->addActions({actProfile, actMusic, actVideo, actPhoto});
    ContactMenu->addSeparator();
    MoveToGroupMenu = ContactMenu->addMenu(SkinIcon(siGroupChange), QStringLiteral("Переместить в группу"));
    ContactMenu->addAction(actDeleteContact);

    GroupsMenu = new QMenu(this);
    GroupsMenu->setAccessibleName(QStringLiteral("Группы"));
    GroupsMenu->addActions({actExpandGroups, actCollapseGroups});
    GroupsMenu->addSeparator();
    GroupsMenu->addActions({actNewGroup, actRemoveGroup});
    GroupsMenu->addSeparator();
    GroupsMenu->addActions({actRenameGroup, actClearGroup});

    TrayMenu = new QMenu(this);
    TrayMenu->addAction(actShowWindow);
    TrayMenu->addSeparator();
    TrayMenu->addAction(actSettings);
    TrayMenu->addSeparator();
    TrayMenu->addAction(actExit);
    Tray->setContextMenu(TrayMenu);

    RichTextMenu = new QMenu(this);
    RichTextMenu->addActions({actCut, actCopy, actCopyAll, actPaste});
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
    auto firstCall = std::make_shared<bool>(true);
    o->SmilesPack->Subscribe(this, [firstCall](const QString&) {
        // The pack was loaded at start; only a change reloads it.
        if (std::exchange(*firstCall, false))
            return;
        LoadSmileyPack();
    });
}

// --- connection

QString TfrmMain::StatusLine() const { return LogPanel->Text(); }

void TfrmMain::ShowLogLine(const QString& text, bool error) {
    LogPanel->ShowLine(text, error);
    LogPanel->show();
}

void TfrmMain::ConnectionError(const QString& text) {
    Log(QStringLiteral("ConnectionApiError"));
    ShowLogLine(text, true);
    // The pause runs on the event loop, so timers, tray clicks and popups go on meanwhile,
    // and the new attempt starts outside the failed attempt's completion.
    QTimer::singleShot(std::max(ReconnectDelayMs, reconnectBackoff_.NextDelayMs()), this,
                       [this, account = accountChanges_] {
        // An account change since the error has signed in afresh.
        if (terminating_ || !api_ || account != accountChanges_)
            return;
        ShowLogLine(QStringLiteral("Соедиенине…"), false);
        api_->SignIn();
    });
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

// --- contact and group actions

TfrmArchiveSearch* TfrmMain::ArchiveSearch() {
    if (!search_)
        search_ = std::make_unique<TfrmArchiveSearch>(
            [this]() -> TMessageArchive* { return chats_ ? chats_->Services().Archive() : nullptr; });
    return search_.get();
}

void TfrmMain::ShowArchiveSearch(TUser* contact) {
    TfrmArchiveSearch* window = ArchiveSearch();
    window->SetContact(contact ? contact->ID() : 0);
    window->ShowAndFocus();
}

TUser* TfrmMain::ContextContact() const { return FindUser(AllUsers(), contextContactId_); }

void TfrmMain::PrepareContactMenu(TUser* contact) {
    contextContactId_ = contact ? contact->ID() : 0;
    buddyList_->FillMoveToGroupMenu(MoveToGroupMenu, contact);
}

void TfrmMain::PopupContactMenu(TUser* contact, const QPoint& globalPos) {
    PrepareContactMenu(contact);
    ContactMenu->popup(globalPos);
}

TBaseGroup* TfrmMain::SelectedGroup() const {
    TNodeObj* selected = buddyList_->GetSelectedUser();
    if (auto* group = dynamic_cast<TBaseGroup*>(selected))
        return group;
    if (auto* contact = dynamic_cast<TUser*>(selected))
        return control_->Groups.Find(contact->GroupID());
    return nullptr;
}

void TfrmMain::PrepareGroupsMenu() {
    const auto* group = dynamic_cast<TBaseGroup*>(buddyList_->GetSelectedUser());
    actClearGroup->setVisible(group && group->ID() == kGroupNotInList);
}

void TfrmMain::PopupRichTextMenu(TRichView* view, const QPoint& globalPos) {
    richMenuView_ = view;
    const bool editable = !view->isReadOnly();
    actCut->setVisible(editable);
    actPaste->setVisible(editable);
    RichTextMenu->popup(globalPos);
}

void TfrmMain::OpenSitePage(const QString& path) { OpenLink(Endpoints().site + path); }

void TfrmMain::DeleteContact(TUser* contact) {
    const qint32 groupId = contact->GroupID();
    // Going offline first keeps the group's online count right.
    contact->SetOnline(false);
    delete contact;
    if (TBaseGroup* group = control_->Groups.Find(groupId))
        group->Update();
}

void TfrmMain::ClearNotInListGroup() {
    TUserList* all = AllUsers();
    if (!all)
        return;
    const qint32 own = api_->OwnMemberId();
    std::vector<TUser*> doomed;
    for (TUser* c : *all)
        if (c->GroupID() == kGroupNotInList && c->ID() != own)
            doomed.push_back(c);
    tree_->BeginUpdate();
    for (TUser* c : doomed)
        DeleteContact(c);
    tree_->EndUpdate();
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
    } else {
        trayBlinkOn_ = false;
        Tray->setIcon(SkinIcon(siMessage));
    }
    if (HasTray() && !terminating_ && !Tray->isVisible())
        Tray->show();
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

void TfrmMain::ChangeAccount() {
    if (terminating_)
        return;
    ++accountChanges_;
    if (OnSignedOut)
        OnSignedOut();
    api_->Disconnect();
    api_->ForgetAccount();
    tree_->Clear();
    if (Options())
        Options()->ForgetAccount();
    api_->SignIn();
}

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

void TfrmMain::StartOnce() {
    if (!firstActivation_)
        return;
    // Connecting may open a modal window, which must not run inside the activation event.
    firstActivation_ = false;
    BindOptions();
    QTimer::singleShot(0, this, &TfrmMain::FirstActivation);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* e) {
    // Escape in the filter edit closes it like its clear button.
    if (watched == edtFilter && e->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
        ToggleFilter();
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

void TfrmMain::FirstActivation() {
    ApplyStayOnTop();
    QCoreApplication::processEvents();
    if (terminating_)
        return;
    api_->SignIn();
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
    SaveRoster(*control_, RosterFilePath());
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
