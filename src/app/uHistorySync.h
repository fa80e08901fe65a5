#pragma once
// Fills the signed-in account's archive with the whole history of every conversation, quietly:
// the roster's contacts and every contact the archive or the unread list knows, the most
// recently active first, through the API queue below everything the person asks for
// (THttpReq::Background). A request is one execute of PagesPerRequest pages of PageSize
// messages: a conversation whose length is not known yet gets one page (which tells it, and
// is all an empty conversation costs), one whose length is known gets the pages it still lacks,
// and the rest of the request goes to the next conversations. One request at a time; the next is
// asked once the archive has filed the answer and how far back each conversation is now held
// whole (its reach), so a restart resumes where it was and asks again only for what the file
// does not hold. A conversation is done at its first message.
//
// Pages are asked by their offset from the newest message: messages that arrive meanwhile only
// move the pages back, so a page may repeat a few messages (filed once) but never skips one.

#include "archive/uMessageArchive.h"
#include "core/uRetryBackoff.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

class QTimer;
class TApiCore;
class THttpReq;

class THistorySync : public QObject {
    Q_OBJECT
public:
    static constexpr int PageSize = 100;
    static constexpr int PagesPerRequest = 25;

    // Starts at once: reads the reach of every conversation from the archive, then fetches.
    THistorySync(TApiCore& api, TMessageArchive& archive, QObject* parent = nullptr);
    // The request in flight is dropped: nothing more is asked.
    ~THistorySync() override;

    // The conversations known so far, and those held whole.
    int Total() const { return int(conversations_.size()); }
    int Done() const { return done_; }
    // Known (the archive answered) and every conversation held whole.
    bool Finished() const { return loaded_ && done_ == Total(); }
    // Whether a conversation is held whole (false for one not known).
    bool IsWhole(qint32 contactId) const;
    // How many conversations are not held whole yet (all of them while the archive has not
    // answered: -1 then).
    int Pending() const { return loaded_ ? Total() - done_ : -1; }
    // The requests asked so far.
    int Requests() const { return requests_; }

    // "История: загружено N из M бесед" while it runs; empty once everything is held.
    QString ProgressText() const;

signals:
    // Done or Total changed.
    void Progress();

private:
    struct TConversation {
        qint32 uid = 0;
        qint32 held = 0; // the newest `held` messages are archived
        bool whole = false;
        qint32 newest = 0; // the time of its newest known message: the most recent go first
        qint64 total = -1; // its length as the service last told it (-1: not known)
    };
    struct TPage {
        qint32 uid = 0;
        int offset = 0;
    };

    void ReachLoaded(int ticket, bool ok, const QList<TConversationReach>& reaches);
    // Lists the contacts of the roster and the unread list that are not listed yet.
    void TakeContacts();
    void Add(qint32 uid, qint32 held, bool whole, qint32 newest);
    void AskNext();
    void Answered(const QByteArray& body);
    void Flushed(int ticket);
    void RetryLater();

    TApiCore& api_;
    TMessageArchive& archive_;
    std::vector<TConversation> conversations_;
    QHash<qint32, std::size_t> index_;
    QPointer<THttpReq> request_;
    std::vector<TPage> asked_; // the pages of the request in flight, in order
    int requests_ = 0;
    int reachTicket_ = -1;
    int flushTicket_ = -1;
    bool loaded_ = false;
    int done_ = 0;
    TRetryBackoff backoff_;
    QTimer* retry_;
};
