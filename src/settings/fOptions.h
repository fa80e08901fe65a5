#pragma once
// The settings window: every control is bound to one setting and writes each change at once
// (there is no OK or Cancel). Five pages chosen from a navigation list: general, contact list,
// notifications, sounds, connection. The frame and the bindings are in fOptions.cpp, the pages'
// controls in fOptionsPages.cpp.

#include <QDialog>

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;
class QStackedWidget;
class QToolButton;

class TfrmOptions : public QDialog {
    Q_OBJECT
public:
    explicit TfrmOptions(QWidget* parent = nullptr);
    ~TfrmOptions() override;

    static constexpr int PageCount = 5;
    static constexpr int ListStyleCount = 4;
    // The caption of a page: "Общие", "Список контактов", "Оповещение", "Звуки", "Подключение".
    static QString PageCaption(int index);
    // Shows the window (not modal) on one page and brings it forward; an index outside the
    // pages (LastShownPage) keeps the page last shown ("Оповещение" the first time).
    static constexpr int LastShownPage = -1;
    void ShowPage(int index);
    int CurrentPage() const;
    // Sets the contact-list settings of a ready-made style, 1 to 4.
    static void ApplyListStyle(int style);
    // Whether the contact-list area shows the style buttons (else the detailed settings).
    bool ListAreaShowsStyles() const;

    // Asked by "Сменить учетную запись"; whoever owns the connection sets it.
    std::function<void()> OnChangeAccount;
    // "Очистить историю на компьютере", after the user confirmed; whoever owns the archive sets it.
    std::function<void()> OnClearArchive;
    // Asks a yes/no question ("Да"/"Нет"); true for yes. Tests answer it themselves.
    std::function<bool(QWidget* parent, const QString& question)> AskYesNo;
    // The question of the clear button.
    static QString ClearArchiveQuestion();

    // Navigation and page area.
    QListWidget* lstPages;
    QStackedWidget* Pages;
    QLabel* lblVersion;

    // 0 "Общие"
    QPushButton* btnChangeAccount;
    QCheckBox* chkAutorun;
    QCheckBox* chkStayOnTop;
    QCheckBox* chkShowOnTaskbar;
    QCheckBox* chkMagnet;
    QCheckBox* chkCloseToTray;
    QCheckBox* chkUnreadGray;
    QComboBox* cbSmiles;
    QCheckBox* chkKeepArchive;
    QCheckBox* chkLoadWholeHistory;
    QPushButton* btnClearArchive;

    // 1 "Список контактов"
    QSlider* tbAlpha;
    QCheckBox* chkAlphaNoActive;
    QComboBox* cbListSort;
    QLabel* lblListArea;
    QPushButton* btnListArea;
    QStackedWidget* pgListArea;
    std::array<QToolButton*, ListStyleCount> btnStyles{}; // style 1 at index 0
    QComboBox* cbCaptionsPos;
    QCheckBox* chkShowStatus;
    QCheckBox* chkStateShow;
    QComboBox* cbStatePos;
    QCheckBox* chkUserpicShow;
    QComboBox* cbUserpicPos;
    QSlider* tbUserpicSize;
    QLabel* lblUserpicSize;

    // 2 "Оповещение"
    QCheckBox* chkUsePopup;
    QListWidget* lstPopups;
    QCheckBox* chkPopupOverFullscreen;

    // 3 "Звуки"
    QCheckBox* chkUseSound;
    QListWidget* lstSounds;

    // 4 "Подключение"
    QCheckBox* chkUseProxy;
    QLineEdit* edtProxyHost;
    QLineEdit* edtProxyPort;
    QCheckBox* chkProxyAuth;
    QLineEdit* edtProxyUser;
    QLineEdit* edtProxyPass;
    QCheckBox* chkProxyNTLM;

private:
    // A picture of the window in the program folder's "Images/Settings".
    static QString ImagePath(const QString& name);
    QWidget* CreateGeneralPage();
    QWidget* CreateContactListPage();
    QWidget* CreateNotificationsPage();
    QWidget* CreateSoundsPage();
    QWidget* CreateConnectionPage();
    void BindControls();
    void SetListAreaPage(bool styles);
    void btnChangeAccountClick();
    void btnClearArchiveClick();
};
