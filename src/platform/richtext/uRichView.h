#pragma once
// The rich-text widgets: TRichView, a read-only view of a TRVDocument (links, pictures with
// hints, scroll position and hooks, an update bracket), and TRichEdit, the editable box built
// on it (plain-text paste, pictures at the caret).
//
// Animated pictures animate only where they can be seen: the view watches the animations it
// has painted in its visible area and repaints just their rectangles on a new frame; pictures
// scrolled away, a hidden view and a minimised window stop watching.
//
// Whole-view usage:
//     TRichView view(&styleSheet);
//     view.BeginUpdate();                     // one edit block
//     TRVWriter w = view.Document()->Writer();
//     w.AddText(u"Привет"_s, 3, true);        // text style 3, new paragraph of style 0
//     view.EndUpdate();                       // lays out, scroll range exact, repaints
//     view.OnLinkClick = ...;                 // unset: the link's tag goes to OpenLink

#include "platform/richtext/uRVDocument.h"
#include "platform/richtext/uRVObjects.h"

#include <QHash>
#include <QTextEdit>

#include <functional>
#include <vector>

class TRichView : public QTextEdit {
    Q_OBJECT
public:
    // The style sheet is shared and must outlive the view.
    explicit TRichView(TRVStyle* style, QWidget* parent = nullptr);
    ~TRichView() override;

    TRVDocument* Document() const { return doc_; }
    TRVStyle* Style() const { return doc_->Style(); }
    void Clear();
    // The background: a colour, with a picture tiled over it when one is given.
    void SetBackground(const QColor& color, const QImage& tile = QImage());

    // --- scrolling (pixels)
    int VScrollPos() const;
    int VScrollMax() const;
    void SetVScrollPos(int position);
    // Called after the vertical scroll position changed. Set it to empty to detach it.
    std::function<void(TRichView*)> OnVScroll;
    // Called before OnVScroll while the position is less than one screen from the top, and
    // after the view was resized or shown; the renderer draws older content there.
    std::function<void(TRichView*)> OnNearTop;

    // --- update bracket (nestable): edits are one edit block until the matching EndUpdate,
    // which lays the document out. Nothing half-done is ever painted: Qt paints only from the
    // event loop (turning updates off would only force a repaint of the whole view later).
    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return updateDepth_ > 0; }
    // Lays the whole document out now: the scroll range and DocumentHeight are exact afterwards.
    void Format();
    int DocumentHeight() const;

    // --- items under the mouse
    // A picture's name is shown as its hint (tooltip).
    bool ShowItemHints = true;
    // The hint of any other item (empty: none).
    std::function<QString(TRichView*, const TRVItem& item)> ItemHint;
    // A click on a link item (a text item of a link style). Unset: OpenLink(item.Tag).
    std::function<void(TRichView*, const TRVItem& item)> OnLinkClick;
    std::function<void(TRichView*, const TRVItem& item)> OnPictureClick;
    // The context menu request. Unset: Qt's standard menu.
    std::function<void(TRichView*, const QPoint& globalPos)> OnContextMenu;
    // The item at a point of the viewport; false over empty space.
    bool ItemAtPoint(const QPoint& viewportPos, TRVItem& item) const;

    // Puts the caret (collapsed, keeping its place when text is written there) at a position
    // without moving the view. Content appended through writers never moves the view.
    void MoveCaret(int position);
    // Selects everything, copies it and removes the selection (the scroll position stays).
    void CopyAll();

    // Animated pictures being watched (for tests and measurements).
    int WatchedAnimations() const { return int(watched_.size()); }

protected:
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    QPointF ScrollOffset() const;
    void ScrollChanged();
    void KeepSelectionOffWrittenText(int from, int removed, int added);
    void NearTopCheck();
    void ActivateLink(const TRVItem& item);
    bool IsActivatable(const TRVItem& item) const;
    void SetHoverItem(const TRVItem* item);
    void RepaintObject(int position);
    void FrameChanged(TRVPicture* picture);
    void SyncWatches();
    void StopAnimations();

    TRVDocument* doc_;
    int updateDepth_ = 0;
    QTextCursor editBlock_;
    bool inScrollHook_ = false;
    int pressedPosition_ = -1;
    int hoverPosition_ = -1;
    std::vector<TRVPaintedPicture> shown_; // animated pictures on screen, document coordinates
    QHash<TRVPicture*, TRVPictureRef> watched_;
};

class TRichEdit : public TRichView {
    Q_OBJECT
public:
    explicit TRichEdit(TRVStyle* style, QWidget* parent = nullptr);
    // Inserts a picture item at the caret (a smiley: named with its code).
    void InsertPicture(const TRVPictureRef& picture, const QString& name, TRVVAlign align = TRVVAlign::Baseline);

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
};
