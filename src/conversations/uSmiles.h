#pragma once
// Smiley packs and the smiley pass.
//
// A pack is a folder "Smiles/<name>/" beside the program holding "_define.ini" and GIF pictures:
// line k of the file lists the codes of picture "a"+k/26, "a"+k%26 (aa.gif, ab.gif, ...). One
// pack is active at a time (the setting "SmilesPack"). Its smileys are kept in pack order: line
// order, then code order within a line; the smiley pass matches codes in exactly that order.

#include "platform/richtext/uRichView.h"

#include <QByteArray>
#include <QStringList>

#include <functional>
#include <vector>

// One smiley of the active pack: a code and the picture it shows (shared by all codes of the
// same line).
struct TSmileData {
    QString Code;
    TRVPictureRef Picture;
};

// --- reading a pack
// The picture file of line number k: "aa.gif" for 0, "az.gif" for 25, "ba.gif" for 26.
QString SmileyFileName(int line);
// The definition file's lines: a byte-order mark selects UTF-8 or UTF-16, without one the text
// is Windows-1251; CR LF, LF and CR end lines (a final line end adds no empty line).
QStringList ReadDefineLines(const QByteArray& bytes);
// A line's codes: separated by commas or blanks (characters 1 to 32); a code that starts with a
// comma is quoted up to the next single comma, with ",," inside standing for one comma; a
// comma at the end of the line adds an empty code. Only characters 1 to 32 are blanks: a NUL is
// part of a code like any other character.
QStringList SplitSmileyCodes(const QString& line);
// Pack names offered in settings: the subfolders of the smileys folder with names longer than
// two characters, sorted.
QStringList SmileyPackNames(const QString& smilesFolder);
// "Smiles/<name>/" in the program folder; empty for a name that is not a plain folder name.
QString SmileyPackFolder(const QString& name);

// --- the active pack
const std::vector<TSmileData>& Smileys();
// Every loaded picture, in line order.
const std::vector<TRVPictureRef>& SmileyPictures();
// Frees the active pack, then loads the one named by "SmilesPack" (no settings: none).
void LoadSmileyPack();
// Frees the active pack, then loads the pack in this folder. A missing "_define.ini" leaves no
// smileys; a line whose picture is missing (or does not decode) is skipped but keeps its number.
void LoadSmileyPackFolder(const QString& folder);
void ReleaseSmileyPack();
// Called after every load (the picker rebuilds its grid). Returns an id for removing it.
int AddSmileyPackListener(std::function<void()> listener);
void RemoveSmileyPackListener(int id);

// --- the smiley pass of one view
class TRichViewSmiles {
public:
    static constexpr int MaxSmileys = 40;

    explicit TRichViewSmiles(TRichView* view) : view_(view) {}

    // From the start of paragraph startBlock to the end of the document, every code of the
    // active pack (in pack order, case-insensitive, inside one text item) becomes its picture;
    // then LimitSmileys (unless the caller runs it itself, after ending an edit block).
    void InsertSmileys(int startBlock, bool limit = true);
    // While more than 40 pictures were inserted, the earliest pictures of the document turn
    // back into their codes.
    void LimitSmileys();
    // The paragraph of the last picture LimitSmileys would turn back now; -1 when none.
    int LastRevertBlock() const;
    // The view was cleared.
    void ResetSmileyCount();
    int SmileyCount() const { return count_; }

    // Paragraphs whose items the pass changed since the last call (the link pass looks at them).
    std::vector<int> TakeChangedBlocks();
    // count paragraphs were added at the top of the view.
    void BlocksPrepended(int count);

private:
    // Turns the paragraph's pictures back into their codes, from the first one, while more than
    // MaxSmileys are counted. True when the paragraph must be read again before going on.
    bool RevertPictures(TRVDocument& doc, const QTextBlock& block);

    TRichView* view_;
    int count_ = 0;
    int firstPictureBlock_ = 0; // no picture lies in a paragraph before this one
    std::vector<int> changed_;
};
