#include "uArchiveDatabase.h"

#include "uArchiveSql.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <unordered_set>

using namespace archive_sql;

namespace {
constexpr qint64 CountMask = (qint64(1) << TArchiveDatabase::CountBits) - 1;

// SQLite's primary result codes: those that say the file is damaged, and those that may pass
// (another connection's lock, a full disk, a failing device, memory, permission).
constexpr int SqliteCorrupt = 11;
constexpr int SqliteNotADatabase = 26;
constexpr int SqliteConstraint = 19;
constexpr int TransientCodes[] = {5 /*busy*/,     6 /*locked*/,    7 /*nomem*/,
                                  8 /*readonly*/, 9 /*interrupt*/, 10 /*ioerr*/,
                                  13 /*full*/,    14 /*cantopen*/, 15 /*protocol*/};

int PrimaryCode(const QSqlError& error) {
    return error.nativeErrorCode().toInt() & 0xff;
}

// The first key of a second; a time before 1970 (never given by the service) counts as 0.
qint64 SecondKey(qint32 time) {
    return qint64(std::max<qint32>(time, 0)) << TArchiveDatabase::CountBits;
}

quint8 FlagsOf(const TArchivedMessage& m) {
    return (m.Unread ? FlagUnread : 0) | (m.Outbox ? FlagOutbox : 0);
}

const QFileDevice::Permissions UserOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QString DeleteTrigger() {
    return QStringLiteral("CREATE TEMP TRIGGER messages_ad AFTER DELETE ON main.messages BEGIN "
                          "INSERT OR IGNORE INTO index_log VALUES (old.id, 1, old.text, old.contact); END");
}
} // namespace

struct TArchiveDatabase::TStatements {
    explicit TStatements(const QSqlDatabase& db)
        : upsert(db), insertPending(db), lastKey(db), findPending(db), findMid(db), confirmPending(db),
          deleteRow(db), setUnread(db), unindex(db), index(db), indexBatch(db), addWords(db), clearBatch(db),
          clearLog(db) {}
    QSqlQuery upsert, insertPending, lastKey, findPending, findMid, confirmPending, deleteRow, setUnread;
    QSqlQuery unindex, index, indexBatch, addWords, clearBatch, clearLog; // the index catches up
};

TArchiveDatabase::TArchiveDatabase(const QString& path, const QString& connectionName)
    : path_(path), connectionName_(connectionName) {}

TArchiveDatabase::~TArchiveDatabase() {
    Close();
}

void TArchiveDatabase::Close() {
    statements_.reset();
    if (db_.isValid()) {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName_);
    }
}

bool TArchiveDatabase::IsCorruption(const QSqlError& error) {
    const int code = PrimaryCode(error);
    return code == SqliteCorrupt || code == SqliteNotADatabase;
}

bool TArchiveDatabase::IsTransient(const QSqlError& error) {
    return std::ranges::find(TransientCodes, PrimaryCode(error)) != std::end(TransientCodes);
}

TArchiveDatabase::TOpenResult TArchiveDatabase::OpenResultOf(const QSqlError& error) {
    return IsCorruption(error) ? TOpenResult::Corrupt : TOpenResult::Retry;
}

bool TArchiveDatabase::Exec(const QString& sql) {
    QSqlQuery q(db_);
    if (q.exec(sql))
        return true;
    lastError_ = sql.left(60) + QStringLiteral(": ") + q.lastError().text();
    lastSqlError_ = q.lastError();
    return false;
}

bool TArchiveDatabase::Run(QSqlQuery& query) {
    if (query.exec())
        return true;
    lastError_ = query.lastError().text();
    lastSqlError_ = query.lastError();
    return false;
}

