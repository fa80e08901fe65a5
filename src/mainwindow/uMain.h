#pragma once
#include <QWidget>

#include <functional>

// The main window: the program's hub. Its first activation starts the connection; its exit
// action ends the program; closing it hides it to the tray when CloseToTray is on.
class TfrmMain : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Starts the service connection; run once, at the first activation.
    std::function<void()> onConnect;
    // Disconnects from the service as part of the exit action.
    std::function<void()> onDisconnect;

    // Restores the window from minimised or hidden state, shows it and brings it to the front.
    void ShowAndRaise();
    // The exit action of the "Выход" command, of closing without tray and of SIGTERM/SIGINT.
    void Exit();
    bool Terminating() const { return terminating_; }
    bool FirstActivationDone() const { return !firstActivation_; }
    // Applies the StayOnTop setting to the window level.
    void ApplyStayOnTop();

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void FirstActivation();
    bool firstActivation_ = true;
    bool terminating_ = false;
};
