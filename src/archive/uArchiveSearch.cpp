// Reading the archive: searches and conversations, newest first.
//
// A search walks the full-text index down its ids (newest first) and checks every row it finds
// against the query's words, until a page of hits is full. The index is asked for every word
// as the few words of the index it begins ("дач": "дача" OR "даче" OR "дачный"): such a walk
// goes message by message and stops with the page. A prefix that begins many words would make
// the index gather every message of all of them first, which for common words is most of the
// archive: such prefixes are left to the check of the found rows, and when nothing else is
// asked of the index, the newest messages are read first (common words fill a page there).
#include "uArchiveDatabase.h"

#include "uArchiveSql.h"

#include <QHash>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <optional>

using namespace archive_sql;

namespace {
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

// Rows of the index's walk, newest first: the index leads (CROSS JOIN keeps it outside).
const QString IndexedRows =
    QStringLiteral("FROM messages_fts CROSS JOIN messages AS m ON m.id = messages_fts.rowid "
                   "WHERE messages_fts MATCH :match");
} // namespace

bool TArchiveDatabase::WordsBeginning(const TArchiveQueryWord& word, int limit, QStringList& words,
                                      qint64& docs) {
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    // Every text that begins with the prefix sorts from it up to it followed by the last code
    // point (a noncharacter, never part of a word).
    if (!q.prepare(word.prefix ? QStringLiteral("SELECT term, docs FROM words WHERE term >= ? AND term < ? "
                                                "ORDER BY term LIMIT ?")
                               : QStringLiteral("SELECT term, docs FROM words WHERE term = ?"))) {
        lastError_ = q.lastError().text();
        return false;
    }
    q.addBindValue(word.word);
    if (word.prefix) {
        q.addBindValue(word.word + QString::fromUcs4(U"\U0010FFFF"));
        q.addBindValue(limit);
    }
    if (!Run(q))
        return false;
    docs = 0;
    while (q.next()) {
        words << q.value(0).toString();
        docs += q.value(1).toLongLong();
    }
    return true;
}

qint64 TArchiveDatabase::RowsHoldingWords(const QString& from, const QString& below) {
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT sum(docs) FROM words WHERE term >= ? AND term < ?")))
        return 0;
    q.addBindValue(from);
    q.addBindValue(below);
    return q.exec() && q.next() ? q.value(0).toLongLong() : 0;
}

bool TArchiveDatabase::Collect(QSqlQuery& query, const TArchiveQuery& filter, qint32 contactId, int limit,
                               QList<TArchiveHit>& hits, qint64* lastId, int* read,
                               const std::function<void(const QString&)>& eachText) {
    if (!Run(query))
        return false;
    // Rows come newest first, one step of the statement at a time: the walk stops at the limit.
    while (hits.size() < limit && query.next()) {
        if (read)
            ++*read;
        if (lastId)
            *lastId = query.value(0).toLongLong();
        // A text may hold a conversation's own word: the row's contact decides.
        if (contactId != -1 && query.value(2).toInt() != contactId)
            continue;
        const QString text = query.value(5).toString();
        if (eachText)
            eachText(text);
        if (!filter.Matches(text))
            continue;
        TArchiveHit hit;
        hit.Message = MessageFrom(query);
        hit.Marks = filter.Marks(text);
        hits.append(hit);
    }
    return true;
}

