#pragma once
// One connection to an archive file, used on the thread that made it (Qt's SQL connections
// belong to their thread). The writer's connection checks the file, creates or brings up to
// date its schema (uArchiveSchema.cpp) and files batches; the search thread's connection reads
// (uArchiveSearch.cpp).
//
// Rows are keyed so that the table's order is the order of time: a row's id is its time in the
// high 32 bits and a count in the low 32 bits (the second's next free one), so "newest first" is
// a walk down the ids with a LIMIT, never a sort of all hits, both in the table and in the
// full-text index that shares its ids. A second holds 2^32 keys: more messages than a file can
// hold, so a key is always found.

#include "uArchiveQuery.h"
#include "uMessageArchive.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <functional>
#include <memory>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

class QSqlQuery;

// One queued change, in the order the main thread made them.
struct TArchiveWrite {
    enum Kind : quint8 { Store, Confirm, SetUnread, Clear, SetReach };
    Kind kind = Store;
    TArchivedMessage message; // SetUnread: MessageID and Unread only; SetReach: ContactID; Clear: nothing
    qint32 held = 0;          // SetReach: the conversation's reach
    bool whole = false;
};

class TArchiveDatabase {
public:
    // Ok; Corrupt: the file is not a sound archive (set it aside); Retry: it could not be used
    // now (a lock, a full disk, no permission), left alone, try again later; Failed: it will not
    // be usable by this version (a newer schema), left alone.
    enum class TOpenResult { Ok, Corrupt, Retry, Failed };
    // Ok: committed (a change that could not be filed on its own is reported in LastError and
    // skipped); Retry: nothing was committed and the same changes may succeed later (a lock, a
    // full disk); Corrupt: the file turned out damaged, nothing was committed.
    enum class TWriteResult { Ok, Retry, Corrupt };

    // A key's count bits: a second's keys are time << CountBits ... + 2^CountBits - 1.
    static constexpr int CountBits = 32;
    // How long a statement waits for another connection's lock before it fails (then the
    // writer tries again later, with a pause that grows).
    static constexpr int LockWaitMs = 1000;

    // Nothing is opened yet; `connectionName` must be unique in the process.
    TArchiveDatabase(const QString& path, const QString& connectionName);
    ~TArchiveDatabase();
    TArchiveDatabase(const TArchiveDatabase&) = delete;
    TArchiveDatabase& operator=(const TArchiveDatabase&) = delete;

    // The writer's open: the file readable by the user only, WAL journal, the integrity checks
    // of the file and of its full-text index (a damaged index is built anew from the messages,
    // see TakeNotice), and the schema, brought up to date.
    TOpenResult OpenForWriting();
    // The search thread's open of a file the writer has opened already.
    bool OpenForReading();
    bool IsOpen() const { return db_.isOpen(); }
    void Close();
    QString LastError() const { return lastError_; }
    QString TakeLastError() { return std::exchange(lastError_, QString()); }
    // What the open mended (an index built anew, an older schema brought up to date), for the log.
    QString TakeNotice() { return std::exchange(notice_, QString()); }

    // One transaction for the changes.
    TWriteResult Apply(std::span<const TArchiveWrite> writes);
    bool HasMessages();
    // Moves the journal into the file and empties it (after Clear: nothing cleared stays there).
    void Checkpoint();
    // Gives the file's free pages back to the system; `rebuild`: by writing the file anew
    // (right after Clear, when that is quick).
    void Compact(bool rebuild = false);

    // Reading (uArchiveSearch.cpp).
    QList<TArchiveHit> Search(const TArchiveQuery& query, qint32 contactId, int limit);
    // A prefix that begins more words of the index than this is looked up as a prefix (the
    // index gathers every message of all its words first); one with fewer, as those words
    // (found message by message, newest first).
    static constexpr int MaxPrefixWords = 32;
    // A search whose every word is such a common prefix first reads this many of the newest
    // messages: when they hold a page of hits, that is the answer.
    static constexpr int ScanFirst = 2000;
    // The index is asked for at most this many of a search's words (with the conversation),
    // the rarest first, and for no more once the rows they are all in are expected to be
    // about this few.
    static constexpr int MaxAskedWords = 6;
    static constexpr double FewRows = 200;
    QList<TArchivedMessage> Conversation(qint32 contactId, int limit);
    // Every conversation with a reach kept or messages archived; false when reading failed.
    bool Reaches(QList<TConversationReach>& reaches);

    // Moves a damaged file (and its journal) aside as "<file>.bad-<time>"; the name used, or
    // empty when it could not be moved.
    static QString SetAside(const QString& path);
    // Whether an error says the file (or its index) is damaged.
    static bool IsCorruption(const QSqlError& error);
    // Whether an error may pass (another connection's lock, a full disk, a failing device,
    // memory, permission).
    static bool IsTransient(const QSqlError& error);

private:
    struct TStatements;
    bool Exec(const QString& sql);
    bool Run(QSqlQuery& query); // exec, keeping the error
    TOpenResult OpenResultOf(const QSqlError& error);
    bool ClearAll();
    bool Prepare();
    bool StoreOne(const TArchivedMessage& m);
    // False when the batch stops (`result` says why; rolled back).
    bool StoreRun(std::vector<const TArchivedMessage*>& run, TWriteResult& result);
    bool ConfirmOne(const TArchivedMessage& m);
    // The key after the last one of the second that begins at `base` (or `base`).
    bool LastKey(qint64 base, qint64& next);
    // After a failed change: true when the batch goes on without it (an error of the change
    // alone), false when the batch stops and is rolled back (`result` says why).
    bool Skippable(TWriteResult& result);

    // uArchiveSchema.cpp: creates the tables of a new file or brings an older file's up to
    // date, then checks the full-text index and builds it anew when it is damaged.
    TOpenResult BringUpToDate();
    bool CreateTables();
    bool MigrateFromSchema1();
    bool MigrateFromSchema2();
    // Fills the (empty) index and the list of words from the messages.
    bool FillIndex();
    TOpenResult CheckIndex();
    // Runs `steps` in one transaction that holds the write lock.
    TOpenResult InTransaction(const std::function<bool()>& steps);

    // uArchiveSearch.cpp
    // Reads `query`'s rows newest first and keeps those `filter` matches (and of the
    // conversation `contactId` when it is not -1), until `hits` holds `limit`; `lastId`: the
    // last row read, `read`: how many, `eachText`: sees every text read. False when the query
    // failed (LastError).
    bool Collect(QSqlQuery& query, const TArchiveQuery& filter, qint32 contactId, int limit,
                 QList<TArchiveHit>& hits, qint64* lastId = nullptr, int* read = nullptr,
                 const std::function<void(const QString&)>& eachText = {});
    // The words of the index that are `word` or, for a prefix, begin with it (at most
    // `limit`), and how many rows held them.
    bool WordsBeginning(const TArchiveQueryWord& word, int limit, QStringList& words, qint64& docs);
    // How many rows held the words from `from` up to `below` (the conversations' words: the
    // archive's rows).
    qint64 RowsHoldingWords(const QString& from, const QString& below);

    QString path_;
    QString connectionName_;
    QSqlDatabase db_;
    std::unique_ptr<TStatements> statements_;
    // The next free count of each second a batch has filed into (valid within one batch).
    std::unordered_map<qint64, qint64> nextKeys_;
    QString lastError_;
    QSqlError lastSqlError_;
    QStringList skipped_; // the errors of changes a batch filed without
    QString notice_;
};
