#pragma once
// The outbox: every message the user sends is kept here until the service confirms it, and the
// account's outbox file (control/uOutboxFile.h) is written at every change, so a message sent
// just before a crash, a kill or a power cut goes out at the next start.
//
// Messages to one contact go out one at a time, in the order written. A try that fails is made
// again after a pause that grows from 1 s to 30 s (TRetryBackoff), and at once when the
// program comes online again or the service answered another send. Nothing is sent twice:
// when a try's outcome is not known (the answer was lost, cut or late, or the program ended
// meanwhile), the conversation's newest messages are looked at first, and an outgoing copy of
// the same text sent since that try began is taken as the confirmation. A message the service
// refuses for good is marked failed and not tried again until the user asks for it.
//
// The message's TSending (core/uMessageCore.h) tells the chat what the outbox does with it.

#include "control/uCoreControl.h"
#include "control/uOutboxFile.h"
#include "core/uRetryBackoff.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <map>
#include <memory>
#include <vector>

class TApiCore;
class THttpReq;

class TOutbox : public QObject, private TMessageListener {
    Q_OBJECT
public:
    // A try without an answer for this long counts as one whose outcome is not known: the
    // message shows that it waits, and the conversation is looked at (the try goes on).
    static constexpr int DefaultAnswerTimeoutMs = 30000;
    // A try without an answer for this long is given up (its request aborted).
    static constexpr int DefaultAbandonMs = 120000;
    // How much earlier than a try's start (our clock corrected to the service's) the service's
    // copy may be stamped.
    static constexpr int ClockSlackSeconds = 30;
    // Messages asked per look at the conversation.
    static constexpr int CheckPageSize = 100;

    // What the service said to a try, as far as the outbox is concerned.
    enum class TOutcome {
        Sent,    // the message's id came back
        Refused, // an API error about the message itself: not tried again
        NotSent, // the service surely does not hold it (no connection, an API error of the call)
        Unknown, // it may hold it: the conversation is looked at before another try
    };
    static TOutcome ReadSendAnswer(int errorCode, int status, const QByteArray& body, qint32& messageId);

    TOutbox(TApiCore& core, TCoreControl& control);
    // Requests in flight are dropped; the file stays as last written.
    ~TOutbox() override;

    int AnswerTimeoutMs = DefaultAnswerTimeoutMs;
    int AbandonMs = DefaultAbandonMs;
    // The pauses between tries of one contact's messages (tests make them short).
    int FirstPauseMs = TRetryBackoff::FirstStepMs;
    int LastPauseMs = TRetryBackoff::LastStepMs;

    // Reads the account's file and shows its messages in their conversations (nothing changes
    // for the account open already). The messages of an account open before leave the view.
    void OpenAccount(qint32 account);
    // The account was forgotten: its messages leave the view, its file stays for its next
    // sign-in.
    void CloseAccount();
    qint32 Account() const { return account_; }
    QString FilePath() const;

    // Keeps a message just filed with TCoreControl::AddOutgoing and sends it when its turn comes.
    void Add(TMessage* message);
    // The program is online: every message that waits is tried now.
    void WentOnline();
    // "Отправить снова": a message that waits or failed is tried now; one whose try is under
    // way is tried again without a pause should that try fail.
    void SendNow(TMessage* message);
    // "Удалить": the message leaves the outbox and its conversation.
    void Remove(TMessage* message);

    int Count() const { return int(entries_.size()); }
    bool Holds(const TMessage* message) const;

private:
    struct TEntry;
    struct TQueue {
        TRetryBackoff backoff;
        std::unique_ptr<QTimer> retry;
    };

    void MessageFiled(const TMessage&) override {}
    void SendConfirmed(const TMessage& message) override;
    void ReadStateChanged(const TMessage&) override {}

    std::unique_ptr<TEntry> MakeEntry(TOutboxRecord record, TMessage* message);
    bool Online() const;
    // Now by the service's clock.
    TTimeStamp ServiceNow() const;
    TEntry* Find(const QString& key) const;
    TEntry* Find(const TMessage* message) const;
    // The contact's message whose turn it is: the oldest kept that did not fail.
    TEntry* Head(qint32 contact) const;
    TQueue& QueueOf(qint32 contact);
    // Takes the next step of the contact's head message, when nothing is under way.
    void Pump(qint32 contact);
    void PumpLater(qint32 contact);
    void StartSend(TEntry* entry);
    void SendStarted(const QString& key);
    void SendDone(const QString& key, THttpReq* request);
    void AnswerOverdue(const QString& key);
    void StartCheck(TEntry* entry);
    void CheckDone(const QString& key, THttpReq* request);
    // The next try after a pause; the message shows that it waits.
    void Retry(TEntry* entry);
    // The service holds the message with this id.
    void Resolved(TEntry* entry, qint32 messageId);
    enum class TWrite {
        Now,  // before anything else happens (what must survive a crash at once)
        Soon, // at the end of this turn of the event loop, with the other changes of the turn
    };
    // Forgets the entry (and aborts its requests); the file is written.
    void Drop(TEntry* entry, TWrite when);
    // A send was answered: the service is there, so the others waiting go now.
    void WakeOthers(qint32 contact);
    void ShowState(TEntry* entry, TSendState state);
    void Save(TWrite when);
    void WriteNow();

    TApiCore& core_;
    TCoreControl& control_;
    qint32 account_ = 0;
    std::vector<std::unique_ptr<TEntry>> entries_; // in the order written
    std::map<qint32, TQueue> queues_;
    bool dirty_ = false;          // the file lags behind
    bool writeScheduled_ = false; // a write at the end of the turn is asked already
};
