#pragma once
// The program's single client of the service. It owns the sign-in object, the long-poll
// listener, the status feed and the picture queue; runs the connection state machine; sends
// the start batch after sign-in and files its answer through the core controller; and offers
// one call per API method the windows need.

#include "core/uObjectID.h"
#include "core/uRetryBackoff.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QJsonDocument;
class TAPIThread;
class TCoreControl;
class TDraftStore;
class TRosterLoader;
class TSteppedWork;
class THTTPFileQueue;
class THttpReq;
class TNewsAPI;
class TOutbox;
class TMessage;
class TUser;
class TVKAuth;

class TApiCore : public QObject {
    Q_OBJECT
public:
    enum TState { StateOffline = 0, StateConnecting = 1, StateOnline = 2 };
    // Seconds after connecting during which presence changes stay quiet.
    static constexpr int QuietSeconds = 5;

    // The most API calls the service runs inside one execute request.
    static constexpr int MaxExecuteCalls = 25;

    // How long the destructor waits for the listener to end. It is told to end at once (a
    // poll in flight included), so this is only a bound for a listener that cannot.
    static constexpr int ListenerStopMs = 2000;

    // Starts loading users.xml into the controller's roster (read on a worker thread, filed in
    // steps); writes it again after each start batch and whenever a group command changed the
    // groups.
    explicit TApiCore(TCoreControl* control, QObject* parent = nullptr);
    // Stops the listener (waiting for it without serving the event loop), saves users.xml and
    // releases the roster.
    ~TApiCore() override;

    // Files what is left of users.xml at once.
    void WaitForRoster();
    // Writes users.xml now (once all of it was read).
    void SaveRosterNow();

    // Events (each optional).
    std::function<void(TApiCore*)> OnApiConnecting;
    std::function<void(TApiCore*)> OnApiConnected;
    std::function<void(TApiCore*, const QString& errorText)> OnApiError;
    std::function<void(TApiCore*)> OnWrongPassword;
    // The user cancelled signing in (the captcha window): no new attempt follows by itself.
    std::function<void(TApiCore*)> OnSignInCancelled;
    // Asked when the sign-in window was cancelled: the application is to end.
    std::function<void()> OnTerminateRequested;

    // Whether going online starts the long-poll listener (tools that only read answers, such
    // as the fuzz targets, switch it off so nothing polls).
    bool ListenerEnabled = true;

    int State() const { return state_.load(); }
    void SetState(int state);
    QDateTime ConnectedTime() const { return connectedTime_; }
    QString OwnDisplayName() const { return QStringLiteral("Я"); }
    qint32 OwnMemberId() const;
    bool RecentlyOnline() const;

    TCoreControl* Control() const { return control_; }
    TVKAuth& Auth() { return *auth_; }
    TNewsAPI& News() { return *news_; }
    THTTPFileQueue& PictureQueue() { return *pictures_; }
    // The sent messages the service has not confirmed yet, and what the chats' input boxes
    // keep: both opened for the account that signed in last at creation, and for each account
    // that signs in. Null while the core is taken apart.
    TOutbox* Outbox() const { return outbox_.get(); }
    TDraftStore* Drafts() const { return drafts_.get(); }
    TAPIThread* Listener() const { return listener_.get(); }

    // Signs in with the saved account, or asks for one; a cancelled question ends the program.
    void SignIn();
    void Disconnect();
    // Stops the long-poll listener and drops the roster and groups (the settings window's
    // account change).
    void ForgetAccount();

    // --- calls (each queues one request on the sign-in object's API queue and returns it)
    THttpReq* Call(const QString& method, const QStringList& parameters);
    THttpReq* StatusHistory(qint32 uid);
    THttpReq* AudioList();
    THttpReq* VideoList();
    THttpReq* PhotoList(int count, int offset);
    // count -1 leaves the count out.
    THttpReq* MessageHistory(qint32 uid, int offset, int count);
    // Several pages of count messages in one execute request (HistoryPagesCode).
    THttpReq* MessageHistoryPages(qint32 uid, int offset, int count, int pages);
    // A contact's history request (the contacts' history hook): pages of count messages from
    // offset back (TUser::AllPages: all of them: the first request's answer tells how many),
    // in as few requests as MaxExecuteCalls allows, all queued at once; filed as
    // ReadHistory files one page, in the order asked, a few pages per event-loop turn, each
    // page followed by the contact's history-loaded hook. A part that lacks a page ends the request
    // there (the parts after it are dropped). Returns the request's id (a THistoryRequestId).
    quint64 RequestHistory(qint32 uid, int offset, int count, int pages);
    // A call on the program's own behalf (filling the archive): it waits while any other
    // request of the queue does (THttpReq::Background).
    THttpReq* BackgroundCall(const QString& method, const QStringList& parameters);
    THttpReq* Profile(qint32 uid);
    THttpReq* LongPollServer();
    // getProfiles for the controller's pending ids (emptied); null when there are none.
    THttpReq* RequestUnknownProfiles();
    // messages.markAsRead for the contact's unread messages; null when there are none.
    THttpReq* MarkAsRead(TUser* contact);
    // Files the outgoing message at once (shown with the not-yet-confirmed mark) and hands it
    // to the outbox, which sends it until the service confirms it.
    TMessage* SendMessage(TUser* contact, const QString& text);
    THttpReq* SetOwnStatus(const QString& text);
    // Only online: a GET of the site's login page on the picture queue, to stay "online".
    void KeepOnline();

