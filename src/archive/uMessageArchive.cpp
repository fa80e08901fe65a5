/*
 * The archive as the main thread sees it: each call becomes an entry in the workers' queues and
 * returns without waiting for the file. Calls that expect an answer return a ticket, and the later
 * signal carries the same number. Whether there are messages is remembered here, so it can be told
 * without reading the file. The code also names the archive's files and removes them by that name.
 */
#include "uMessageArchive.h"

#include "uArchiveWorkers.h"

#include "core/uLog.h"
#include "core/uPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

TMessageArchive::TMessageArchive(const QString& folder, qint32 accountId, QObject* parent)
    : QObject(parent), filePath_(FilePath(folder, accountId)) {
    // The folder must exist before the workers are made, as the writer opens the file at once.
    MakePrivateFolder(folder);
    workers_ = std::make_unique<TArchiveWorkers>(this, filePath_);
}

TMessageArchive::~TMessageArchive() {
    // The threads hold a plain pointer to this object, so they must end while it is still whole.
    // Calls they have posted but that have not run yet are discarded with the QObject.
    workers_.reset();
}

QString TMessageArchive::FilePath(const QString& folder, qint32 accountId) {
    return QDir(folder).filePath(QStringLiteral("Archive%1.db").arg(accountId));
}

namespace {
// An archive's file name, its journals' and its set-aside copies' (with their journals).
const QRegularExpression
    ArchiveFileName(QStringLiteral("^Archive(\\d+)\\.db(-wal|-shm|-journal|\\.bad-.*)?$"));
} // namespace

void TMessageArchive::RemoveFiles(const QString& folder, qint32 accountId) {
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
        const QRegularExpressionMatch match = ArchiveFileName.match(name);
        // The whole number is compared, so removing account 4 leaves Archive42.db alone.
        if (match.hasMatch() && match.captured(1) == QString::number(accountId))
            QFile::remove(dir.filePath(name));
    }
}

void TMessageArchive::RemoveAllFiles(const QString& folder, const QString& keep) {
    const QDir dir(folder);
    // Only the name is compared, so the kept file has to lie in this folder. Its set-aside copies
    // are not spared; an empty path spares nothing.
    const QString kept = QFileInfo(keep).fileName();
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
        if (!kept.isEmpty() &&
            (name == kept || name == kept + QStringLiteral("-wal") || name == kept + QStringLiteral("-shm") ||
             name == kept + QStringLiteral("-journal")))
            continue;
        if (ArchiveFileName.match(name).hasMatch() && !QFile::remove(dir.filePath(name)))
            Log(QStringLiteral("Архив сообщений: файл не удалён: %1").arg(dir.filePath(name)));
    }
}

int TMessageArchive::Search(const QString& query, qint32 contactId, int limit) {
    const int ticket = nextTicket_++;
    // All kinds of request share one counter, so a later search always has a higher ticket.
    newestSearch_ = ticket;
    workers_->QueueSearch(ticket, query, contactId, limit);
    return ticket;
}

int TMessageArchive::LoadConversation(qint32 contactId, int limit) {
    const int ticket = nextTicket_++;
    workers_->QueueLoad(ticket, contactId, limit);
    return ticket;
}

void TMessageArchive::Clear() {
    hasMessages_ = false;
    // The writer may have counted messages before it gets to this Clear; the flag makes Opened
    // ignore that count.
    clearedBeforeOpen_ = !known_;
    workers_->QueueClear();
    // No other archive file is open here: they go at once (this one is emptied by the writer).
    RemoveAllFiles(QFileInfo(filePath_).absolutePath(), filePath_);
}

void TMessageArchive::Store(const TArchivedMessage& message) {
    hasMessages_ = true;
    workers_->Queue({TArchiveWrite::Store, message});
}

void TMessageArchive::Confirm(const TArchivedMessage& confirmed) {
    hasMessages_ = true;
    workers_->Queue({TArchiveWrite::Confirm, confirmed});
}

void TMessageArchive::SetUnread(qint32 messageId, bool unread) {
    // Only the id and the new flag are filled in; the other fields keep their defaults.
    TArchivedMessage m;
    m.MessageID = messageId;
    m.Unread = unread;
    workers_->Queue({TArchiveWrite::SetUnread, m});
}

void TMessageArchive::SetReach(qint32 contactId, qint32 held, bool whole) {
    TArchiveWrite write{TArchiveWrite::SetReach, {}};
    write.message.ContactID = contactId;
    write.held = held;
    write.whole = whole;
    workers_->Queue(std::move(write));
}

int TMessageArchive::LoadReach() {
    const int ticket = nextTicket_++;
    workers_->QueueReach(ticket);
    return ticket;
}

int TMessageArchive::Flush() {
    const int ticket = nextTicket_++;
    workers_->QueueFlush(ticket);
    return ticket;
}

// Until Opened has run, only messages stored since the start are known of, so a filled file still
// counts as empty.
bool TMessageArchive::IsEmpty() const {
    return !hasMessages_;
}

void TMessageArchive::Opened(bool ok, bool hasMessages) {
    known_ = true;
    // A Clear made while the file was opening empties what was counted.
    if (ok && hasMessages && !clearedBeforeOpen_)
        hasMessages_ = true;
    emit Ready(ok);
}

void TMessageArchive::Answered(int ticket, const QList<TArchiveHit>& hits) {
    // With searches 7 and 9 asked, the answer to 7 is dropped, and 9 passes because it is not
    // below newestSearch_.
    if (ticket < newestSearch_)
        return; // a newer query is under way: this answer is stale
    emit Found(ticket, hits);
}
