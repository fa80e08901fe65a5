/*
 * Builds and reads the rich-text document that the view shows, on top of a QTextDocument. Content
 * goes in through a writer, which turns items into paragraphs, text formats and object characters.
 * On the way out, BlockItems reads a paragraph's fragments back into items, and listing, searching
 * and text extraction are built on it. Style, tag and picture travel as properties of the
 * character formats, while a bullet's current image lives in its paragraph's user data and is
 * reached through a slot number in the format. Items are snapshots with document positions, so an
 * edit that moves the text makes earlier ones stale.
 */
#include "platform/richtext/uRVDocument.h"

#include "platform/richtext/uRVObjects.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextLayout>
#include <QTextTable>
#include <QVarLengthArray>

namespace {

// The images of a paragraph's bullets, by slot. Kept with the block, so changing one never
// touches the document's formats (no re-layout).
class TRVBlockData : public QTextBlockUserData {
public:
    // Indexed by the rvpSlot property of each bullet's format. The block owns this object and
    // deletes it with itself. The casts from userData() below rely on no other user data type
    // being set on these blocks.
    QVarLengthArray<int, 2> Bullets;
};

// Tells the three object kinds from text. BlockItems gives every object character an item of its
// own, but joins the text of equal formats.
bool IsObject(int type) {
    return type == rvoPicture || type == rvoBullet || type == rvoBreak;
}

// The format of the character at a position inside a paragraph. A cursor finds it in the
// document's fragment tree; walking the paragraph's fragments would make every restyle cost as
// much as the paragraph has items.
QTextCharFormat FormatAt(const QTextDocument* doc, int position, qint64& fragmentsRead) {
    // Counts one read for the single lookup, in the same counter that BlockItems raises for each
    // fragment it walks.
    ++fragmentsRead;
    const QTextBlock block = doc->findBlock(position);
    // A block's length includes its separator, which is not a character of the text. A block at 10
    // holding "abc" has length 4: positions 10 to 12 pass, and 13 gives an empty format.
    if (!block.isValid() || position >= block.position() + block.length() - 1)
        return {};
    // QTextCursor takes only a non-const document; the cursor is used here for reading alone.
    QTextCursor cursor(const_cast<QTextDocument*>(doc));
    cursor.setPosition(position + 1); // the format of the character before the cursor
    return cursor.charFormat();
}

// Drops the lines of the paragraph holding a position before it is changed. The layout drops
// them anyway when the edit ends; until then Qt walks every line of a laid-out paragraph on
// each change of its text or formats, which makes a pass over a long paragraph quadratic.
void DropLines(const QTextDocument* doc, int position) {
    // Only this one paragraph is handled, and one without lines is left alone.
    QTextBlock block = doc->findBlock(position);
    if (block.isValid() && block.layout() && block.layout()->lineCount() > 0)
        block.clearLayout();
}

} // namespace

// Makes text fit for a single paragraph. Each replacement is one code unit for one, so the result
// is as long as the input and offsets into either agree. Line separators must go, because
// inserting them would split the paragraph and upset the item positions.
QString RVPlainLine(const QString& text) {
    QString line = text;
    for (QChar& c : line) {
        const char16_t u = c.unicode();
        if (u == u'\n' || u == u'\r' || u == 0x2028 || u == 0x2029)
            c = u' ';
        else if (u == 0xFDD0 || u == 0xFDD1 || u == 0xFFFC)
            c = QChar(0xFFFD); // frame markers and the object character are ours alone
    }
    return line;
}

// --- writer

TRVWriter::TRVWriter(TRVDocument* document, const QTextCursor& cursor, bool fresh)
    : doc_(document), cursor_(cursor), fresh_(fresh) {}

// Each Add method except AddTable passes through here before inserting. A fresh writer stands in
// an existing untouched paragraph, so that one is formatted instead of a new one being added, even
// when newParagraph is false. The paragraph's character format matters for empty paragraphs:
// BlockItems has nothing else to read their style from.
void TRVWriter::StartItem(bool newParagraph, int para, const QTextCharFormat& blockCharFormat) {
    if (fresh_) {
        cursor_.setBlockFormat(doc_->Style()->BlockFormat(para));
        cursor_.setBlockCharFormat(blockCharFormat);
        fresh_ = false;
        afterBreak_ = false;
        ++blocksAdded_;
        return;
    }
    if (newParagraph || afterBreak_) {
        // After a break the next item needs a new paragraph even if it did not ask for one; it
        // then gets paragraph style 0, and its own para is ignored.
        cursor_.insertBlock(doc_->Style()->BlockFormat(newParagraph ? para : 0), blockCharFormat);
        afterBreak_ = false;
        ++blocksAdded_;
    }
}

