#pragma once
// TfrmHistory: the whole conversation with one contact in a window of its own, with a search.
// While it is open it asks for older messages in pages of PageSize until it holds the total
// the service reported: all of them at once (the service client bundles as many pages per
// request as the service allows, and once the first page told the total, asks for the rest);
// the pages are drawn as they arrive (RenderHistory).
//
// Drawing: what the window shows is always the contact's whole message list, message by
// message, as a full redraw would draw it. A page of older messages only adds messages before
// those shown (and new ones arrive after them), so RenderHistory draws just the added messages
// at the top and the bottom, keeping the user's distance from the bottom; anything else (a
// message filed between two shown ones, a changed name) redraws everything. Older messages are
// drawn in the event loop's next turns, newest first, up to OlderPerDraw per turn: the pages
// filed meanwhile go in together (each edit of the view moves everything below it, so fewer
// edits cost less), and a long answer never holds the window for long.

#include "core/uObjectID.h"
#include "platform/richtext/uRVDocument.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QLabel;
class QPushButton;
class QTimer;
class TFindDialog;
class TMessage;
class TMessageArchive;
struct TArchivedMessage;
class TRichView;
class TUser;

class TfrmHistory : public QWidget {
    Q_OBJECT
public:
    static constexpr int PageSize = 100;
    // Older messages drawn in one turn, in one edit of the view (which moves everything below).
    static constexpr int OlderPerDraw = 5 * PageSize;
    // ilStatus: incoming, outgoing.
    enum { IconIncoming = 0, IconOutgoing = 1 };

    // The style sheet is the main window's (FillMainStyleSheet) and outlives the window; ownName
    // gives the signed-in user's name for outgoing messages. Draws the history at once.
    TfrmHistory(TUser* contact, TRVStyle* style, std::function<QString()> ownName);
    ~TfrmHistory() override;

    TUser* Contact() const { return contact_; }
    // Asks for the next pages while the total is unknown or not reached, and draws what the
    // contact's message list holds now: what came after the shown messages at once, what came
    // before them in the next turns of the event loop (Drawing() until all is shown).
    void RenderHistory();
    // Older messages wait to be drawn in a later turn.
    bool Drawing() const { return drawLater_; }

    // Opens the find dialog, with the selection's first line as the text to look for.
    void Search();
    // One search step with the dialog's text and options; selects and shows the hit. Nothing
    // found: the note "Ничего не найдено", the selection stays.
    bool FindNext();
    // Shows a note to the user (a message box; tests record it instead).
    std::function<void(QWidget* parent, const QString& text)> ShowNote;

    // Off: every RenderHistory draws everything again (the plain algorithm; the tests and the
    // benchmark compare both).
    bool Incremental = true;
    // RenderHistory calls that drew everything again.
    int FullRenders() const { return fullRenders_; }
    // The picture of an ilStatus icon (16 x 16, with alpha).
    static QImage StatusIcon(int index);

    // --- the local archive
    // Selects a message's text as soon as it is drawn: at once when it is, else after each page
    // that arrives, until it is. It is found by its header (direction and time) and its text.
    void SelectMessage(TTimeStamp time, const QString& text, bool outbox);
    bool SelectionPending() const { return target_.has_value(); }
    // Offline reading: the archive (null while there is none) and whether the program is
    // connected; whoever creates the window sets both.
    std::function<TMessageArchive*()> ArchiveSource;
    std::function<bool()> Online;
    // While not connected, asks the archive for the conversation and draws it instead of the
    // messages held, when it has more of them; the label then says they come from the archive.
    void ReadArchiveIfOffline();
    // Connected again: the request that failed while offline is asked again (a failed request
    // is otherwise not repeated), and the conversation held is drawn instead of the archive's.
    void Reconnected();
    bool ShowsArchive() const { return !archived_.empty(); }

    TRichView* rveHistory;
    QLabel* Label1;
    QPushButton* btnSearch;
    QAction* actSearch;
    TFindDialog* fd;

private:
    struct TDrawn {
        const TMessage* message;
        TTimeStamp time;
        bool outbox;
    };
    void BuildControls(TRVStyle* style);
    // Whether the shown messages are one run of the list, and where it starts (-1: they are not).
    int ShownRunStart() const;
    // RenderAll, or RenderAdded when the shown messages are still a run of the list; older
    // messages are drawn only when olderNow (in a later turn).
    void Draw(bool olderNow);
    // Draw again in a later turn of the event loop (once, however often asked).
    void DrawLater();
    // Clears the view and draws the list from this index on (the older ones follow by turns).
    void RenderAll(int from);
    // Clears the view and draws `count` messages from `from` on, oldest first, keeping the
    // distance from the bottom.
    void RedrawMessages(int from, int count, const std::function<const TMessage*(int)>& at);
    // Newer messages at once; up to OlderPerDraw older ones when olderNow, the rest later.
    void RenderAdded(int runStart, bool olderNow);
    void RenderHistoryMessage(TRVWriter& writer, const TMessage* message, bool first);
    void UpdateLabelAndAsk();

    TUser* contact_;
    std::function<QString()> ownName_;
    TRVImageList ilStatus;
    int iconList_ = 0;
    std::vector<TDrawn> drawn_;
    QString drawnContactName_;
    QString drawnOwnName_;
    int fullRenders_ = 0;
    bool drawLater_ = false;
    // Messages held and total when this window last sent a request: a page that changed
    // neither (a failed request) is not asked again.
    int askedHeld_ = -1;
    int askedTotal_ = -2;

    // --- the local archive
    struct TTarget {
        TTimeStamp time;
        QString text;
        bool outbox;
    };
    bool SelectTarget();
    void TakeArchived(int ticket, const QList<TArchivedMessage>& messages);
    // Whether the archive's messages stay drawn (still offline); back online they give way.
    bool KeepArchiveView();
    std::optional<TTarget> target_;
    QTimer* retrySelection_ = nullptr; // once per event-loop turn after the view changed
    std::vector<std::unique_ptr<TMessage>> archived_; // drawn while offline
    int archiveTicket_ = -1;
};

// Redraws the contact's open message history window, if it has one (a page of history arrived).
void RefreshMessageHistory(TUser* contact);
// The program is connected again: the contact's open message history window, if it has one,
// asks again what failed meanwhile, and the conversation held replaces the archive's.
void ReconnectMessageHistory(TUser* contact);
