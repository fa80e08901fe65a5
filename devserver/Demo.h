#pragma once
#include <QtGlobal>

#include <functional>
#include <random>
#include <thread>
#include <vector>

class Service;
struct Message;

// The demo life: friends come online and go offline now and then, write, set statuses, and
// answer what an account sends them (a read mark after a few seconds, then a short reply).
// Everything random comes from one generator seeded with `seed`, so a seed gives one course of
// events for the same requests.
class Demo {
public:
    Demo(Service& service, quint32 seed);
    ~Demo();
    void start();
    void stop();

private:
    struct Planned {
        qint64 dueMs;
        std::function<void()> action; // runs with the world's lock held
    };

    void run();
    void tick(qint64 nowMs);
    void answer(const Message& sent); // called with the lock held
    int randomFriend(int accountUid, bool online);

    Service& service;
    std::mt19937 random;
    std::vector<Planned> planned; // guarded by the world's lock
    std::thread thread;
    qint64 nextPresence = 0, nextMessage = 0, nextStatus = 0;
};
