/*
 * Keeps one archive file busy from two threads: the main thread only fills queues, the writer
 * files changes in batches, and the searcher answers requests one at a time. writeMutex_ guards
 * what goes from the main thread to the writer; searchMutex_ guards the requests and what the
 * writer tells the searcher (state, open count, changes tried). The two are never held together. A
 * request carries the running total of changes queued before it, and the searcher holds it until
 * the writer has got that far. Results go back as queued calls, so they run on the owner's thread.
 */
#include "uArchiveWorkers.h"

#include "core/uLog.h"

#include <QFile>
#include <QLoggingCategory>
#include <QMetaObject>

#include <algorithm>
#include <optional>

Q_LOGGING_CATEGORY(lcArchive, "taq.archive")

namespace {
bool HasClear(std::span<const TArchiveWrite> writes) {
    return std::any_of(writes.begin(), writes.end(),
                       [](const TArchiveWrite& w) { return w.kind == TArchiveWrite::Clear; });
}
} // namespace

// The object's address makes the tag differ between workers alive at once, and each loop adds its
// own suffix, so the two connections have different names. The threads start in the body, when
// every member they touch is constructed.
TArchiveWorkers::TArchiveWorkers(TMessageArchive* owner, const QString& path)
    : owner_(owner), path_(path),
      connectionTag_(QStringLiteral("taq-archive-%1").arg(quintptr(this), 0, 16)) {
    writer_.reset(QThread::create([this] { WriterLoop(); }));
    searcher_.reset(QThread::create([this] { SearchLoop(); }));
    writer_->start();
    searcher_->start();
}

TArchiveWorkers::~TArchiveWorkers() {
    {
        // The flag changes under the lock, or the writer could test it, find it false and fall
        // asleep just after the wake-up was sent.
        std::lock_guard lock(writeMutex_);
        stop_ = true;
    }
    writeWake_.notify_all();
    {
        std::lock_guard lock(searchMutex_);
        // Requests still waiting are dropped without an answer, while the writer makes a last pass
        // over its queue before it ends.
        searchStop_ = true;
    }
    searchWake_.notify_all();
    // The writer's connection closes last: the last connection to close moves the journal
    // into the file and removes it.
    searcher_->wait();
    writer_->wait();
    // Both threads have ended, so the writer's member can be read without a lock.
    if (!closingReport_.isEmpty())
        Log(closingReport_);
}

void TArchiveWorkers::Report(const QString& text) const {
    qCWarning(lcArchive).noquote() << text;
    // The trace belongs to the main thread; a worker hands the line over and goes on.
    QMetaObject::invokeMethod(
        owner_, [text] { Log(text); }, Qt::QueuedConnection);
}

// --- main thread

void TArchiveWorkers::Queue(TArchiveWrite&& write) {
    bool wake = false;
    {
        std::lock_guard lock(writeMutex_);
        // Only the first change of a batch sets the time, so a steady stream of changes cannot
        // push the deadline further away. Changes 2 to 19999 wake nobody: the writer already
        // sleeps with a deadline.
        if (writes_.empty())
            oldestWrite_ = std::chrono::steady_clock::now();
        writes_.push_back(std::move(write));
        // A running total that does not fall when the writer takes the changes: requests compare
        // it with committed_.
        ++queued_;
        // The writer sleeps until the first change of a batch arrives or a batch is full.
        wake = writes_.size() == 1 || writes_.size() == BatchSize;
    }
    if (wake)
        writeWake_.notify_one();
}

void TArchiveWorkers::QueueClear() {
    {
        std::lock_guard lock(writeMutex_);
        // The dropped changes count as done: the Clear is committed after them.
        writes_.clear();
        // The Clear is now the oldest change waiting, so the batch's deadline counts from it.
        oldestWrite_ = std::chrono::steady_clock::now();
        writes_.push_back({TArchiveWrite::Clear, {}});
        ++queued_;
    }
    writeWake_.notify_one();
}

// A waiting ticket makes the writer run at once, even with no changes queued. The ticket is
// answered when nothing is left unwritten, so after a failed write it waits for a later attempt.
void TArchiveWorkers::QueueFlush(int ticket) {
    {
        std::lock_guard lock(writeMutex_);
        flushTickets_.push_back(ticket);
    }
    writeWake_.notify_one();
}

