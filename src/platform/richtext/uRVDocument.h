#pragma once
// A rich-text document seen as a list of items, over QTextDocument.
//
// Items, in document order (paragraph = QTextBlock; table cells hold paragraphs of their own):
//  - text: a run of characters of one text style and tag inside one paragraph (an empty
//    paragraph holds one empty text item);
//  - picture: a shared picture (still or animated) with a name, e.g. a smiley with its code;
//  - bullet: an image of an image list; its image can change later without any re-layout;
//  - break: a horizontal line in a paragraph of its own.
// The first item of a paragraph starts it; the others continue it. Adjacent characters of the
// same style and tag always form one item.
//
// Text always goes in as plain text: nothing is ever read as HTML or Markdown; line-break and
// frame-marker characters inside a single item become spaces.
//
// Appending goes through a TRVWriter: at the end of the document (Writer()), at the end of a
// table cell (CellWriter()), or before everything (Prepend()). Edits may be batched with
// QTextCursor edit blocks (TRichView::BeginUpdate does that); undo is left to the owner.

#include "platform/richtext/uRVPicture.h"
#include "platform/richtext/uRVStyle.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <functional>
#include <vector>

class QTextTable;
class QTextTableFormat;
class TRVObjectPainter;

enum class TRVItemKind { Text, Picture, Bullet, Break };
enum class TRVVAlign { Baseline, Middle };

struct TRVItem {
    TRVItemKind Kind = TRVItemKind::Text;
    int Block = 0;    // the paragraph's block number
    int Position = 0; // document position of the item's first character
    int Length = 0;   // characters: the text's length, 1 for the other kinds
    int Style = -1;   // text items: the text style
    int Para = 0;     // the paragraph's style
    bool ParagraphStart = false;
    QString Text; // text items
    QString Tag;
    QString Name;           // pictures
    bool Clickable = false; // pictures

    bool IsText() const { return Kind == TRVItemKind::Text; }
};

class TRVDocument;

// Appends items at one place of a document. Cheap to create; keep it only for one batch.
class TRVWriter {
public:
    // A new paragraph (newParagraph, or the first item of an empty place) takes paragraph style
    // para; otherwise the item continues the current paragraph. After a break, every item starts
    // a new paragraph.
    void AddText(const QString& text, int style, bool newParagraph, int para = 0, const QString& tag = {});
    // One paragraph per line of the text (CR LF, LF, CR and the Unicode separators end lines).
    void AddTextLines(const QString& text, int style, int para = 0);
    // A clickable picture can also be reached with Tab and picked with Enter (TRichView).
    void AddPicture(const TRVPictureRef& picture, const QString& name, TRVVAlign align, bool newParagraph,
                    int para = 0, const QString& tag = {}, bool clickable = false);
    // imageList is the number AddImageList gave. Returns the bullet item.
    TRVItem AddBullet(int imageList, int index, bool newParagraph, int para = 0);
    // A horizontal line of the given thickness, pen style and colour, across the whole width.
    void AddBreak(int width, Qt::PenStyle style, const QColor& color);
    // A table in a paragraph position of its own; fill its cells with CellWriter().
    QTextTable* AddTable(int rows, int columns, const QTextTableFormat& format);
    // Blocks written so far through this writer (new paragraphs and the first reused one).
    int BlocksAdded() const { return blocksAdded_; }
    // The paragraph the last item went into.
    int CurrentBlock() const { return cursor_.blockNumber(); }

private:
    friend class TRVDocument;
    TRVWriter(TRVDocument* document, const QTextCursor& cursor, bool fresh);
    void StartItem(bool newParagraph, int para, const QTextCharFormat& blockCharFormat);

    TRVDocument* doc_;
    QTextCursor cursor_;
    bool fresh_;             // the place holds no item yet: its empty paragraph is reused
    bool afterBreak_ = false;
    int blocksAdded_ = 0;
};

class TRVDocument : public QTextDocument {
    Q_OBJECT
public:
    // The sheet is not owned and must outlive the document.
    explicit TRVDocument(TRVStyle* style, QObject* parent = nullptr);
    ~TRVDocument() override;

