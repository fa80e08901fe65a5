/*
 * Shows a TRVDocument in a text widget and turns mouse, keyboard, scrolling and painting into
 * events about items. A viewport point is mapped to a document position and then to an item, which
 * is activated through a callback or opened as a link. Painting drives animation: a paint records
 * the animated pictures it drew, and the view watches them until they leave the visible area or
 * the view is hidden or cleared. Calls to BeginUpdate and EndUpdate must be paired. The editable
 * subclass at the end switches on typing and undo and accepts plain text.
 */
#include "platform/richtext/uRichView.h"

#include "platform/os/uFocusFrameWidget.h"
#include "platform/os/uOpenLink.h"
#include "platform/richtext/uRVAccessible.h"

#include <QAbstractTextDocumentLayout>
#include <QHelpEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolTip>
#include <QtMath>

#include <algorithm>

TRichView::TRichView(TRVStyle* style, QWidget* parent)
    : QTextEdit(parent), doc_(new TRVDocument(style, this)) {
    InstallRichViewAccessibility();
    // Undo is a setting of the document, so the document has to be in place before undo is
    // switched off.
    setDocument(doc_);
    setUndoRedoEnabled(false);
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextBrowserInteraction);
    // Without tracking, moves arrive only while a button is down, and hover underlines and cursor
    // shapes would not follow the mouse.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    MoveCaret(0);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { ScrollChanged(); });
    connect(doc_, &TRVDocument::ObjectChanged, this, [this](int position) { RepaintObject(position); });
    connect(doc_, &QTextDocument::contentsChange, this, [this](int from, int removed, int added) {
        KeepSelectionOffWrittenText(from, removed, added);
    });
    ShowFocusFrame(this);
    RenewRichViewAccessibility(this);
}

void TRichView::KeepSelectionOffWrittenText(int from, int removed, int added) {
    // The caret keeps its place when text goes in right at it, but its anchor moves on with
    // the text: what a view writes at the caret (the first text after clearing, older
    // entries put on top, text appended behind a selection that ends at the end) would come
    // out selected. The anchor goes back to where the text went in.
    if (!isReadOnly() || added <= removed)
        return;
    const QTextCursor cursor = textCursor();
    const int inserted = added - removed;
    // With caret and anchor both at 10, writing 5 characters there leaves the caret at 10 and the
    // anchor at 15; this test passes and the anchor returns to 15 - 5 = 10. A selection with its
    // caret at 4 and its anchor at 10 likewise keeps its old extent.
    if (cursor.position() > from || cursor.anchor() != from + added || cursor.anchor() - inserted < cursor.position())
        return;
    const int position = cursor.position();
    const int anchor = cursor.anchor() - inserted;
    // setTextCursor may scroll to show the caret. With the bars' signals blocked and their values
    // put back, the reader's place is kept and ScrollChanged does not run.
    const QSignalBlocker blockV(verticalScrollBar());
    const QSignalBlocker blockH(horizontalScrollBar());
    const int v = verticalScrollBar()->value();
    const int h = horizontalScrollBar()->value();
    QTextCursor fixed(doc_);
    fixed.setPosition(anchor);
    fixed.setPosition(position, QTextCursor::KeepAnchor);
    // A new cursor starts without this flag, so it is set again to hold the caret still at the
    // next write.
    fixed.setKeepPositionOnInsert(true);
    setTextCursor(fixed);
    verticalScrollBar()->setValue(v);
    horizontalScrollBar()->setValue(h);
}

TRichView::~TRichView() {
    // Pictures are shared and can outlive the view, so its address must leave their watcher lists.
    StopAnimations();
}

void TRichView::Clear() {
    StopAnimations();
    // Stored positions refer to the old text. The hover position is reset together with the extra
    // selections, because SetHoverItem does nothing when the position is unchanged.
    hoverPosition_ = -1;
    pressedPosition_ = -1;
    setExtraSelections({});
    doc_->Clear();
    MoveCaret(0);
}

void TRichView::SetBackground(const QColor& color, const QImage& tile) {
    QPalette palette = viewport()->palette();
    QBrush brush(color);
    if (!tile.isNull())
        brush.setTextureImage(tile);
    palette.setBrush(QPalette::Base, brush);
    setPalette(palette);
}

// --- scrolling

int TRichView::VScrollPos() const {
    return verticalScrollBar()->value();
}

int TRichView::VScrollMax() const {
    return verticalScrollBar()->maximum();
}

