#pragma once
#include "service/uCheckNewVersion.h"
#include "service/uRetryBackoff.h"
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QTimer;
class TApiCore;
class TCheckNewVersion;
class TChatsHost;
class TCoreControl;
class TMainWindowOptions;
class TSkin;
class TTreeModel;
class TTreeView;

// The main window: the program's hub. It creates the controller and the service client,
// starts the connection at its first activation, shows the connection state, hosts the
// contact tree, ends the program with its exit action and hides to the tray on close when
// CloseToTray is on and there is a tray.
class TfrmMain : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    // Stores the placement, then releases the service client (which writes users.xml) and
    // the controller.
    ~TfrmMain() override;

    // Restores the window from minimised or hidden state, shows it and brings it to the front.
    void ShowAndRaise();
    // The exit action of the "Выход" command, of closing without tray and of SIGTERM/SIGINT.
    // Options.xml and users.xml are written first, before the slow steps.
    void Exit();
    bool Terminating() const { return terminating_; }
    bool FirstActivationDone() const { return !firstActivation_; }
    // Applies the StayOnTop setting to the window level.
    void ApplyStayOnTop();
    // The settings window's "Сменить учетную запись": disconnects, forgets the roster and the
    // groups, empties the contact tree, clears the login and the password (the stored one too)
    // and signs in again, which asks for the new account.
    void ChangeAccount();

    TCoreControl* Control() const { return control_.get(); }
    TApiCore* Api() const { return api_.get(); }
    TChatsHost* Chats() const { return chats_.get(); }
    TTreeModel* Tree() const { return tree_.get(); }
    TTreeView* TreeView() const { return treeView_; }
    // The connection state line ("Авторизация…", "Онлайн", an error).
    QString StatusLine() const;
    // Milliseconds to wait at least after a connection error before signing in again; errors
    // that keep coming wait longer (the retry backoff), up to half a minute.
    int ReconnectDelayMs = 5000;
    // Whether creating a main window starts the update check (tests switch it off).
    static inline bool StartUpdateCheck = true;

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    class TWindowsForControl;
    void FirstActivation();
    void ShowLogLine(const QString& text, bool error);
    void ConnectionError(const QString& text);
    void SortTree();
    void SaveFilesNow();

    bool firstActivation_ = true;
    bool terminating_ = false;
    int accountChanges_ = 0; // a new attempt planned before a change is dropped
    std::unique_ptr<TSkin> skin_;
    std::unique_ptr<TTreeModel> tree_;
    TTreeView* treeView_ = nullptr;
    TMainWindowOptions* windowOptions_ = nullptr; // a child of the window
    QLabel* logPanel_ = nullptr;
    std::unique_ptr<TWindowsForControl> windowsForControl_;
    std::unique_ptr<TCoreControl> control_;
    std::unique_ptr<TChatsHost> chats_; // before the roster loads, after it is released
    std::unique_ptr<TApiCore> api_;
    QTimer* newsTimer_ = nullptr;
    QTimer* onlineTimer_ = nullptr;
    QPointer<TCheckNewVersion> updateCheck_; // frees itself when done
    TRetryBackoff reconnectBackoff_;         // reset once online
};
