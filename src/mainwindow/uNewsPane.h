#pragma once
// The statuses page of the main window: the user's own status in an editable box ("Мой статус:",
// the "Отправить" button and a line with the remaining length or the status's age) above the
// news view, which lists the friends' statuses of the status feed, newest first.

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class TCoreControl;
class TRVStyle;
class TRichEdit;
class TRichView;
class TStatus;
class TUser;
class TUserImageList;

class TNewsPane : public QWidget {
    Q_OBJECT
public:
    static constexpr int MaxStatusLength = 255;
    static inline const QString Placeholder = QStringLiteral("Что у Вас нового?");

    // The style sheet is the main window's and must outlive the pane.
    TNewsPane(TRVStyle* style, QWidget* parent = nullptr);
    ~TNewsPane() override;

    QWidget* StatusPanel;
    QLabel* lblCaption;
    TRichEdit* StatusBox;
    QLabel* lblTime;
    QPushButton* btnSend;
    TRichView* NewsView;

    // The signed-in user's latest status (may be null).
    std::function<TStatus*()> OwnStatus;
    // Sets the user's status.
    std::function<void(const QString&)> OnSendStatus;
    // The user clicked an author's picture in the news view.
    std::function<void(TUser*)> OnAuthorClicked;
    // The news view was scrolled to its very bottom.
    std::function<void()> OnOlderWanted;

    // Clears the news view and fills it anew from the statuses (oldest first in the list, shown
    // newest first); a line "Подгружаем статусы…" follows while more can come.
    void Rebuild(const std::vector<TStatus*>& statuses, bool endReached);
    void ClearNews();

    // The status box's rules, run on every change of its text.
    void StatusChanged();
    // Shows the own status (or the placeholder) in the box.
    void ReloadStatus();
    // Sends the box's text as the new status, then reloads.
    void SendStatus();
    QString StatusText() const;
    bool Edited() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void AddEntry(TUser* author, TStatus* status);
    void SetBoxMargins(int pixels);
    void NewsScrolled();

    TRVStyle* style_;
    std::unique_ptr<TUserImageList> userpics_;
    bool reloading_ = false;
};