// Returns the total a request has to wait for. With nothing in writes_ there is no need to wake
// the writer: it has taken those changes already and will raise committed_ to that total at the
// end of its pass.
quint64 TArchiveWorkers::HurryWriter() {
    quint64 needs = 0;
    bool wake = false;
    {
        std::lock_guard lock(writeMutex_);
        needs = queued_;
        wake = !writes_.empty();
        hurry_ = hurry_ || wake;
    }
    if (wake)
        writeWake_.notify_one();
    return needs;
}

void TArchiveWorkers::QueueSearch(int ticket, const QString& query, qint32 contactId, int limit) {
    const quint64 needs = HurryWriter();
    {
        std::lock_guard lock(searchMutex_);
        // A search still waiting is stale now: its answer would be dropped anyway.
        std::erase_if(requests_, [](const TRequest& r) { return r.kind == TRequest::Search; });
        requests_.push_back({TRequest::Search, ticket, needs, query, contactId, limit});
    }
    searchWake_.notify_one();
}

// Unlike a search, a load does not push out an earlier one: each ticket gets its own answer unless
// the workers close first.
void TArchiveWorkers::QueueLoad(int ticket, qint32 contactId, int limit) {
    const quint64 needs = HurryWriter();
    {
        std::lock_guard lock(searchMutex_);
        requests_.push_back({TRequest::Load, ticket, needs, QString(), contactId, limit});
    }
    searchWake_.notify_one();
}

void TArchiveWorkers::QueueReach(int ticket) {
    const quint64 needs = HurryWriter();
    {
        std::lock_guard lock(searchMutex_);
        // The contact and the limit are fillers; the searcher reads neither for this kind.
        requests_.push_back({TRequest::Reach, ticket, needs, QString(), -1, 0});
    }
    searchWake_.notify_one();
}

// --- writer thread

void TArchiveWorkers::Publish(TState state) {
    {
        std::lock_guard lock(searchMutex_);
        state_ = state;
        // The searcher may see Open at two requests in a row although the file was closed and
        // replaced in between. The new number tells it to open again.
        if (state == TState::Open)
            ++generation_;
    }
    searchWake_.notify_all();
}

// Sets only the time of the next attempt; the changes stay in unwritten_ and the writer's wait
// ends at nextAttempt_. The pause is told in seconds rounded up: 1200 ms gives (1200 + 999) / 1000
// = 2.
void TArchiveWorkers::Failed(const QString& what) {
    const int pause = backoff_.NextDelayMs();
    nextAttempt_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(pause);
    // A failure that goes on is told once, with the attempts that follow it.
    if (backoff_.StepMs() == TRetryBackoff::FirstStepMs)
        Report(QStringLiteral("Архив сообщений: %1; %2 изменений ждут, новая попытка через %3 с")
                   .arg(what)
                   .arg(unwritten_.size())
                   .arg((pause + 999) / 1000));
}