TArchiveDatabase::TOpenResult TArchiveDatabase::OpenForWriting() {
    Close();
    lastError_.clear();
    lastSqlError_ = QSqlError();
    // Created by us, readable by the user only; SQLite gives its journal files the same mode.
    if (!QFileInfo::exists(path_)) {
        QFile file(path_);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, UserOnly)) {
            lastError_ = file.errorString();
            return TOpenResult::Retry;
        }
    }
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (QFileInfo::exists(path_ + suffix))
            QFile::setPermissions(path_ + suffix, UserOnly);
    }

    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    db_.setDatabaseName(path_);
    db_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(LockWaitMs));
    if (!db_.open()) {
        lastError_ = db_.lastError().text();
        return OpenResultOf(db_.lastError());
    }

    QSqlQuery q(db_);
    if (!q.exec(QStringLiteral("PRAGMA quick_check"))) {
        lastError_ = QStringLiteral("quick_check: ") + q.lastError().text();
        return OpenResultOf(q.lastError());
    }
    QStringList problems;
    while (q.next())
        problems << q.value(0).toString();
    if (problems != QStringList{QStringLiteral("ok")}) {
        // The check lists every damaged cell; the first lines say enough.
        lastError_ = QStringLiteral("quick_check: ") + problems.join(u' ').simplified().left(200);
        return TOpenResult::Corrupt;
    }
    // Pages freed by deletes and by the index's merges go back to the system (see Compact);
    // this takes effect only for a new file, before its first write.
    if (!Exec(QStringLiteral("PRAGMA auto_vacuum=INCREMENTAL")))
        return OpenResultOf(lastSqlError_);
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !q.next()) {
        lastError_ = QStringLiteral("journal_mode: ") + q.lastError().text();
        return OpenResultOf(q.lastError());
    }
    if (q.value(0).toString().compare(QStringLiteral("wal"), Qt::CaseInsensitive) != 0) {
        lastError_ = QStringLiteral("journal_mode stays ") + q.value(0).toString();
        return TOpenResult::Retry; // another connection holds the file in another mode
    }
    q.finish();
    // In WAL mode a commit survives a crash of the program; only a power loss may take the
    // last commits, never the file's soundness.
    if (!Exec(QStringLiteral("PRAGMA synchronous=NORMAL")) ||
        !Exec(QStringLiteral("PRAGMA cache_size=-16000")))
        return OpenResultOf(lastSqlError_);

    const TOpenResult schema = BringUpToDate();
    if (schema != TOpenResult::Ok)
        return schema;

    // The rows whose index entries a batch has made stale, with what the index holds for them
    // (existed: the row was indexed before the batch). The index catches up at the end of the
    // batch in two statements: a write to it in every row's own statement would make it flush
    // a segment per row. The words a batch brings are listed by an index of the batch alone,
    // which splits them as the archive's index does. All of it belongs to this connection (in
    // memory), so the file sees no churn from it; only the writer changes the table.
    const QStringList temporary = {
        QStringLiteral("PRAGMA temp_store=MEMORY"),
        QStringLiteral("CREATE TEMP TABLE index_log(id INTEGER PRIMARY KEY, existed INTEGER NOT NULL, "
                       "text TEXT, contact INTEGER)"),
        QStringLiteral("CREATE TEMP TRIGGER messages_ai AFTER INSERT ON main.messages BEGIN "
                       "INSERT OR IGNORE INTO index_log(id, existed) VALUES (new.id, 0); END"),
        DeleteTrigger(),
        QStringLiteral("CREATE TEMP TRIGGER messages_au AFTER UPDATE OF text, contact ON main.messages "
                       "WHEN old.text IS NOT new.text OR old.contact IS NOT new.contact BEGIN "
                       "INSERT OR IGNORE INTO index_log VALUES (old.id, 1, old.text, old.contact); END"),
        FullTextTable("temp.batch_fts"),
        QStringLiteral("CREATE VIRTUAL TABLE temp.batch_words USING fts5vocab(temp, batch_fts, 'row')"),
    };
    for (const QString& sql : temporary) {
        if (!Exec(sql))
            return TOpenResult::Corrupt; // a table "messages" of another kind
    }
    return Prepare() ? TOpenResult::Ok : TOpenResult::Corrupt;
}

bool TArchiveDatabase::OpenForReading() {
    Close();
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    db_.setDatabaseName(path_);
    db_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(LockWaitMs));
    if (!db_.open()) {
        lastError_ = db_.lastError().text();
        Close();
        return false;
    }
    if (!Exec(QStringLiteral("PRAGMA query_only=1")) || !Exec(QStringLiteral("PRAGMA cache_size=-32000"))) {
        Close();
        return false;
    }
    return true;
}

