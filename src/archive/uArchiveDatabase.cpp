#include "uArchiveDatabase.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <unordered_set>

namespace {
constexpr int SchemaVersion = 1;
constexpr quint8 FlagUnread = 1; // the model's message flags, stored as they are
constexpr quint8 FlagOutbox = 2;
constexpr int SlotsPerSecond = 16;
// How far a key may move on when the second's slots are taken (a minute's keys).
constexpr int MaxKeyProbes = 60 * SlotsPerSecond;

// SQLite's primary result codes for a file that is not a (sound) database, and for a key taken.
constexpr int SqliteCorrupt = 11;
constexpr int SqliteConstraint = 19;
constexpr int SqliteNotADatabase = 26;

// The first key of a second; a time before 1970 (never given by the service) counts as 0.
qint64 TimeKey(qint32 time) {
    return qint64(std::max<qint32>(time, 0)) * SlotsPerSecond;
}

quint8 FlagsOf(const TArchivedMessage& m) {
    return (m.Unread ? FlagUnread : 0) | (m.Outbox ? FlagOutbox : 0);
}

// What the full-text index is given for a text: "ё" written as "е" (see FoldForSearch).
const char* const IndexedText = "replace(replace(%1, 'ё', 'е'), 'Ё', 'Е')";

QString Indexed(const char* column) {
    return QString::fromUtf8(IndexedText).arg(QLatin1String(column));
}

const QFileDevice::Permissions UserOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

bool IsCorruptionCode(const QSqlError& error) {
    const int code = error.nativeErrorCode().toInt() & 0xff;
    return code == SqliteCorrupt || code == SqliteNotADatabase;
}

TArchivedMessage MessageFrom(const QSqlQuery& q) {
    TArchivedMessage m;
    m.MessageID = q.value(1).isNull() ? -1 : q.value(1).toInt();
    m.ContactID = q.value(2).toInt();
    m.Time = q.value(3).toInt();
    const int flags = q.value(4).toInt();
    m.Unread = flags & FlagUnread;
    m.Outbox = flags & FlagOutbox;
    m.Text = q.value(5).toString();
    return m;
}

// A conversation's own word in the conversation index: "c<id>" ("n<id>" for a negative id).
QString ContactToken(const char* column) {
    return QStringLiteral("CASE WHEN %1 < 0 THEN 'n' || -%1 ELSE 'c' || %1 END").arg(QLatin1String(column));
}

// The MATCH expression finding one conversation in the conversation index.
QString ContactMatch(qint32 contactId) {
    return contactId < 0 ? QStringLiteral("\"n%1\"").arg(-qint64(contactId))
                         : QStringLiteral("\"c%1\"").arg(contactId);
}

QString DeleteTrigger() {
    return QStringLiteral("CREATE TEMP TRIGGER messages_ad AFTER DELETE ON main.messages BEGIN "
                          "INSERT OR IGNORE INTO index_log VALUES (old.id, 1, old.text, old.contact); END");
}

const QString SelectColumns = QStringLiteral("m.id, m.mid, m.contact, m.time, m.flags, m.text");
// One conversation's rows, the conversation index leading (a contact's word bound as the value).
const QString ConversationRows = QStringLiteral(
    "messages_who CROSS JOIN messages AS m ON m.id = messages_who.rowid WHERE messages_who MATCH ?");
} // namespace

