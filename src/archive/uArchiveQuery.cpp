/*
 * Cuts search text into terms and tests message texts against them. Query and message go through
 * the same two steps, FoldForSearch and then SearchWordSpans, so both sides are split alike and
 * can be compared as plain strings. The constructor does this once for the query; Matches and
 * Marks do it for the text they are given and share MarkedWords, which slides the terms over that
 * text's words. Words and QuotedForMatch prepare the same terms for the full-text index.
 */
#include "uArchiveQuery.h"

#include <QChar>

#include <algorithm>

namespace {
// Combining marks are not in the list, so one ends a word just as punctuation does.
bool IsWordChar(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Other_PrivateUse:
        return true;
    default:
        return false;
    }
}

// The code point at `i` and how many UTF-16 units it takes.
std::pair<char32_t, int> CodePointAt(const QString& text, qsizetype i) {
    // A surrogate without its partner comes back as one unit, so a caller stepping by the count
    // still advances and stays inside the text.
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return {QChar::surrogateToUcs4(c, text.at(i + 1)), 2};
    return {c.unicode(), 1};
}

// Makes each word a prefix term of its own: "дом" also finds "домик". It does not look at
// MaxTerms; the constructor cuts the list afterwards.
void AddWordTerms(QList<TArchiveQueryTerm>& terms, const QString& text) {
    const QString folded = FoldForSearch(text);
    for (const auto& [start, length] : SearchWordSpans(folded))
        terms.append({{folded.mid(start, length)}, true});
}

bool WordMatches(QStringView token, const QString& word, bool prefix) {
    return prefix ? token.startsWith(word) : token == word;
}
} // namespace

QString FoldForSearch(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const auto [c, units] = CodePointAt(text, i);
        char32_t folded = QChar::toCaseFolded(c);
        // Tested after case folding, so "Ё" ends up as "е" too.
        if (folded == U'ё')
            folded = U'е';
        // Offsets must stay valid: a fold that would change the length keeps the original.
        if (QChar::requiresSurrogates(folded) != (units == 2))
            folded = c;
        if (QChar::requiresSurrogates(folded)) {
            out += QChar(QChar::highSurrogate(folded));
            out += QChar(QChar::lowSurrogate(folded));
        } else {
            out += QChar(char16_t(folded));
        }
        i += units;
    }
    return out;
}

QList<std::pair<int, int>> SearchWordSpans(const QString& text) {
    QList<std::pair<int, int>> spans;
    qsizetype start = -1;
    for (qsizetype i = 0; i < text.size();) {
        const auto [c, units] = CodePointAt(text, i);
        if (IsWordChar(c)) {
            if (start < 0)
                start = i;
        } else if (start >= 0) {
            spans.append({int(start), int(i - start)});
            start = -1;
        }
        i += units;
    }
    // A word that runs to the end of the text meets no separator to close it.
    if (start >= 0)
        spans.append({int(start), int(text.size() - start)});
    return spans;
}

TArchiveQuery::TArchiveQuery(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && terms_.size() < MaxTerms) {
        const qsizetype quote = text.indexOf(u'"', i);
        if (quote < 0) {
            AddWordTerms(terms_, text.mid(i));
            break;
        }
        AddWordTerms(terms_, text.mid(i, quote - i));
        const qsizetype close = text.indexOf(u'"', quote + 1);
        // With the closing quote missing, the length -1 takes all the rest: "белый до" after a
        // lone quote gives two words, the last a prefix.
        const QString inside = text.mid(quote + 1, close < 0 ? -1 : close - quote - 1);
        const QString folded = FoldForSearch(inside);
        TArchiveQueryTerm phrase;
        phrase.prefix = close < 0;
        for (const auto& [start, length] : SearchWordSpans(folded))
            phrase.words.append(folded.mid(start, length));
        // A pair of quotes with no word inside is dropped: a term without words would match every
        // text.
        if (!phrase.words.isEmpty())
            terms_.append(phrase);
        if (close < 0)
            break;
        i = close + 1;
    }
    // The loop checks the count only between stretches, so one long unquoted stretch can overshoot
    // the limit.
    if (terms_.size() > MaxTerms)
        terms_.resize(MaxTerms);
}

QString QuotedForMatch(const QString& word, bool prefix) {
    // Words hold no quote (they are letters and digits); doubling keeps it so regardless.
    QString quoted = u'"' + QString(word).replace(u'"', QStringLiteral("\"\"")) + u'"';
    // The star stands outside the quotes, where FTS5 reads it as the prefix operator; inside it
    // would be text.
    if (prefix)
        quoted += u'*';
    return quoted;
}

QList<TArchiveQueryWord> TArchiveQuery::Words() const {
    QList<TArchiveQueryWord> words;
    for (const TArchiveQueryTerm& term : terms_) {
        for (qsizetype k = 0; k < term.words.size(); ++k) {
            const TArchiveQueryWord word{term.words[k], term.prefix && k == term.words.size() - 1};
            // Equality includes the prefix flag, so the same word typed alone and inside a closed
            // phrase is kept twice.
            if (!words.contains(word))
                words.append(word);
        }
    }
    return words;
}

QList<bool> TArchiveQuery::MarkedWords(const QString& folded, QList<std::pair<int, int>>& spans,
                                       QList<bool>* termFound) const {
    spans = SearchWordSpans(folded);
    QList<QStringView> tokens;
    tokens.reserve(spans.size());
    for (const auto& [start, length] : spans)
        tokens.append(QStringView(folded).mid(start, length));

    QList<bool> marked(spans.size(), false);
    if (termFound)
        termFound->fill(false, terms_.size());
    for (qsizetype t = 0; t < terms_.size(); ++t) {
        const TArchiveQueryTerm& term = terms_[t];
        const qsizetype n = term.words.size();
        // A text with fewer words than the term gives no round at all.
        for (qsizetype i = 0; i + n <= tokens.size(); ++i) {
            bool match = true;
            for (qsizetype k = 0; k < n && match; ++k)
                match = WordMatches(tokens[i + k], term.words[k], term.prefix && k == n - 1);
            if (!match)
                continue;
            for (qsizetype k = 0; k < n; ++k)
                marked[i + k] = true;
            if (termFound)
                (*termFound)[t] = true;
        }
    }
    return marked;
}

bool TArchiveQuery::Matches(const QString& text) const {
    // Without terms `found` would hold no false, and an empty query would match everything.
    if (terms_.isEmpty())
        return false;
    const QString folded = FoldForSearch(text);
    // Most texts lack a word altogether: that is found without cutting the text into words.
    for (const TArchiveQueryTerm& term : terms_) {
        for (const QString& word : term.words) {
            if (!folded.contains(word))
                return false;
        }
    }
    QList<std::pair<int, int>> spans;
    QList<bool> found;
    // Containment alone is not enough: "от" lies inside "кот" but begins no word there.
    MarkedWords(folded, spans, &found);
    return !found.contains(false);
}

// Marks whole words even for a prefix: "дач" marks all four letters of "дача". A phrase gives one
// span per word.
QList<std::pair<int, int>> TArchiveQuery::Marks(const QString& text) const {
    QList<std::pair<int, int>> spans;
    const QList<bool> marked = MarkedWords(FoldForSearch(text), spans, nullptr);
    QList<std::pair<int, int>> marks;
    for (qsizetype i = 0; i < spans.size(); ++i) {
        if (marked[i])
            marks.append(spans[i]);
    }
    return marks;
}