void TArchiveWorkers::TryOpen(TArchiveDatabase& db) {
    TArchiveDatabase::TOpenResult result = db.OpenForWriting();
    if (result == TArchiveDatabase::TOpenResult::Corrupt) {
        const QString problem = db.LastError();
        db.Close();
        // The connection is closed before this, so the writer does not move a file it holds open.
        const QString aside = TArchiveDatabase::SetAside(path_);
        if (aside.isEmpty()) {
            Report(QStringLiteral("Архив сообщений повреждён (%1) и не может быть отложен: %2")
                       .arg(problem, path_));
            // A damaged file that cannot be moved counts as a passing failure: it stays where it
            // is and the whole step is tried again after a pause.
            result = TArchiveDatabase::TOpenResult::Retry;
        } else {
            Report(QStringLiteral("Архив сообщений повреждён (%1): файл отложен как %2, начат новый архив")
                       .arg(problem, aside));
            // If this open reports damage again, nothing more is set aside now; the result falls
            // through to Failed and the next attempt starts over.
            result = db.OpenForWriting();
        }
    }
    const QString notice = db.TakeNotice();
    if (!notice.isEmpty())
        Report(QStringLiteral("Архив сообщений: %1").arg(notice));
    const bool ok = result == TArchiveDatabase::TOpenResult::Ok;
    const bool hasMessages = ok && db.HasMessages();
    if (ok) {
        // A step other than 0 means that earlier attempts failed, so an ordinary first open is not
        // reported.
        if (backoff_.StepMs() != 0)
            Report(QStringLiteral("Архив сообщений открыт: %1").arg(path_));
        backoff_.Reset();
        nextAttempt_ = {};
    } else {
        const QString error = db.LastError();
        db.Close();
        if (result == TArchiveDatabase::TOpenResult::Failed) {
            // This result is final: no more attempts are scheduled and the waiting changes are
            // dropped. Only a Clear, which deletes the file, lifts it.
            givenUp_ = true;
            Report(QStringLiteral("Архив сообщений не открывается (%1): %2").arg(error, path_));
        } else {
            Failed(QStringLiteral("файл не открывается (%1): %2").arg(error, path_));
        }
    }
    // Closed is published too: it releases requests that wait for the first open, and they are
    // answered with nothing found.
    Publish(ok ? TState::Open : TState::Closed);
    // The owner hears only of a change. Two failures and then a success give one Opened(false) and
    // one Opened(true).
    if (toldOpen_ == int(ok))
        return;
    toldOpen_ = int(ok);
    TMessageArchive* owner = owner_;
    QMetaObject::invokeMethod(
        owner, [owner, ok, hasMessages] { owner->Opened(ok, hasMessages); }, Qt::QueuedConnection);
}

void TArchiveWorkers::TakeQueued(std::vector<TArchiveWrite>& queued) {
    auto from = queued.begin();
    const auto clear = std::find_if(queued.rbegin(), queued.rend(),
                                    [](const TArchiveWrite& w) { return w.kind == TArchiveWrite::Clear; });
    if (clear != queued.rend()) {
        unwritten_.clear();
        // base() points one past the Clear found from the back, so stepping back lands on the
        // Clear itself. From A, Clear, B the entries Clear and B are kept.
        from = std::prev(clear.base());
    }
    unwritten_.insert(unwritten_.end(), std::make_move_iterator(from), std::make_move_iterator(queued.end()));
    // The vector must be empty here: WriterLoop swaps it into writes_ on its next pass, and old
    // entries would be filed again.
    queued.clear();
    if (unwritten_.size() > MaxUnwritten) {
        // A Clear stands first when there is one: it is kept, the oldest changes after it go.
        const auto from = unwritten_.begin() + (unwritten_.front().kind == TArchiveWrite::Clear ? 1 : 0);
        // With a Clear in front and 200005 entries in all, 5 are dropped: those at positions 1 to
        // 5.
        const size_t dropped = unwritten_.size() - MaxUnwritten;
        unwritten_.erase(from, from + qsizetype(dropped));
        Report(
            QStringLiteral("Архив сообщений: %1 изменений отброшены, файл так и не принял их").arg(dropped));
    }
}

void TArchiveWorkers::WriteUnwritten(TArchiveDatabase& db) {
    size_t done = 0;
    while (done < unwritten_.size()) {
        // The batch is a view into unwritten_, so the vector must not change inside the loop;
        // filed entries are only counted in done and erased at the end.
        const std::span<const TArchiveWrite> batch(unwritten_.data() + done,
                                                   std::min(BatchSize, unwritten_.size() - done));
        const TArchiveDatabase::TWriteResult result = db.Apply(batch);
        if (result == TArchiveDatabase::TWriteResult::Corrupt) {
            // Opened again, the file is checked: a damaged index is built anew, a damaged
            // file set aside.
            Failed(QStringLiteral("файл оказался повреждён (%1)").arg(db.TakeLastError()));
            // A closed connection makes WriterLoop open the file again once the pause is over.
            db.Close();
            Publish(TState::Closed);
            break;
        }
        if (result == TArchiveDatabase::TWriteResult::Retry) {
            Failed(QStringLiteral("запись не удалась (%1)").arg(db.TakeLastError()));
            break;
        }
        // After a successful write, a text here names changes that were passed over; they count as
        // done and are not tried again.
        const QString skipped = db.TakeLastError();
        if (!skipped.isEmpty())
            Report(QStringLiteral("Архив сообщений: не записано (%1)").arg(skipped));
        if (HasClear(batch)) {
            // What was cleared leaves the file and the journal too.
            db.Compact(true);
            db.Checkpoint();
        }
        done += batch.size();
        if (backoff_.StepMs() != 0)
            Report(QStringLiteral("Архив сообщений: запись снова идёт"));
        backoff_.Reset();
        nextAttempt_ = {};
    }
    // Also reached after a failure: of 45000 changes with the third batch failing, 40000 go and
    // the last 5000 stay, in order, for the next attempt.
    unwritten_.erase(unwritten_.begin(), unwritten_.begin() + qsizetype(done));
}

