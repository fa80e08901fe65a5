/*
 * Holds the world's data in memory and turns changes to it into numbered long-poll updates. A
 * message is stored once, and its conversation refers to it by mid, which is also its position in
 * the message list. Sending, reading and online changes go through one push that numbers the
 * update, trims the queue and wakes the waiting threads. Loading must end with finishLoading,
 * which renumbers the messages, so mids taken before it may no longer fit.
 */
#include "World.h"

#include "WebText.h"

#include <QDateTime>

#include <algorithm>

namespace {
// The smaller uid goes first, so both directions share one conversation: (7, 3) and (3, 7) both
// give (3, 7).
std::pair<int, int> DialogKey(int a, int b) {
    return {std::min(a, b), std::max(a, b)};
}

constexpr int kFlagUnread = 1;
constexpr int kFlagOutbox = 2;
} // namespace

qint64 World::now() const {
    return QDateTime::currentSecsSinceEpoch() + clockOffset;
}

// The pointer leads into the accounts vector and may dangle once an account is added.
Account* World::account(int uid) {
    for (Account& a : accounts)
        if (a.uid == uid)
            return &a;
    return nullptr;
}

Account* World::accountByLogin(const QString& login) {
    for (Account& a : accounts)
        if (a.login.compare(login, Qt::CaseInsensitive) == 0)
            return &a;
    return nullptr;
}

Account* World::findAccount(const QString& loginOrUid) {
    if (loginOrUid.isEmpty())
        return accounts.empty() ? nullptr : &accounts.front();
    bool isNumber = false;
    const int uid = loginOrUid.toInt(&isNumber);
    // Text that parses as a number is looked up as a uid only, so a login made of digits is not
    // found this way.
    return isNumber ? account(uid) : accountByLogin(loginOrUid);
}

Person* World::person(int uid) {
    auto it = people.find(uid);
    return it == people.end() ? nullptr : &it->second;
}

bool World::isFriend(const Account& account, int uid) const {
    return std::find(account.friends.begin(), account.friends.end(), uid) != account.friends.end();
}

std::vector<int> World::listsOf(const Account& account, int uid) const {
    std::vector<int> lids;
    for (const FriendList& list : account.lists)
        if (std::binary_search(list.members.begin(), list.members.end(), uid)) // sorted at load
            lids.push_back(list.lid);
    return lids;
}

QString World::fullName(int uid) const {
    auto it = people.find(uid);
    if (it == people.end())
        return QString();
    return it->second.firstName + u' ' + it->second.lastName;
}

Message* World::message(qint64 mid) {
    // Mids start at 1, so mid 1 is element 0; zero, negative and too large mids give null. The
    // pointer lasts until the next message is stored.
    if (mid < 1 || mid > qint64(messages.size()))
        return nullptr;
    return &messages[size_t(mid - 1)];
}

const std::vector<qint64>& World::dialog(int a, int b) {
    // Asking about a pair that never wrote creates an empty conversation, which is why this cannot
    // be const.
    return dialogs[DialogKey(a, b)];
}

Message& World::store(int from, int to, qint64 date, const QString& title, const QString& text, bool read) {
    Message m;
    // Taken before the append: with 4 messages stored, the new one gets mid 5 at index 4.
    m.mid = qint64(messages.size()) + 1;
    m.from = from;
    m.to = to;
    m.date = date;
    m.title = title;
    m.text = text;
    m.read = read;
    messages.push_back(m);
    dialogs[DialogKey(from, to)].push_back(m.mid);
    return messages.back();
}

qint64 World::send(int from, int to, const QString& title, const QString& text) {
    // Keep each conversation in date order even when the clock was set back.
    qint64 date = now();
    const auto& ids = dialog(from, to);
    // If the last message is dated 1000 and the clock says 900, the new one is dated 1000.
    if (!ids.empty())
        date = std::max(date, message(ids.back())->date);
    const QString subject = title.isEmpty() ? QStringLiteral(" ... ") : title;
    Message& m = store(from, to, date, subject, text, false);
    const QString body = WebText::EscapeText(text);
    // The sender's update carries both flags (1 | 2 = 3) and names the recipient; the recipient's
    // carries only unread and names the sender. People without an account get no update. The
    // stored text stays raw; only the update has it escaped.
    if (account(from))
        push(from, QJsonArray{4, m.mid, kFlagUnread | kFlagOutbox, to, date, subject, body});
    if (account(to))
        push(to, QJsonArray{4, m.mid, kFlagUnread, from, date, subject, body});
    const Message copy = m; // the hook may store more messages
    // Messages from people without an account do not call the hook, so a hook that answers as such
    // a person does not set itself off.
    if (onSent && account(from))
        onSent(copy);
    return copy.mid;
}

