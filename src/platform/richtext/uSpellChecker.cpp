/*
 * Loads Hunspell dictionaries from a folder, answers spelling questions about single words and
 * marks the rejected ones in a text document. Words cuts a paragraph into candidate words, and
 * Check passes each through the cache, the custom words and then the dictionaries. The highlighter
 * uses that same split both to draw marks and to find the marked word at a position, so the two
 * agree. Whatever changes the accepted words clears the cache before emitting Changed, because
 * that signal makes the highlighter ask again. Built without TAQ_HAVE_HUNSPELL, the dictionary
 * list stays empty and Check accepts everything.
 */
#include "platform/richtext/uSpellChecker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTextDocument>

#ifdef TAQ_HAVE_HUNSPELL
#include <hunspell/hunspell.hxx>
#endif

Q_LOGGING_CATEGORY(lcSpell, "taq.spell")

namespace {
// Words longer than this are not looked up (Hunspell refuses them anyway).
constexpr int MaxWordLength = 100;

// Marks allowed between letters but not at the ends of a word; U+2019 is the typographic
// apostrophe, so both ways of typing "don't" count as one word.
bool IsInnerMark(QChar c) {
    return c == u'\'' || c == u'-' || c == QChar(0x2019);
}
} // namespace

// Pairs a speller with the character encoding its words are stored in, since Hunspell takes and
// returns bytes in that encoding.
struct TSpellChecker::TDictionary {
#ifdef TAQ_HAVE_HUNSPELL
    std::unique_ptr<Hunspell> speller;
#endif
    // The dictionary's own encoding; UTF-8 needs no converter.
    bool utf8 = true;
    QByteArray encoding;

    // Returns an empty string when the word has a character the encoding cannot express; Check and
    // Suggestions then pass over this dictionary.
    std::string Encode(const QString& word) const {
        if (utf8)
            return word.toStdString();
        QStringEncoder encoder(encoding.constData());
        const QByteArray bytes = encoder.encode(word);
        return encoder.hasError() ? std::string() : bytes.toStdString();
    }
    QString Decode(const std::string& word) const {
        if (utf8)
            return QString::fromStdString(word);
        QStringDecoder decoder(encoding.constData());
        return decoder.decode(QByteArray::fromStdString(word));
    }
};

// Constructor and destructor are defined here because TDictionary is incomplete in the header, and
// destroying the unique_ptr list needs the full type.
TSpellChecker::TSpellChecker() = default;
TSpellChecker::~TSpellChecker() = default;

int TSpellChecker::Activate(const QString& folder) {
    dictionaries_.clear();
    cache_.clear();
    customWords_.clear();
    // Stays true even when no dictionary loads; Check then still accepts every word because the
    // list is empty.
    active_ = true;
#ifdef TAQ_HAVE_HUNSPELL
    const QDir dir(folder);
    // Sorting by name fixes the order of the dictionaries, and with it the order in which
    // Suggestions lists their results.
    const QStringList affixes = dir.entryList({QStringLiteral("*.aff")}, QDir::Files, QDir::Name);
    for (const QString& aff : affixes) {
        const QString dic = dir.filePath(QFileInfo(aff).completeBaseName() + QStringLiteral(".dic"));
        if (!QFile::exists(dic))
            continue;
        auto d = std::make_unique<TDictionary>();
        d->speller = std::make_unique<Hunspell>(QFile::encodeName(dir.filePath(aff)).constData(),
                                                QFile::encodeName(dic).constData());
        d->encoding = QByteArray::fromStdString(d->speller->get_dict_encoding());
        d->utf8 = d->encoding.compare("UTF-8", Qt::CaseInsensitive) == 0;
        // The speller's words could not be converted in this encoding, so the dictionary is
        // dropped; leaving the iteration frees it through its unique_ptr.
        if (!d->utf8 && !QStringEncoder(d->encoding.constData()).isValid()) {
            qCWarning(lcSpell) << "dictionary" << aff
                               << "has an encoding this build cannot convert:" << d->encoding;
            continue;
        }
        dictionaries_.push_back(std::move(d));
    }
#else
    Q_UNUSED(folder);
#endif
    // Has to follow the loading loop, because each custom word is also added to every speller in
    // the list.
    LoadCustomWords();
    emit Changed();
    return DictionaryCount();
}

void TSpellChecker::Deactivate() {
    dictionaries_.clear();
    cache_.clear();
    customWords_.clear();
    active_ = false;
    emit Changed();
}

