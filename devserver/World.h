#pragma once
#include <QJsonArray>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

// The world the local service serves: people, the accounts that can sign in, their friends,
// friend lists, communities, conversations, statuses and media, and each account's queue of
// long-poll updates. One mutex guards all of it; every member function expects the caller to
// hold `mutex` (a std::unique_lock on it), except where said otherwise.

struct Status {
    qint64 id = 0;
    QString text;
    qint64 time = 0;
};

struct Person {
    int uid = 0;
    QString firstName, lastName, nickname, domain, bdate;
    int sex = 0, city = 0, country = 0, timezone = 3;
    QString mobilePhone, homePhone, universityName, facultyName;
    int university = 0, faculty = 0, graduation = 0;
    bool online = false;
    bool noPhoto = false;         // answer the service's placeholder picture addresses
    std::vector<Status> statuses; // oldest first
};

struct Message {
    qint64 mid = 0;
    int from = 0;
    int to = 0;
    qint64 date = 0;
    QString title;
    QString text;
    bool read = false;
};

struct FriendList {
    int lid = 0;
    QString name;
    std::vector<int> members; // sorted
};

struct Community {
    int gid = 0;
    QString name;
};

struct AudioItem {
    int aid = 0;
    QString artist, title;
    int duration = 0;
};

struct VideoItem {
    int vid = 0;
    QString title;
    int duration = 0;
};

struct PhotoItem {
    int pid = 0;
    int aid = 0;
};

struct FeedCounters {
    int friends = 0, groups = 0, photos = 0, videos = 0, events = 0;
};

struct Account {
    QString login, password;
    int uid = 0;
    bool captcha = false; // signing in needs a solved captcha
    std::vector<int> friends;
    std::vector<FriendList> lists;
    std::vector<Community> communities;
    FeedCounters counters;
    std::vector<AudioItem> audio;
    std::vector<VideoItem> video;
    std::vector<PhotoItem> photos;
};

struct PollEvent {
    qint64 ts = 0;
    QJsonArray update;
};

// One account's long-poll updates: `ts` is the number of the latest update; the newest
// `kPollHistory` updates are kept so a client that comes back with an older ts gets them.
struct PollQueue {
    qint64 ts = 1;
    std::deque<PollEvent> events;
};

class World {
public:
    static constexpr size_t kPollHistory = 1000;

    std::mutex mutex;
    std::condition_variable changed; // notified whenever a long-poll update is queued

    std::map<int, Person> people;
    std::vector<Account> accounts;
    std::vector<Message> messages; // mid = index + 1
    std::map<std::pair<int, int>, std::vector<qint64>>
        dialogs;                    // (lower uid, higher uid) -> mids, oldest first
    std::map<int, PollQueue> polls; // account uid -> queue
    std::vector<QString> phrases;   // what friends write, in demo life and generated histories
    std::vector<QString> replies;   // what friends answer in demo life
    qint64 clockOffset = 0;         // the service's clock minus the local clock, seconds
    QString updateVersion = QStringLiteral("1.2");
    QString updateNotes;
    bool stopping = false;
    qint64 nextStatusId = 1;
    // Every messages.getHistory call served (inside execute too), in order: what tests count.
    struct HistoryAsk {
        int account = 0, peer = 0, offset = 0, count = 0;
    };
    std::vector<HistoryAsk> historyAsks;

    // Called (with the lock held) after an account sent a message; the demo life uses it.
    std::function<void(const Message&)> onSent;

    qint64 now() const;

    Account* account(int uid);
    Account* accountByLogin(const QString& login);
    // A login or a decimal uid; empty means the first account.
    Account* findAccount(const QString& loginOrUid);
    Person* person(int uid);
    bool isFriend(const Account& account, int uid) const;
    std::vector<int> listsOf(const Account& account, int uid) const;
    QString fullName(int uid) const;

    Message* message(qint64 mid);
    const std::vector<qint64>& dialog(int a, int b);

    // Stores a message without telling anyone (loading, generation).
    Message& store(int from, int to, qint64 date, const QString& title, const QString& text, bool read);

    // The world's events: each stores what changed and queues long-poll updates for the accounts
    // concerned.
    qint64 send(int from, int to, const QString& title, const QString& text);
    bool markRead(qint64 mid);
    void setOnline(int uid, bool online);
    qint64 setStatus(int uid, const QString& text);

    void push(int accountUid, const QJsonArray& update);
    qint64 pollTs(int accountUid);

    // Fills in what a freshly loaded world may lack (poll queues, mids in date order).
    void finishLoading();
};

// Deterministic history: a conversation of `count` messages between `uid` and `friendUid`
// ending at `end`, the newest `unread` of them incoming and unread. Same inputs, same history.
void GenerateDialog(World& world, int uid, int friendUid, int count, int unread, qint64 end);
