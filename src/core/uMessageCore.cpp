#include "uMessageCore.h"

#include "core/uMainThread.h"

TMessage::~TMessage() {
    // Copy first: leaving a list edits lists_.
    const auto lists = lists_;
    for (TSimpleMessageList* list : lists)
        list->MessageDestroyed(this);
}

// A message is the model's once it is filed in a list; before that its maker may be a worker.
void TMessage::AssertFiledInMainThread() const {
    if (!lists_.empty())
        AssertInMainThread();
}

void TMessage::SetUnread(bool unread) {
    AssertFiledInMainThread();
    if (unread)
        Flags |= FlagUnread;
    else
        Flags &= quint8(~FlagUnread);
}

void TMessage::SetOutbox(bool outbox) {
    AssertFiledInMainThread();
    if (outbox)
        Flags |= FlagOutbox;
    else
        Flags &= quint8(~FlagOutbox);
}

void TMessage::SetMessageID(qint32 id) {
    AssertFiledInMainThread();
    if (id == messageId_)
        return;
    const qint32 old = messageId_;
    messageId_ = id;
    for (TSimpleMessageList* list : lists_)
        list->MessageIDChanged(this, old);
}

TSimpleMessageList::~TSimpleMessageList() {
    // Done here, not in the base destructor, so that ItemRemoved still reaches this list.
    if (OwnsItems)
        ReleaseAll();
    else
        Clear();
}

void TSimpleMessageList::IndexInsert(TMessage* m, qint32 id) {
    byMessageId_[id].append(m);
}

void TSimpleMessageList::IndexErase(TMessage* m, qint32 id) {
    auto it = byMessageId_.find(id);
    if (it == byMessageId_.end())
        return;
    auto& bucket = it->second;
    for (int i = 0; i < bucket.size(); ++i)
        if (bucket[i] == m) {
            bucket.remove(i);
            break;
        }
    if (bucket.isEmpty())
        byMessageId_.erase(it);
}

void TSimpleMessageList::ItemAdded(TObjectID* item) {
    auto* m = static_cast<TMessage*>(item);
    m->lists_.append(this);
    IndexInsert(m, m->MessageID());
}

void TSimpleMessageList::ItemRemoved(TObjectID* item) {
    TTimedList<TMessage>::ItemRemoved(item);
    auto* m = static_cast<TMessage*>(item);
    IndexErase(m, m->MessageID());
    // One entry per time the message was added (a list may hold it twice).
    for (int i = 0; i < m->lists_.size(); ++i)
        if (m->lists_[i] == this) {
            m->lists_.remove(i);
            break;
        }
}

void TSimpleMessageList::MessageIDChanged(TMessage* m, qint32 oldId) {
    IndexErase(m, oldId);
    IndexInsert(m, m->MessageID());
}

void TSimpleMessageList::MessageDestroyed(TMessage* m) {
    while (Remove(m)) {
    }
}

TMessage* TSimpleMessageList::FindByMessageID(qint32 id) const {
    const auto it = byMessageId_.find(id);
    if (it == byMessageId_.end())
        return nullptr;
    const auto& bucket = it->second;
    if (bucket.size() == 1)
        return bucket[0];
    // Several messages share the id: the one placed last in the list wins, as a walk from
    // the end would find it.
    TMessage* best = nullptr;
    int bestIndex = -1;
    for (TMessage* m : bucket) {
        const int index = IndexOf(m);
        if (index > bestIndex) {
            bestIndex = index;
            best = m;
        }
    }
    return best;
}

TMessage* TSimpleMessageList::NewestIncoming() const {
    const auto& items = Items();
    for (std::size_t i = items.size(); i-- > 0;) {
        auto* m = static_cast<TMessage*>(items[i]);
        if (!m->IsOutbox())
            return m;
    }
    return nullptr;
}
