#pragma once
// The main window: the program's hub. It creates the skin, the controller, the service client
// and the feed counters, starts the connection at its first activation, shows the connection
// state, hosts the contact list and the statuses page, keeps the tray icon,
// and offers every action on a contact or a group. Its definitions are spread by concern over
// uMain.cpp (life and window events), uMainControls.cpp, uMainConnection.cpp, uMainActions.cpp.

#include "service/uCheckNewVersion.h"
#include "core/uRetryBackoff.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QLineEdit;
class QMenu;
class QStackedWidget;
class QSystemTrayIcon;
class QTimer;
class QToolButton;
class TApiCore;
class TBaseGroup;
class TBuddyList;
class TCheckNewVersion;
class TChatsHost;
class TCoreControl;
class TfrmArchiveSearch;
class TInformIcons;
class TLauncherEntry;
class TLogPanel;
class TNewsPane;
class TPageStrip;
class TPopupCore;
class TRVStyle;
class TRichView;
class TMainWindowOptions;
class TSkin;
class TTreeModel;
class TTreeView;
class TUser;

class TfrmUserInfo;

class TfrmMain : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    // Stores the placement, then releases the service client (which writes users.xml), the
    // controller, the feed counters and the skin.
    ~TfrmMain() override;

    // --- controls
    TPageStrip* PageStrip;
    QStackedWidget* Pages;
    QToolButton* btnShowOffline;
    QToolButton* btnFilter;
    QToolButton* btnSound;
    QToolButton* btnFeeds;
    QToolButton* btnGroups;
    QToolButton* btnSettings;
    QLineEdit* edtFilter;
    QWidget* FeedBar;
    TNewsPane* NewsPane;
    TLogPanel* LogPanel;
    QSystemTrayIcon* Tray;

    // --- menus and actions
    QMenu* ContactMenu;
    QMenu* MoveToGroupMenu;
    QMenu* GroupsMenu;
    QMenu* TrayMenu;
    QMenu* RichTextMenu;
    // "Без звука": the contact's messages come without sound, card or blinking.
    QAction* actMute;
    QAction *actMessage, *actProfile, *actVideo, *actMusic, *actPhoto, *actMessageHistory, *actStatusHistory,
        *actDeleteContact;
    QAction *actExit, *actSettings, *actShowWindow;
    QAction *actExpandGroups, *actCollapseGroups, *actNewGroup, *actRemoveGroup, *actRenameGroup, *actClearGroup;
    QAction *actCut, *actCopy, *actCopyAll, *actPaste;
    // The history search: Ctrl+Shift+F over every conversation, and the contact menu's
    // "Поиск в переписке" in one.
    QAction *actSearchHistory, *actSearchConversation;

    // What other windows do for the main window's actions (set by the start-up; each optional).
    std::function<void()> OnShowSettings;
    std::function<void(TUser*)> OnShowMessageHistory;
    std::function<void(TUser*)> OnShowStatusHistory;
    // The signed-in account's id is known (each time the connection comes online, before the
    // start batch's messages are filed) / the account was forgotten (change of account).
    std::function<void(qint32 accountId)> OnSignedIn;
    std::function<void()> OnSignedOut;

    // The search window "Поиск по истории" (made on first use), shown for every conversation
    // or for the one with a contact.
    TfrmArchiveSearch* ArchiveSearch();
    void ShowArchiveSearch(TUser* contact = nullptr);

    // Restores the window from minimised or hidden state, shows it and brings it to the front.
    void ShowAndRaise();
    // The exit action of the "Выход" command, of closing without tray and of SIGTERM/SIGINT.
    // Options.xml and users.xml are written first, before the slow steps.
    void Exit();
    bool Terminating() const { return terminating_; }
    bool FirstActivationDone() const { return !firstActivation_; }
    // Applies the StayOnTop setting to the window level.
    void ApplyStayOnTop();
    // Binds the buttons and window behaviour to the settings (once; the first activation does it).
    void BindOptions();
    bool OptionsBound() const { return optionsBound_; }
    // The settings window's "Сменить учетную запись": disconnects, forgets the roster and the
    // groups, empties the contact tree, clears the login and the password (the stored one too)
    // and signs in again, which asks for the new account.
    void ChangeAccount();

    TCoreControl* Control() const { return control_.get(); }
    TApiCore* Api() const { return api_.get(); }
    TChatsHost* Chats() const { return chats_.get(); }
    TPopupCore* Popups() const { return popups_.get(); }
    TTreeModel* Tree() const { return tree_.get(); }
    TTreeView* TreeView() const { return treeView_; }
    TBuddyList* BuddyList() const { return buddyList_; }
    // The profile card of the contact under the mouse.
    TfrmUserInfo* HoverCard() const { return card_.get(); }
    TInformIcons* Feeds() const { return feeds_; }
    TRVStyle* StyleSheet() const { return style_.get(); }
    // The connection state line ("Авторизация…", "Онлайн", an error).
    QString StatusLine() const;

    // --- pages
    int ActivePage() const { return activePage_; }
    void ShowPage(int page);
    // The statuses page's news view from the controller's statuses.
    void RebuildNews();

    // --- the contact the actions work on
    TUser* ContextContact() const;
    // Opens the contact actions menu for a contact (from the list or the news view).
    void PopupContactMenu(TUser* contact, const QPoint& globalPos);
    // The rich-text menu for a view (cut and paste only for an editable one).
    void PopupRichTextMenu(TRichView* view, const QPoint& globalPos);
    // Prepares the menus as they are before they pop up (tests look at them).
    void PrepareContactMenu(TUser* contact);
    void PrepareGroupsMenu();

    // --- tray
    // The tray icon blinks every 400 ms while someone is unread; otherwise the timer only looks
    // now and then whether a tray appeared, to show the icon there.
    static constexpr int TrayBlinkMs = 400;
    static constexpr int TrayWatchMs = 2000;
    void TrayTick();
    void TrayClicked();
    bool TrayBlinkOn() const { return trayBlinkOn_; }
    const QTimer* TrayTimer() const { return trayTimer_; }
    // Recounts the unread messages for the tray's hint and the desktop launcher's count (at
    // once; changes of the unread lists ask for it on the next turn of the event loop).
    void UpdateUnreadCounts();
    TLauncherEntry* Launcher() const { return launcher_.get(); }

    // Milliseconds to wait at least after a connection error before signing in again; errors
    // that keep coming wait longer (the retry backoff), up to half a minute.
    int ReconnectDelayMs = 5000;
    // The pause the new attempt after the last connection error waits (0 before any error).
    int ReconnectPauseMs() const { return reconnectPauseMs_; }
    // How long after the first show the window waits for its activation before it starts
    // connecting anyway.
    int StartWithoutActivationMs = 1500;
    // Whether creating a main window starts the update check (tests switch it off).
    static inline bool StartUpdateCheck = true;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    class TWindowsForControl;
    void CreateControls();
    void CreateActions();
    void CreateMenus();
    // The service client's callbacks: the connection's state in the log panel, and the retry.
    void ConnectServiceCallbacks();
    // Binds the settings and starts connecting, once: at the first activation, or a moment
    // after the first show when no activation comes.
    void StartOnce();
    void FirstActivation();
    void ShowLogLine(const QString& text, bool error);
    void ConnectionError(const QString& text);
    void ToggleFilter();
    void OpenSitePage(const QString& path);
    void DeleteContact(TUser* contact);
    void ClearNotInListGroup();
    TBaseGroup* SelectedGroup() const;
    bool HasTray() const;
    void SaveFilesNow();

    bool firstActivation_ = true;
    bool terminating_ = false;
    bool optionsBound_ = false;
    int activePage_ = 0;
    bool trayBlinkOn_ = false;
    bool trayIdleIcon_ = false; // the idle icon is set
    qint32 contextContactId_ = 0;
    TRichView* richMenuView_ = nullptr;
    int accountChanges_ = 0; // a new attempt planned before a change is dropped
    QString credentialsNotice_; // told by the next sign-in window (after a wrong password)
    std::unique_ptr<TSkin> skin_;
    std::unique_ptr<TRVStyle> style_;
    std::unique_ptr<TTreeModel> tree_;
    TTreeView* treeView_ = nullptr;
    TBuddyList* buddyList_ = nullptr;
    TInformIcons* feeds_ = nullptr;
    TMainWindowOptions* windowOptions_ = nullptr; // a child of the window
    std::unique_ptr<TWindowsForControl> windowsForControl_;
    std::unique_ptr<TCoreControl> control_;
    std::unique_ptr<TChatsHost> chats_; // before the roster loads, after it is released
    std::unique_ptr<TApiCore> api_;
    std::unique_ptr<TfrmUserInfo> card_; // asks its profiles through api_
    std::unique_ptr<TPopupCore> popups_;
    std::unique_ptr<TfrmArchiveSearch> search_; // reaches the archive through chats_
    std::unique_ptr<TLauncherEntry> launcher_;
    bool unreadCountsDue_ = false;
    QTimer* newsTimer_ = nullptr;
    QTimer* onlineTimer_ = nullptr;
    QTimer* trayTimer_ = nullptr;
    QPointer<TCheckNewVersion> updateCheck_; // frees itself when done
    TRetryBackoff reconnectBackoff_;         // reset once online
    int reconnectPauseMs_ = 0;
};
