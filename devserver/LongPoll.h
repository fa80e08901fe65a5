#pragma once
#include "HttpTypes.h"

#include <QByteArray>
#include <QJsonObject>

#include <map>

class World;

// The long-poll endpoint: keys handed out by messages.getLongPollServer, and the held request
// "?act=a_check&key=K&ts=N&wait=S" answered with the account's updates after N.
class LongPoll {
public:
    static constexpr int kMaxWait = 90;
    static constexpr size_t kMaxKeysPerAccount = 20;

    explicit LongPoll(World& world) : world(world) {}

    // {"key", "server", "ts"} for the account. Caller holds the world's lock.
    QJsonObject serverFor(int uid, const QString& server);
    // The account of a key, 0 when unknown. Caller holds the world's lock.
    int accountOfKey(const QByteArray& key) const;
    // Forget one key (the "failed" fault). Caller holds the world's lock.
    void forget(const QByteArray& key);

    // Handles one poll request; blocks up to `wait` seconds. Takes the world's lock itself.
    HttpResponse check(const HttpRequest& request);

private:
    World& world;
    std::map<QByteArray, int> keys; // key -> account uid, guarded by the world's lock
    std::map<int, std::vector<QByteArray>> keysByAccount;
};