void TArchiveWorkers::WriterLoop() {
    TArchiveDatabase db(path_, connectionTag_ + QStringLiteral("-writer"));
    TryOpen(db);

    std::vector<TArchiveWrite> queued;
    for (;;) {
        bool stopping = false;
        quint64 done = 0;
        {
            std::unique_lock lock(writeMutex_);
            // Reads only the writer's own state. Once the file is given up, no deadline comes from
            // here and the writer sleeps until it is called.
            const auto retrying = [&] { return !givenUp_ && (!db.IsOpen() || !unwritten_.empty()); };
            const auto due = [&] {
                const auto now = std::chrono::steady_clock::now();
                return stop_ || hurry_ || !flushTickets_.empty() || writes_.size() >= BatchSize ||
                       (!writes_.empty() && now >= oldestWrite_ + BatchInterval) ||
                       (retrying() && now >= nextAttempt_);
            };
            // The condition is tested again after each wake-up, as a wait may end for no reason.
            // The sleep lasts to the earlier of the batch's deadline and the next attempt, or
            // without limit when there is neither.
            while (!due()) {
                std::optional<std::chrono::steady_clock::time_point> wakeAt;
                if (!writes_.empty())
                    wakeAt = oldestWrite_ + BatchInterval;
                if (retrying())
                    wakeAt = wakeAt ? std::min(*wakeAt, nextAttempt_) : nextAttempt_;
                if (wakeAt)
                    writeWake_.wait_until(lock, *wakeAt);
                else
                    writeWake_.wait(lock);
            }
            queued.swap(writes_);
            waitingTickets_.insert(waitingTickets_.end(), flushTickets_.begin(), flushTickets_.end());
            flushTickets_.clear();
            stopping = stop_;
            hurry_ = false;
            // Read under the same lock as the swap, so the total covers exactly the changes taken
            // so far.
            done = queued_;
        }
        TakeQueued(queued);
        if (!db.IsOpen() && HasClear(unwritten_)) {
            // The file cannot be opened now (or ever, by this version): emptying it means
            // deleting it; a new one is begun.
            for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
                QFile::remove(path_ + suffix);
            // Deleting the file has done the Clear's work, so it goes from the list together with
            // anything before it. Clear, B, C becomes B, C, and these are filed into the new file.
            unwritten_.erase(unwritten_.begin(),
                             std::find_if(unwritten_.begin(), unwritten_.end(), [](const TArchiveWrite& w) {
                                 return w.kind == TArchiveWrite::Clear;
                             }) + 1);
            givenUp_ = false;
            backoff_.Reset();
            // An empty time lies in the past, so the new file is begun in this same pass.
            nextAttempt_ = {};
        }
        // During a pause after a failure new changes wait; a hurry does not cut it short.
        const bool attempt = stopping || std::chrono::steady_clock::now() >= nextAttempt_;
        if (attempt && !givenUp_ && !db.IsOpen())
            TryOpen(db);
        if (givenUp_)
            unwritten_.clear(); // the file will never take them (told at the open)
        if (attempt && db.IsOpen() && !unwritten_.empty())
            WriteUnwritten(db);
        {
            std::lock_guard lock(searchMutex_);
            // Moves on even if the write failed or was put off by a pause; otherwise a locked file
            // would hold up every request until it was free.
            committed_ = done;
        }
        searchWake_.notify_all();
        // A file given up leaves nothing unwritten either, so flushes are answered then too and no
        // caller waits forever.
        if (unwritten_.empty()) {
            TMessageArchive* owner = owner_;
            for (int ticket : waitingTickets_)
                QMetaObject::invokeMethod(
                    owner, [owner, ticket] { emit owner->Flushed(ticket); }, Qt::QueuedConnection);
            waitingTickets_.clear();
        }
        if (stopping)
            break;
    }
    if (!unwritten_.empty()) {
        closingReport_ =
            QStringLiteral("Архив сообщений: %1 изменений не записаны при закрытии").arg(unwritten_.size());
        qCWarning(lcArchive).noquote() << closingReport_;
    } else if (db.IsOpen())
        db.Compact();
}

