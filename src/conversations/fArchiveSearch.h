#pragma once
// TfrmArchiveSearch, "Поиск по истории": a search over every message the program has kept in
// its local archive, in all conversations or in one. The list follows the query as the user
// types: a short pause after the last key asks the archive, which searches on its own thread;
// an answer to a query that is no longer the newest is dropped. Hits come newest first.
// Enter or a double click opens the hit in the contact's message history window; Escape closes.

#include "archive/uMessageArchive.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTimer;
class TArchiveHitsModel;
class TPickerListView;

class TfrmArchiveSearch : public QWidget {
    Q_OBJECT
public:
    // archive: the signed-in account's archive, asked at every search (null while there is none:
    // the setting is off or nobody signed in yet).
    explicit TfrmArchiveSearch(std::function<TMessageArchive*()> archive, QWidget* parent = nullptr);
    ~TfrmArchiveSearch() override;

    static constexpr int ResultLimit = 200;

    // The texts shown instead of the list.
    static QString EmptyArchiveText() { return QStringLiteral("История на этом компьютере пуста"); }
    static QString NoHitText() { return QStringLiteral("Ничего не найдено"); }
    static QString NoQueryText() { return QStringLiteral("Введите слова для поиска"); }
    static QString SearchingText() { return QStringLiteral("Поиск…"); }

    // What the search covers, under the results: "Поиск по всей истории" when every
    // conversation searched is held whole, "Поиск по загруженной истории: N бесед ещё
    // загружаются" when N are not yet; nothing when that is not known.
    static QString WholeHistoryText() { return QStringLiteral("Поиск по всей истории"); }
    static QString PartialHistoryText(int pending) {
        return QStringLiteral("Поиск по загруженной истории: %1 бесед ещё загружаются").arg(pending);
    }
    // How many of the conversations searched (one contact's, or -1: all) are not held whole
    // yet; -1 when that is not known.
    using TPendingSource = std::function<int(qint32 contactId)>;
    // The archive's filling: its progress line (empty: none shown) and what is held whole.
    void SetCoverage(const QString& progress, TPendingSource pending);
    QString CoverageText() const;
    QString ProgressText() const;

    // Limits the search to the conversation with one contact (0: every conversation). The
    // check box "Только переписка: <name>" then lets the user widen it again.
    void SetContact(qint32 contactId);
    // The conversation searched (-1: all).
    qint32 ContactFilter() const;
    // Shows the window, brings it forward and puts the focus in the query box.
    void ShowAndFocus();

    // Asks the archive now (the typing pause does it by itself).
    void Search();
    // Opens the hit of a row (OnOpenHit).
    void OpenHit(int row);
    const QList<TArchiveHit>& Hits() const;
    // The ticket of the newest question asked (-1: none is waited for).
    int PendingTicket() const { return ticket_; }
    // What the window says instead of the list (empty while hits are shown).
    QString InfoText() const;

    // Opens a hit: the contact's message history window with the message selected. By default
    // OpenInHistory.
    std::function<void(const TArchivedMessage&)> OnOpenHit;
    // Opens the contact's message history window (created when missing) and asks it to select
    // the message once it is drawn. False when the contact is not known or has no window.
    static bool OpenInHistory(const TArchivedMessage& message);

    // Milliseconds between the last key and the search.
    int TypingPauseMs = 200;

    QLineEdit* edtQuery;
    QCheckBox* chkThisConversation;
    TPickerListView* vHits;
    QLabel* lblInfo;
    QStackedWidget* pgResults;
    QLabel* lblCoverage;
    QLabel* lblProgress;
    QAction* actClose;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void TakeHits(int ticket, const QList<TArchiveHit>& hits);
    void ShowInfo(const QString& text);
    void Attach(TMessageArchive* archive);
    bool OpenCurrentHit();
    void ShowCoverage();

    std::function<TMessageArchive*()> archiveSource_;
    TPendingSource pending_;
    QPointer<TMessageArchive> archive_;
    TArchiveHitsModel* model_;
    QTimer* typingPause_;
    qint32 contactId_ = 0;
    int ticket_ = -1;
};