struct TArchiveDatabase::TStatements {
    explicit TStatements(const QSqlDatabase& db)
        : upsert(db), insertPending(db), findPending(db), findMid(db), confirmPending(db), deleteRow(db),
          setUnread(db), unindexText(db), unindexContact(db), indexText(db), indexContact(db), clearLog(db) {}
    QSqlQuery upsert, insertPending, findPending, findMid, confirmPending, deleteRow, setUnread;
    QSqlQuery unindexText, unindexContact, indexText, indexContact, clearLog; // the indexes catch up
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

bool TArchiveDatabase::Exec(const QString& sql) {
    QSqlQuery q(db_);
    if (q.exec(sql))
        return true;
    lastError_ = sql.left(60) + QStringLiteral(": ") + q.lastError().text();
    return false;
}

TArchiveDatabase::TOpenResult TArchiveDatabase::OpenForWriting() {
    // Created by us, readable by the user only; SQLite gives its journal files the same mode.
    if (!QFileInfo::exists(path_)) {
        QFile file(path_);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, UserOnly)) {
            lastError_ = file.errorString();
            return TOpenResult::Failed;
        }
    }
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (QFileInfo::exists(path_ + suffix))
            QFile::setPermissions(path_ + suffix, UserOnly);
    }

    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    db_.setDatabaseName(path_);
    db_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db_.open()) {
        lastError_ = db_.lastError().text();
        return IsCorruptionCode(db_.lastError()) ? TOpenResult::Corrupt : TOpenResult::Failed;
    }

    QSqlQuery q(db_);
    if (!q.exec(QStringLiteral("PRAGMA quick_check"))) {
        lastError_ = QStringLiteral("quick_check: ") + q.lastError().text();
        return IsCorruptionCode(q.lastError()) ? TOpenResult::Corrupt : TOpenResult::Failed;
    }
    QStringList problems;
    while (q.next())
        problems << q.value(0).toString();
    if (problems != QStringList{QStringLiteral("ok")}) {
        // The check lists every damaged cell; the first lines say enough.
        lastError_ = QStringLiteral("quick_check: ") + problems.join(u' ').simplified().left(200);
        return TOpenResult::Corrupt;
    }
    // Pages freed by deletes and by the indexes' merges go back to the system (see Compact);
    // this takes effect only for a new file, before its first write.
    if (!Exec(QStringLiteral("PRAGMA auto_vacuum=INCREMENTAL")))
        return TOpenResult::Failed;
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !q.next() ||
        q.value(0).toString().compare(QStringLiteral("wal"), Qt::CaseInsensitive) != 0) {
        lastError_ = QStringLiteral("journal_mode: ") + q.lastError().text();
        return IsCorruptionCode(q.lastError()) ? TOpenResult::Corrupt : TOpenResult::Failed;
    }
    // In WAL mode a commit survives a crash of the program; only a power loss may take the
    // last commits, never the file's soundness.
    if (!Exec(QStringLiteral("PRAGMA synchronous=NORMAL")) ||
        !Exec(QStringLiteral("PRAGMA cache_size=-16000")))
        return TOpenResult::Failed;

    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) {
        lastError_ = QStringLiteral("user_version: ") + q.lastError().text();
        return TOpenResult::Failed;
    }
    const int version = q.value(0).toInt();
    if (version > SchemaVersion) {
        lastError_ = QStringLiteral("the file was made by a newer version (schema %1)").arg(version);
        return TOpenResult::Failed;
    }
    if (version == 0) {
        const QStringList schema = {
            QStringLiteral(
                "CREATE TABLE messages(id INTEGER PRIMARY KEY, mid INTEGER, contact INTEGER NOT NULL, "
                "time INTEGER NOT NULL, flags INTEGER NOT NULL, text TEXT NOT NULL)"),
            QStringLiteral("CREATE UNIQUE INDEX messages_mid ON messages(mid) WHERE mid IS NOT NULL"),
            // Contentless: the index keeps no second copy of the texts (they are in messages).
            // No per-row sizes either (results are ordered by time, not ranked), and no word
            // positions: a phrase's word order is checked on the found texts, which is cheap,
            // while the positions would make the index twice as big.
            QStringLiteral("CREATE VIRTUAL TABLE messages_fts USING fts5(text, content='', "
                           "tokenize='unicode61 remove_diacritics 0', columnsize=0, detail=none)"),
            // Which rows belong to a conversation: one word per row in an index of its own that
            // keeps nothing else, a few bytes a row where a table index takes a dozen.
            QStringLiteral(
                "CREATE VIRTUAL TABLE messages_who USING fts5(who, content='', columnsize=0, detail=none)"),
            QStringLiteral("PRAGMA user_version=%1").arg(SchemaVersion),
        };
        if (!db_.transaction()) {
            lastError_ = db_.lastError().text();
            return TOpenResult::Failed;
        }
        for (const QString& sql : schema) {
            if (!Exec(sql)) {
                db_.rollback();
                // Tables of another program's making under our name: not an archive.
                return TOpenResult::Corrupt;
            }
        }
        if (!db_.commit()) {
            lastError_ = db_.lastError().text();
            return TOpenResult::Failed;
        }
    }
    // The rows whose index entries a batch has made stale, with what the indexes hold for them
    // (existed: the row was indexed before the batch). The indexes catch up at the end of the
    // batch in two statements each: a write to them in every row's own statement would make
    // them flush a segment per row. The log and its triggers belong to this connection (in
    // memory), so the file sees no churn from them; only the writer changes the table.
    const QStringList log = {
        QStringLiteral("PRAGMA temp_store=MEMORY"),
        QStringLiteral("CREATE TEMP TABLE index_log(id INTEGER PRIMARY KEY, existed INTEGER NOT NULL, "
                       "text TEXT, contact INTEGER)"),
        QStringLiteral("CREATE TEMP TRIGGER messages_ai AFTER INSERT ON main.messages BEGIN "
                       "INSERT OR IGNORE INTO index_log(id, existed) VALUES (new.id, 0); END"),
        DeleteTrigger(),
        QStringLiteral("CREATE TEMP TRIGGER messages_au AFTER UPDATE OF text, contact ON main.messages "
                       "WHEN old.text IS NOT new.text OR old.contact IS NOT new.contact BEGIN "
                       "INSERT OR IGNORE INTO index_log VALUES (old.id, 1, old.text, old.contact); END"),
    };
    for (const QString& sql : log) {
        if (!Exec(sql))
            return TOpenResult::Corrupt; // a table "messages" of another kind
    }
    return Prepare() ? TOpenResult::Ok : TOpenResult::Corrupt;
}

