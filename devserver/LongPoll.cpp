/*
 * Issues poll keys and holds poll requests until the account has news or time runs out.
 * serverFor() gives out a key with the current ts, and check() uses that key to find the account's
 * queue and waits on world.changed. Two maps, key to account and account to keys, must be changed
 * together under the world's lock.
 */
#include "LongPoll.h"

#include "WebText.h"
#include "World.h"

#include <QJsonArray>

#include <algorithm>
#include <chrono>

QJsonObject LongPoll::serverFor(int uid, const QString& server) {
    const QByteArray key = WebText::RandomHex(40);
    keys[key] = uid;
    auto& own = keysByAccount[uid];
    own.push_back(key);
    // Old keys of the account stop working after a while, as the service's do.
    while (own.size() > kMaxKeysPerAccount) {
        // The front is the oldest key, so with a limit of 20 the 21st key removes the first.
        keys.erase(own.front());
        own.erase(own.begin());
    }
    return QJsonObject{{"key", QString::fromLatin1(key)}, {"server", server}, {"ts", world.pollTs(uid)}};
}

int LongPoll::accountOfKey(const QByteArray& key) const {
    auto it = keys.find(key);
    return it == keys.end() ? 0 : it->second;
}

// An unknown key is ignored. This does not wake a held poll; check() notices the lost key at its
// next wake-up or at the deadline.
void LongPoll::forget(const QByteArray& key) {
    auto it = keys.find(key);
    if (it == keys.end())
        return;
    auto& own = keysByAccount[it->second];
    own.erase(std::remove(own.begin(), own.end(), key), own.end());
    keys.erase(it);
}

HttpResponse LongPoll::check(const HttpRequest& request) {
    const QByteArray key = request.queryValue("key");
    bool tsGiven = false;
    const qint64 ts = request.queryValue("ts").toLongLong(&tsGiven);
    // A missing wait means 25 seconds, 200 becomes 90, and unreadable text becomes 0, which
    // answers at once.
    const int wait =
        std::clamp(request.hasQuery("wait") ? request.queryValue("wait").toInt() : 25, 0, kMaxWait);

    std::unique_lock lock(world.mutex);
    const int uid = accountOfKey(key);
    if (uid == 0 || request.queryValue("act") != "a_check")
        return HttpResponse::json(QJsonObject{{"failed", 2}});
    PollQueue& queue = world.polls[uid];
    // Without a readable ts, the poll starts from the present and reports only later updates.
    const qint64 from = tsGiven ? ts : queue.ts;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(wait);
    // Waiting releases the lock so that others can change the world. If the queue is already past
    // from, it returns immediately.
    world.changed.wait_until(lock, deadline,
                             [&] { return world.stopping || queue.ts > from || accountOfKey(key) == 0; });
    // The key may have been dropped during the wait, so it is looked up again before any updates
    // are given out.
    if (accountOfKey(key) == 0)
        return HttpResponse::json(QJsonObject{{"failed", 2}});
    QJsonArray updates;
    for (const PollEvent& e : queue.events)
        if (e.ts > from)
            updates.append(e.update);
    // With ts=5 and events 5, 6 and 7, the answer holds 6 and 7 and ts 7. A timeout gives an empty
    // list.
    return HttpResponse::json(QJsonObject{{"ts", queue.ts}, {"updates", updates}});
}
