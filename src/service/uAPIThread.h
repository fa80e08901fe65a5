#pragma once
// The long-poll listener: a worker thread that keeps one request open against the service's
// long-poll server and turns the updates it returns into controller calls — new messages,
// confirmations of sent messages, read marks, presence. It never touches the model from its
// own thread: every effect runs on the main thread inside the enter-main-thread bracket.
// A failed cycle (no answer, an unreadable one, or "failed") is followed by a request for a new
// server: at once after a working poll, and after a pause that grows while the failures go on
// (uRetryBackoff.h).

#include <QJsonArray>
#include <QJsonValue>
#include <QMutex>
#include <QString>
#include <QThread>

#include <atomic>

class TApiCore;

class TAPIThread : public QThread {
    Q_OBJECT
public:
    // Message flag bits of update code 4.
    enum : qint64 { FlagUnread = 1, FlagOutbox = 2, FlagSpam = 64 };
    static constexpr int PollWaitSeconds = 25;

    explicit TAPIThread(TApiCore* core);
    ~TAPIThread() override;

    // Main thread: takes "key", "server" and, while no time stamp is held, "ts"; then the
    // listener may poll.
    void FillServerRecord(const QJsonValue& answer);
    bool NeedsServer() const { return needsServer_.load(); }
    qint64 Ts() const;
    // Any thread: makes the loop end at once, a poll in flight included, and never again
    // wait for the main thread (so the caller may wait for the thread without serving it).
    void Terminate();
    bool Terminating() const { return terminate_.load(); }

    // Handles one update on the main thread (public for tests). False when it lacks an
    // element it needs; it is then logged and skipped.
    bool HandleUpdate(const QJsonArray& update);
    // Handles one poll answer; false when it is not a JSON object (the cycle failed). An
    // answer with "failed" marks the server record stale (NeedsServer).
    bool HandleAnswer(const QByteArray& body);

    // Asks the main thread for a new server (after a failure or a "failed" answer).
    void RequestNewServer();

protected:
    void run() override;

private:
    QString PollUrl() const;
    bool Polling() const;
    // Sleeps up to ms, less when the thread is to end.
    void Pause(int ms);

    TApiCore* core_;
    std::atomic<bool> needsServer_{true};
    std::atomic<bool> terminate_{false};
    mutable QMutex recordLock_;
    QString key_;
    QString server_;
    qint64 ts_ = 0;
};