// --- search thread

void TArchiveWorkers::SearchLoop() {
    TArchiveDatabase db(path_, connectionTag_ + QStringLiteral("-search"));
    // The first open published is number 1, so 0 always leads to an open at the first request that
    // finds the file open.
    int opened = 0; // the writer's open the connection belongs to
    TMessageArchive* owner = owner_;
    for (;;) {
        TRequest request;
        TState state = TState::Opening;
        int generation = 0;
        {
            std::unique_lock lock(searchMutex_);
            searchWake_.wait(lock, [this] { return searchStop_ || !requests_.empty(); });
            if (searchStop_)
                break;
            request = std::move(requests_.front());
            requests_.pop_front();
            // What the writer was given before the request is part of its answer, once tried.
            searchWake_.wait(lock, [&] {
                // A request that needs 7 waits until committed_ is at least 7. Opening is only the
                // initial state, so that part of the wait ends with the writer's first attempt.
                return searchStop_ || (state_ != TState::Opening && committed_ >= request.needs);
            });
            if (searchStop_)
                break;
            // A newer search came while this one waited: this answer would be dropped.
            if (request.kind == TRequest::Search &&
                std::any_of(requests_.begin(), requests_.end(),
                            [](const TRequest& r) { return r.kind == TRequest::Search; }))
                continue;
            // State and number are copied under the lock and the reading is done without it, so
            // the main thread can go on queuing during a long search.
            state = state_;
            generation = generation_;
        }
        if (state != TState::Open) {
            db.Close();
        } else if (opened != generation || !db.IsOpen()) {
            opened = generation;
            // A failed open leaves the connection closed, so the next request tries again; this
            // one still gets its answer, an empty one.
            if (!db.OpenForReading())
                Report(
                    QStringLiteral("Архив сообщений: поиск не открывает файл (%1)").arg(db.TakeLastError()));
        }
        const bool ok = db.IsOpen();
        const int ticket = request.ticket;
        if (request.kind == TRequest::Reach) {
            QList<TConversationReach> reaches;
            // Passed on to the owner, so that it can tell a failed read from an archive that holds
            // no reaches.
            const bool read = ok && db.Reaches(reaches);
            if (ok && !read)
                Report(QStringLiteral("Архив сообщений: чтение не удалось (%1)").arg(db.TakeLastError()));
            QMetaObject::invokeMethod(
                owner, [owner, ticket, read, reaches] { emit owner->ReachLoaded(ticket, read, reaches); },
                Qt::QueuedConnection);
        } else if (request.kind == TRequest::Search) {
            QList<TArchiveHit> hits;
            if (ok) {
                hits = db.Search(TArchiveQuery(request.query), request.contactId, request.limit);
                if (!db.LastError().isEmpty())
                    Report(QStringLiteral("Архив сообщений: поиск не удался (%1)").arg(db.TakeLastError()));
            }
            // Goes through Answered and not straight to the signal, because a newer search may be
            // asked while this one runs.
            QMetaObject::invokeMethod(
                owner, [owner, ticket, hits] { owner->Answered(ticket, hits); }, Qt::QueuedConnection);
        } else {
            QList<TArchivedMessage> messages;
            if (ok) {
                messages = db.Conversation(request.contactId, request.limit);
                if (!db.LastError().isEmpty())
                    Report(QStringLiteral("Архив сообщений: чтение не удалось (%1)").arg(db.TakeLastError()));
            }
            QMetaObject::invokeMethod(
                owner, [owner, ticket, messages] { emit owner->ConversationLoaded(ticket, messages); },
                Qt::QueuedConnection);
        }
    }
}