void TRichView::SetVScrollPos(int position) {
    verticalScrollBar()->setValue(position);
}

QPointF TRichView::ScrollOffset() const {
    return QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void TRichView::ScrollChanged() {
    if (inScrollHook_)
        return; // a hook moved the position itself; the outer call reports the final one
    inScrollHook_ = true;
    // This runs before OnVScroll, so if the near-top hook adds content or scrolls, OnVScroll sees
    // the resulting position.
    NearTopCheck();
    if (OnVScroll)
        OnVScroll(this);
    inScrollHook_ = false;
}

void TRichView::NearTopCheck() {
    // Near the top means less than one viewport height away: with a height of 600, positions 0 to
    // 599 count. A document too short to scroll stays at 0 and counts too. Inside an update
    // bracket the hook is held back.
    if (OnNearTop && updateDepth_ == 0 && VScrollPos() < viewport()->height())
        OnNearTop(this);
}

// --- update bracket

void TRichView::BeginUpdate() {
    // Brackets nest, and only the outermost one opens an edit block. Its cursor is a member
    // because the block stays open between calls.
    if (updateDepth_++ == 0) {
        editBlock_ = QTextCursor(doc_);
        editBlock_.beginEditBlock();
    }
}

void TRichView::EndUpdate() {
    // A surplus EndUpdate is ignored, so the depth cannot become negative.
    if (updateDepth_ == 0)
        return;
    if (--updateDepth_ == 0) {
        editBlock_.endEditBlock();
        editBlock_ = QTextCursor();
        // The layout hears of the batched changes when the edit block closes, so the size is
        // reported after that.
        Format();
    }
}

void TRichView::Format() {
    // The layout reports a new size to the scroll bars only from a timer; tell them now.
    QAbstractTextDocumentLayout* layout = doc_->documentLayout();
    emit layout->documentSizeChanged(layout->documentSize());
}

int TRichView::DocumentHeight() const {
    return qCeil(doc_->documentLayout()->documentSize().height());
}

// --- items under the mouse

bool TRichView::ItemAtPoint(const QPoint& viewportPos, TRVItem& item) const {
    // The layout works in document coordinates: a point at y 20 in a view scrolled by 300 is
    // looked up at y 320. An exact hit gives -1 beside the text, and the length test below rejects
    // the empty item of an empty paragraph.
    const int position = doc_->documentLayout()->hitTest(QPointF(viewportPos) + ScrollOffset(), Qt::ExactHit);
    return position >= 0 && doc_->ItemAt(position, item) && item.Length > 0;
}

void TRichView::ActivateLink(const TRVItem& item) {
    if (OnLinkClick)
        OnLinkClick(this, item);
    else
        OpenLink(item.Tag);
}

void TRichView::SetHoverItem(const TRVItem* item) {
    const bool underline = item && item->IsText() && Style()->TextStyle(item->Style).HoverUnderline;
    // -1 stands for no underline, so moving between items without one changes nothing.
    const int position = underline ? item->Position : -1;
    if (position == hoverPosition_)
        return;
    hoverPosition_ = position;
    QList<ExtraSelection> selections;
    if (underline) {
        ExtraSelection hover;
        hover.cursor = QTextCursor(doc_);
        hover.cursor.setPosition(item->Position);
        hover.cursor.setPosition(item->Position + item->Length, QTextCursor::KeepAnchor);
        // An extra selection is drawn over the text and leaves the document unchanged, so hovering
        // causes no edit and no new layout.
        hover.format.setFontUnderline(true);
        selections << hover;
    }
    setExtraSelections(selections);
}

bool TRichView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        TRVItem item;
        QString hint;
        // A picture shows its own name, and other items ask the ItemHint callback if one is set.
        // An empty answer hides a tip left from the previous item.
        if (ShowItemHints && ItemAtPoint(help->pos(), item))
            hint = item.Kind == TRVItemKind::Picture ? item.Name : ItemHint ? ItemHint(this, item) : QString();
        if (!hint.isEmpty())
            QToolTip::showText(help->globalPos(), hint, viewport());
        else
            QToolTip::hideText();
        // The event ends here, so the base class does not handle the tooltip as well.
        return true;
    }
    return QTextEdit::viewportEvent(event);
}

void TRichView::mousePressEvent(QMouseEvent* event) {
    TRVItem item;
    // The item is noted before the base class handles the press. Another button, or a press beside
    // the items, stores -1, which makes the release do nothing.
    pressedPosition_ = event->button() == Qt::LeftButton && ItemAtPoint(event->position().toPoint(), item)
                           ? item.Position
                           : -1;
    QTextEdit::mousePressEvent(event);
}

