#pragma once
// The sign-in window: asks for the login and password, with the "save password" switch and a
// button that opens the settings window on its connection page. Above the fields it can tell
// why it asks again (a wrong password); under the switch, that no password can be saved when
// there is no credential store (the switch is then disabled).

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

    // Shows a line above the fields ("Неверный логин или пароль"); an empty text hides it.
    void SetNotice(const QString& text);
    static QString NoStoreText();

    QLabel* imgBanner;
    QLabel* lblNotice;
    QLineEdit* edtLogin;
    QLineEdit* edtPassword;
    QToolButton* btnProxy;
    QCheckBox* chkSavePassword;
    QLabel* lblNoStore;
    QPushButton* btnConnect;

private:
    void btnProxyClick();
    // The window's height fits what it shows, never less than its usual 259 pixels.
    void FitHeight();
};

// Asks the user for the login and password (on the main thread, modal), prefilled from the
// settings' account, with a notice above the fields when one is given (why it asks again); on
// confirmation stores them there. Returns whether the user confirmed; false at once when an
// account window is already open.
bool AskCredentials(const QString& notice = QString());
