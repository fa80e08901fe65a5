#pragma once
// One connection to an archive file, used on the thread that made it (Qt's SQL connections
// belong to their thread). The writer's connection creates the schema and files batches; the
// search thread's connection reads.
//
// Rows are keyed so that the table's order is the order of time: a row's id is its time times
// 16 plus a slot (the message id's last four bits, the next free one when taken), so "newest
// first" is a walk down the ids with a LIMIT, never a sort of all hits, both in the table and in
// the full-text index that shares its ids. Ids this dense keep the index small: it stores the
// differences between neighbouring ids.

#include "uArchiveQuery.h"
#include "uMessageArchive.h"

#include <QSqlDatabase>

class QSqlQuery;
#include <QString>

#include <memory>
#include <utility>
#include <vector>

// One queued change, in the order the main thread made them.
struct TArchiveWrite {
    enum Kind : quint8 { Store, Confirm, SetUnread, Clear };
    Kind kind = Store;
    TArchivedMessage message; // SetUnread: MessageID and Unread only; Clear: nothing
};

class TArchiveDatabase {
public:
    enum class TOpenResult { Ok, Corrupt, Failed };

    // Nothing is opened yet; `connectionName` must be unique in the process.
    TArchiveDatabase(const QString& path, const QString& connectionName);
    ~TArchiveDatabase();
    TArchiveDatabase(const TArchiveDatabase&) = delete;
    TArchiveDatabase& operator=(const TArchiveDatabase&) = delete;

    // The writer's open: the file readable by the user only, WAL journal, an integrity check and
    // the schema. Corrupt: the file is not a sound archive (set it aside); Failed: it could not
    // be used for another reason (no permission, a newer schema, disk error), and is left alone.
    TOpenResult OpenForWriting();
    // The search thread's open of a file the writer has opened already.
    bool OpenForReading();
    void Close();
    QString LastError() const { return lastError_; }
    QString TakeLastError() { return std::exchange(lastError_, QString()); }

    // One transaction for the whole batch. False when a change failed (the others are filed)
    // or the batch could not be committed.
    bool Apply(const std::vector<TArchiveWrite>& writes);
    bool HasMessages();
    // Moves the journal into the file and empties it (after Clear: nothing cleared stays there).
    void Checkpoint();
    // Gives the file's free pages back to the system; `rebuild`: by writing the file anew
    // (right after Clear, when that is quick).
    void Compact(bool rebuild = false);

    QList<TArchiveHit> Search(const TArchiveQuery& query, qint32 contactId, int limit);
    // A conversation at most this long is searched by reading it (newest first) rather than
    // through the index, which would walk every hit of every conversation.
    static constexpr int ReadThroughLimit = 4000;
    // A search of every conversation first reads this many of the newest messages: when they
    // hold a page of hits, that is the answer.
    static constexpr int ScanFirst = 2000;
    QList<TArchivedMessage> Conversation(qint32 contactId, int limit);

    // Moves a damaged file (and its journal) aside as "<file>.bad-<time>"; the name used, or
    // empty when it could not be moved.
    static QString SetAside(const QString& path);

private:
    struct TStatements;
    bool Exec(const QString& sql);
    bool Run(QSqlQuery& query); // exec, keeping the error
    bool ClearAll();
    bool Prepare();
    bool StoreOne(const TArchivedMessage& m);
    bool StoreRun(std::vector<const TArchivedMessage*>& run);
    // Runs `query` (every value bound but the id) with the message's key, the next free one
    // when it is taken.
    bool InsertWithFreeKey(QSqlQuery& query, const TArchivedMessage& m);
    QList<TArchiveHit> Collect(QSqlQuery& query, const TArchiveQuery& filter, bool check, int limit);
    bool ConfirmOne(const TArchivedMessage& m);

    QString path_;
    QString connectionName_;
    QSqlDatabase db_;
    std::unique_ptr<TStatements> statements_;
    QString lastError_;
};
