#pragma once
// What a screen reader reads of a read-only rich-text view (TRichView): the document's text
// with every picture given as words (a picture item's name, such as a smiley's code; a bullet's
// image text, such as a message's state), each paragraph and each table row on a line of its
// own, the cells of a row apart by a space, and none of the document's object or frame-marker
// characters (U+FFFC, U+FDD0, U+FDD1) or direction isolate marks (U+2066 … U+2069). The view's text interface (text, caret, selection,
// character boxes, text attributes) counts in that text's offsets.
//
// Editable boxes (TRichEdit) keep Qt's own interface: what is typed must be read back as typed.

#include <QString>

#include <vector>

class TRVDocument;

// A document's text for a screen reader, and the way between its offsets and the document's
// positions.
class TRVAccessibleText {
public:
    explicit TRVAccessibleText(const TRVDocument& document);
    // The document changed from a position on: the text is made again from its paragraph on.
    void Refresh(const TRVDocument& document, int from);

    const QString& Text() const { return text_; }
    // The offset in Text() of a document position (positions past the end give the length).
    int OffsetOf(int position) const;
    // The document position of an offset; every offset inside a picture's words gives the
    // picture's position.
    int PositionOf(int offset) const;

private:
    // A document character that became another number of characters than one.
    struct TSpan {
        int position;
        int offset;
        int length;
    };
    void Replace(int position, const QString& text);

    QString text_;
    std::vector<TSpan> spans_; // in document order
    int positions_ = 0;        // characters of the document
};

class TRichView;

// Registers the screen-reader interface of read-only rich-text views (the first call does it).
void InstallRichViewAccessibility();
// Drops the interface Qt made for a view while it was being built; a view calls it at the end
// of its construction.
void RenewRichViewAccessibility(TRichView* view);