bool TArchiveDatabase::Prepare() {
    statements_ = std::make_unique<TStatements>(db_);
    TStatements& s = *statements_;
    const std::pair<QSqlQuery*, QString> all[] = {
        {&s.upsert,
         QStringLiteral("INSERT INTO messages(id, mid, contact, time, flags, text) VALUES (?, ?, ?, ?, ?, "
                        "coalesce(?, '')) "
                        "ON CONFLICT(mid) WHERE mid IS NOT NULL DO UPDATE SET contact = excluded.contact, "
                        "time = excluded.time, flags = excluded.flags, text = excluded.text "
                        "WHERE contact IS NOT excluded.contact OR time IS NOT excluded.time "
                        "OR flags IS NOT excluded.flags OR text IS NOT excluded.text")},
        {&s.insertPending, QStringLiteral("INSERT INTO messages(id, mid, contact, time, flags, text) VALUES "
                                          "(?, NULL, ?, ?, ?, coalesce(?, ''))")},
        {&s.lastKey, QStringLiteral("SELECT max(id) FROM messages WHERE id BETWEEN ? AND ?")},
        {&s.findPending,
         QStringLiteral("SELECT id FROM messages WHERE id BETWEEN ? AND ? AND time = ? "
                        "AND mid IS NULL AND contact = ? AND text = coalesce(?, '') ORDER BY id LIMIT 1")},
        {&s.findMid, QStringLiteral("SELECT id FROM messages WHERE mid = ?")},
        {&s.confirmPending, QStringLiteral("UPDATE messages SET mid = ?, flags = ? WHERE id = ?")},
        {&s.deleteRow, QStringLiteral("DELETE FROM messages WHERE id = ?")},
        {&s.setUnread,
         QStringLiteral("UPDATE messages SET flags = (flags & ~1) | ? WHERE mid = ? AND (flags & 1) != ?")},
        {&s.unindex, QStringLiteral("INSERT INTO messages_fts(messages_fts, rowid, text) "
                                    "SELECT 'delete', id, %1 FROM index_log WHERE existed")
                         .arg(IndexedRow("contact", "text"))},
        {&s.index, QStringLiteral("INSERT INTO messages_fts(rowid, text) SELECT m.id, %1 "
                                  "FROM index_log AS l JOIN messages AS m ON m.id = l.id ORDER BY m.id")
                       .arg(IndexedRow("m.contact", "m.text"))},
        {&s.indexBatch, QStringLiteral("INSERT INTO batch_fts(rowid, text) SELECT m.id, %1 "
                                       "FROM index_log AS l JOIN messages AS m ON m.id = l.id")
                            .arg(IndexedRow("m.contact", "m.text"))},
        {&s.addWords,
         QStringLiteral("INSERT INTO words(term, docs) SELECT term, doc FROM batch_words WHERE true "
                        "ON CONFLICT(term) DO UPDATE SET docs = docs + excluded.docs")},
        {&s.clearBatch, QStringLiteral("INSERT INTO batch_fts(batch_fts) VALUES ('delete-all')")},
        {&s.clearLog, QStringLiteral("DELETE FROM index_log")},
    };
    for (const auto& [query, sql] : all) {
        if (!query->prepare(sql)) {
            lastError_ = sql.left(60) + QStringLiteral(": ") + query->lastError().text();
            return false;
        }
    }
    return true;
}

bool TArchiveDatabase::LastKey(qint64 base, qint64& next) {
    QSqlQuery& q = statements_->lastKey;
    q.bindValue(0, base);
    q.bindValue(1, base + CountMask);
    if (!Run(q))
        return false;
    next = q.next() && !q.value(0).isNull() ? q.value(0).toLongLong() + 1 : base;
    q.finish();
    return true;
}

bool TArchiveDatabase::StoreOne(const TArchivedMessage& m) {
    TStatements& s = *statements_;
    // A known id updates its row (the upsert); a message without one is a row of its own.
    QSqlQuery& q = m.MessageID >= 0 ? s.upsert : s.insertPending;
    int i = 1;
    if (m.MessageID >= 0)
        q.bindValue(i++, m.MessageID);
    q.bindValue(i++, m.ContactID);
    q.bindValue(i++, m.Time);
    q.bindValue(i++, FlagsOf(m));
    q.bindValue(i++, m.Text);
    // The key: the second's next free count. A second the batch has not filed into yet is
    // most often empty: its first key is tried, and only when that is taken is the second's
    // last key looked up.
    const qint64 base = SecondKey(m.Time);
    const auto known = nextKeys_.find(base);
    qint64 key = known != nextKeys_.end() ? known->second : base;
    for (int attempt = 0;; ++attempt) {
        if (key > base + CountMask) { // 2^32 rows in one second: not a file of this world
            lastError_ = QStringLiteral("no key is left in the second %1").arg(m.Time);
            lastSqlError_ = QSqlError();
            return false;
        }
        q.bindValue(0, key);
        if (Run(q)) {
            nextKeys_[base] = key + 1;
            return true;
        }
        if (attempt > 0 || known != nextKeys_.end() || PrimaryCode(lastSqlError_) != SqliteConstraint)
            return false;
        if (!LastKey(base, key))
            return false;
    }
}