// Empty text still opens its paragraph, with the style kept in the block's character format, but
// inserts no characters. The line is cleaned before the format is chosen, since TextFormatAt
// compares the tag with the text as it will stand in the document.
void TRVWriter::AddText(const QString& text, int style, bool newParagraph, int para, const QString& tag) {
    StartItem(newParagraph, para, doc_->TextFormat(style));
    if (text.isEmpty())
        return;
    const QString line = RVPlainLine(text);
    cursor_.insertText(line, doc_->TextFormatAt(cursor_.position(), line, style, tag));
}

// Every line becomes a paragraph. The loop runs one step past the end with a made-up line feed, so
// the last line needs no separate handling. "a\r\nb\n" gives "a", "b" and an empty paragraph;
// empty text gives one empty paragraph.
void TRVWriter::AddTextLines(const QString& text, int style, int para) {
    int start = 0;
    const int n = int(text.size());
    for (int i = 0; i <= n; ++i) {
        const char16_t c = i < n ? text[i].unicode() : u'\n';
        if (c != u'\n' && c != u'\r' && c != 0x2028 && c != 0x2029)
            continue;
        AddText(text.mid(start, i - start), style, true, para);
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
}

void TRVWriter::AddPicture(const TRVPictureRef& picture, const QString& name, TRVVAlign align, bool newParagraph,
                           int para, const QString& tag, bool clickable) {
    StartItem(newParagraph, para, doc_->TextFormat(0));
    cursor_.insertText(QString(QChar::ObjectReplacementCharacter),
                       doc_->PictureFormat(picture, name, align, tag, clickable));
}

// Adds a bullet and returns its item, for use with BulletIndex and SetBulletIndex while its
// position still holds.
TRVItem TRVWriter::AddBullet(int imageList, int index, bool newParagraph, int para) {
    StartItem(newParagraph, para, doc_->TextFormat(0));
    QTextBlock block = cursor_.block();
    auto* data = static_cast<TRVBlockData*>(block.userData());
    if (!data) {
        data = new TRVBlockData;
        block.setUserData(data);
    }
    QTextCharFormat format;
    format.setObjectType(rvoBullet);
    format.setProperty(rvpImageList, imageList);
    // The slot is the size before the append below, so a paragraph's first bullet gets 0 and the
    // second 1. Differing slots also give the bullets of a paragraph differing formats.
    format.setProperty(rvpSlot, int(data->Bullets.size()));
    format.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    data->Bullets.append(index);
    TRVItem item;
    item.Kind = TRVItemKind::Bullet;
    item.Block = block.blockNumber();
    // The position must be taken before the insertion, which moves the cursor past the new
    // character.
    item.Position = cursor_.position();
    item.Length = 1;
    item.Para = block.blockFormat().intProperty(rvpPara);
    item.ParagraphStart = cursor_.position() == block.position();
    cursor_.insertText(QString(QChar::ObjectReplacementCharacter), format);
    return item;
}

// A break stands alone in its paragraph: StartItem is asked for a new one, and afterBreak_ makes
// the next item start another.
void TRVWriter::AddBreak(int width, Qt::PenStyle style, const QColor& color) {
    StartItem(true, 0, doc_->TextFormat(0));
    QTextCharFormat format;
    format.setObjectType(rvoBreak);
    format.setProperty(rvpBreakWidth, width);
    format.setProperty(rvpBreakStyle, int(style));
    format.setProperty(rvpBreakColor, color);
    cursor_.insertText(QString(QChar::ObjectReplacementCharacter), format);
    afterBreak_ = true;
}

// Inserts an empty table; its cells are filled through CellWriter. This writer then carries on
// below the table.
QTextTable* TRVWriter::AddTable(int rows, int columns, const QTextTableFormat& format) {
    if (fresh_) {
        cursor_.setBlockFormat(doc_->Style()->BlockFormat(0));
        fresh_ = false;
        ++blocksAdded_;
    }
    QTextTable* table = cursor_.insertTable(rows, columns, format);
    // Go on after the table, in the empty paragraph that follows it.
    cursor_ = table->lastCursorPosition();
    // The last cursor position is still inside the last cell; one block further is the paragraph
    // that follows the table. With fresh_ set, the next item formats that paragraph instead of
    // leaving it empty and adding another.
    cursor_.movePosition(QTextCursor::NextBlock);
    fresh_ = true;
    afterBreak_ = false;
    return table;
}

// --- document

TRVDocument::TRVDocument(TRVStyle* style, QObject* parent)
    : QTextDocument(parent), style_(style), painter_(new TRVObjectPainter(this)) {
    // Without undo, the document keeps no record of past edits while content is added and
    // restyled.
    setUndoRedoEnabled(false);
    QAbstractTextDocumentLayout* layout = documentLayout();
    // Handlers belong to the layout, not to the document. If another layout were set, the three
    // object types would have to be registered again to be drawn.
    for (int type : {rvoPicture, rvoBullet, rvoBreak})
        layout->registerHandler(type, painter_);
}

TRVDocument::~TRVDocument() = default;

// The number returned is the list's place in the order of adding, starting at 0. Bullets store
// that number in their format, so the order must not change while they exist.
int TRVDocument::AddImageList(const TRVImageList* list) {
    imageLists_.push_back(list);
    return int(imageLists_.size()) - 1;
}

const TRVImageList* TRVDocument::ImageList(int number) const {
    return number >= 0 && number < int(imageLists_.size()) ? imageLists_[std::size_t(number)] : nullptr;
}

// An empty paragraph that was written on purpose is told from an untouched one by the rvpPara
// property of its block format. Without that test, the next writer would take over a deliberately
// empty first line.
bool TRVDocument::Empty() const {
    return isEmpty() && !begin().blockFormat().hasProperty(rvpPara) && blockCount() == 1;
}

TRVWriter TRVDocument::Writer() {
    QTextCursor cursor(this);
    cursor.movePosition(QTextCursor::End);
    return TRVWriter(this, cursor, Empty());
}

// Writes at the end of a cell, so repeated calls append. The writer is fresh only when the cell
// holds nothing and its paragraph has no rvpPara yet, the same distinction that Empty makes.
TRVWriter TRVDocument::CellWriter(QTextTable* table, int row, int column) {
    const QTextTableCell cell = table->cellAt(row, column);
    QTextCursor cursor = cell.lastCursorPosition();
    const bool fresh = cell.firstCursorPosition().position() == cursor.position() &&
                       !cursor.block().blockFormat().hasProperty(rvpPara);
    return TRVWriter(this, cursor, fresh);
}

// Lets the callback write above the present content and returns the writer's count of added
// blocks, or 0 if it wrote nothing. Positions and block numbers taken before the call no longer
// fit once something was added.
int TRVDocument::Prepend(const std::function<void(TRVWriter&)>& fill) {
    if (Empty()) {
        TRVWriter writer = Writer();
        fill(writer);
        return writer.BlocksAdded();
    }
    // Split an empty paragraph off the top; the old first paragraph keeps its formats and
    // bullets one block further down.
    const QTextBlock first = begin();
    QTextBlockUserData* data = first.userData();
    // A copy is needed because setUserData deletes the data it replaces: clearing the top block
    // below destroys the original.
    TRVBlockData* moved = data ? new TRVBlockData(*static_cast<TRVBlockData*>(data)) : nullptr;
    QTextCursor cursor(this);
    cursor.insertBlock(first.blockFormat(), first.charFormat());
    QTextBlock top = begin();
    // The bullets' images must follow the old first paragraph. If the split left them on the new
    // top block, the copy goes to the next one; otherwise they are already in place and the copy
    // is dropped.
    if (top.userData() == data && data) {
        top.setUserData(nullptr);
        top.next().setUserData(moved);
    } else {
        delete moved;
    }
    cursor.setPosition(0);
    TRVWriter writer(this, cursor, true);
    fill(writer);
    if (writer.BlocksAdded() > 0)
        return writer.BlocksAdded();
    // Nothing was written: join the empty paragraph with the old first one again.
    QTextBlock second = begin().next();
    // Formats and bullet images are taken before the join, because removing the separator merges
    // the two blocks and the second one's own data goes with it. They are put back on the merged
    // paragraph afterwards.
    TRVBlockData* back = second.userData() ? new TRVBlockData(*static_cast<TRVBlockData*>(second.userData())) : nullptr;
    const QTextBlockFormat blockFormat = second.blockFormat();
    const QTextCharFormat blockCharFormat = second.charFormat();
    QTextCursor join(this);
    join.deleteChar();
    join.setBlockFormat(blockFormat);
    join.setBlockCharFormat(blockCharFormat);
    begin().setUserData(back);
    return 0;
}

// Image lists are not touched, so the numbers given by AddImageList stay good for new content.
void TRVDocument::Clear() {
    clear();
}

// Turns one paragraph into items in document order. The result is never empty, which ItemsText
// relies on for its line starts: a paragraph without characters gives one item without text,
// carrying the style of the block's character format.
std::vector<TRVItem> TRVDocument::BlockItems(const QTextBlock& block) const {
    std::vector<TRVItem> items;
    std::vector<std::pair<std::size_t, QString>> prefixed; // links that keep only their tag's start
    // Format index of the text item at the end of the list, or -1 when there is none to extend. An
    // object resets it, so that text on both sides of a picture stays two items even with equal
    // formats.
    int runFormat = -1;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        ++fragmentsRead_;
        if (!f.isValid())
            continue;
        const QTextCharFormat format = f.charFormat();
        const int type = format.objectType();
        if (IsObject(type)) {
            TRVItem item;
            item.Kind = type == rvoPicture ? TRVItemKind::Picture
                        : type == rvoBullet ? TRVItemKind::Bullet
                                            : TRVItemKind::Break;
            item.Length = 1;
            item.Tag = format.stringProperty(rvpTag);
            item.Name = format.stringProperty(rvpName);
            item.Clickable = type == rvoPicture && format.isAnchor();
            for (int i = 0; i < f.length(); ++i) { // equal neighbours share one fragment
                item.Position = f.position() + i;
                items.push_back(item);
            }
            runFormat = -1;
            continue;
        }
        // Text of one format can come in several fragments; they are joined here so that callers
        // see one item for one run.
        if (runFormat == f.charFormatIndex()) {
            items.back().Text += f.text();
            items.back().Length += f.length();
            continue;
        }
        TRVItem item;
        item.Position = f.position();
        item.Length = f.length();
        item.Text = f.text();
        item.Style = format.hasProperty(rvpStyle) ? format.intProperty(rvpStyle) : 0;
        // Such a link's tag can be completed only when its whole text is known, and a later
        // fragment may still add to it. The item's index is noted and the tag is put together
        // after the loop.
        if (format.hasProperty(rvpTagPrefix))
            prefixed.emplace_back(items.size(), format.stringProperty(rvpTagPrefix));
        else
            item.Tag = format.isAnchor() ? format.anchorHref() : format.stringProperty(rvpTag);
        runFormat = f.charFormatIndex();
        items.push_back(std::move(item));
    }
    for (const auto& [index, prefix] : prefixed)
        items[index].Tag = prefix + items[index].Text;
    if (items.empty()) {
        TRVItem item;
        item.Position = block.position();
        const QTextCharFormat format = block.charFormat();
        item.Style = format.hasProperty(rvpStyle) ? format.intProperty(rvpStyle) : 0;
        items.push_back(item);
    }
    const int para = block.blockFormat().intProperty(rvpPara);
    const int number = block.blockNumber();
    for (TRVItem& item : items) {
        item.Block = number;
        item.Para = para;
    }
    items.front().ParagraphStart = true;
    return items;
}

