#pragma once
// Spell checking for editable boxes: a set of Hunspell dictionaries loaded from one folder
// (every "<name>.aff" with its "<name>.dic"), a custom-word file, and the live marking of
// misspelt words in a box (TSpellHighlighter).
//
// A word is accepted when any loaded dictionary accepts it or it was added by the user. While
// the checker is inactive every word is accepted, so boxes show no marks.
//
// Usage:
//     TSpellChecker speller;
//     speller.SetCustomFile(dataFolder + "customdic.txt");
//     speller.Activate(programFolder + "Dictionary/");
//     new TSpellHighlighter(&speller, edit->document());

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QSyntaxHighlighter>

#include <memory>
#include <vector>

class TSpellChecker : public QObject {
    Q_OBJECT
public:
    TSpellChecker();
    ~TSpellChecker() override;

    // Where added words are kept, one per line in UTF-8 (read on Activate, appended to by AddWord).
    void SetCustomFile(const QString& file) { customFile_ = file; }
    QString CustomFile() const { return customFile_; }

    // Empties the dictionary list, then loads the dictionaries of the folder and the custom
    // words. Returns the number of dictionaries loaded.
    int Activate(const QString& folder);
    // Empties the dictionary list; every word is accepted afterwards.
    void Deactivate();
    bool Active() const { return active_; }
    int DictionaryCount() const { return int(dictionaries_.size()); }

    // Whether the word is spelt right (always true while inactive).
    bool Check(const QString& word) const;
    // Corrections for a misspelt word, best first, at most max.
    QStringList Suggestions(const QString& word, int max = 8) const;
    // Accepts the word from now on and appends it to the custom-word file.
    void AddWord(const QString& word);

    // Whether a piece of text is a word the checker looks at: two letters or more, with
    // apostrophes and hyphens inside. Numbers, links, addresses and smiley codes are not.
    static bool IsCheckableWord(const QString& token);
    struct TWordSpan {
        int Start;
        int Length;
    };
    // The checkable words of a paragraph's text.
    static std::vector<TWordSpan> Words(const QString& text);

signals:
    // The accepted words changed (activated, deactivated, a word added): boxes mark again.
    void Changed();

private:
    struct TDictionary;
    void LoadCustomWords();

    bool active_ = false;
    QString customFile_;
    std::vector<std::unique_ptr<TDictionary>> dictionaries_;
    QStringList customWords_;
    mutable QHash<QString, bool> cache_;
};

// Underlines the misspelt words of a document with a red wave, paragraph by paragraph as they
// change. The document's own formats are untouched.
class TSpellHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    TSpellHighlighter(TSpellChecker* checker, QTextDocument* document);

    // The misspelt word at a document position; false when the position is not in one.
    bool MisspeltWordAt(int position, int& start, int& length) const;

protected:
    void highlightBlock(const QString& text) override;

private:
    TSpellChecker* checker_;
};