bool TArchiveDatabase::OpenForReading() {
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    db_.setDatabaseName(path_);
    db_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db_.open()) {
        lastError_ = db_.lastError().text();
        return false;
    }
    return Exec(QStringLiteral("PRAGMA query_only=1")) && Exec(QStringLiteral("PRAGMA cache_size=-32000"));
}

bool TArchiveDatabase::Prepare() {
    statements_ = std::make_unique<TStatements>(db_);
    TStatements& s = *statements_;
    // A null text (none given) is stored as an empty one.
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
        {&s.findPending,
         QStringLiteral("SELECT id FROM messages WHERE id BETWEEN ? AND ? AND time = ? "
                        "AND mid IS NULL AND contact = ? AND text = coalesce(?, '') ORDER BY id LIMIT 1")},
        {&s.findMid, QStringLiteral("SELECT id FROM messages WHERE mid = ?")},
        {&s.confirmPending, QStringLiteral("UPDATE messages SET mid = ?, flags = ? WHERE id = ?")},
        {&s.deleteRow, QStringLiteral("DELETE FROM messages WHERE id = ?")},
        {&s.setUnread,
         QStringLiteral("UPDATE messages SET flags = (flags & ~1) | ? WHERE mid = ? AND (flags & 1) != ?")},
    };
    const std::pair<QSqlQuery*, QString> catchUp[] = {
        {&s.unindexText, QStringLiteral("INSERT INTO messages_fts(messages_fts, rowid, text) "
                                        "SELECT 'delete', id, %1 FROM index_log WHERE existed")
                             .arg(Indexed("text"))},
        {&s.unindexContact, QStringLiteral("INSERT INTO messages_who(messages_who, rowid, who) "
                                           "SELECT 'delete', id, %1 FROM index_log WHERE existed")
                                .arg(ContactToken("contact"))},
        {&s.indexText, QStringLiteral("INSERT INTO messages_fts(rowid, text) SELECT m.id, %1 "
                                      "FROM index_log AS l JOIN messages AS m ON m.id = l.id ORDER BY m.id")
                           .arg(Indexed("m.text"))},
        {&s.indexContact,
         QStringLiteral("INSERT INTO messages_who(rowid, who) SELECT m.id, %1 "
                        "FROM index_log AS l JOIN messages AS m ON m.id = l.id ORDER BY m.id")
             .arg(ContactToken("m.contact"))},
        {&s.clearLog, QStringLiteral("DELETE FROM index_log")},
    };
    for (const auto& [query, sql] : catchUp) {
        if (!query->prepare(sql)) {
            lastError_ = sql.left(60) + QStringLiteral(": ") + query->lastError().text();
            return false;
        }
    }
    for (const auto& [query, sql] : all) {
        if (!query->prepare(sql)) {
            lastError_ = sql.left(60) + QStringLiteral(": ") + query->lastError().text();
            return false;
        }
    }
    return true;
}

