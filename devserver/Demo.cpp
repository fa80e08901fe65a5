/*
 * Plays simulated friends on a background thread that alternates between tick() and
 * service.pause(). The hook set on world.onSent calls answer(), which only queues timed actions;
 * tick() later carries them out and also starts presence changes, messages and statuses of its
 * own. The queue, the due times, the random generator and the world are all used under
 * service.world.mutex, so new code must hold that lock too. start() installs the hook before the
 * thread runs, and stop() removes it after the thread has ended.
 */
#include "Demo.h"

#include "Service.h"

#include <QDateTime>

#include <algorithm>

namespace {
qint64 NowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}
} // namespace

Demo::Demo(Service& service, quint32 seed) : service(service), random(seed) {}

Demo::~Demo() {
    stop();
}

void Demo::start() {
    std::lock_guard lock(service.world.mutex);
    const qint64 now = NowMs();
    nextPresence = now + 8000;
    nextMessage = now + 20000;
    nextStatus = now + 30000;
    service.world.onSent = [this](const Message& m) { answer(m); };
    thread = std::thread([this] { run(); });
}

void Demo::stop() {
    // Before start(), or on a second call such as the destructor's after an explicit stop(), there
    // is no thread to join and nothing happens.
    if (!thread.joinable())
        return;
    // run() returns only when it sees world.stopping, so the service is stopped before the join.
    // The lock is not held while joining, because run() needs it to check that flag.
    service.stop();
    thread.join();
    std::lock_guard lock(service.world.mutex);
    // The hook captures this, so it must not outlive the object.
    service.world.onSent = nullptr;
}

void Demo::run() {
    for (;;) {
        {
            std::lock_guard lock(service.world.mutex);
            if (service.world.stopping)
                return;
            tick(NowMs());
        }
        service.pause(250);
    }
}

// Returns 0 for an unknown account or when nobody qualifies, so callers test the result before
// using it. With online false, friends qualify whether online or not.
int Demo::randomFriend(int accountUid, bool online) {
    World& world = service.world;
    const Account* account = world.account(accountUid);
    if (!account)
        return 0;
    std::vector<int> candidates;
    for (int uid : account->friends) {
        const Person* p = world.person(uid);
        // Other accounts are people at the keyboard: the demo never speaks for them.
        if (p && !world.account(uid) && (!online || p->online))
            candidates.push_back(uid);
    }
    if (candidates.empty())
        return 0;
    return candidates[std::uniform_int_distribution<size_t>(0, candidates.size() - 1)(random)];
}

// Messages to another account get no scripted answer. With now = 100000, the read mark falls
// between 101500 and 104000 and the reply 2000 to 5000 ms after it.
void Demo::answer(const Message& sent) {
    World& world = service.world;
    if (world.account(sent.to))
        return;
    const qint64 now = NowMs();
    const int from = sent.from, to = sent.to;
    const qint64 mid = sent.mid;
    const qint64 readAt = now + std::uniform_int_distribution<int>(1500, 4000)(random);
    const qint64 replyAt = readAt + std::uniform_int_distribution<int>(2000, 5000)(random);
    const QString reply =
        world.replies[std::uniform_int_distribution<size_t>(0, world.replies.size() - 1)(random)];
    // The ids and text are captured by value, because the action runs in a later tick() when the
    // sent message may be gone.
    planned.push_back({readAt, [&world, to, mid] {
                           world.setOnline(to, true);
                           world.markRead(mid);
                       }});
    planned.push_back({replyAt, [&world, from, to, reply] { world.send(to, from, QString(), reply); }});
}

void Demo::tick(qint64 nowMs) {
    World& world = service.world;
    // Planned answers first, in their order.
    std::stable_sort(planned.begin(), planned.end(),
                     [](const Planned& a, const Planned& b) { return a.dueMs < b.dueMs; });
    while (!planned.empty() && planned.front().dueMs <= nowMs) {
        // The entry is copied and removed before it runs, so an action that adds to planned cannot
        // disturb the entry in use.
        const Planned p = planned.front();
        planned.erase(planned.begin());
        p.action();
    }
    // The picks below use size() - 1, which would wrap around on an empty list.
    if (world.accounts.empty())
        return;
    auto someAccount = [&] {
        return world.accounts[std::uniform_int_distribution<size_t>(0, world.accounts.size() - 1)(random)]
            .uid;
    };
    auto after = [&](int lowMs, int highMs) {
        return nowMs + std::uniform_int_distribution<int>(lowMs, highMs)(random);
    };

    if (nowMs >= nextPresence) {
        // The next time counts from now and not from the missed due time, so a late tick causes
        // one event and no burst.
        nextPresence = after(6000, 20000);
        // A nonzero uid was found as a person under this same lock, so the result of person() can
        // be dereferenced.
        if (const int uid = randomFriend(someAccount(), false))
            world.setOnline(uid, !world.person(uid)->online);
    }
    if (nowMs >= nextMessage) {
        nextMessage = after(30000, 90000);
        const int account = someAccount();
        if (const int uid = randomFriend(account, true))
            world.send(
                uid, account, QString(),
                world.phrases[std::uniform_int_distribution<size_t>(0, world.phrases.size() - 1)(random)]);
    }
    if (nowMs >= nextStatus) {
        nextStatus = after(40000, 120000);
        if (const int uid = randomFriend(someAccount(), false)) {
            // A status is a phrase the person has already used, or one of the demo phrases.
            const Person* p = world.person(uid);
            QString text =
                world.phrases[std::uniform_int_distribution<size_t>(0, world.phrases.size() - 1)(random)];
            if (!p->statuses.empty() && random() % 2 == 0)
                text = p->statuses[std::uniform_int_distribution<size_t>(0, p->statuses.size() - 1)(random)]
                           .text;
            world.setStatus(uid, text);
        }
    }
}