void TRichView::mouseMoveEvent(QMouseEvent* event) {
    QTextEdit::mouseMoveEvent(event);
    TRVItem item;
    const bool over = ItemAtPoint(event->position().toPoint(), item);
    SetHoverItem(over ? &item : nullptr);
    // The base class has already seen the move, so the shape chosen here has the last word. Away
    // from items a view shows the arrow and an editable box the text cursor.
    Qt::CursorShape shape = isReadOnly() ? Qt::ArrowCursor : Qt::IBeamCursor;
    if (over && item.IsText())
        shape = Style()->TextStyle(item.Style).Link ? Style()->TextStyle(item.Style).Cursor : Qt::IBeamCursor;
    else if (over && item.Kind == TRVItemKind::Picture && item.Clickable)
        shape = Qt::PointingHandCursor;
    viewport()->setCursor(shape);
}

void TRichView::mouseReleaseEvent(QMouseEvent* event) {
    QTextEdit::mouseReleaseEvent(event);
    const int pressed = pressedPosition_;
    // Cleared before any callback runs, so one press can serve one release at most.
    pressedPosition_ = -1;
    TRVItem item;
    if (event->button() != Qt::LeftButton || pressed < 0 || !ItemAtPoint(event->position().toPoint(), item) ||
        item.Position != pressed)
        return;
    // A selection made by dragging over more than the item is no click (the text control
    // itself selects a clicked anchor).
    const QTextCursor cursor = textCursor();
    // For an item at 20 with length 5, a selection of 20 to 25 is still a click, while 18 to 25 is
    // a drag.
    if (cursor.hasSelection() &&
        (cursor.selectionStart() < item.Position || cursor.selectionEnd() > item.Position + item.Length))
        return;
    // Links are followed in read-only views alone, so a click in an editable box just places the
    // caret. Pictures are reported in both, whether Clickable or not; that flag matters for the
    // hand cursor and the keyboard.
    if (item.IsText() && Style()->TextStyle(item.Style).Link && isReadOnly())
        ActivateLink(item);
    else if (item.Kind == TRVItemKind::Picture && OnPictureClick)
        OnPictureClick(this, item);
}

void TRichView::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    TRVItem item;
    // Tab leaves the found item selected, so the start of the selection identifies it. A selection
    // made another way that starts inside such an item is treated the same.
    if (enter && isReadOnly() && textCursor().hasSelection() && doc_->ItemAt(textCursor().selectionStart(), item)) {
        // A link or a clickable picture reached with Tab.
        if (IsActivatable(item) && item.IsText()) {
            ActivateLink(item);
            event->accept();
            return;
        }
        if (IsActivatable(item) && OnPictureClick) {
            OnPictureClick(this, item);
            event->accept();
            return;
        }
    }
    QTextEdit::keyPressEvent(event);
}

// An empty link is left out: selecting it would not move the selection's end, and Tab would find
// it again and again.
bool TRichView::IsActivatable(const TRVItem& item) const {
    return (item.IsText() && item.Length > 0 && Style()->TextStyle(item.Style).Link) ||
           (item.Kind == TRVItemKind::Picture && item.Clickable);
}

bool TRichView::focusNextPrevChild(bool next) {
    // In a view Tab walks from link to link (and clickable picture); past the last one it
    // leaves the view.
    if (!isReadOnly())
        return QTextEdit::focusNextPrevChild(next);
    const QTextCursor cursor = textCursor();
    // Searching from the far edge of the selection skips the current item. With a link at 10 to 14
    // selected, Tab looks for items starting at 14 or later and Shift+Tab for items ending at 10
    // or earlier.
    const int from = next ? cursor.selectionEnd() : cursor.selectionStart();
    const TRVItem* found = nullptr;
    // Declared outside the loop because found points into it; the loop stops on a find before the
    // vector is filled again.
    std::vector<TRVItem> items;
    for (QTextBlock b = doc_->findBlock(from); b.isValid() && !found; b = next ? b.next() : b.previous()) {
        items = doc_->BlockItems(b);
        if (next) {
            for (const TRVItem& item : items)
                if (item.Position >= from && IsActivatable(item)) {
                    found = &item;
                    break;
                }
        } else {
            for (auto it = items.rbegin(); it != items.rend(); ++it)
                if (it->Position + it->Length <= from && IsActivatable(*it)) {
                    found = &*it;
                    break;
                }
        }
    }
    if (!found)
        return QTextEdit::focusNextPrevChild(next);
    QTextCursor selection(doc_);
    selection.setPosition(found->Position);
    selection.setPosition(found->Position + found->Length, QTextCursor::KeepAnchor);
    setTextCursor(selection);
    return true;
}