bool TArchiveDatabase::InsertWithFreeKey(QSqlQuery& query, const TArchivedMessage& m) {
    const qint64 base = TimeKey(m.Time);
    const int first = m.MessageID >= 0 ? (m.MessageID & (SlotsPerSecond - 1)) : 0;
    for (int probe = 0; probe < MaxKeyProbes; ++probe) {
        // The second's own slots first (starting at the id's), then the following seconds'.
        const qint64 key = probe < SlotsPerSecond ? base + (first + probe) % SlotsPerSecond : base + probe;
        query.bindValue(0, key);
        if (query.exec())
            return true;
        if ((query.lastError().nativeErrorCode().toInt() & 0xff) != SqliteConstraint)
            break;
    }
    lastError_ = query.lastError().text();
    return false;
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
    return InsertWithFreeKey(q, m);
}

bool TArchiveDatabase::ConfirmOne(const TArchivedMessage& m) {
    TStatements& s = *statements_;
    if (m.MessageID < 0)
        return true;
    const qint64 base = TimeKey(m.Time);
    s.findPending.bindValue(0, base);
    s.findPending.bindValue(1, base + MaxKeyProbes);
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

bool TArchiveDatabase::Run(QSqlQuery& query) {
    if (query.exec())
        return true;
    lastError_ = query.lastError().text();
    return false;
}

bool TArchiveDatabase::ClearAll() {
    // The indexes are emptied in one step each instead of a delete per row; the delete trigger
    // is set aside meanwhile, as it would log every row for the emptied indexes.
    return Exec(QStringLiteral("DELETE FROM index_log")) &&
           Exec(QStringLiteral("DROP TRIGGER messages_ad")) && Exec(QStringLiteral("DELETE FROM messages")) &&
           Exec(QStringLiteral("INSERT INTO messages_fts(messages_fts) VALUES ('delete-all')")) &&
           Exec(QStringLiteral("INSERT INTO messages_who(messages_who) VALUES ('delete-all')")) &&
           Exec(DeleteTrigger());
}

bool TArchiveDatabase::StoreRun(std::vector<const TArchivedMessage*>& run) {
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
    bool ok = true;
    for (const TArchivedMessage* m : kept)
        ok = StoreOne(*m) && ok;
    return ok;
}

bool TArchiveDatabase::Apply(const std::vector<TArchiveWrite>& writes) {
    if (!statements_ || !db_.transaction()) {
        lastError_ = db_.lastError().text();
        return false;
    }
    // A change that fails is reported and skipped; the others of the batch are still filed.
    bool ok = true;
    std::vector<const TArchivedMessage*> run; // stores since the last change of another kind
    for (const TArchiveWrite& w : writes) {
        if (w.kind == TArchiveWrite::Store) {
            run.push_back(&w.message);
            continue;
        }
        ok = StoreRun(run) && ok;
        switch (w.kind) {
        case TArchiveWrite::Store:
            break;
        case TArchiveWrite::Confirm:
            ok = ConfirmOne(w.message) && ok;
            break;
        case TArchiveWrite::SetUnread: {
            QSqlQuery& q = statements_->setUnread;
            q.bindValue(0, w.message.Unread ? FlagUnread : 0);
            q.bindValue(1, w.message.MessageID);
            q.bindValue(2, w.message.Unread ? FlagUnread : 0);
            ok = Run(q) && ok;
            break;
        }
        case TArchiveWrite::Clear:
            ok = ClearAll() && ok;
            break;
        }
    }
    ok = StoreRun(run) && ok;
    // The indexes follow in the same transaction: a crash leaves both or neither.
    TStatements& s = *statements_;
    for (QSqlQuery* q : {&s.unindexText, &s.unindexContact, &s.indexText, &s.indexContact, &s.clearLog}) {
        if (!Run(*q)) {
            // Without its index entries a row would be unfindable: the batch is not filed.
            db_.rollback();
            return false;
        }
    }
    if (!db_.commit()) {
        lastError_ = db_.lastError().text();
        db_.rollback();
        return false;
    }
    return ok;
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

QList<TArchiveHit> TArchiveDatabase::Collect(QSqlQuery& query, const TArchiveQuery& filter, bool check,
                                             int limit) {
    QList<TArchiveHit> hits;
    if (!query.exec()) {
        lastError_ = query.lastError().text();
        return hits;
    }
    // Rows come newest first, one step of the statement at a time: the walk stops at the limit.
    while (hits.size() < limit && query.next()) {
        TArchiveHit hit;
        hit.Message = MessageFrom(query);
        if (check && !filter.Matches(hit.Message.Text))
            continue;
        hit.Marks = filter.Marks(hit.Message.Text);
        hits.append(hit);
    }
    return hits;
}

QList<TArchiveHit> TArchiveDatabase::Search(const TArchiveQuery& query, qint32 contactId, int limit) {
    if (query.IsEmpty() || limit <= 0)
        return {};
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    if (contactId != -1) {
        // A short conversation is read through; a long one is searched through the index.
        if (!q.prepare(QStringLiteral(
                "SELECT count(*) FROM (SELECT 1 FROM messages_who WHERE messages_who MATCH ? LIMIT ?)"))) {
            lastError_ = q.lastError().text();
            return {};
        }
        q.addBindValue(ContactMatch(contactId));
        q.addBindValue(ReadThroughLimit + 1);
        if (!q.exec() || !q.next()) {
            lastError_ = q.lastError().text();
            return {};
        }
        if (q.value(0).toInt() <= ReadThroughLimit) {
            q.finish();
            if (!q.prepare(QStringLiteral("SELECT %1 FROM %2 ORDER BY messages_who.rowid DESC")
                               .arg(SelectColumns, ConversationRows))) {
                lastError_ = q.lastError().text();
                return {};
            }
            q.addBindValue(ContactMatch(contactId));
            return Collect(q, query, true, limit);
        }
        q.finish();
    }
    if (contactId == -1) {
        // Words that are in many messages (and short prefixes) are found among the newest
        // messages at once, while the index would first gather every message they are in.
        if (!q.prepare(QStringLiteral("SELECT %1 FROM messages AS m ORDER BY m.id DESC LIMIT ?")
                           .arg(SelectColumns))) {
            lastError_ = q.lastError().text();
            return {};
        }
        q.addBindValue(ScanFirst);
        QList<TArchiveHit> newest = Collect(q, query, true, limit);
        if (newest.size() >= limit || !lastError_.isEmpty())
            return newest;
        q.finish();
    }
    // The full-text index leads and is walked down its ids (newest first). Without a check of
    // the texts or a conversation to keep to, the LIMIT stops it in SQLite already.
    const bool check = query.NeedsCheck();
    QString sql =
        QStringLiteral("SELECT %1 FROM messages_fts CROSS JOIN messages AS m ON m.id = messages_fts.rowid "
                       "WHERE messages_fts MATCH :match")
            .arg(SelectColumns);
    if (contactId != -1)
        sql += QStringLiteral(" AND m.contact = :contact");
    sql += QStringLiteral(" ORDER BY messages_fts.rowid DESC");
    if (!check)
        sql += QStringLiteral(" LIMIT :limit");
    if (!q.prepare(sql)) {
        lastError_ = q.lastError().text();
        return {};
    }
    q.bindValue(QStringLiteral(":match"), query.MatchExpression());
    if (contactId != -1)
        q.bindValue(QStringLiteral(":contact"), contactId);
    if (!check)
        q.bindValue(QStringLiteral(":limit"), limit);
    return Collect(q, query, check, limit);
}

QList<TArchivedMessage> TArchiveDatabase::Conversation(qint32 contactId, int limit) {
    QList<TArchivedMessage> messages;
    if (limit <= 0)
        return messages;
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT %1 FROM %2 ORDER BY messages_who.rowid DESC LIMIT ?")
                       .arg(SelectColumns, ConversationRows))) {
        lastError_ = q.lastError().text();
        return messages;
    }
    q.addBindValue(ContactMatch(contactId));
    q.addBindValue(limit);
    if (!q.exec()) {
        lastError_ = q.lastError().text();
        return messages;
    }
    while (q.next())
        messages.append(MessageFrom(q));
    std::reverse(messages.begin(), messages.end());
    return messages;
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