// Both bounds are inclusive block numbers. A negative lastBlock means up to the end, a negative
// firstBlock counts as 0, and a first block past the end gives an empty list.
std::vector<TRVItem> TRVDocument::Items(int firstBlock, int lastBlock) const {
    std::vector<TRVItem> items;
    for (QTextBlock b = findBlockByNumber(qMax(0, firstBlock)); b.isValid(); b = b.next()) {
        if (lastBlock >= 0 && b.blockNumber() > lastBlock)
            break;
        std::vector<TRVItem> blockItems = BlockItems(b);
        items.insert(items.end(), std::make_move_iterator(blockItems.begin()),
                     std::make_move_iterator(blockItems.end()));
    }
    return items;
}

// The position behind the last character of a filled paragraph belongs to no item and gives false,
// with the item left as it was. An empty paragraph's item is found at the paragraph's start.
bool TRVDocument::ItemAt(int position, TRVItem& item) const {
    const QTextBlock block = findBlock(position);
    if (!block.isValid())
        return false;
    for (const TRVItem& candidate : BlockItems(block))
        if ((position >= candidate.Position && position < candidate.Position + candidate.Length) ||
            (candidate.Length == 0 && position == candidate.Position)) {
            item = candidate;
            return true;
        }
    return false;
}

QTextCharFormat TRVDocument::TextFormat(int style, const QString& tag) const {
    QTextCharFormat format = style_->CharFormat(style);
    if (style_->TextStyle(style).Link) { // a link's tag is its anchor's target, kept once
        format.setAnchor(true);
        format.setAnchorHref(tag);
    } else if (!tag.isEmpty()) {
        format.setProperty(rvpTag, tag);
    }
    return format;
}