void TSpellChecker::LoadCustomWords() {
    QFile file(customFile_);
    if (customFile_.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (QString line : lines) {
        // Trimming also removes the carriage return left by a file with Windows line ends.
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        customWords_ << line;
#ifdef TAQ_HAVE_HUNSPELL
        for (const auto& d : dictionaries_)
            d->speller->add(d->Encode(line));
#endif
    }
}

bool TSpellChecker::Check(const QString& word) const {
    if (!active_ || dictionaries_.empty() || word.size() > MaxWordLength)
        return true;
    // The key is the exact spelling, so "Word" and "word" are cached separately.
    if (auto it = cache_.constFind(word); it != cache_.constEnd())
        return *it;
    // Custom words match in any case: adding "Qt" also accepts "qt".
    bool ok = customWords_.contains(word, Qt::CaseInsensitive);
#ifdef TAQ_HAVE_HUNSPELL
    // Stops at the first dictionary that accepts the word, so a text may mix the languages of
    // several dictionaries.
    for (std::size_t i = 0; !ok && i < dictionaries_.size(); ++i) {
        const std::string encoded = dictionaries_[i]->Encode(word);
        ok = !encoded.empty() && dictionaries_[i]->speller->spell(encoded);
    }
#endif
    // Rejections are cached too, so an entry holds only until Activate, Deactivate or AddWord
    // empties the cache.
    cache_.insert(word, ok);
    return ok;
}

QStringList TSpellChecker::Suggestions(const QString& word, int max) const {
    QStringList out;
#ifdef TAQ_HAVE_HUNSPELL
    if (!active_ || word.size() > MaxWordLength)
        return out;
    for (const auto& d : dictionaries_) {
        const std::string encoded = d->Encode(word);
        if (encoded.empty())
            continue;
        for (const std::string& s : d->speller->suggest(encoded)) {
            const QString suggestion = d->Decode(s);
            // A word offered by two dictionaries keeps its first place; the cut to max comes after
            // all of them have been asked.
            if (!out.contains(suggestion))
                out << suggestion;
        }
    }
#else
    Q_UNUSED(word);
#endif
    if (out.size() > max)
        out.resize(max);
    return out;
}

void TSpellChecker::AddWord(const QString& word) {
    const QString w = word.trimmed();
    // A line break inside the word would split it into two entries, as the file holds one word per
    // line.
    if (w.isEmpty() || w.contains(u'\n'))
        return;
    // This comparison is case-sensitive, unlike the one in Check; an exact repeat is not written
    // to the file again.
    if (!customWords_.contains(w)) {
        customWords_ << w;
#ifdef TAQ_HAVE_HUNSPELL
        for (const auto& d : dictionaries_)
            d->speller->add(d->Encode(w));
#endif
        if (!customFile_.isEmpty()) {
            // Opening for append creates a missing file but not a missing folder.
            QDir().mkpath(QFileInfo(customFile_).absolutePath());
            QFile file(customFile_);
            if (file.open(QIODevice::Append))
                file.write(w.toUtf8() + '\n');
            else
                qCWarning(lcSpell) << "cannot write the custom-word file" << customFile_;
        }
    }
    // Without this the word's cached rejection would survive and its mark would stay.
    cache_.clear();
    emit Changed();
}

bool TSpellChecker::IsCheckableWord(const QString& token) {
    // A single letter is left alone: it is a word in both languages or a smiley's mouth (":-D").
    if (token.size() < 2 || !token.front().isLetter() || !token.back().isLetter())
        return false;
    // "well-known" passes, while "a.b" and "ab1c" fail on the dot and the digit.
    for (QChar c : token)
        if (!c.isLetter() && !IsInnerMark(c))
            return false;
    return true;
}

std::vector<TSpellChecker::TWordSpan> TSpellChecker::Words(const QString& text) {
    // Tokens are runs of non-space characters with leading and trailing punctuation cut off; a
    // token with anything but letters and inner marks left (a link, an address, a number, a
    // smiley code) is not a word.
    std::vector<TWordSpan> words;
    const int n = int(text.size());
    int i = 0;
    while (i < n) {
        // Qt puts the object replacement character where a picture stands in the text, so a
        // picture separates words just as a space does.
        while (i < n && (text[i].isSpace() || text[i] == QChar::ObjectReplacementCharacter))
            ++i;
        int start = i;
        while (i < n && !text[i].isSpace() && text[i] != QChar::ObjectReplacementCharacter)
            ++i;
        int end = i;
        // Digits are not trimmed, so "5km" stays whole and is refused instead of passing as "km".
        // For "(don't) 5km" the first token covers 0 to 7, is trimmed to 1 to 6 and gives the span
        // {1, 5}.
        while (start < end && !text[start].isLetterOrNumber())
            ++start;
        while (end > start && !text[end - 1].isLetterOrNumber())
            --end;
        if (end > start && IsCheckableWord(text.mid(start, end - start)))
            words.push_back({start, end - start});
    }
    return words;
}

// --- highlighter

TSpellHighlighter::TSpellHighlighter(TSpellChecker* checker, QTextDocument* document)
    : QSyntaxHighlighter(document), checker_(checker) {
    connect(checker, &TSpellChecker::Changed, this, &QSyntaxHighlighter::rehighlight);
}

void TSpellHighlighter::highlightBlock(const QString& text) {
    // Returning without setting a format leaves the paragraph unmarked, which is how the marks
    // disappear after Deactivate.
    if (!checker_ || !checker_->Active())
        return;
    QTextCharFormat mark;
    mark.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    mark.setUnderlineColor(Qt::red);
    for (const auto& w : TSpellChecker::Words(text))
        if (!checker_->Check(text.mid(w.Start, w.Length)))
            setFormat(w.Start, w.Length, mark);
}

// Splits the paragraph again instead of reading the drawn marks; start and length are written only
// when the result is true.
bool TSpellHighlighter::MisspeltWordAt(int position, int& start, int& length) const {
    if (!checker_ || !checker_->Active() || !document())
        return false;
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid())
        return false;
    const QString text = block.text();
    const int offset = position - block.position();
    for (const auto& w : TSpellChecker::Words(text)) {
        // The end is inclusive, so a caret just behind the last letter still finds the word: a
        // span {1, 5} matches offsets 1 to 6. A separator lies between two spans, so they cannot
        // both match.
        if (offset < w.Start || offset > w.Start + w.Length)
            continue;
        if (checker_->Check(text.mid(w.Start, w.Length)))
            return false;
        // Spans count from the start of the paragraph; callers get a document position.
        start = block.position() + w.Start;
        length = w.Length;
        return true;
    }
    return false;
}