bool TArchiveDatabase::ConfirmOne(const TArchivedMessage& m) {
    TStatements& s = *statements_;
    if (m.MessageID < 0)
        return true;
    const qint64 base = SecondKey(m.Time);
    s.findPending.bindValue(0, base);
    s.findPending.bindValue(1, base + CountMask);
    s.findPending.bindValue(2, m.Time);
    s.findPending.bindValue(3, m.ContactID);
    s.findPending.bindValue(4, m.Text);
    if (!Run(s.findPending))
        return false;
    if (!s.findPending.next()) // sent before the archive was opened: file it as it is now
        return StoreOne(m);
    const qint64 pending = s.findPending.value(0).toLongLong();
    s.findPending.finish();

    s.findMid.bindValue(0, m.MessageID);
    if (!Run(s.findMid))
        return false;
    const bool known = s.findMid.next();
    s.findMid.finish();
    if (known) { // the service's copy is archived already (a history page brought it)
        s.deleteRow.bindValue(0, pending);
        return Run(s.deleteRow);
    }
    s.confirmPending.bindValue(0, m.MessageID);
    s.confirmPending.bindValue(1, FlagsOf(m));
    s.confirmPending.bindValue(2, pending);
    return Run(s.confirmPending);
}

bool TArchiveDatabase::ClearAll() {
    nextKeys_.clear();
    // The index is emptied in one step instead of a delete per row; the delete trigger is set
    // aside meanwhile, as it would log every row for the emptied index.
    return Exec(QStringLiteral("DELETE FROM index_log")) &&
           Exec(QStringLiteral("DROP TRIGGER messages_ad")) && Exec(QStringLiteral("DELETE FROM messages")) &&
           Exec(QStringLiteral("INSERT INTO messages_fts(messages_fts) VALUES ('delete-all')")) &&
           Exec(QStringLiteral("DELETE FROM words")) && Exec(QStringLiteral("DELETE FROM reach")) &&
           Exec(DeleteTrigger());
}

bool TArchiveDatabase::Skippable(TWriteResult& result) {
    if (IsCorruption(lastSqlError_))
        result = TWriteResult::Corrupt;
    else if (IsTransient(lastSqlError_))
        result = TWriteResult::Retry;
    else {
        skipped_ << lastError_;
        return true;
    }
    Exec(QStringLiteral("ROLLBACK"));
    nextKeys_.clear();
    return false;
}

bool TArchiveDatabase::StoreRun(std::vector<const TArchivedMessage*>& run, TWriteResult& result) {
    // The last copy of an id wins (it is what the program holds now); the rest are filed in
    // key order, so a batch of history pages grows the table at one place after another
    // instead of splitting pages all over it (half-empty pages would double the file).
    std::unordered_set<qint32> seen;
    std::vector<const TArchivedMessage*> kept;
    kept.reserve(run.size());
    for (auto it = run.rbegin(); it != run.rend(); ++it) {
        if ((*it)->MessageID < 0 || seen.insert((*it)->MessageID).second)
            kept.push_back(*it);
    }
    std::reverse(kept.begin(), kept.end());
    std::stable_sort(kept.begin(), kept.end(), [](const TArchivedMessage* a, const TArchivedMessage* b) {
        return a->Time != b->Time ? a->Time < b->Time : a->MessageID < b->MessageID;
    });
    run.clear();
    for (const TArchivedMessage* m : kept) {
        if (!StoreOne(*m) && !Skippable(result))
            return false;
    }
    return true;
}