// Lets many links share one format by keeping only the part of the tag before the link's text. For
// tag "chat/bob" and text "bob" the prefix is "chat/", and BlockItems joins the two again. Links
// whose tag does not end with their text get a format with the full tag.
QTextCharFormat TRVDocument::TextFormatAt(int position, const QString& text, int style,
                                          const QString& tag) const {
    if (!style_->TextStyle(style).Link || text.isEmpty() || !tag.endsWith(text))
        return TextFormat(style, tag);
    // The shared format is made once for a run of links of one style and prefix: Qt then finds
    // it in the document's formats by its kept hash.
    const QString prefix = tag.left(tag.size() - text.size());
    if (shared_.style != style || shared_.prefix != prefix) {
        QTextCharFormat format = style_->CharFormat(style);
        format.setAnchor(true);
        // The anchor's target is only a placeholder here, so the real tag must be read from the
        // item and not from anchorHref().
        format.setAnchorHref(QStringLiteral("#"));
        format.setProperty(rvpTagPrefix, prefix);
        shared_ = {style, prefix, format};
    }
    const QTextBlock block = findBlock(position);
    // Two touching links with the shared format would read back as one: "bob" and "ann" would
    // become a single item "bobann" with the tag "chat/bobann". A link next to such a neighbour
    // therefore gets its full tag in a format of its own.
    const bool neighbour =
        (position > block.position() && FormatAt(this, position - 1, fragmentsRead_) == shared_.format) ||
        (position + text.size() < block.position() + block.length() - 1 &&
         FormatAt(this, position + int(text.size()), fragmentsRead_) == shared_.format);
    return neighbour ? TextFormat(style, tag) : shared_.format;
}

