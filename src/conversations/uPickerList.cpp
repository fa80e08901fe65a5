/*
 * Shows the rows of a QStandardItemModel under a filter box and reports the chosen one. Typing
 * hides or shows rows in the view and leaves the model alone; keys caught by the event filter and
 * double clicks end in Choose, which calls OnChoose. Painting has two layers: the view fills the
 * row's background, then the delegate draws the picture or the text over it. Picture and
 * FilterText are asked by row number when needed, so the record behind a row has to exist before
 * its AddRow.
 */
#include "conversations/uPickerList.h"

#include "images/uFonts.h"
#include "images/uImage.h"
#include "images/uSkins.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {
// Paints one cell: the picture column's picture, or the text; the row's background is drawn
// by the view first.
class TPickerRowDelegate : public QStyledItemDelegate {
public:
    TPickerRowDelegate(TPickerList* list, int rowHeight, int pictureColumns, const QRect& pictureRect)
        : QStyledItemDelegate(list), list_(list), rowHeight_(rowHeight), pictureColumns_(pictureColumns),
          pictureRect_(pictureRect) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (index.column() < pictureColumns_) {
            const QImage picture = list_->Picture ? list_->Picture(index.row()) : QImage();
            if (!picture.isNull()) {
                // The picture keeps its aspect, centred in the picture rectangle.
                const QRect box = pictureRect_.translated(option.rect.topLeft());
                // An 80x40 picture in a 40x30 box becomes 40x20 and, once centred, leaves 5 pixels
                // above and below; smaller pictures are enlarged the same way.
                QRect target(QPoint(), picture.size().scaled(box.size(), Qt::KeepAspectRatio));
                target.moveCenter(box.center());
                painter->setRenderHint(QPainter::SmoothPixmapTransform);
                painter->drawImage(target, picture);
            }
            return;
        }
        painter->save();
        painter->setFont(WindowFont());
        painter->setPen(QColor(Qt::black));
        const QRect textRect = option.rect.adjusted(4, 0, -2, 0);
        const QString text =
            painter->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, textRect.width());
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), rowHeight_};
    }

private:
    TPickerList* list_;
    int rowHeight_;
    int pictureColumns_;
    QRect pictureRect_;
};
} // namespace

TPickerListView::TPickerListView(QWidget* parent) : QTreeView(parent) {
    // Without tracking, move events arrive only while a button is held, and the hot row would not
    // follow the mouse.
    setMouseTracking(true);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setIndentation(0);
}

void TPickerListView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const bool selected = selectionModel() && selectionModel()->isSelected(index);
    const bool hot = index.row() == hotRow_;
    const QRect row(0, option.rect.y(), viewport()->width(), option.rect.height());
    if (TSkin* skin = Skin()) {
        skin->DrawRowBackground(painter, row, hot, selected);
    } else if (selected || hot) {
        painter->fillRect(row, selected ? palette().color(QPalette::Highlight).lighter(170)
                                        : QColor(0xEE, 0xF3, 0xFA));
    }
    // The base class paints the cells through the delegate, so it has to come after the
    // background.
    QTreeView::drawRow(painter, option, index);
}

void TPickerListView::mouseMoveEvent(QMouseEvent* event) {
    // Below the last row indexAt gives an invalid index, whose row is -1, and that clears the
    // highlight.
    SetHotRow(indexAt(event->position().toPoint()).row());
    QTreeView::mouseMoveEvent(event);
}

void TPickerListView::leaveEvent(QEvent* event) {
    SetHotRow(-1);
    QTreeView::leaveEvent(event);
}

void TPickerListView::SetHotRow(int row) {
    if (row == hotRow_)
        return;
    hotRow_ = row;
    viewport()->update();
}

TPickerList::TPickerList(const QStringList& columns, bool showHeader, int rowHeight, int pictureWidth,
                         const QRect& pictureRect, QWidget* parent)
    : QWidget(parent), pictureColumns_(pictureWidth > 0 ? 1 : 0) {
    edtFilter = new QLineEdit(this);
    edtFilter->setObjectName(QStringLiteral("edtFilter"));
    edtFilter->setPlaceholderText(QStringLiteral("Поиск"));
    edtFilter->setAccessibleName(QStringLiteral("Поиск"));
    edtFilter->setFont(WindowFont());
    edtFilter->installEventFilter(this);

    // With a picture column the first caption belongs to it, so the text captions start at the
    // second.
    model_ = new QStandardItemModel(0, int(columns.size()), this);
    model_->setHorizontalHeaderLabels(columns);
    vList = new TPickerListView(this);
    vList->setObjectName(QStringLiteral("vList"));
    vList->setModel(model_);
    vList->setItemDelegate(new TPickerRowDelegate(this, rowHeight, pictureColumns_, pictureRect));
    vList->setHeaderHidden(!showHeader);
    vList->header()->setFont(WindowFont());
    vList->header()->setStretchLastSection(true);
    vList->header()->setSectionsMovable(false);
    if (pictureColumns_ > 0) {
        vList->header()->setSectionResizeMode(0, QHeaderView::Fixed);
        vList->setColumnWidth(0, pictureWidth);
    } else if (columns.size() > 1) {
        vList->setColumnWidth(0, 120);
    }
    vList->installEventFilter(this);
    connect(vList, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { Choose(index.row()); });
    connect(edtFilter, &QLineEdit::textChanged, this, &TPickerList::ApplyFilter);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(edtFilter);
    layout->addWidget(vList);
}