QList<TArchiveHit> TArchiveDatabase::Search(const TArchiveQuery& query, qint32 contactId, int limit) {
    QList<TArchiveHit> hits;
    if (query.IsEmpty() || limit <= 0)
        return hits;
    // Every word as the index can be asked for it, with how many rows hold it; the common
    // prefixes apart.
    struct TAsked {
        QString match;
        qint64 docs = 0;
    };
    QList<TAsked> asked;
    QList<TArchiveQueryWord> common;
    for (const TArchiveQueryWord& w : query.Words()) {
        QStringList begun;
        qint64 docs = 0;
        if (!WordsBeginning(w, MaxPrefixWords + 1, begun, docs))
            return hits;
        if (begun.isEmpty())
            return hits; // no message has (a word that begins with) it
        if (begun.size() > MaxPrefixWords) {
            common << w;
            continue;
        }
        for (QString& word : begun)
            word = QuotedForMatch(word, false);
        asked.append(
            {begun.size() == 1 ? begun.first() : u'(' + begun.join(QStringLiteral(" OR ")) + u')', docs});
    }
    // The index is asked for the rarest words first, only until the rows they leave are few:
    // each further word costs the index a walk of its own, while the rows found are checked
    // against the whole query anyway.
    std::stable_sort(asked.begin(), asked.end(),
                     [](const TAsked& a, const TAsked& b) { return a.docs < b.docs; });
    // Every row holds one conversation's word: their rows are the archive's.
    const qint64 all = std::max<qint64>(
        1, RowsHoldingWords(QString(QChar(ConversationMark)), QString(QChar(ConversationMark + 1))));
    QStringList match;
    double left = double(all);
    if (contactId != -1) {
        match << ConversationWord(contactId);
        const QString term = ConversationTerm(contactId);
        left = double(RowsHoldingWords(term, term + QChar(1)));
    }
    for (const TAsked& a : asked) {
        if (match.size() >= MaxAskedWords || (!match.isEmpty() && left <= FewRows))
            break;
        match << a.match;
        left *= double(a.docs) / double(all);
    }

    QSqlQuery q(db_);
    q.setForwardOnly(true);
    std::optional<qint64> below; // the index is walked below the rows read already
    if (match.isEmpty()) {
        // Only prefixes of many words, in every conversation: words this common are found
        // among the newest messages at once.
        if (!q.prepare(QStringLiteral("SELECT %1 FROM messages AS m ORDER BY m.id DESC LIMIT ?")
                           .arg(SelectColumns))) {
            lastError_ = q.lastError().text();
            return hits;
        }
        q.addBindValue(ScanFirst);
        // How many of the rows read hold each prefix (as a part of the text, which is enough to
        // tell the rarer one).
        QList<int> seen(common.size(), 0);
        const auto count = [&](const QString& text) {
            const QString folded = FoldForSearch(text);
            for (qsizetype i = 0; i < common.size(); ++i)
                seen[i] += folded.contains(common[i].word) ? 1 : 0;
        };
        qint64 last = 0;
        int read = 0;
        if (!Collect(q, query, -1, limit, hits, &last, &read, count) || hits.size() >= limit ||
            read < ScanFirst)
            return hits;
        q.finish();
        below = last;
        // The rest through the index, by the prefix least frequent among the newest messages.
        const qsizetype rarest = std::min_element(seen.begin(), seen.end()) - seen.begin();
        match << QuotedForMatch(common[rarest].word, true);
    }
    QString sql = QStringLiteral("SELECT %1 %2").arg(SelectColumns, IndexedRows);
    if (below)
        sql += QStringLiteral(" AND messages_fts.rowid < :below");
    sql += QStringLiteral(" ORDER BY messages_fts.rowid DESC");
    if (!q.prepare(sql)) {
        lastError_ = q.lastError().text();
        return hits;
    }
    q.bindValue(QStringLiteral(":match"), match.join(QStringLiteral(" AND ")));
    if (below)
        q.bindValue(QStringLiteral(":below"), *below);
    Collect(q, query, contactId, limit, hits);
    return hits;
}

QList<TArchivedMessage> TArchiveDatabase::Conversation(qint32 contactId, int limit) {
    QList<TArchivedMessage> messages;
    if (limit <= 0)
        return messages;
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral(
                       "SELECT %1 %2 AND m.contact = :contact ORDER BY messages_fts.rowid DESC LIMIT :limit")
                       .arg(SelectColumns, IndexedRows))) {
        lastError_ = q.lastError().text();
        return messages;
    }
    q.bindValue(QStringLiteral(":match"), ConversationWord(contactId));
    q.bindValue(QStringLiteral(":contact"), contactId);
    q.bindValue(QStringLiteral(":limit"), limit);
    if (!Run(q))
        return messages;
    while (q.next())
        messages.append(MessageFrom(q));
    std::reverse(messages.begin(), messages.end());
    return messages;
}

bool TArchiveDatabase::Reaches(QList<TConversationReach>& reaches) {
    reaches.clear();
    QHash<qint32, qsizetype> byContact;
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT contact, held, whole FROM reach"))) {
        lastError_ = q.lastError().text();
        return false;
    }
    while (q.next()) {
        TConversationReach r;
        r.ContactID = q.value(0).toInt();
        r.Held = q.value(1).toInt();
        r.Whole = q.value(2).toInt() != 0;
        byContact.insert(r.ContactID, reaches.size());
        reaches.append(r);
    }
    q.finish();
    // One walk over the table: the newest time of every conversation orders what is fetched.
    if (!q.exec(QStringLiteral("SELECT contact, max(time) FROM messages GROUP BY contact"))) {
        lastError_ = q.lastError().text();
        return false;
    }
    while (q.next()) {
        const qint32 contact = q.value(0).toInt();
        const auto known = byContact.constFind(contact);
        if (known == byContact.constEnd()) {
            TConversationReach r;
            r.ContactID = contact;
            r.Newest = q.value(1).toInt();
            reaches.append(r);
        } else {
            reaches[*known].Newest = q.value(1).toInt();
        }
    }
    return true;
}
