// The archive file's schema: made for a new file, brought up to date for an older one, and its
// full-text index checked at every open and built anew from the messages when it is damaged
// (the messages themselves passed the file's own check).
#include "uArchiveDatabase.h"

#include "uArchiveSql.h"

#include <QSqlQuery>
#include <QVariant>

using namespace archive_sql;

TArchiveDatabase::TOpenResult TArchiveDatabase::InTransaction(const std::function<bool()>& steps) {
    if (!Exec(QStringLiteral("BEGIN IMMEDIATE")))
        return OpenResultOf(lastSqlError_);
    if (!steps()) {
        const QSqlError failed = lastSqlError_;
        const QString error = lastError_;
        Exec(QStringLiteral("ROLLBACK"));
        lastError_ = error;
        // A step that failed for no passing reason (tables of another program's making under
        // our names) means the file is no archive of ours.
        return IsTransient(failed) ? TOpenResult::Retry : TOpenResult::Corrupt;
    }
    if (!Exec(QStringLiteral("COMMIT"))) {
        const TOpenResult result = OpenResultOf(lastSqlError_);
        Exec(QStringLiteral("ROLLBACK"));
        return result;
    }
    return TOpenResult::Ok;
}

TArchiveDatabase::TOpenResult TArchiveDatabase::BringUpToDate() {
    QSqlQuery q(db_);
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) {
        lastError_ = QStringLiteral("user_version: ") + q.lastError().text();
        return OpenResultOf(q.lastError());
    }
    const int version = q.value(0).toInt();
    q.finish();
    if (version > SchemaVersion) {
        lastError_ = QStringLiteral("the file was made by a newer version (schema %1)").arg(version);
        return TOpenResult::Failed;
    }
    if (version == 0)
        return InTransaction([this] { return CreateTables(); });
    if (version == 1) {
        const TOpenResult result =
            InTransaction([this] { return MigrateFromSchema1() && MigrateFromSchema2(); });
        if (result == TOpenResult::Ok)
            notice_ = QStringLiteral("архив переведён на новые ключи сообщений");
        return result;
    }
    if (version == 2) {
        const TOpenResult result = InTransaction([this] { return MigrateFromSchema2(); });
        if (result != TOpenResult::Ok)
            return result;
    }
    return CheckIndex();
}

bool TArchiveDatabase::CreateTables() {
    return Exec(MessagesTable) && Exec(MidIndex) && Exec(FullTextTable("messages_fts")) && Exec(WordsTable) &&
           Exec(ReachTable) && Exec(QStringLiteral("PRAGMA user_version=%1").arg(SchemaVersion));
}

bool TArchiveDatabase::MigrateFromSchema2() {
    // Schema 2 kept no reach: every conversation is fetched from its newest message once more.
    return Exec(ReachTable) && Exec(QStringLiteral("PRAGMA user_version=%1").arg(SchemaVersion));
}

bool TArchiveDatabase::FillIndex() {
    // Every word the index holds now is listed, read from the index itself.
    return Exec(
               QStringLiteral("INSERT INTO messages_fts(rowid, text) SELECT id, %1 FROM messages ORDER BY id")
                   .arg(IndexedRow("contact", "text"))) &&
           Exec(QStringLiteral(
               "CREATE VIRTUAL TABLE temp.all_words USING fts5vocab(main, messages_fts, 'row')")) &&
           Exec(QStringLiteral("INSERT INTO words(term, docs) SELECT term, doc FROM temp.all_words")) &&
           Exec(QStringLiteral("DROP TABLE temp.all_words"));
}

bool TArchiveDatabase::MigrateFromSchema1() {
    // Schema 1 keyed a row by its time times 16 plus a slot, a few seconds further on when the
    // second's 16 were taken: keys ran out in a flood. The rows get keys of today's kind, in
    // the order they had; the indexes are built anew for them (the conversations' index of
    // schema 1 is now part of the text index).
    return Exec(QString(MessagesTable)
                    .replace(QStringLiteral("TABLE messages("), QStringLiteral("TABLE messages_new("))) &&
           Exec(QStringLiteral("INSERT INTO messages_new(id, mid, contact, time, flags, text) "
                               "SELECT (max(time, 0) << %1) + row_number() OVER "
                               "(PARTITION BY max(time, 0) ORDER BY id) - 1, mid, contact, time, flags, text "
                               "FROM messages ORDER BY 1")
                    .arg(CountBits)) &&
           Exec(QStringLiteral("DROP TABLE messages")) &&
           Exec(QStringLiteral("ALTER TABLE messages_new RENAME TO messages")) && Exec(MidIndex) &&
           Exec(QStringLiteral("DROP TABLE IF EXISTS messages_fts")) &&
           Exec(QStringLiteral("DROP TABLE IF EXISTS messages_who")) && Exec(FullTextTable("messages_fts")) &&
           Exec(WordsTable) && FillIndex() &&
           Exec(QStringLiteral("PRAGMA user_version=%1").arg(SchemaVersion));
}

TArchiveDatabase::TOpenResult TArchiveDatabase::CheckIndex() {
    // The file's own check reads the index's pages but not what they mean: rows missing from
    // it pass, and every search then fails.
    if (Exec(QStringLiteral("INSERT INTO messages_fts(messages_fts) VALUES ('integrity-check')")))
        return TOpenResult::Ok;
    if (!IsCorruption(lastSqlError_))
        return TOpenResult::Retry;
    const QString problem = lastError_;
    const TOpenResult result = InTransaction([this] {
        return Exec(QStringLiteral("DROP TABLE messages_fts")) && Exec(FullTextTable("messages_fts")) &&
               Exec(QStringLiteral("DELETE FROM words")) && FillIndex();
    });
    if (result == TOpenResult::Ok)
        notice_ = QStringLiteral("указатель поиска был повреждён (%1) и построен заново").arg(problem);
    return result;
}