TArchiveDatabase::TWriteResult TArchiveDatabase::Apply(std::span<const TArchiveWrite> writes) {
    lastError_.clear();
    skipped_.clear();
    nextKeys_.clear();
    if (!statements_) {
        lastError_ = QStringLiteral("the file is not open");
        return TWriteResult::Retry;
    }
    // The write lock is taken first: a lock held elsewhere fails the batch before any of it
    // is done, after LockWaitMs.
    if (!Exec(QStringLiteral("BEGIN IMMEDIATE")))
        return IsCorruption(lastSqlError_) ? TWriteResult::Corrupt : TWriteResult::Retry;
    TWriteResult result = TWriteResult::Ok;
    std::vector<const TArchivedMessage*> run; // stores since the last change of another kind
    for (const TArchiveWrite& w : writes) {
        if (w.kind == TArchiveWrite::Store) {
            run.push_back(&w.message);
            continue;
        }
        if (!StoreRun(run, result))
            return result;
        bool done = true;
        switch (w.kind) {
        case TArchiveWrite::Store:
            break;
        case TArchiveWrite::Confirm:
            done = ConfirmOne(w.message);
            break;
        case TArchiveWrite::SetUnread: {
            QSqlQuery& q = statements_->setUnread;
            q.bindValue(0, w.message.Unread ? FlagUnread : 0);
            q.bindValue(1, w.message.MessageID);
            q.bindValue(2, w.message.Unread ? FlagUnread : 0);
            done = Run(q);
            break;
        }
        case TArchiveWrite::Clear:
            done = ClearAll();
            break;
        case TArchiveWrite::SetReach: {
            QSqlQuery q(db_);
            q.prepare(QStringLiteral("INSERT OR REPLACE INTO reach(contact, held, whole) VALUES (?, ?, ?)"));
            q.bindValue(0, w.message.ContactID);
            q.bindValue(1, w.held);
            q.bindValue(2, w.whole ? 1 : 0);
            done = Run(q);
            break;
        }
        }
        if (!done && !Skippable(result))
            return result;
    }
    if (!StoreRun(run, result))
        return result;
    // The index and the list of words follow in the same transaction: a crash leaves all or
    // none. Without its index entries a row would be unfindable: the batch is not filed then.
    TStatements& s = *statements_;
    for (QSqlQuery* q : {&s.unindex, &s.index, &s.indexBatch, &s.addWords, &s.clearBatch, &s.clearLog}) {
        if (!Run(*q)) {
            const TWriteResult failed =
                IsCorruption(lastSqlError_) ? TWriteResult::Corrupt : TWriteResult::Retry;
            Exec(QStringLiteral("ROLLBACK"));
            nextKeys_.clear();
            return failed;
        }
    }
    if (!Exec(QStringLiteral("COMMIT"))) {
        const TWriteResult failed = IsCorruption(lastSqlError_) ? TWriteResult::Corrupt : TWriteResult::Retry;
        Exec(QStringLiteral("ROLLBACK"));
        nextKeys_.clear();
        return failed;
    }
    // What failed on the way and was mended (a key taken) is no error of the batch.
    lastError_ = skipped_.join(QStringLiteral("; ")).left(500);
    return TWriteResult::Ok;
}

void TArchiveDatabase::Compact(bool rebuild) {
    if (rebuild) { // nothing or little is left: writing the file anew is quick
        Exec(QStringLiteral("VACUUM"));
        return;
    }
    QSqlQuery count(db_);
    if (!count.exec(QStringLiteral("PRAGMA freelist_count")) || !count.next())
        return;
    const int free = count.value(0).toInt();
    count.finish();
    if (free == 0 || !db_.transaction())
        return;
    // The pragma answers a row per page it frees, and a step of the statement is a page: Qt's
    // exec takes one step, so it runs once per free page, all in one transaction.
    QSqlQuery vacuum(db_);
    if (vacuum.prepare(QStringLiteral("PRAGMA incremental_vacuum"))) {
        for (int i = 0; i < free && vacuum.exec(); ++i) {
        }
    }
    vacuum.finish();
    db_.commit();
}

void TArchiveDatabase::Checkpoint() {
    Exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

bool TArchiveDatabase::HasMessages() {
    QSqlQuery q(db_);
    return q.exec(QStringLiteral("SELECT EXISTS (SELECT 1 FROM messages)")) && q.next() &&
           q.value(0).toBool();
}

QString TArchiveDatabase::SetAside(const QString& path) {
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = path + QStringLiteral(".bad-") + stamp;
    for (int n = 1; QFileInfo::exists(aside); ++n)
        aside = path + QStringLiteral(".bad-%1.%2").arg(stamp).arg(n);
    if (QFileInfo::exists(path) && !QFile::rename(path, aside))
        return QString();
    // The journal belongs to the file it was written for.
    if (QFileInfo::exists(path + QStringLiteral("-wal")))
        QFile::rename(path + QStringLiteral("-wal"), aside + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    return aside;
}