bool World::markRead(qint64 mid) {
    Message* m = message(mid);
    // False means nothing changed, so marking a message twice queues no second update.
    if (!m || m->read)
        return false;
    m->read = true;
    // Code 3 resets flags: the unread flag is cleared on both sides.
    if (account(m->from))
        push(m->from, QJsonArray{3, mid, kFlagUnread});
    if (account(m->to))
        push(m->to, QJsonArray{3, mid, kFlagUnread});
    return true;
}

void World::setOnline(int uid, bool online) {
    Person* p = person(uid);
    if (!p || p->online == online)
        return;
    p->online = online;
    // Only accounts that have this person as a friend are told: code 8 for online, 9 for offline,
    // with the uid negated.
    for (const Account& a : accounts)
        if (isFriend(a, uid))
            push(a.uid, QJsonArray{online ? 8 : 9, -uid, 0});
}

qint64 World::setStatus(int uid, const QString& text) {
    Person* p = person(uid);
    // Status ids start at 1, so 0 can stand for an unknown person.
    if (!p)
        return 0;
    Status s;
    s.id = nextStatusId++;
    s.text = text;
    s.time = now();
    p->statuses.push_back(s);
    return s.id;
}

void World::push(int accountUid, const QJsonArray& update) {
    // The queue is created on first use with ts 1, so the first update is number 2. After 1001
    // updates, number 2 has been dropped and 3 to 1002 remain.
    PollQueue& q = polls[accountUid];
    ++q.ts;
    q.events.push_back({q.ts, update});
    while (q.events.size() > kPollHistory)
        q.events.pop_front();
    changed.notify_all();
}

qint64 World::pollTs(int accountUid) {
    return polls[accountUid].ts;
}

void World::finishLoading() {
    // Number the messages in date order, as the service does.
    std::stable_sort(messages.begin(), messages.end(),
                     [](const Message& a, const Message& b) { return a.date < b.date; });
    // Sorting changes the mids, so the conversations are rebuilt from scratch. Going through the
    // messages in mid order leaves each one oldest first.
    dialogs.clear();
    for (size_t i = 0; i < messages.size(); ++i) {
        messages[i].mid = qint64(i) + 1;
        dialogs[DialogKey(messages[i].from, messages[i].to)].push_back(messages[i].mid);
    }
    for (auto& [uid, p] : people)
        std::stable_sort(p.statuses.begin(), p.statuses.end(),
                         [](const Status& a, const Status& b) { return a.time < b.time; });
    for (const Account& a : accounts)
        polls[a.uid];
}

void GenerateDialog(World& world, int uid, int friendUid, int count, int unread, qint64 end) {
    if (count <= 0 || world.phrases.empty())
        return;
    // A small linear congruential generator seeded by the pair: the same world file always
    // gives the same histories.
    quint64 state = quint64(uid) * 2654435761u + quint64(friendUid) * 40503u + 12345u;
    auto next = [&state]() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return quint32(state >> 33);
    };
    // Walk back from the end in gaps of a few minutes to a day.
    std::vector<qint64> dates(static_cast<size_t>(count));
    // Dates are filled from the last to the first, so the loop below stores them in ascending
    // order. The newest lies 60 to 659 seconds before `end`.
    qint64 t = end - 60 - qint64(next() % 600);
    for (int i = count - 1; i >= 0; --i) {
        dates[size_t(i)] = t;
        // Of the ten values, six give a gap of 30 to 329 seconds, three of 1800 to 8999 and one of
        // 20000 to 99999.
        const quint32 kind = next() % 10;
        t -= kind < 6 ? 30 + next() % 300 : (kind < 9 ? 1800 + next() % 7200 : 20000 + next() % 80000);
    }
    const size_t phraseCount = world.phrases.size();
    for (int i = 0; i < count; ++i) {
        // With count 10 and unread 3, messages 7, 8 and 9 are incoming and unread. They skip the
        // draw for direction; adding or removing a draw anywhere shifts all later ones and so
        // changes the history.
        const bool newest = i >= count - unread;
        const bool incoming = newest || next() % 2 == 0;
        const QString& text = world.phrases[next() % phraseCount];
        world.store(incoming ? friendUid : uid, incoming ? uid : friendUid, dates[size_t(i)],
                    QStringLiteral(" ... "), text, !newest);
    }
}
