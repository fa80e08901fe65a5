// The main window's side of the connection: what the service client's callbacks show in the
// log panel (connecting, online, a wrong password, an error), the wait and the new attempt after
// an error, the first activation that starts connecting, and the change of account.
#include "uMain.h"

#include "conversations/uChatsHost.h"
#include "core/uLog.h"
#include "mainwindow/uInformIcons.h"
#include "mainwindow/uLogPanel.h"
#include "platform/tree/uTreeModel.h"
#include "service/ApiCore.h"
#include "settings/uOptions.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

void TfrmMain::ConnectServiceCallbacks() {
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
        // The sign-in window that asks again says why, where the person looks.
        credentialsNotice_ = QStringLiteral("Неверный логин или пароль");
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
    // The wait is the fixed 5 s after an error, or longer while the errors go on: the retry
    // backoff (1 s doubling to 30 s, with jitter, reset once online) is our decided change to
    // the fixed wait, so a service that is down is not asked again every five seconds for
    // ever. The pause runs on the event loop, so timers, tray clicks and popups go on
    // meanwhile, and the new attempt starts outside the failed attempt's completion.
    reconnectPauseMs_ = std::max(ReconnectDelayMs, reconnectBackoff_.NextDelayMs());
    QTimer::singleShot(reconnectPauseMs_, this, [this, account = accountChanges_] {
        // An account change since the error has signed in afresh.
        if (terminating_ || !api_ || account != accountChanges_)
            return;
        ShowLogLine(QStringLiteral("Соедиенине…"), false);
        api_->SignIn();
    });
}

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

void TfrmMain::StartOnce() {
    if (!firstActivation_)
        return;
    // Connecting may open a modal window, which must not run inside the activation event.
    firstActivation_ = false;
    BindOptions();
    QTimer::singleShot(0, this, &TfrmMain::FirstActivation);
}

void TfrmMain::FirstActivation() {
    ApplyStayOnTop();
    QCoreApplication::processEvents();
    if (terminating_)
        return;
    api_->SignIn();
}
