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

// One word the full-text index must hold for a message to match: a word typed alone or a
// phrase's last word while it is still open matches as a prefix, a phrase's other words whole.
struct TArchiveQueryWord {
    QString word; // folded
    bool prefix = true;
    bool operator==(const TArchiveQueryWord&) const = default;
};

class TArchiveQuery {
public:
    // At most this many terms are kept of a long query; the rest is ignored.
    static constexpr int MaxTerms = 16;

    explicit TArchiveQuery(const QString& text);

    bool IsEmpty() const { return terms_.isEmpty(); }
    const QList<TArchiveQueryTerm>& Terms() const { return terms_; }
    // Every word of every term, each once, in the order typed.
    QList<TArchiveQueryWord> Words() const;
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

// A word as a quoted FTS5 string (a prefix: followed by "*"); never query syntax.
QString QuotedForMatch(const QString& word, bool prefix);

// How the archive compares words: case folded, and "ё" written as "е" (people type either).
// Keeps the length, so offsets in a folded text are offsets in the original.
QString FoldForSearch(const QString& text);

// The words of a text as the full-text index sees them: runs of letters, digits and private-use
// characters. (start, length) in UTF-16 units.
QList<std::pair<int, int>> SearchWordSpans(const QString& text);
