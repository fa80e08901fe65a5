/*
 * Gives screen readers a plain text for a rich text view and converts between offsets in that text
 * and positions in the document. The two drift apart where one document character reads as none or
 * as several, so TRVAccessibleText keeps a span for each such character and counts from the
 * nearest one before. TRichViewAccessible answers queries from this text, which is built at the
 * first question; document signals just note the earliest change, and the next question rebuilds
 * from that paragraph on.
 */
#include "platform/richtext/uRVAccessible.h"

#include "core/uDirectionIsolate.h"
#include "platform/richtext/uRichView.h"
#include "platform/richtext/uRVDocument.h"
#include "platform/richtext/uRVObjects.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextTable>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

// The words a screen reader says for an object: a picture's name, a bullet's image text.
QString ObjectText(const TRVDocument& document, const QTextCharFormat& format, int position) {
    switch (format.objectType()) {
    case rvoPicture:
        return format.stringProperty(rvpName);
    case rvoBullet: {
        const TRVImageList* list = document.ImageList(format.intProperty(rvpImageList));
        // Without a list or its text function the bullet reads as nothing, yet it still takes up
        // one document position.
        if (!list || !list->Text)
            return QString();
        // BulletIndex takes an item, so a temporary one is filled with the kind and the position.
        TRVItem bullet;
        bullet.Kind = TRVItemKind::Bullet;
        bullet.Position = position;
        return list->Text(document.BulletIndex(bullet));
    }
    default:
        return QString(); // a horizontal line has its own paragraph and says nothing
    }
}

bool IsObjectType(int type) {
    return type == rvoPicture || type == rvoBullet || type == rvoBreak;
}

