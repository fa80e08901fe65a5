#pragma once
// Messages between the signed-in user and one contact, and the lists that hold them.

#include "core/uObjectID.h"

#include <QVarLengthArray>

#include <unordered_map>

class TSimpleMessageList;

// Who, what, when: the shape a message and a status share.
class TMessageBlank : public TTimedObject {
public:
    explicit TMessageBlank(TTimeStamp time, const QString& text = QString(), qint32 contactId = -1)
        : TTimedObject(time), Text(text), ContactID(contactId) {}

    QString Text;     // plain text, already decoded
    qint32 ContactID; // the other party of a message, the author of a status; -1 until set
};

// How far a message the user wrote is on its way to the service. The outbox that sends it
// keeps this up to date; a message no outbox keeps (received, confirmed, or filed without one)
// stays None.
enum class TSendState : quint8 {
    None,
    Pending, // not tried yet, or a try is under way
    Waiting, // a try failed; the next one is due at RetryAtMs
    Failed,  // the service refused it for good; it is not tried again
};

struct TSending {
    TSendState State = TSendState::None;
    // A try went out whose outcome is not known: the service may hold the message already.
    bool MaybeSent = false;
    qint64 RetryAtMs = 0; // Waiting: milliseconds since the epoch
};

class TMessage : public TMessageBlank {
public:
    enum : quint8 { FlagUnread = 1, FlagOutbox = 2 };

    explicit TMessage(TTimeStamp time, const QString& text = QString(), qint32 contactId = -1)
        : TMessageBlank(time, text, contactId) {}
    // Leaves every message list that still holds it, so no list keeps a released message.
    ~TMessage() override;

    quint8 Flags = 0;
    TSending Sending;

    bool IsUnread() const { return Flags & FlagUnread; }
    bool IsRead() const { return !IsUnread(); }
    bool IsOutbox() const { return Flags & FlagOutbox; }
    bool IsIncoming() const { return !IsOutbox(); }
    void SetUnread(bool unread);
    void SetOutbox(bool outbox);

    // The service's message number; -1 until known. The lists holding the message follow a change.
    qint32 MessageID() const { return messageId_; }
    void SetMessageID(qint32 id);

private:
    friend class TSimpleMessageList;
    void AssertFiledInMainThread() const;
    qint32 messageId_ = -1;
    QVarLengthArray<TSimpleMessageList*, 4> lists_; // the message lists holding this message
};

// A time-ordered list of messages with a lookup by message id.
class TSimpleMessageList : public TTimedList<TMessage> {
public:
    ~TSimpleMessageList() override;

    // The later-positioned message among those with this message id, or null.
    TMessage* FindByMessageID(qint32 id) const;
    // The newest message that is not outbox, or null.
    TMessage* NewestIncoming() const;

protected:
    void ItemAdded(TObjectID* item) override;
    void ItemRemoved(TObjectID* item) override;

private:
    friend class TMessage;
    void IndexInsert(TMessage* m, qint32 id);
    void IndexErase(TMessage* m, qint32 id);
    void MessageIDChanged(TMessage* m, qint32 oldId);
    void MessageDestroyed(TMessage* m);

    // Keyed by the id itself (no scrambling hash): message ids mostly grow one by one, so
    // neighbouring ids land in neighbouring buckets and a large index stays cache-friendly.
    std::unordered_map<qint32, QVarLengthArray<TMessage*, 1>> byMessageId_;
};

// One contact's conversation.
class TMessageList : public TSimpleMessageList {
public:
    // The conversation's total length as the service last reported it; -1 until reported.
    qint32 HistoryCount = -1;
    bool HistoryComplete() const { return HistoryCount != -1 && Count() >= HistoryCount; }
};