QTextCharFormat TRVDocument::PictureFormat(const TRVPictureRef& picture, const QString& name, TRVVAlign align,
                                           const QString& tag, bool clickable) const {
    QTextCharFormat format;
    format.setObjectType(rvoPicture);
    format.setProperty(rvpPicture, QVariant::fromValue(picture));
    format.setProperty(rvpName, name);
    // The tag is kept as a property besides the anchor, because BlockItems reads a picture's tag
    // from there and takes the anchor only as the sign of being clickable.
    if (!tag.isEmpty())
        format.setProperty(rvpTag, tag);
    format.setVerticalAlignment(align == TRVVAlign::Middle ? QTextCharFormat::AlignMiddle
                                                           : QTextCharFormat::AlignBaseline);
    if (clickable) { // an anchor, so that keyboard navigation stops at it
        format.setAnchor(true);
        format.setAnchorHref(tag.isEmpty() ? QStringLiteral("#") : tag);
    }
    return format;
}

// The new format replaces the old one whole instead of being merged into it, so a former tag or
// anchor does not linger. The text and all positions stay as they are.
void TRVDocument::SetTextStyle(int position, int length, int style, const QString& tag) {
    DropLines(this, position);
    QTextCursor cursor(this);
    cursor.setPosition(position);
    cursor.setPosition(position + length, QTextCursor::KeepAnchor);
    cursor.setCharFormat(TextFormatAt(position, cursor.selectedText(), style, tag));
}

// The range shrinks to one character, so everything behind it moves by 1 - length: a two-character
// smiley pulls later positions back by one. A caller holding several ranges has to allow for that,
// for instance by working from the last to the first.
void TRVDocument::ReplaceByPicture(int position, int length, const TRVPictureRef& picture,
                                   const QString& name, TRVVAlign align, const QString& tag) {
    DropLines(this, position);
    QTextCursor cursor(this);
    cursor.setPosition(position);
    cursor.setPosition(position + length, QTextCursor::KeepAnchor);
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), PictureFormat(picture, name, align, tag));
}