// Text attributes of one character, in the form Qt's accessibility bridges read
// ("name:value;" pairs; "color" and "background-color" as rgb()).
QString FormatAttributes(const QTextCharFormat& format, const QTextBlockFormat& block) {
    QString result;
    auto add = [&result](const char* name, const QString& value) {
        result += QLatin1String(name) + u':' + value + u';';
    };
    const QFont font = format.font();
    QString family = font.families().value(0);
    if (!family.isEmpty()) {
        // The backslash has to come first: escaped later, it would double the backslashes put
        // before the other characters. A family named A,B becomes A\,B.
        for (const QChar special : {u'\\', u':', u',', u'=', u';', u'"'})
            family.replace(special, QStringLiteral("\\") + special);
        add("font-family", u'"' + family + u'"');
    }
    // A font sized in pixels has a point size of -1, and then no size is told.
    if (const int size = int(font.pointSize()); size > 0)
        add("font-size", QString::number(size) + QStringLiteral("pt"));
    // Weights above Normal count as bold, so Medium and DemiBold do too.
    add("font-weight", font.weight() > QFont::Normal ? QStringLiteral("bold") : QStringLiteral("normal"));
    add("font-style", font.style() == QFont::StyleItalic    ? QStringLiteral("italic")
                      : font.style() == QFont::StyleOblique ? QStringLiteral("oblique")
                                                            : QStringLiteral("normal"));
    if (format.fontUnderline()) {
        add("text-underline-style", QStringLiteral("solid"));
        add("text-underline-type", QStringLiteral("single"));
    }
    auto rgb = [](const QColor& c) {
        return QStringLiteral("rgb(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue());
    };
    // A brush that is not solid, such as an unset one, has no single colour to tell and is left
    // out.
    if (format.background().style() == Qt::SolidPattern)
        add("background-color", rgb(format.background().color()));
    if (format.foreground().style() == Qt::SolidPattern)
        add("color", rgb(format.foreground().color()));
    // The mask drops vertical flags, which would keep the cases below from matching.
    switch (block.alignment() & (Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter | Qt::AlignJustify)) {
    case Qt::AlignRight:
        add("text-align", QStringLiteral("right"));
        break;
    case Qt::AlignHCenter:
        add("text-align", QStringLiteral("center"));
        break;
    case Qt::AlignJustify:
        add("text-align", QStringLiteral("justify"));
        break;
    default:
        add("text-align", QStringLiteral("left"));
        break;
    }
    return result;
}

// The interface of one view. In its methods an offset is a place in the text read out and a
// position is a place in the document; callers deal in offsets, the view's cursors in positions,
// and Text() supplies the conversion.
class TRichViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit TRichViewAccessible(TRichView* view) : QAccessibleWidget(view, QAccessible::EditableText) {
        // After a change the text is made again from the changed paragraph on, when asked for
        // (a chat's new message costs its own paragraphs, not the conversation's).
        auto changed = [this](int position) { changedFrom_ = std::min(changedFrom_, position); };
        QObject::connect(view->Document(), &QTextDocument::contentsChange, &watcher_,
                         [changed](int position, int, int) { changed(position); });
        QObject::connect(view->Document(), &TRVDocument::ObjectChanged, &watcher_, changed);
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The class has two bases, so the pointer must be cast to the text interface before it
        // becomes void*, or it would point at the wrong part of the object.
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        // The role given to the base class is EditableText, so that the view cannot be edited has
        // to be told here.
        s.readOnly = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Value ? Text().Text() : QAccessibleWidget::text(t);
    }

    // --- text
    QString text(int startOffset, int endOffset) const override {
        const QString& all = Text().Text();
        // Offsets out of range are cut to the text, and an end before the start gives an empty
        // string. In a text of 10 characters, 8 to 20 gives the last two.
        startOffset = std::clamp(startOffset, 0, int(all.size()));
        endOffset = std::clamp(endOffset, startOffset, int(all.size()));
        return all.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(Text().Text().size()); }

    // --- caret and selection
    int cursorPosition() const override { return Text().OffsetOf(View()->textCursor().position()); }
    void setCursorPosition(int offset) override { Select(offset, offset); }
    int selectionCount() const override { return View()->textCursor().hasSelection() ? 1 : 0; }
    void selection(int index, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        const QTextCursor cursor = View()->textCursor();
        // The view has one selection at most, with index 0; in other cases both offsets stay 0.
        if (index != 0 || !cursor.hasSelection())
            return;
        *startOffset = Text().OffsetOf(cursor.selectionStart());
        *endOffset = Text().OffsetOf(cursor.selectionEnd());
    }
    void addSelection(int startOffset, int endOffset) override { Select(startOffset, endOffset); }
    void setSelection(int index, int startOffset, int endOffset) override {
        if (index == 0)
            Select(startOffset, endOffset);
    }
    void removeSelection(int index) override {
        if (index != 0)
            return;
        QTextCursor cursor = View()->textCursor();
        cursor.clearSelection();
        View()->setTextCursor(cursor);
    }

    // --- geometry
    QRect characterRect(int offset) const override {
        const TRVAccessibleText& text = Text();
        const int position = text.PositionOf(offset);
        QTextCursor cursor(View()->document());
        cursor.setPosition(std::min(position, LastPosition()));
        QRect box = View()->cursorRect(cursor);
        // A cursor rectangle shows just the caret, so the width is the distance to the next
        // character's caret. At the document's end there is no next one, and the font's average
        // width is used.
        if (cursor.movePosition(QTextCursor::NextCharacter))
            box.setWidth(View()->cursorRect(cursor).x() - box.x());
        else
            box.setWidth(QFontMetrics(cursor.charFormat().font()).averageCharWidth());
        // cursorRect counts from the viewport's corner, while accessibility clients expect screen
        // coordinates.
        box.moveTo(View()->viewport()->mapToGlobal(box.topLeft()));
        return box;
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint inView = View()->viewport()->mapFromGlobal(point);
        // Without this check cursorForPosition would give the nearest character for a point
        // outside the view.
        if (!View()->viewport()->rect().contains(inView))
            return -1;
        return Text().OffsetOf(View()->cursorForPosition(inView).position());
    }
    void scrollToSubstring(int startIndex, int endIndex) override {
        QTextCursor cursor(View()->document());
        cursor.setPosition(std::min(Text().PositionOf(startIndex), LastPosition()));
        QRect wanted = View()->cursorRect(cursor);
        cursor.setPosition(std::min(Text().PositionOf(endIndex), LastPosition()));
        wanted = wanted.united(View()->cursorRect(cursor));
        QScrollBar* bar = View()->verticalScrollBar();
        const int height = View()->viewport()->height();
        // Moves no further than needed, and the smaller of the two distances keeps the start in
        // sight when the range is taller than the view. With the top at 300, the bottom at 900 and
        // a height of 400 it scrolls by min(300, 500) = 300, which brings the start to the upper
        // edge.
        if (wanted.top() < 0)
            bar->setValue(bar->value() + wanted.top());
        else if (wanted.bottom() > height)
            bar->setValue(bar->value() + std::min(wanted.top(), wanted.bottom() - height));
    }

    // --- attributes: those of the fragment that holds the character
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        const TRVAccessibleText& text = Text();
        const int count = int(text.Text().size());
        // Two special offsets: -2 asks about the caret, and -1, like the offset just past the
        // text, about the last character. In an empty text both become -1, which the range check
        // below answers with no attributes.
        if (offset == -2)
            offset = cursorPosition();
        if (offset == -1 || offset == count)
            offset = count - 1;
        if (offset < 0 || offset > count) {
            *startOffset = *endOffset = -1;
            return QString();
        }
        const QTextDocument* document = View()->document();
        const int position = text.PositionOf(offset);
        const QTextBlock block = document->findBlock(position);
        const int blockEnd = block.position() + block.length();
        // These values stand when no fragment holds the position, as in an empty paragraph or at a
        // paragraph's end. The loop moves the start past each fragment it leaves behind, so the
        // range then runs from the last fragment to the block's end.
        QTextCharFormat format = block.charFormat();
        int from = block.position();
        int to = blockEnd;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.contains(position)) {
                format = fragment.charFormat();
                from = std::max(fragment.position(), block.position());
                to = std::min(fragment.position() + fragment.length(), blockEnd);
                break;
            }
            from = fragment.position() + fragment.length();
        }
        *startOffset = std::min(text.OffsetOf(from), offset);
        *endOffset = std::max(text.OffsetOf(to), offset + 1);
        return FormatAttributes(format, block.blockFormat());
    }