    TRVStyle* Style() const { return style_; }
    // Whether link pieces get their targets as tags (on by default).
    bool KeepTags = true;

    // Registers a bullet image list (not owned, must outlive the document); returns its number.
    int AddImageList(const TRVImageList* list);
    const TRVImageList* ImageList(int number) const;

    TRVWriter Writer();
    TRVWriter CellWriter(QTextTable* table, int row, int column);
    // Writes before the first item. Only for documents whose first paragraph is not inside a
    // table. Returns the number of paragraphs added at the top.
    int Prepend(const std::function<void(TRVWriter&)>& fill);
    // Empties the document (styles and image lists stay).
    void Clear();
    // Whether the document holds no item at all.
    bool Empty() const;

    // --- items
    std::vector<TRVItem> BlockItems(const QTextBlock& block) const;
    // Items of blocks first..last (inclusive; last -1: to the end), table cells included.
    std::vector<TRVItem> Items(int firstBlock = 0, int lastBlock = -1) const;
    // The item holding a document position (none when the position is not inside an item).
    bool ItemAt(int position, TRVItem& item) const;

    // The char format of a text item of a style with a tag (a link style's tag is its target).
    QTextCharFormat TextFormat(int style, const QString& tag = {}) const;
    // Gives characters of text items another style and tag; a part of an item becomes an item
    // of its own.
    void SetTextStyle(int position, int length, int style, const QString& tag = {});
    // Replaces characters by a picture item, or any range by a text item.
    void ReplaceByPicture(int position, int length, const TRVPictureRef& picture, const QString& name,
                          TRVVAlign align, const QString& tag = {});
    void ReplaceByText(int position, int length, const QString& text, int style, const QString& tag = {});
    // Forward search from a position for text that lies inside one text item. Returns the
    // position of the first match, -1 when there is none.
    int FindInItems(const QString& text, int from, Qt::CaseSensitivity cs = Qt::CaseInsensitive) const;

    int BulletIndex(const TRVItem& bullet) const;
    // Changes a bullet's image: only its rectangle is repainted (ObjectChanged).
    void SetBulletIndex(const TRVItem& bullet, int index);
    // The picture of a picture item.
    TRVPictureRef Picture(const TRVItem& item) const;

    // Fragments read to find items and formats since the document was made (for tests and
    // measurements: a pass over a paragraph must read each of its fragments a bounded number of
    // times, or a message of thousands of links freezes the program).
    qint64 FragmentsRead() const { return fragmentsRead_; }

    // The format of a picture item (what QTextCursor::insertText needs to insert one).
    QTextCharFormat PictureFormat(const TRVPictureRef& picture, const QString& name, TRVVAlign align,
                                  const QString& tag = {}, bool clickable = false) const;

    // The items' text as a message box is collected: "\r\n" before every item that starts a
    // paragraph (the first too), then the item's text; a picture gives its name.
    QString ItemsText() const;
    // The text of positions from..to: a picture gives its name, paragraphs end in "\n".
    QString TextOf(int from, int to) const;

signals:
    // An object at this position changed its look but not its size.
    void ObjectChanged(int position);

private:
    friend class TRVWriter;
    // The format of text written at [position, position + text's length): a link whose tag ends
    // with its own text (most links) keeps only the rest of the tag, so that such links share
    // one format instead of one each; next to an equal format it keeps the whole tag, so that
    // two links never join.
    QTextCharFormat TextFormatAt(int position, const QString& text, int style, const QString& tag) const;

    // The last shared link format TextFormatAt made.
    struct TSharedLinkFormat {
        int style = -1;
        QString prefix;
        QTextCharFormat format;
    };
    mutable TSharedLinkFormat shared_;
    mutable qint64 fragmentsRead_ = 0;

    TRVStyle* style_;
    TRVObjectPainter* painter_;
    std::vector<const TRVImageList*> imageLists_;
};

// Characters that must not reach QTextCursor::insertText inside one item (they would start
// paragraphs or frames) replaced by spaces or U+FFFD.
QString RVPlainLine(const QString& text);
