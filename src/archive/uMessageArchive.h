#pragma once
// The local archive of one signed-in account's messages: every message the program has seen,
// kept in an SQLite database with a full-text index, searchable across all conversations and
// readable while offline. The main thread only hands over copies; a writer thread files them
// in batches (one transaction each) and a search thread answers queries with its own connection.
// An answer (Found, ConversationLoaded) includes every change handed over before its request.
//
// Searching: every word of the query matches words it begins ("дач" finds "дача", "даче"),
// case and "ё"/"е" aside; words in double quotes must stand in that order; all words must be in
// a message. What the user types is never query syntax.

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <utility>

struct TArchivedMessage {
    qint32 MessageID = -1; // the service's id; -1 while an outgoing message is not confirmed
    qint32 ContactID = -1; // the other party of the conversation
    qint32 Time = 0;       // TTimeStamp (seconds, as the model keeps it)
    QString Text;          // plain text
    bool Outbox = false;
    bool Unread = false;
};

struct TArchiveHit {
    TArchivedMessage Message;
    QList<std::pair<int, int>> Marks; // matched words in Message.Text: (start, length) in UTF-16 units
};

// How much of one conversation the archive holds whole: its newest `Held` messages, counted
// from the newest as the service pages them; `Whole`: back to its first message.
struct TConversationReach {
    qint32 ContactID = 0;
    qint32 Held = 0;
    bool Whole = false;
    qint32 Newest = 0; // the time of its newest archived message (0: none archived)
};

class TArchiveWorkers;

class TMessageArchive : public QObject {
    Q_OBJECT
public:
    // The archive of one signed-in account in `folder` (one database file per account, readable by
    // the user only). Opening runs the integrity checks; a corrupt file is set aside and a new one
    // started, a damaged search index built anew (logged). A file that cannot be opened or
    // written now (a lock, a full disk) is tried again later; what it is given waits in memory.
    // Writes and searches run on worker threads; the main thread never waits.
    TMessageArchive(const QString& folder, qint32 accountId, QObject* parent = nullptr);
    ~TMessageArchive() override; // one more attempt at writing what is queued, then the workers stop

    // Newest first; contactId -1 searches every conversation. The answer comes as Found(ticket, ...)
    // on the main thread; answers of queries older than the newest Search are dropped.
    // An empty or blank query answers an empty list.
    int Search(const QString& query, qint32 contactId = -1, int limit = 100);
    // Offline reading: the newest `limit` archived messages of one conversation, oldest first,
    // answered as ConversationLoaded(ticket, ...) on the main thread.
    int LoadConversation(qint32 contactId, int limit = 1000);
    // Deletes the history kept in the folder: this account's archive is emptied (queued writes
    // included) and stays in use, every other archive file of the folder (other accounts',
    // set-aside copies of damaged ones, their journals) is deleted at once.
    void Clear();
    // Deletes an account's database files from the folder (the archive of that account must not be open).
    static void RemoveFiles(const QString& folder, qint32 accountId);
    // Deletes every archive file of the folder but `keep` (a database file) and its journals.
    static void RemoveAllFiles(const QString& folder, const QString& keep = QString());

    // --- writing (what TArchiveRecorder calls; a lock and an append, nothing more)
    // Files a copy: a message whose id is archived already updates that row; one without an id
    // (MessageID -1: the user's message the service has not confirmed yet) gets a row of its own.
    void Store(const TArchivedMessage& message);
    // The service confirmed a sent message: the pending row of the same contact, time and text
    // takes `confirmed.MessageID` and its read state (or the row is added when there is none).
    void Confirm(const TArchivedMessage& confirmed);
    // The read state of an archived message changed.
    void SetUnread(qint32 messageId, bool unread);
    // Remembers how far back a conversation is held whole; filed after what was given before,
    // so it never claims messages that are not in the file. Clear forgets it.
    void SetReach(qint32 contactId, qint32 held, bool whole);
    // Answers ReachLoaded(ticket, ...): every conversation the archive knows (a reach kept, or
    // messages), in no order.
    int LoadReach();
    // Answers Flushed(ticket) once everything queued before it is committed to the file (or
    // dropped, for a file that is never used).
    int Flush();

    // True while the archive holds no message as far as known on the main thread: until the
    // file has been opened and counted (see Ready), after Clear, and before the first Store.
    bool IsEmpty() const;
    // The database file of an account in `folder`.
    static QString FilePath(const QString& folder, qint32 accountId);
    QString FilePath() const { return filePath_; }

signals:
    void Found(int ticket, const QList<TArchiveHit>& hits);
    void ConversationLoaded(int ticket, const QList<TArchivedMessage>& messages);
    void Flushed(int ticket);
    // ok false: the file could not be read (nothing is known of it).
    void ReachLoaded(int ticket, bool ok, const QList<TConversationReach>& reaches);
    // The file is open (`ok`), or it could not be opened (`ok` false: it is tried again later
    // and what the archive is given waits; a file of a newer version is never used, and what
    // it is given is dropped). Comes again when that changes. IsEmpty is known from the first.
    void Ready(bool ok);

private:
    friend class TArchiveWorkers;
    void Opened(bool ok, bool hasMessages);
    void Answered(int ticket, const QList<TArchiveHit>& hits);

    QString filePath_;
    int nextTicket_ = 1;
    int newestSearch_ = 0;
    bool known_ = false;
    bool hasMessages_ = false;
    bool clearedBeforeOpen_ = false;
    std::unique_ptr<TArchiveWorkers> workers_;
};
