#pragma once
// The style sheet of rich-text views: numbered text styles (font, colour, link behaviour) and
// paragraph styles (alignment, space before). Items of a document refer to styles by index, so
// several views of one window share one sheet. Indices never change once a style is added.

#include <QColor>
#include <QFont>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>

#include <vector>

// Properties our documents keep in Qt's text formats.
enum TRVProperty : int {
    rvpStyle = QTextFormat::UserProperty + 1, // char format: text style index
    rvpPara,                                  // block format: paragraph style index
    rvpTag,                                   // char format: the item's tag
    rvpName,                                  // pictures: the item's name
    rvpPicture,                               // pictures: the shared picture
    rvpImageList,                             // bullets: the image list's number in the document
    rvpSlot,                                  // bullets: which bullet of its paragraph it is
    rvpBreakWidth,                            // breaks: line width
    rvpBreakStyle,                            // breaks: Qt::PenStyle
    rvpBreakColor,                            // breaks: QColor
    rvpTagPrefix,                             // links: the tag is this + the item's text
};

// A colour given as a Windows colour value (0x00BBGGRR).
QColor WinColor(quint32 value);

struct TRVTextStyle {
    QString Name;
    QFont Font;
    QColor Color;                // invalid: the palette's window-text colour
    bool Link = false;           // items of this style are links; their tag is the target
    bool HoverUnderline = false; // underlined while the mouse pointer is over the item
    Qt::CursorShape Cursor = Qt::IBeamCursor;

    // Equal look and behaviour; the name is a label and does not count.
    bool SameAs(const TRVTextStyle& other) const;
};

struct TRVParaStyle {
    QString Name;
    Qt::Alignment Alignment = Qt::AlignLeft;
    int SpaceBefore = 0; // pixels

    bool SameAs(const TRVParaStyle& other) const;
};

class TRVStyle {
public:
    TRVStyle() = default;
    TRVStyle(const TRVStyle&) = delete;
    TRVStyle& operator=(const TRVStyle&) = delete;

    // Appends a style and returns its index.
    int AddTextStyle(const TRVTextStyle& style);
    // The first style that is SameAs the given one; -1 when there is none.
    int FindTextStyle(const TRVTextStyle& style) const;
    // The index of an equal style, appending the style when there is none.
    int TextStyleIndex(const TRVTextStyle& style);
    int TextStyleCount() const { return int(textStyles_.size()); }
    // Style 0 for an index outside the sheet (an empty sheet gets a default style 0).
    const TRVTextStyle& TextStyle(int index) const;

    int AddParaStyle(const TRVParaStyle& style);
    int ParaStyleCount() const { return int(paraStyles_.size()); }
    const TRVParaStyle& ParaStyle(int index) const;

    // What the document stores for an item of a style (the index travels in the format).
    QTextCharFormat CharFormat(int style) const;
    QTextBlockFormat BlockFormat(int para) const;

private:
    void EnsureDefaults() const;

    mutable std::vector<TRVTextStyle> textStyles_;
    mutable std::vector<TRVParaStyle> paraStyles_;
    mutable std::vector<QTextCharFormat> charFormats_;
};
