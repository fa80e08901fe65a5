#pragma once
// What the user typed into the archive's search box, turned into a full-text query that cannot
// be anything but a list of words: every word becomes a quoted FTS5 string, so quotes, stars,
// colons, parentheses, minus signs and the words NEAR, AND, OR, NOT stay plain text. The same
// words mark the matches in a found message.

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

// One unit of a query: a word (matched as a prefix) or a phrase in quotes (its words in a row;
// a phrase whose closing quote is still missing matches its last word as a prefix, as the user
// is still typing it).
struct TArchiveQueryTerm {
    QStringList words; // folded (see FoldForSearch)
    bool prefix = true;
};

class TArchiveQuery {
public:
    // At most this many terms are kept of a long query; the rest is ignored.
    static constexpr int MaxTerms = 16;

    explicit TArchiveQuery(const QString& text);

    bool IsEmpty() const { return terms_.isEmpty(); }
    const QList<TArchiveQueryTerm>& Terms() const { return terms_; }
    // The FTS5 MATCH expression: every word of every term as a quoted string, a prefix where
    // the term's word is one (`"word"* "other"* "a" "phrase"`), all joined by AND. The index
    // keeps no word positions, so a phrase's order is checked by Matches.
    QString MatchExpression() const;
    // Whether a text the index found must still be checked with Matches (a phrase of two or
    // more words is in the query).
    bool NeedsCheck() const;
    // Whether every term is in `text` (a phrase as its words in a row).
    bool Matches(const QString& text) const;
    // The matched words of `text` as (start, length) in UTF-16 units, in text order.
    QList<std::pair<int, int>> Marks(const QString& text) const;

private:
    // Per word of `text` (its spans), whether a term marks it; `termFound` per term.
    QList<bool> MarkedWords(const QString& text, QList<std::pair<int, int>>& spans,
                            QList<bool>* termFound) const;

    QList<TArchiveQueryTerm> terms_;
};

// How the archive compares words: case folded, and "ё" written as "е" (people type either).
// Keeps the length, so offsets in a folded text are offsets in the original.
QString FoldForSearch(const QString& text);

// The words of a text as the full-text index sees them: runs of letters, digits and private-use
// characters. (start, length) in UTF-16 units.
QList<std::pair<int, int>> SearchWordSpans(const QString& text);
