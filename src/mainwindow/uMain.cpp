#include "uMain.h"

#include "control/uCoreControl.h"
#include "control/uRosterFile.h"
#include "conversations/uChatsHost.h"
#include "core/uLog.h"
#include "core/uOptionsBase.h"
#include "images/uFonts.h"
#include "images/uSkins.h"
#include "mainwindow/uBuddyList.h"
#include "mainwindow/uMainWindowOptions.h"
#include "platform/tree/uTreeDelegate.h"
#include "platform/tree/uTreeModel.h"
#include "platform/tree/uTreeView.h"
#include "service/ApiCore.h"
#include "service/formUpdate.h"

#include "service/uNewsAPI.h"
#include "settings/fAccount.h"
#include "settings/fPlacement.h"
#include "settings/uOptions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QCloseEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

Q_LOGGING_CATEGORY(lcNotify, "taq.notify")

// What the controller asks of the windows. Popups and sounds are the notification layer's;
// until it is there they are only traced.
class TfrmMain::TWindowsForControl : public TCoreControlWindows {
public:
    explicit TWindowsForControl(TfrmMain* main) : main_(main) {}
    void PlaySound(int slot) override { qCInfo(lcNotify) << "sound" << slot; }
    void ShowMessagePopup(TUser* contact, const QString&) override {
        qCInfo(lcNotify) << "message popup" << contact->ID();
    }
    void ShowPresencePopup(TUser* contact, bool online) override {
        qCInfo(lcNotify) << "presence popup" << contact->ID() << online;
    }
    void ShowStatusPopup(TUser* contact, const QString&) override {
        qCInfo(lcNotify) << "status popup" << contact->ID();
    }
    bool AskCredentials() override { return ::AskCredentials(); }
    void SortContactTree() override { main_->SortTree(); }

private:
    TfrmMain* main_;
};

TfrmMain::TfrmMain(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Taq"));
    setFont(WindowFont());
    resize(436, 385);
    setMaximumWidth(600);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    windowOptions_ = new TMainWindowOptions(this);

    tree_ = std::make_unique<TTreeModel>();
    SetContactTree(tree_.get());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    treeView_ = new TTreeView(tree_.get(), this);
    treeView_->Delegate()->CustomPaint = [](QPainter* painter, const QStyleOptionViewItem& option, TTreeNode* node) {
        painter->save();
        const bool painted = PaintContactTreeRow(painter, option.rect, node->Object());
        painter->restore();
        return painted;
    };
    layout->addWidget(treeView_);
    logPanel_ = new QLabel(this);
    logPanel_->setFixedHeight(20);
    logPanel_->setAlignment(Qt::AlignCenter);
    logPanel_->hide();
    layout->addWidget(logPanel_);

    // The skin: icons for every button bound to a setting, and the contact list's background.
    skin_ = std::make_unique<TSkin>();
    SetSkin(skin_.get());
    skin_->OnChange = [this] {
        const QString background = skin_->ListBackgroundFile();
        if (!QFile::exists(background))
            return;
        QPalette pal = treeView_->viewport()->palette();
        pal.setBrush(QPalette::Base, QBrush(QPixmap(background)));
        treeView_->viewport()->setPalette(pal);
    };
    skin_->LoadIcons();
    SetControlImageSetter([](QObject* control, int imageIndex) {
        if (auto* button = qobject_cast<QAbstractButton*>(control); button && Skin())
            button->setIcon(Skin()->Icon(imageIndex));
    });

    TCheckNewVersion::SetWindowShower([](const QString& notes) {
        TfrmUpdate window;
        window.SetNotes(notes);
        window.exec();
    });
    if (StartUpdateCheck)
        updateCheck_ = TCheckNewVersion::Start();

    windowsForControl_ = std::make_unique<TWindowsForControl>(this);
    control_ = std::make_unique<TCoreControl>(windowsForControl_.get());
    chats_ = std::make_unique<TChatsHost>(control_.get());
    api_ = std::make_unique<TApiCore>(control_.get());
    chats_->SetApi(api_.get());
    api_->OnApiConnecting = [this](TApiCore*) {
        ShowLogLine(QStringLiteral("Авторизация…"), false);
    };
    api_->OnApiConnected = [this](TApiCore*) {
        reconnectBackoff_.Reset();
        logPanel_->hide();
        ShowLogLine(QStringLiteral("Онлайн"), false);
        logPanel_->hide();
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

    newsTimer_ = new QTimer(this);
    newsTimer_->setInterval(30000);
    connect(newsTimer_, &QTimer::timeout, this, [this] {
        if (api_->State() == TApiCore::StateOnline)
            api_->News().PollNewer();
    });
    newsTimer_->start();
    onlineTimer_ = new QTimer(this);
    onlineTimer_->setInterval(300000);
    connect(onlineTimer_, &QTimer::timeout, this, [this] { api_->KeepOnline(); });
    onlineTimer_->start();
}

TfrmMain::~TfrmMain() {
    TCheckNewVersion::StopAndWait(updateCheck_.data());
    if (TOptions* o = Options())
        CapturePlacement(o->MainForm, this);
    api_.reset();
    control_.reset();
    chats_.reset();
    if (ContactTree() == tree_.get())
        SetContactTree(nullptr);
    SetControlImageSetter(nullptr);
    if (Skin() == skin_.get())
        SetSkin(nullptr);
}

QString TfrmMain::StatusLine() const { return logPanel_->text(); }

void TfrmMain::ShowLogLine(const QString& text, bool error) {
    logPanel_->setStyleSheet(error ? QStringLiteral("color: #c0392b;") : QString());
    logPanel_->setText(text);
    logPanel_->show();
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

void TfrmMain::SortTree() {
    // The contact list's own order; until it is there, groups by their ids.
    tree_->Sort([](TTreeNode*, TTreeNode*) { return 0; });
}

void TfrmMain::ApplyStayOnTop() { windowOptions_->ApplyWindowFlags(); }

void TfrmMain::ChangeAccount() {
    if (terminating_)
        return;
    ++accountChanges_;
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
    if (e->type() == QEvent::WindowActivate && firstActivation_) {
        // Connecting may open a modal window, which must not run inside the activation event.
        firstActivation_ = false;
        QTimer::singleShot(0, this, &TfrmMain::FirstActivation);
    }
    return QWidget::event(e);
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
    QCoreApplication::processEvents();
    if (api_) {
        if (api_->State() == TApiCore::StateOnline)
            hide();
        api_->OnApiError = nullptr;
        api_->Disconnect();
    }
    newsTimer_->stop();
    onlineTimer_->stop();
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
    const bool toTray = Options() && Options()->CloseToTray->Value() && QSystemTrayIcon::isSystemTrayAvailable();
    e->ignore();
    if (toTray || terminating_) {
        hide();
        return;
    }
    Exit();
}

void TfrmMain::changeEvent(QEvent* e) {
    // Minimising hides the window into the tray, when there is a tray to come back from.
    if (e->type() == QEvent::WindowStateChange && isMinimized() && QSystemTrayIcon::isSystemTrayAvailable())
        QTimer::singleShot(0, this, &QWidget::hide);
    QWidget::changeEvent(e);
}

void TfrmMain::showEvent(QShowEvent* e) {
    if (TOptions* o = Options())
        ApplyPlacement(o->MainForm, this);
    QWidget::showEvent(e);
}

void TfrmMain::hideEvent(QHideEvent* e) {
    if (TOptions* o = Options(); o && !e->spontaneous())
        CapturePlacement(o->MainForm, this);
    QWidget::hideEvent(e);
}
