#pragma once
// The archive's two threads. The writer opens the file (setting a damaged one aside), then
// files what the main thread queued: one transaction per batch, a batch every BatchInterval or
// as soon as BatchSize changes wait. The search thread answers queries with its own
// connection; a search waiting behind a newer one is skipped. A request is answered after the
// writer has tried to file every change queued before it (the writer is hurried for it), so an
// answer never misses what the program has just filed while the file can be written.
//
// A file that cannot be opened or written now (another program's lock, a full disk) keeps the
// writer trying again, after a pause that grows from 1 s to 30 s; meanwhile the changes wait in
// memory (at most MaxUnwritten, the oldest go first), and requests are answered from the file
// as it is, without waiting. Closing makes one more attempt, which waits for a lock at most
// TArchiveDatabase::LockWaitMs; what is still unwritten then is lost to the archive (the
// service's history brings it again).

#include "uArchiveDatabase.h"

#include "core/uRetryBackoff.h"

#include <QThread>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class TMessageArchive;

class TArchiveWorkers {
public:
    static constexpr std::chrono::milliseconds BatchInterval{200};
    static constexpr size_t BatchSize = 20000;
    static constexpr size_t MaxUnwritten = 200000;

    // Starts both threads; `owner` (on the main thread) receives the answers.
    TArchiveWorkers(TMessageArchive* owner, const QString& path);
    // Files what is queued (one attempt), then stops both threads.
    ~TArchiveWorkers();

    // --- main thread
    void Queue(TArchiveWrite&& write);
    void QueueClear(); // drops what waits, then empties the file
    void QueueFlush(int ticket);
    void QueueSearch(int ticket, const QString& query, qint32 contactId, int limit);
    void QueueLoad(int ticket, qint32 contactId, int limit);
    void QueueReach(int ticket);

private:
    enum class TState { Opening, Open, Closed };
    struct TRequest {
        enum TKind { Search, Load, Reach };
        TKind kind = Search;
        int ticket = 0;
        quint64 needs = 0; // the changes queued before it
        QString query;
        qint32 contactId = -1;
        int limit = 0;
    };

    void WriterLoop();
    void SearchLoop();
    // --- writer thread
    // One attempt at opening the file; tells the search thread and the owner what came of it.
    void TryOpen(TArchiveDatabase& db);
    // Files what is unwritten, a batch at a time, until done or an attempt fails.
    void WriteUnwritten(TArchiveDatabase& db);
    // Takes the changes the main thread queued (a Clear drops what was before it).
    void TakeQueued(std::vector<TArchiveWrite>& queued);
    void Failed(const QString& what); // schedules the next attempt
    void Publish(TState state);
    void Report(const QString& text) const; // to the program's log, from any thread
    quint64 HurryWriter();                  // main thread: the changes queued so far

    TMessageArchive* const owner_;
    const QString path_;
    const QString connectionTag_;

    std::mutex writeMutex_;
    std::condition_variable writeWake_;
    std::vector<TArchiveWrite> writes_;
    std::vector<int> flushTickets_;
    quint64 queued_ = 0; // changes queued so far
    bool hurry_ = false; // a request waits for what is queued: file it now
    std::chrono::steady_clock::time_point oldestWrite_;
    bool stop_ = false;

    // The writer's own.
    std::vector<TArchiveWrite> unwritten_; // in order; waits for the next attempt
    std::vector<int> waitingTickets_;      // flushes answered once nothing is unwritten
    bool givenUp_ = false;                 // the file can never be used (a newer schema)
    int toldOpen_ = -1;                    // what the owner was told last (-1: nothing yet)
    QString closingReport_;                // logged by the closing main thread (the owner goes)
    TRetryBackoff backoff_;
    std::chrono::steady_clock::time_point nextAttempt_; // none before it (after a failure)

    std::mutex searchMutex_;
    std::condition_variable searchWake_;
    std::deque<TRequest> requests_;
    TState state_ = TState::Opening;
    int generation_ = 0;    // counts the writer's opens: the search thread opens the same file
    quint64 committed_ = 0; // changes the writer has tried to file
    bool searchStop_ = false;

    std::unique_ptr<QThread> writer_;
    std::unique_ptr<QThread> searcher_;
};