void TRichView::contextMenuEvent(QContextMenuEvent* event) {
    if (OnContextMenu) {
        OnContextMenu(this, event->globalPos());
        event->accept();
        return;
    }
    QTextEdit::contextMenuEvent(event);
}

void TRichView::leaveEvent(QEvent* event) {
    // No more moves arrive once the mouse is outside, so the underline has to be removed here.
    SetHoverItem(nullptr);
    QTextEdit::leaveEvent(event);
}

void TRichView::MoveCaret(int position) {
    const QSignalBlocker blockV(verticalScrollBar());
    const QSignalBlocker blockH(horizontalScrollBar());
    const int v = verticalScrollBar()->value();
    const int h = horizontalScrollBar()->value();
    QTextCursor cursor(doc_);
    // characterCount includes the final paragraph separator, so the last valid position is one
    // less: an empty document has a count of 1 and its caret at 0.
    cursor.setPosition(qBound(0, position, doc_->characterCount() - 1));
    // In a view, content written at the caret never drags the view along; in a box the caret
    // follows what is typed.
    cursor.setKeepPositionOnInsert(isReadOnly());
    setTextCursor(cursor);
    verticalScrollBar()->setValue(v);
    horizontalScrollBar()->setValue(h);
}

void TRichView::CopyAll() {
    // copy() works on the selection, so the whole text is selected for a moment. Afterwards the
    // caret is at the end with nothing selected, and the scroll position is restored; an earlier
    // selection is lost.
    const int position = VScrollPos();
    selectAll();
    copy();
    MoveCaret(textCursor().position());
    SetVScrollPos(position);
}

