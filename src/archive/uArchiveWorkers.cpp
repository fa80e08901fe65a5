#include "uArchiveWorkers.h"

#include "core/uLog.h"

#include <QLoggingCategory>
#include <QMetaObject>

Q_LOGGING_CATEGORY(lcArchive, "taq.archive")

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
        std::lock_guard lock(writeMutex_);
        stop_ = true;
    }
    writeWake_.notify_all();
    {
        std::lock_guard lock(searchMutex_);
        searchStop_ = true;
    }
    searchWake_.notify_all();
    // The writer's connection closes last: the last connection to close moves the journal
    // into the file and removes it.
    searcher_->wait();
    writer_->wait();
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
        if (writes_.empty())
            oldestWrite_ = std::chrono::steady_clock::now();
        writes_.push_back(std::move(write));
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
        oldestWrite_ = std::chrono::steady_clock::now();
        writes_.push_back({TArchiveWrite::Clear, {}});
        ++queued_;
    }
    writeWake_.notify_one();
}

void TArchiveWorkers::QueueFlush(int ticket) {
    {
        std::lock_guard lock(writeMutex_);
        flushTickets_.push_back(ticket);
    }
    writeWake_.notify_one();
}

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
        std::erase_if(requests_, [](const TRequest& r) { return r.search; });
        requests_.push_back({true, ticket, needs, query, contactId, limit});
    }
    searchWake_.notify_one();
}

void TArchiveWorkers::QueueLoad(int ticket, qint32 contactId, int limit) {
    const quint64 needs = HurryWriter();
    {
        std::lock_guard lock(searchMutex_);
        requests_.push_back({false, ticket, needs, QString(), contactId, limit});
    }
    searchWake_.notify_one();
}

// --- writer thread

bool TArchiveWorkers::OpenWriter(TArchiveDatabase& db) {
    TArchiveDatabase::TOpenResult result = db.OpenForWriting();
    if (result == TArchiveDatabase::TOpenResult::Corrupt) {
        const QString problem = db.LastError();
        db.Close();
        const QString aside = TArchiveDatabase::SetAside(path_);
        if (aside.isEmpty()) {
            Report(QStringLiteral("Архив сообщений повреждён (%1) и не может быть отложен: %2")
                       .arg(problem, path_));
            return false;
        }
        Report(QStringLiteral("Архив сообщений повреждён (%1): файл отложен как %2, начат новый архив")
                   .arg(problem, aside));
        result = db.OpenForWriting();
    }
    if (result != TArchiveDatabase::TOpenResult::Ok) {
        Report(QStringLiteral("Архив сообщений не открывается (%1): %2").arg(db.LastError(), path_));
        db.Close();
        return false;
    }
    return true;
}

void TArchiveWorkers::WriterLoop() {
    TArchiveDatabase db(path_, connectionTag_ + QStringLiteral("-writer"));
    const bool ok = OpenWriter(db);
    const bool hasMessages = ok && db.HasMessages();
    {
        std::lock_guard lock(searchMutex_);
        state_ = ok ? TState::Open : TState::Failed;
    }
    searchWake_.notify_all();
    TMessageArchive* owner = owner_;
    QMetaObject::invokeMethod(
        owner, [owner, ok, hasMessages] { owner->Opened(ok, hasMessages); }, Qt::QueuedConnection);

    std::vector<TArchiveWrite> batch;
    std::vector<int> tickets;
    for (;;) {
        bool stopping = false;
        quint64 done = 0;
        {
            std::unique_lock lock(writeMutex_);
            const auto due = [this] {
                return stop_ || hurry_ || !flushTickets_.empty() || writes_.size() >= BatchSize ||
                       (!writes_.empty() && std::chrono::steady_clock::now() >= oldestWrite_ + BatchInterval);
            };
            while (!due()) {
                if (writes_.empty())
                    writeWake_.wait(lock);
                else
                    writeWake_.wait_until(lock, oldestWrite_ + BatchInterval);
            }
            batch.swap(writes_);
            tickets.swap(flushTickets_);
            stopping = stop_;
            hurry_ = false;
            done = queued_;
        }
        if (ok && !batch.empty()) {
            if (!db.Apply(batch))
                Report(QStringLiteral("Архив сообщений: запись не удалась (%1)").arg(db.TakeLastError()));
            if (std::any_of(batch.begin(), batch.end(),
                            [](const TArchiveWrite& w) { return w.kind == TArchiveWrite::Clear; })) {
                // What was cleared leaves the file and the journal too.
                db.Compact(true);
                db.Checkpoint();
            }
        }
        batch.clear();
        {
            std::lock_guard lock(searchMutex_);
            committed_ = done;
        }
        searchWake_.notify_all();
        for (int ticket : tickets)
            QMetaObject::invokeMethod(
                owner, [owner, ticket] { emit owner->Flushed(ticket); }, Qt::QueuedConnection);
        tickets.clear();
        if (stopping)
            break;
    }
    if (ok)
        db.Compact();
}

// --- search thread

void TArchiveWorkers::SearchLoop() {
    TArchiveDatabase db(path_, connectionTag_ + QStringLiteral("-search"));
    bool ok = false;
    {
        std::unique_lock lock(searchMutex_);
        searchWake_.wait(lock, [this] { return searchStop_ || state_ != TState::Opening; });
        ok = state_ == TState::Open;
    }
    if (ok && !db.OpenForReading()) {
        Report(QStringLiteral("Архив сообщений: поиск не открывает файл (%1)").arg(db.LastError()));
        ok = false;
    }
    TMessageArchive* owner = owner_;
    for (;;) {
        TRequest request;
        {
            std::unique_lock lock(searchMutex_);
            searchWake_.wait(lock, [this] { return searchStop_ || !requests_.empty(); });
            if (searchStop_)
                break;
            request = std::move(requests_.front());
            requests_.pop_front();
            // What was filed before the request is part of its answer.
            searchWake_.wait(lock, [&] { return searchStop_ || committed_ >= request.needs; });
            if (searchStop_)
                break;
            // A newer search came while this one waited: this answer would be dropped.
            if (request.search &&
                std::any_of(requests_.begin(), requests_.end(), [](const TRequest& r) { return r.search; }))
                continue;
        }
        const int ticket = request.ticket;
        if (request.search) {
            QList<TArchiveHit> hits;
            if (ok) {
                hits = db.Search(TArchiveQuery(request.query), request.contactId, request.limit);
                if (!db.LastError().isEmpty())
                    Report(QStringLiteral("Архив сообщений: поиск не удался (%1)").arg(db.TakeLastError()));
            }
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
