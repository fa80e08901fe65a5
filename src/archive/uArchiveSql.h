#pragma once
// The SQL the archive's files share between writing (uArchiveDatabase.cpp), the schema
// (uArchiveSchema.cpp) and reading (uArchiveSearch.cpp).
//
// The full-text index "messages_fts" holds per row the conversation's own word and the text's
// words: a conversation is read, and searched, through the index alone. The conversation's word
// is a private-use character followed by "c<id>" ("n<id>" for a negative id), which the index
// keeps as one word; a text may hold the same word, so rows found by it are checked against
// their contact. The table "words" lists every word the index has held, with how many rows
// held it, so a prefix is looked up as the few words it begins.

#include <QString>

namespace archive_sql {

inline constexpr int SchemaVersion = 3;

inline constexpr char16_t ConversationMark = u'\uE000';

// What the full-text index is given for a row: its conversation's word, then its text with "ё"
// written as "е" (see FoldForSearch).
inline QString IndexedRow(const char* contact, const char* text) {
    return QStringLiteral("char(57344) || CASE WHEN %1 < 0 THEN 'n' || -%1 ELSE 'c' || %1 END || ' ' || "
                          "replace(replace(%2, 'ё', 'е'), 'Ё', 'Е')")
        .arg(QLatin1String(contact), QLatin1String(text));
}

// A conversation's word as the index holds it, and as a MATCH string.
inline QString ConversationTerm(qint32 contactId) {
    return QChar(ConversationMark) + (contactId < 0 ? QStringLiteral("n%1").arg(-qint64(contactId))
                                                    : QStringLiteral("c%1").arg(contactId));
}
inline QString ConversationWord(qint32 contactId) {
    return u'"' + ConversationTerm(contactId) + u'"';
}

// Contentless: the index keeps no second copy of the texts (they are in messages). No per-row
// sizes either (results are ordered by time, not ranked), and no word positions: a phrase's
// word order is checked on the found texts, which is cheap, while the positions would make the
// index twice as big.
inline QString FullTextTable(const char* name) {
    return QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts5(text, content='', "
                          "tokenize='unicode61 remove_diacritics 0', columnsize=0, detail=none)")
        .arg(QLatin1String(name));
}

inline const QString MessagesTable =
    QStringLiteral("CREATE TABLE messages(id INTEGER PRIMARY KEY, mid INTEGER, contact INTEGER NOT NULL, "
                   "time INTEGER NOT NULL, flags INTEGER NOT NULL, text TEXT NOT NULL)");
inline const QString MidIndex =
    QStringLiteral("CREATE UNIQUE INDEX messages_mid ON messages(mid) WHERE mid IS NOT NULL");
// docs: how many rows have held the word (rows that changed or went are still counted): an
// estimate of how common the word is, which orders a search's words.
inline const QString WordsTable =
    QStringLiteral("CREATE TABLE words(term TEXT PRIMARY KEY, docs INTEGER NOT NULL) WITHOUT ROWID");

// How far back each conversation is held whole (TConversationReach).
inline const QString ReachTable = QStringLiteral(
    "CREATE TABLE reach(contact INTEGER PRIMARY KEY, held INTEGER NOT NULL, whole INTEGER NOT NULL)");

// The columns MessageFrom reads, of the table under the name "m".
inline const QString SelectColumns = QStringLiteral("m.id, m.mid, m.contact, m.time, m.flags, m.text");

inline constexpr int FlagUnread = 1; // the model's message flags, stored as they are
inline constexpr int FlagOutbox = 2;

} // namespace archive_sql