void TRVDocument::ReplaceByText(int position, int length, const QString& text, int style,
                                const QString& tag) {
    DropLines(this, position);
    QTextCursor cursor(this);
    cursor.setPosition(position);
    cursor.setPosition(position + length, QTextCursor::KeepAnchor);
    const QString line = RVPlainLine(text);
    cursor.insertText(line, TextFormatAt(position, line, style, tag));
}

// Finds text within single items only; a match that crosses from one style into another is not
// seen. The result is a document position, or -1 for no match or an empty search text.
int TRVDocument::FindInItems(const QString& text, int from, Qt::CaseSensitivity cs) const {
    if (text.isEmpty())
        return -1;
    for (QTextBlock b = findBlock(qMax(0, from)); b.isValid(); b = b.next()) {
        for (const TRVItem& item : BlockItems(b)) {
            if (!item.IsText() || item.Position + item.Length <= from)
                continue;
            // Only the item holding the start is searched from its middle. With "hello hello" at
            // 20 and from 23, the search starts at offset 3, finds 6 and returns 26.
            const int start = qMax(0, from - item.Position);
            const int found = int(item.Text.indexOf(text, start, cs));
            if (found >= 0)
                return item.Position + found;
        }
    }
    return -1;
}

// Looks the bullet up anew by its position, so the answer is the present image and not the one at
// the time the item was made. Returns -1 if no bullet stands there or its slot has no entry.
int TRVDocument::BulletIndex(const TRVItem& bullet) const {
    const QTextCharFormat format = FormatAt(this, bullet.Position, fragmentsRead_);
    const auto* data = static_cast<const TRVBlockData*>(findBlock(bullet.Position).userData());
    const int slot = format.intProperty(rvpSlot);
    if (format.objectType() != rvoBullet || !data || slot < 0 || slot >= data->Bullets.size())
        return -1;
    return data->Bullets[slot];
}

void TRVDocument::SetBulletIndex(const TRVItem& bullet, int index) {
    const QTextCharFormat format = FormatAt(this, bullet.Position, fragmentsRead_);
    auto* data = static_cast<TRVBlockData*>(findBlock(bullet.Position).userData());
    const int slot = format.intProperty(rvpSlot);
    if (format.objectType() != rvoBullet || !data || slot < 0 || slot >= data->Bullets.size())
        return;
    if (data->Bullets[slot] == index)
        return;
    data->Bullets[slot] = index;
    // Changing user data does not make Qt report a document change, so this signal is what tells
    // listeners about the new image. It is not sent when the index stays the same.
    emit ObjectChanged(bullet.Position);
}

// If the character there has no picture property, the result is a default-constructed reference.
TRVPictureRef TRVDocument::Picture(const TRVItem& item) const {
    return FormatAt(this, item.Position, fragmentsRead_).property(rvpPicture).value<TRVPictureRef>();
}

// Every paragraph start adds a line break, the first one too, so the result begins with "\r\n".
// Pictures give their names.
QString TRVDocument::ItemsText() const {
    QString text;
    for (QTextBlock b = begin(); b.isValid(); b = b.next())
        for (const TRVItem& item : BlockItems(b)) {
            if (item.ParagraphStart)
                text += QStringLiteral("\r\n");
            text += item.Kind == TRVItemKind::Picture ? item.Name : item.Text;
        }
    return text;
}

// Returns the text between two positions, to excluded, with a line feed between paragraphs and
// none in front. With paragraphs "ab" at 0 and "cd" at 3, the range 1 to 4 gives "b\nc". Pictures
// give their whole name, so the result can be longer than the range; bullets and breaks add
// nothing.
QString TRVDocument::TextOf(int from, int to) const {
    QString text;
    for (QTextBlock b = findBlock(from); b.isValid() && b.position() < to; b = b.next()) {
        if (b.position() > from)
            text += u'\n';
        for (const TRVItem& item : BlockItems(b)) {
            const int start = qMax(from, item.Position);
            const int end = qMin(to, item.Position + item.Length);
            if (start >= end)
                continue;
            if (item.Kind == TRVItemKind::Picture)
                text += item.Name;
            else if (item.IsText())
                text += item.Text.mid(start - item.Position, end - start);
        }
    }
    return text;
}
