#pragma once
// The sign-in window: asks for the login and password, with the "save password" switch and a
// button that opens the settings window on its connection page.

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class TfrmAccount : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAccount(QWidget* parent = nullptr);
    ~TfrmAccount() override;

    // Opens the settings window on a page; set by whoever owns that window.
    static void SetOptionsPageOpener(std::function<void(int pageIndex)> opener);
    // The settings page that holds the proxy settings ("Подключение").
    static constexpr int ProxyPageIndex = 4;
    // Whether an account window exists right now.
    static bool IsOpen();

    QLabel* imgBanner;
    QLineEdit* edtLogin;
    QLineEdit* edtPassword;
    QToolButton* btnProxy;
    QCheckBox* chkSavePassword;
    QPushButton* btnConnect;

private:
    void btnProxyClick();
};

// Asks the user for the login and password (on the main thread, modal), prefilled from the
// settings' account; on confirmation stores them there. Returns whether the user confirmed;
// false at once when an account window is already open.
bool AskCredentials();
