/*
 * Keeps object pointers sorted by identifier, and turns times into stamps and Russian phrases.
 * Adding asks the insertion rule for a position, and lookups rely on the order this gives, by
 * binary search or by a scan through a run of equals. Every way into or out of the list ends in
 * the ItemAdded or ItemRemoved hook, which lets the time-ordered list drop announcements it still
 * holds back. Changes to the list belong to the main thread.
 */
#include "uObjectID.h"

#include "core/uLog.h"
#include "core/uMainThread.h"

#include <algorithm>
#include <cmath>

TObjectIDList::~TObjectIDList() {
    // Virtual calls made during destruction stop at this class, so a derived list's ItemRemoved is
    // not reached from here.
    if (OwnsItems)
        ReleaseAll();
}

int TObjectIDList::InsertPosition(qint32 x) const {
    const int n = Count();
    // Equal times keep their arrival order at the end of the list, also when every item there
    // has this time: messages that arrive within one second into a conversation whose other
    // messages share that second would otherwise be shown in reverse order.
    if (n > 0 && x == items_[0]->ID() && x == items_[std::size_t(n - 1)]->ID())
        return n;
    if (n == 0 || x <= items_[0]->ID()) {
        // An equal first item with later ones after it is followed by the new one.
        return (n >= 2 && items_[0]->ID() == x) ? 1 : 0;
    }
    if (x >= items_[std::size_t(n - 1)]->ID())
        return n;
    int low = 0;
    int high = n - 1;
    while (low <= high) {
        const int mid = (low + high) / 2;
        const qint32 id = items_[std::size_t(mid)]->ID();
        // For 5 in [3, 5, 5, 9] mid is 1, so the new item goes to 2, between the two equal ones.
        if (id == x)
            return mid + 1;
        if (x < id)
            high = mid - 1;
        else
            low = mid + 1;
    }
    // Without an equal item low ends at the first larger one: for 6 in [3, 5, 9] that is 2, in
    // front of 9.
    return (low < n && items_[std::size_t(low)]->ID() < x) ? low + 1 : low;
}

int TObjectIDList::Add(TObjectID* item) {
    AssertInMainThread();
    const int pos = InsertPosition(item->ID());
    items_.insert(items_.begin() + pos, item);
    ItemAdded(item);
    return pos;
}

TObjectID* TObjectIDList::Find(qint32 id) const {
    int low = 0;
    int high = Count() - 1;
    while (low <= high) {
        const int mid = (low + high) / 2;
        TObjectID* item = items_[std::size_t(mid)];
        if (item->ID() == id)
            return item;
        if (id < item->ID())
            high = mid - 1;
        else
            low = mid + 1;
    }
    return nullptr;
}

TObjectID* TObjectIDList::Item(int index) const {
    if (index < 0 || index >= Count()) {
        Log(QStringLiteral("Argument out of range"));
        return nullptr;
    }
    return items_[std::size_t(index)];
}

// The identifier is read from the item even when it is not in the list, so the pointer must still
// be valid.
int TObjectIDList::IndexOf(const TObjectID* item) const {
    if (!item)
        return -1;
    // Items are sorted by identifier: look only through the run of equal identifiers.
    const qint32 id = item->ID();
    auto it = std::lower_bound(items_.begin(), items_.end(), id,
                               [](const TObjectID* a, qint32 v) { return a->ID() < v; });
    for (; it != items_.end() && (*it)->ID() == id; ++it)
        if (*it == item)
            return int(it - items_.begin());
    return -1;
}

// The item is not deleted, also with OwnsItems set: from here on it is the caller's.
bool TObjectIDList::Remove(TObjectID* item) {
    AssertInMainThread();
    const int index = IndexOf(item);
    if (index < 0)
        return false;
    items_.erase(items_.begin() + index);
    ItemRemoved(item);
    return true;
}

void TObjectIDList::Clear() {
    AssertInMainThread();
    std::vector<TObjectID*> items;
    // The list is already empty when the hooks run, and anything a hook adds stays in it.
    items.swap(items_);
    for (TObjectID* item : items)
        ItemRemoved(item);
}

void TObjectIDList::ReleaseAll() {
    AssertInMainThread();
    while (!items_.empty()) {
        TObjectID* item = items_.back();
        // Taken out before the hook and the delete, so the list never holds a dead pointer while
        // the hook still gets a live object.
        items_.pop_back();
        ItemRemoved(item);
        delete item;
    }
}

// --- time helpers

TTimeStamp CurrentTimeStamp() {
    return TTimeStamp(QDateTime::currentSecsSinceEpoch());
}

QDateTime LocalTimeOf(TTimeStamp time) {
    return QDateTime::fromSecsSinceEpoch(time, Qt::LocalTime);
}

TTimeStamp TimeStampOf(const QDateTime& time) {
    const qint64 ms = time.toMSecsSinceEpoch();
    return TTimeStamp(std::nearbyint(double(ms) / 1000.0)); // default rounding mode: ties to even
}

QString RelativeTimeText(const QDateTime& past, const QDateTime& now) {
    const qint64 seconds = past.secsTo(now);
    // A past time later than now gives a negative number and ends here too; 3599 s is 59 minutes,
    // while 3600 s goes on to the hours.
    if (seconds / 60 < 60)
        return QStringLiteral("Меньше часа назад");
    const qint64 h = seconds / 3600;
    if (h < 24) {
        if (h == 1 || h == 21)
            return QStringLiteral("%1 час назад").arg(h);
        if ((h >= 2 && h <= 4) || (h >= 22 && h <= 24))
            return QStringLiteral("%1 часа назад").arg(h);
        return QStringLiteral("%1 часов назад").arg(h);
    }
    const qint64 d = seconds / 86400;
    const qint64 lastTwo = d % 100;
    // 11 to 14 take "дней" whatever their last digit, so this comes before the last-digit tests:
    // 111 gives "дней", 121 "день".
    if (lastTwo >= 11 && lastTwo <= 14)
        return QStringLiteral("%1 дней назад").arg(d);
    const qint64 last = d % 10;
    if (last == 1)
        return QStringLiteral("%1 день назад").arg(d);
    if (last >= 2 && last <= 4)
        return QStringLiteral("%1 дня назад").arg(d);
    return QStringLiteral("%1 дней назад").arg(d);
}