private:
    TRichView* View() const { return static_cast<TRichView*>(widget()); }
    // characterCount includes the final paragraph separator, and a cursor can go no further than
    // just before it. A document with the text "abc" counts 4, so the last position is 3.
    int LastPosition() const { return std::max(0, View()->document()->characterCount() - 1); }

    // Queries read the text through this method, which first brings it up to date; hence the
    // mutable members. Refresh works in place, so a reference taken earlier stays valid.
    const TRVAccessibleText& Text() const {
        if (!text_)
            text_ = std::make_unique<TRVAccessibleText>(*View()->Document());
        else if (changedFrom_ != NoChange)
            text_->Refresh(*View()->Document(), changedFrom_);
        // Right after a first build as well: that has read the whole document, with the changes
        // noted before it.
        changedFrom_ = NoChange;
        return *text_;
    }

    // The anchor goes to the start and the caret to the end, also when the end comes first. Equal
    // offsets leave a caret without a selection.
    void Select(int startOffset, int endOffset) {
        const TRVAccessibleText& text = Text();
        QTextCursor cursor(View()->document());
        cursor.setPosition(std::min(text.PositionOf(startOffset), LastPosition()));
        cursor.setPosition(std::min(text.PositionOf(endOffset), LastPosition()), QTextCursor::KeepAnchor);
        View()->setTextCursor(cursor);
    }

    // The largest int, so that std::min replaces it with the first real position.
    static constexpr int NoChange = std::numeric_limits<int>::max();
    QObject watcher_; // holds the connections to the document; they end with the interface
    mutable std::unique_ptr<TRVAccessibleText> text_;
    mutable int changedFrom_ = NoChange; // the first position changed since the text was made
};

// Returning null makes Qt go on to other factories and base classes, so views refused here still
// get an interface.
QAccessibleInterface* RichViewFactory(const QString& className, QObject* object) {
    if (className != QLatin1String("TRichView"))
        return nullptr;
    auto* view = qobject_cast<TRichView*>(object);
    // An editable box (a TRichEdit is asked as a TRichView too) keeps Qt's interface.
    if (!view || qobject_cast<TRichEdit*>(object) || !view->isReadOnly())
        return nullptr;
    return new TRichViewAccessible(view);
}

} // namespace

TRVAccessibleText::TRVAccessibleText(const TRVDocument& document) {
    Refresh(document, 0);
}

