#pragma once
// Identified and timed objects, the list kept sorted by identifier, the time-ordered list with
// new-item subscribers, and the time helpers every layer uses to stamp and show times.

#include "core/uMainThread.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <vector>

// Whole seconds since 1970-01-01 00:00 UTC.
using TTimeStamp = qint32;

// An object that carries one identifier, fixed at construction.
class TObjectID {
public:
    explicit TObjectID(qint32 id) : id_(id) {}
    virtual ~TObjectID() = default;
    TObjectID(const TObjectID&) = delete;
    TObjectID& operator=(const TObjectID&) = delete;

    qint32 ID() const { return id_; }

private:
    qint32 id_;
};

// An object whose identifier is its time stamp. Objects made in the same second share it.
class TTimedObject : public TObjectID {
public:
    explicit TTimedObject(TTimeStamp time) : TObjectID(time) {}
    TTimeStamp Time() const { return ID(); }
};

// A list of objects kept in ascending order of identifier. With OwnsItems set, releasing the
// list releases its items, the last first.
class TObjectIDList {
public:
    TObjectIDList() = default;
    virtual ~TObjectIDList();
    TObjectIDList(const TObjectIDList&) = delete;
    TObjectIDList& operator=(const TObjectIDList&) = delete;

    bool OwnsItems = false;

    // Inserts by the insertion rule: a new item goes after equal items at the end of the
    // list (also when every item is equal), second when the first item is equal and a later
    // one follows, and right after the equal item a binary search meets first elsewhere.
    // Returns the position it took.
    int Add(TObjectID* item);
    // Binary search: the first item with exactly this identifier that the search meets.
    TObjectID* Find(qint32 id) const;

    int Count() const { return int(items_.size()); }
    // Null for an index outside 0..Count()-1 ("Argument out of range" is logged).
    TObjectID* Item(int index) const;
    int IndexOf(const TObjectID* item) const;
    bool Contains(const TObjectID* item) const { return IndexOf(item) >= 0; }
    // Takes the item out of the list without releasing it; false when it was not there.
    bool Remove(TObjectID* item);
    // Empties the list without releasing anything.
    void Clear();
    // Releases every item, the last first, and empties the list.
    void ReleaseAll();

    const std::vector<TObjectID*>& Items() const { return items_; }

protected:
    // Called after an item entered the list and after it left it (also by Clear and ReleaseAll).
    virtual void ItemAdded(TObjectID*) {}
    virtual void ItemRemoved(TObjectID*) {}
    // Where the insertion rule puts an item with identifier x.
    int InsertPosition(qint32 x) const;

private:
    std::vector<TObjectID*> items_;
};

// A time-ordered list of T (derived from TTimedObject) that tells its subscribers of every new
// element. Between BeginUpdate and EndUpdate the notifications are held back and then given
// newest addition first, with isLast true only for the oldest addition. A subscriber that joins
// in between finds the additions made so far in the list already: it hears only the later ones,
// with isLast on the oldest of those.
template <typename T> class TTimedList : public TObjectIDList {
public:
    using TNewItemEvent = std::function<void(T* item, bool isLast)>;

    int Add(T* item) {
        const int pos = TObjectIDList::Add(item);
        if (buffering_)
            pending_.push_back(item); // newest addition at the back; delivered from there
        else
            Notify(item, 0, std::vector<TSubscriber>(subscribers_)); // handlers may change the list
        return pos;
    }
    T* Find(TTimeStamp time) const { return static_cast<T*>(TObjectIDList::Find(time)); }
    T* Item(int index) const { return static_cast<T*>(TObjectIDList::Item(index)); }
    T* At(int index) const { return static_cast<T*>(Items()[std::size_t(index)]); }
    T* Last() const { return Items().empty() ? nullptr : static_cast<T*>(Items().back()); }

    // One subscription per owner; unsubscribing is by owner. Handlers may unsubscribe
    // themselves or others while being called.
    void Subscribe(const void* owner, TNewItemEvent handler) {
        AssertInMainThread();
        for (const auto& s : subscribers_)
            if (s.owner == owner)
                return;
        subscribers_.push_back({owner, std::move(handler), buffering_ ? pending_.size() : 0});
    }
    void Unsubscribe(const void* owner) {
        AssertInMainThread();
        for (auto it = subscribers_.begin(); it != subscribers_.end(); ++it)
            if (it->owner == owner) {
                subscribers_.erase(it);
                return;
            }
    }
    int SubscriberCount() const { return int(subscribers_.size()); }

    bool Buffering() const { return buffering_; }
    void BeginUpdate() {
        AssertInMainThread();
        buffering_ = true;
    }
    void EndUpdate() {
        AssertInMainThread();
        std::vector<T*> pending;
        pending.swap(pending_);
        buffering_ = false;
        // Those subscribed now hear the held-back additions; one that joins while they are
        // given found them in the list.
        const std::vector<TSubscriber> hearers = subscribers_;
        for (TSubscriber& s : subscribers_)
            s.firstPending = 0;
        for (std::size_t i = pending.size(); i-- > 0;)
            Notify(pending[i], i, hearers);
    }

protected:
    void ItemRemoved(TObjectID* item) override {
        // An element that leaves the list before EndUpdate is not announced any more.
        for (auto it = pending_.begin(); it != pending_.end(); ++it)
            if (*it == item) {
                const std::size_t index = std::size_t(it - pending_.begin());
                pending_.erase(it);
                for (TSubscriber& s : subscribers_)
                    if (s.firstPending > index)
                        --s.firstPending;
                break;
            }
    }

private:
    struct TSubscriber {
        const void* owner;
        TNewItemEvent handler;
        // The first held-back addition it hears: those before it were in the list when it joined.
        std::size_t firstPending = 0;
    };

    // The addition at this index of those held back (0 when none were) goes to every hearer
    // that had joined before it was added and is still subscribed; isLast marks the last one
    // a hearer gets. The hearers are a copy: handlers may subscribe and unsubscribe meanwhile.
    void Notify(T* item, std::size_t index, const std::vector<TSubscriber>& hearers) {
        for (const TSubscriber& s : hearers) {
            if (index < s.firstPending)
                continue;
            bool stillThere = false;
            for (const auto& current : subscribers_)
                stillThere = stillThere || current.owner == s.owner;
            if (stillThere)
                s.handler(item, index == s.firstPending);
        }
    }

    std::vector<T*> pending_;
    std::vector<TSubscriber> subscribers_;
    bool buffering_ = false;
};

// --- time helpers

// Now, as a time stamp.
TTimeStamp CurrentTimeStamp();
// The local date-time of a time stamp, by the zone's rules in force at that moment (a winter
// stamp read in summer keeps its winter offset).
QDateTime LocalTimeOf(TTimeStamp time);
// A date-time as a time stamp, rounded to the nearest second (a tie goes to the even second).
TTimeStamp TimeStampOf(const QDateTime& time);
// "Меньше часа назад", "%d час назад", "%d дня назад" ...: how long before now the past time
// was, counted in real elapsed time.
QString RelativeTimeText(const QDateTime& past, const QDateTime& now = QDateTime::currentDateTime());