// Copied and dragged content is built here, so it holds plain text alone, with names in place of
// pictures. The caller takes ownership of the returned object.
QMimeData* TRichView::createMimeDataFromSelection() const {
    const QTextCursor cursor = textCursor();
    auto* data = new QMimeData;
    data->setText(doc_->TextOf(cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}

// --- objects and animation

void TRichView::RepaintObject(int position) {
    QTextCursor before(doc_);
    before.setPosition(position);
    QTextCursor after(doc_);
    after.setPosition(qMin(position + 1, doc_->characterCount() - 1));
    const QRect left = cursorRect(before);
    const QRect right = cursorRect(after);
    // The distance between the carets before and after the object is its width: x 100 and 116 give
    // 16. When the second caret is on another line the distance means nothing, and 64 is used
    // instead.
    const int width = right.top() == left.top() ? qMax(1, right.left() - left.left()) : 64;
    viewport()->update(QRect(left.left(), left.top(), width + 1, left.height()));
}

void TRichView::paintEvent(QPaintEvent* event) {
    std::vector<TRVPaintedPicture> painted;
    // The recorder is shared by all views and painted is local, so the pointer is set just around
    // the base class's paint.
    SetPaintRecorder(&painted);
    QTextEdit::paintEvent(event);
    SetPaintRecorder(nullptr);

    // What was just painted replaces the old record of the repainted area; pictures that
    // left the visible area are forgotten.
    const QPointF offset = ScrollOffset();
    const QRect visible = viewport()->rect();
    const QRegion exposed = event->region();
    // Recorded rectangles are in document coordinates: one at y 500 in a view scrolled to 450 is
    // tested at y 50. An entry in the exposed area is dropped because painting has just recorded
    // it anew if it is still there.
    shown_.erase(std::remove_if(shown_.begin(), shown_.end(),
                                [&](const TRVPaintedPicture& p) {
                                    const QRect r = p.Rect.translated(-offset).toAlignedRect();
                                    return exposed.intersects(r) || !visible.intersects(r);
                                }),
                 shown_.end());
    shown_.insert(shown_.end(), painted.begin(), painted.end());
    SyncWatches();
}

// Makes the watched set equal to the pictures in shown_. A picture shown in several places appears
// once in wanted, so it is watched and connected once.
void TRichView::SyncWatches() {
    QHash<TRVPicture*, TRVPictureRef> wanted;
    for (const TRVPaintedPicture& p : shown_)
        wanted.insert(p.Picture.data(), p.Picture);
    for (auto it = watched_.begin(); it != watched_.end();) {
        if (wanted.contains(it.key())) {
            ++it;
            continue;
        }
        // The erase comes last because the entry may hold the last reference to the picture, and
        // both calls before it still need the object.
        it.key()->disconnect(this);
        it.key()->Unwatch(this);
        it = watched_.erase(it);
    }
    for (auto it = wanted.begin(); it != wanted.end(); ++it) {
        if (watched_.contains(it.key()))
            continue;
        TRVPicture* picture = it.key();
        // The stored reference keeps the picture alive while it is watched, so the raw pointer
        // captured below stays valid until the disconnect. Connecting before Watch lets a frame
        // announced during the start reach the view.
        watched_.insert(picture, it.value());
        connect(picture, &TRVPicture::FrameChanged, this, [this, picture] { FrameChanged(picture); });
        picture->Watch(this);
    }
}

void TRichView::FrameChanged(TRVPicture* picture) {
    const QWidget* top = window();
    // Qt still calls a minimized window visible, so that state is tested separately.
    if (!isVisible() || (top && top->isMinimized())) {
        StopAnimations(); // the next paint watches again
        return;
    }
    const QPointF offset = ScrollOffset();
    for (const TRVPaintedPicture& p : shown_)
        if (p.Picture.data() == picture)
            viewport()->update(p.Rect.translated(-offset).toAlignedRect());
}

void TRichView::StopAnimations() {
    // With no picture shown, nothing is wanted, and SyncWatches drops every watch.
    shown_.clear();
    SyncWatches();
}

void TRichView::hideEvent(QHideEvent* event) {
    StopAnimations();
    QTextEdit::hideEvent(event);
}

void TRichView::showEvent(QShowEvent* event) {
    QTextEdit::showEvent(event);
    // A short document may never scroll, so the near-top hook gets its chance on showing as well.
    // The flag keeps scrolling done by the hook from calling the hooks again.
    if (!inScrollHook_) {
        inScrollHook_ = true;
        NearTopCheck();
        inScrollHook_ = false;
    }
}

void TRichView::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    // A taller viewport widens the near-top zone: position 500 is outside it at height 400 but
    // inside at 600, with no scrolling in between.
    if (!inScrollHook_) {
        inScrollHook_ = true;
        NearTopCheck();
        inScrollHook_ = false;
    }
}

// --- the editable box

TRichEdit::TRichEdit(TRVStyle* style, QWidget* parent) : TRichView(style, parent) {
    setReadOnly(false);
    setTextInteractionFlags(Qt::TextEditorInteraction);
    setUndoRedoEnabled(true);
    setAcceptRichText(false);
    // The base constructor placed the caret while the view was read-only, which made it stay put
    // on insertion. Repeating the call after the switch lets it follow the typing.
    MoveCaret(0);
    setCurrentCharFormat(Document()->TextFormat(0));
    // Typing after a picture continues in text style 0, never in the picture's format.
    connect(this, &QTextEdit::currentCharFormatChanged, this, [this](const QTextCharFormat& format) {
        // Setting the format may raise this signal again, but a text format has no object type, so
        // the second call stops here.
        if (format.objectType() != QTextFormat::NoObject)
            setCurrentCharFormat(Document()->TextFormat(0));
    });
}

void TRichEdit::InsertPicture(const TRVPictureRef& picture, const QString& name, TRVVAlign align) {
    QTextCursor cursor = textCursor();
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), Document()->PictureFormat(picture, name, align));
    setTextCursor(cursor);
    // The caret now stands behind the picture, so the typing format is put back to text style 0.
    setCurrentCharFormat(Document()->TextFormat(0));
}

bool TRichEdit::canInsertFromMimeData(const QMimeData* source) const {
    return source->hasText();
}

void TRichEdit::insertFromMimeData(const QMimeData* source) {
    // Plain text only: nothing pasted or dropped is ever read as HTML.
    if (!source->hasText())
        return;
    QTextCursor cursor = textCursor();
    // "a\r\nb" splits into "a\r" and "b"; the carriage return is cut off below, and two paragraphs
    // result. Text ending in a newline leaves an empty last paragraph.
    const QStringList lines = source->text().split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0)
            cursor.insertBlock();
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        cursor.insertText(RVPlainLine(line), Document()->TextFormat(0));
    }
    // textCursor() gave a copy, so the widget's own caret moves behind the pasted text only with
    // this call.
    setTextCursor(cursor);
}
