#include "uMain.h"

#include "core/uLog.h"
#include "settings/fPlacement.h"
#include "settings/uOptions.h"

#include <QApplication>
#include <QCloseEvent>
#include <QSystemTrayIcon>
#include <QTimer>

TfrmMain::TfrmMain(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Taq"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    resize(436, 385);
    setMaximumWidth(600);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
}

TfrmMain::~TfrmMain() {
    if (TOptions* o = Options())
        CapturePlacement(o->MainForm, this);
}

void TfrmMain::ApplyStayOnTop() {
    const bool onTop = Options() && Options()->StayOnTop->Value();
    if (bool(windowFlags() & Qt::WindowStaysOnTopHint) == onTop)
        return;
    const bool wasVisible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (wasVisible)
        show();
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
    if (onConnect)
        onConnect();
}

void TfrmMain::Exit() {
    if (terminating_)
        return;
    QCoreApplication::processEvents();
    if (onDisconnect)
        onDisconnect();
    terminating_ = true;
    hide();
    QCoreApplication::quit();
}

void TfrmMain::closeEvent(QCloseEvent* e) {
    const bool toTray = Options() && Options()->CloseToTray->Value() && QSystemTrayIcon::isSystemTrayAvailable();
    if (toTray || terminating_) {
        hide();
        e->ignore();
        return;
    }
    e->ignore();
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