    // --- reading answers (public for the listener, the windows and tests)
    // Files the start batch's answer, all of it at once. An answer that cannot be read, or that
    // does not bring the connection online, is a connection error (OnApiError), after which the
    // main window signs in again; false then.
    bool ReadStartBatch(const QByteArray& body);
    // The same as the program files it: parsed on a worker thread, then filed in short steps of
    // the event loop (a large roster would otherwise hold the windows for a second), after
    // users.xml. Its contacts are announced one per step. "End apiExecute" in the trace tells
    // the end. Disconnecting or forgetting the account drops what is left.
    void FileStartBatch(const QByteArray& body);
    bool FilingStartBatch() const;
    // The length of the filing's steps (tests make them as short as they get).
    void SetStartBatchTurnMs(int ms);
    void ReadUserList(const QJsonValue& value, bool roster);
    void ReadUnreadMessages(const QJsonValue& value);
    void ReadHistory(qint32 uid, const QJsonValue& value);
    // One message of a history page (an object of messages.getHistory's answer) with the
    // contact uid, as the conversation files it (own: the signed-in user's id).
    static std::unique_ptr<TMessage> HistoryMessage(const QJsonObject& o, qint32 uid, qint32 own);
    // How many of the pages of a MessageHistoryPages answer came, counted up to the first
    // that did not.
    static int LeadingHistoryPages(const QJsonValue& response, int pages);
    // Queues the contact's picture download into its userpic file (nothing for an empty URL).
    void DownloadPicture(qint32 uid, const QString& url);
    // The start batch as sent (for tests and the local service).
    static QString StartBatchCode(qint32 ownId);
    // The profile card's request: the profile and the latest status of one contact.
    static QString ProfileCode(qint32 uid);
    // pages (1 to MaxExecuteCalls) calls of messages.getHistory, key "page<i>" asking count
    // messages from offset + i * count.
    static QString HistoryPagesCode(qint32 uid, int offset, int count, int pages);

private:
    struct THistoryPart;
    struct THistoryFetch;
    // Reads a part's answer once: its response and how many of its pages came.
    static void ReadHistoryPart(THistoryPart& part);
    // Queues pages more pages of the request, after those asked already.
    void AskHistoryPages(const std::shared_ptr<THistoryFetch>& fetch, int pages);
    // A request for all pages: the first part's answer tells the total; the rest goes out at once.
    void AskRestOfHistory(const std::shared_ptr<THistoryFetch>& fetch);
    // Files the pages that are ready, each followed by the hook, while the turn is short; the
    // rest follows in a later turn.
    void FileHistoryPage(const std::shared_ptr<THistoryFetch>& fetch);
    void SendStartBatch();
    void StartBatchFailed();
    void CancelStartBatch();
    // The steps that file a parsed start batch, in the order the answer is read.
    void PlanStartBatch(const std::shared_ptr<QJsonDocument>& doc);
    // The last step: the roster written (now, or on its own thread), the end told; false when
    // the batch left the connection offline.
    bool StartBatchFiled(bool saveNow);
    void ReadUser(const QJsonValue& user, bool roster);
    void ReadUnreadMessage(const QJsonValue& message);
    void StartListener();
    void ListenerFinished();
    // Tells the listener to end and waits for it (without the event loop), up to ListenerStopMs.
    void StopListener();

    TCoreControl* control_;
    std::atomic<int> state_{StateOffline};
    QDateTime connectedTime_;
    std::unique_ptr<TVKAuth> auth_;
    std::unique_ptr<TNewsAPI> news_;
    std::unique_ptr<THTTPFileQueue> pictures_;
    std::unique_ptr<TAPIThread> listener_;
    std::unique_ptr<TOutbox> outbox_;     // its requests live on the sign-in object's queue
    std::unique_ptr<TDraftStore> drafts_; // the chats write theirs as the contacts go
    quint64 nextHistoryRequest_ = 1;
    TRetryBackoff serverRetry_; // pause before asking again for a long-poll server
    // Each contact's latest messages.markAsRead request, and the latest getProfiles request
    // with the ids it asks for, while they exist.
    QHash<qint32, QPointer<THttpReq>> waitingMarks_;
    QPointer<THttpReq> waitingProfiles_;
    QStringList waitingProfileIds_;
    bool closing_ = false;  // the destructor runs: the state stays offline
    std::unique_ptr<TSteppedWork> filing_; // the start batch being filed
    std::unique_ptr<TRosterLoader> roster_;
    quint64 batchNumber_ = 0;          // the batch an answer parsed on the worker belongs to
    bool pendingBatch_ = false;        // a start batch is being parsed or filed
    bool batchOpen_ = false;           // the controller holds the batch's announcements
    bool batchWaitsForRoster_ = false; // planned, to be filed once users.xml is
};