void TRVAccessibleText::Refresh(const TRVDocument& document, int from) {
    // What lies before the paragraph of the first change stays as it is.
    QTextBlock block = document.findBlock(std::clamp(from, 0, std::max(0, document.characterCount() - 1)));
    if (!block.isValid())
        block = document.begin();
    const int keep = block.position();
    // positions_ still holds the size of the previous build here, so this asks whether the old
    // text reaches the paragraph's start. If it does not, or the change is in the first paragraph,
    // all is built again.
    if (keep > 0 && keep <= positions_) {
        text_.truncate(OffsetOf(keep));
        // The walk below adds spans in document order, so they are sorted by position and a binary
        // search finds the first one to drop.
        spans_.erase(std::lower_bound(spans_.begin(), spans_.end(), keep,
                                      [](const TSpan& span, int p) { return span.position < p; }),
                     spans_.end());
    } else {
        block = document.begin();
        text_.clear();
        spans_.clear();
    }
    positions_ = std::max(0, document.characterCount() - 1); // the last paragraph's end is no text
    text_.reserve(positions_);
    for (; block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!IsObjectType(format.objectType())) {
                // Names are shown inside direction isolates; their marks are not read.
                const QString piece = fragment.text();
                // Goes one character at a time, so that each mark left out gets a span at its own
                // position. A line separator becomes a newline one for one and needs none.
                for (qsizetype i = 0; i < piece.size(); ++i) {
                    const QChar c = piece.at(i);
                    if (IsIsolateMark(c))
                        Replace(fragment.position() + int(i), QString());
                    else
                        text_ += c == QChar::LineSeparator ? QChar(u'\n') : c;
                }
                continue;
            }
            for (int i = 0; i < fragment.length(); ++i) // equal neighbours share a fragment
                Replace(fragment.position() + i, ObjectText(document, format, fragment.position() + i));
        }
        // A block's length counts its closing separator, so this is the separator's position.
        const int end = block.position() + block.length() - 1;
        if (!block.next().isValid() || end >= positions_)
            break;
        const QChar separator = document.characterAt(end);
        if (separator == QChar::ParagraphSeparator) {
            text_ += u'\n';
            continue;
        }
        // A frame marker: a table's cell begins after it, or the table ends. The cells of a row
        // are apart by a space; otherwise a new line begins, unless one just did.
        QTextCursor after(const_cast<TRVDocument*>(&document));
        // The marker itself says nothing about the cell; the position after it tells which cell
        // begins there, if one does.
        after.setPosition(end + 1);
        const QTextTable* table = after.currentTable();
        const QTextTableCell cell = table ? table->cellAt(end + 1) : QTextTableCell();
        // The cell must begin right after this marker and not be the first of its row. A table of
        // two columns with A, B, C and D reads "A B", a newline, then "C D". A marker that adds no
        // text still gets its empty span, or later offsets would be one too high.
        if (cell.isValid() && cell.column() > 0 && cell.firstPosition() == end + 1)
            Replace(end, QStringLiteral(" "));
        else if (text_.isEmpty() || text_.endsWith(u'\n'))
            Replace(end, QString());
        else
            Replace(end, QStringLiteral("\n"));
    }
}

// A replacement by exactly one character shifts nothing after it, so it needs no span. The span's
// offset is the text's length before the words are added, which is why the append comes last.
void TRVAccessibleText::Replace(int position, const QString& text) {
    if (text.size() != 1)
        spans_.push_back({position, int(text_.size()), int(text.size())});
    text_ += text;
}

int TRVAccessibleText::OffsetOf(int position) const {
    position = std::clamp(position, 0, positions_);
    // The last replaced character before the position sets the shift.
    const auto after = std::lower_bound(spans_.begin(), spans_.end(), position,
                                        [](const TSpan& span, int p) { return span.position < p; });
    if (after == spans_.begin())
        return position;
    const TSpan& span = *(after - 1);
    // Starts at the end of the replaced words and adds the plain characters since. A picture at
    // position 5 read as three letters has the span position 5, offset 5, length 3; position 6
    // then gives 5 + 3 + (6 - 5 - 1) = 8.
    return span.offset + span.length + (position - span.position - 1);
}

// The reverse of OffsetOf. Characters that read as nothing share an offset with what follows them;
// upper_bound picks the last of them, so the result lies after them all.
int TRVAccessibleText::PositionOf(int offset) const {
    offset = std::clamp(offset, 0, int(text_.size()));
    // The last replaced character that begins at or before the offset.
    const auto after = std::upper_bound(spans_.begin(), spans_.end(), offset,
                                        [](int o, const TSpan& span) { return o < span.offset; });
    if (after == spans_.begin())
        return offset;
    const TSpan& span = *(after - 1);
    // An offset within an object's words gives the object itself. For the picture at position 5
    // with three letters, offsets 5 to 7 give 5, and offset 9 gives 5 + 1 + (9 - 5 - 3) = 7.
    if (offset < span.offset + span.length)
        return span.position;
    return span.position + 1 + (offset - span.offset - span.length);
}

void InstallRichViewAccessibility() {
    // The initialiser of a local static runs once, so further calls do not install the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(RichViewFactory);
        return true;
    }();
    (void)installed;
}

// The query creates an interface when the view has none yet; deleting by id removes it from Qt's
// cache in either case. Call this once the view is in its final state, and keep no pointer to the
// old interface.
void RenewRichViewAccessibility(TRichView* view) {
    // Qt asks for a widget's interface while the widget is being built (setReadOnly announces
    // the change), when it is not yet what it will be: that interface is dropped, and the next
    // question makes the right one.
    if (QAccessibleInterface* built = QAccessible::queryAccessibleInterface(view))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(built));
}
