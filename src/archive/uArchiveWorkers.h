#pragma once
// The archive's two threads. The writer opens the file (setting a damaged one aside), then
// files what the main thread queued: one transaction per batch, a batch every BatchInterval or
// as soon as BatchSize changes wait. The search thread answers queries with its own
// connection; a search waiting behind a newer one is skipped. A request is answered only after
// every change queued before it is committed (the writer is hurried for it), so an answer never
// misses what the program has just filed.

#include "uArchiveDatabase.h"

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

    // Starts both threads; `owner` (on the main thread) receives the answers.
    TArchiveWorkers(TMessageArchive* owner, const QString& path);
    // Files what is queued, then stops both threads.
    ~TArchiveWorkers();

    // --- main thread
    void Queue(TArchiveWrite&& write);
    void QueueClear(); // drops what waits, then empties the file
    void QueueFlush(int ticket);
    void QueueSearch(int ticket, const QString& query, qint32 contactId, int limit);
    void QueueLoad(int ticket, qint32 contactId, int limit);

private:
    enum class TState { Opening, Open, Failed };
    struct TRequest {
        bool search = true; // else: load a conversation
        int ticket = 0;
        quint64 needs = 0; // the changes queued before it
        QString query;
        qint32 contactId = -1;
        int limit = 0;
    };

    void WriterLoop();
    void SearchLoop();
    bool OpenWriter(TArchiveDatabase& db);  // on the writer thread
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

    std::mutex searchMutex_;
    std::condition_variable searchWake_;
    std::deque<TRequest> requests_;
    TState state_ = TState::Opening;
    quint64 committed_ = 0; // changes the writer is done with (filed, or dropped when it failed)
    bool searchStop_ = false;

    std::unique_ptr<QThread> writer_;
    std::unique_ptr<QThread> searcher_;
};