void TPickerList::AddRow(const QStringList& texts) {
    QList<QStandardItem*> items;
    if (pictureColumns_ > 0) {
        auto* picture = new QStandardItem();
        // Screen readers hear the row's title on its picture cell too.
        picture->setData(texts.value(0), Qt::AccessibleTextRole);
        items << picture;
    }
    for (const QString& text : texts) {
        auto* item = new QStandardItem(text);
        item->setEditable(false);
        items << item;
    }
    model_->appendRow(items);
    // Runs after the append because hiding needs the row in the model; a row added while a filter
    // is typed is hidden at once if it does not match.
    ApplyFilterTo(model_->rowCount() - 1);
}

int TPickerList::RowCount() const {
    return model_->rowCount();
}

// The column is counted among the text columns: with pictures, Text(3, 0) reads model column 1. A
// row out of range gives an empty string.
QString TPickerList::Text(int row, int column) const {
    return model_->data(model_->index(row, column + pictureColumns_)).toString();
}

bool TPickerList::RowShown(int row) const {
    return !vList->isRowHidden(row, QModelIndex());
}

// FilterText replaces the default altogether. By default a row with "Anna" and "Work" is searched
// as "Anna - Work", so the filter "a - w" finds it.
QString TPickerList::RowFilterText(int row) const {
    if (FilterText)
        return FilterText(row);
    QStringList texts;
    for (int c = pictureColumns_; c < model_->columnCount(); ++c)
        texts << model_->data(model_->index(row, c)).toString();
    return texts.join(QStringLiteral(" - "));
}

void TPickerList::ApplyFilterTo(int row) {
    const QString filter = edtFilter->text().toLower();
    // An empty filter shows the row without building its filter text.
    vList->setRowHidden(row, QModelIndex(),
                        !filter.isEmpty() && !RowFilterText(row).toLower().contains(filter));
}

// The argument is not read: ApplyFilterTo takes the text from edtFilter, so the result follows the
// box whatever is passed.
void TPickerList::ApplyFilter(const QString&) {
    for (int row = 0; row < model_->rowCount(); ++row)
        ApplyFilterTo(row);
}

int TPickerList::FirstShownRow() const {
    for (int row = 0; row < model_->rowCount(); ++row)
        if (RowShown(row))
            return row;
    return -1;
}

// The result may be a row that the filter has hidden since it became current, so callers check
// RowShown or go through Choose.
int TPickerList::CurrentRow() const {
    const QModelIndex current = vList->currentIndex();
    return current.isValid() ? current.row() : -1;
}

bool TPickerList::SelectFirstRow() {
    const int row = FirstShownRow();
    if (row < 0)
        return false;
    vList->setCurrentIndex(model_->index(row, pictureColumns_));
    return true;
}

// Ignores -1 and hidden rows, so callers can pass on what CurrentRow or FirstShownRow returns. The
// range is tested first because RowShown does not test it.
void TPickerList::Choose(int row) {
    if (row >= 0 && row < model_->rowCount() && RowShown(row) && OnChoose)
        OnChoose(row);
}

void TPickerList::RepaintRows() {
    vList->viewport()->update();
}

// Returning true keeps the key from the watched widget; other keys go on to it, which is how
// typing still reaches the filter box.
bool TPickerList::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (watched == edtFilter && key == Qt::Key_Down) {
        vList->setFocus();
        // Starts from the first shown row even if another was current; when none is shown, only
        // the focus moves.
        SelectFirstRow();
        return true;
    }
    if (watched == edtFilter && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        // The highlighted row, or the first one the filter leaves when that one is filtered out.
        const int row = CurrentRow();
        // If row 5 is current but hidden and rows 2 and 7 are shown, row 2 is chosen; with no row
        // shown, Choose gets -1 and does nothing.
        Choose(row >= 0 && RowShown(row) ? row : FirstShownRow());
        return true;
    }
    if (watched == vList) {
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Choose(CurrentRow());
            return true;
        }
        // With no row shown and none current both sides are -1, so Up leaves an empty list too.
        // When the filter box is hidden, the key stays with the list.
        if (key == Qt::Key_Up && CurrentRow() == FirstShownRow() && !edtFilter->isHidden()) {
            edtFilter->setFocus();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
