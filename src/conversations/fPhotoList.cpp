/*
 * Shows photos in a scrolling grid and fills it page by page from the service. The grid holds no
 * photos itself: it asks for their number and pictures through callbacks that the picker sets, and
 * reports a choice through a third. Each answer goes through ReadAnswer, which adds new records,
 * refreshes the grid and may ask for the next page. Previews that arrive later only trigger a
 * repaint.
 */
#include "conversations/fPhotoList.h"

#include "images/uSkins.h"
#include "service/uJson.h"

#include <QJsonArray>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

// --- the grid

TPhotoGrid::TPhotoGrid(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, move events would come only while a button is held, and the hot cell would
    // not follow the pointer.
    viewport()->setMouseTracking(true);
    verticalScrollBar()->setSingleStep(CellHeight);
}

// Gives 1 row for 0 to 5 photos, 2 for 6 and 3 for 13, so a full last row is followed by an empty
// one. Scrolling, hit testing and painting all use this number and so agree.
int TPhotoGrid::Rows() const {
    return (Count ? Count() : 0) / Columns + 1;
}

void TPhotoGrid::MoveSelection(int delta) {
    const int count = Count ? Count() : 0;
    // With 8 photos and cell 4 selected, Down asks for 10 and gets 7. The inner maximum keeps the
    // upper bound from falling below 0, which std::clamp requires.
    SetSelected(std::clamp(selected_ + delta, 0, std::max(0, count - 1)));
}

// Takes the index as given, without clamping; a mouse press can pass a cell behind the last photo.
void TPhotoGrid::SetSelected(int index) {
    selected_ = index;
    EnsureVisible(index);
    Describe();
    viewport()->update();
}

int TPhotoGrid::CellAt(const QPoint& point) const {
    if (point.x() < 0 || point.x() >= Columns * CellWidth || point.y() < 0)
        return -1;
    // The scroll offset turns the viewport point into a grid position. With 13 photos scrolled by
    // 40, the point (150, 100) falls in row 140 / 64 = 2 and column 150 / 70 = 2, which is cell
    // 14. Only the row is checked, so the result may lie past the last photo.
    const int row = (point.y() + verticalScrollBar()->value()) / CellHeight;
    if (row >= Rows())
        return -1;
    return row * Columns + point.x() / CellWidth;
}

// Must be called when the photo count changes, since the grid has no other way to learn of it. The
// selection stays where it is.
void TPhotoGrid::Refresh() {
    UpdateScrollRange();
    Describe();
    viewport()->update();
}

void TPhotoGrid::UpdateScrollRange() {
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    // 13 photos make 3 rows, 192 pixels high; a viewport of 150 leaves a range of 0 to 42. A grid
    // that fits gets 0 to 0.
    bar->setRange(0, std::max(0, Rows() * CellHeight - viewport()->height()));
}

void TPhotoGrid::EnsureVisible(int index) {
    QScrollBar* bar = verticalScrollBar();
    // The division comes first and drops the column: cell 13 gives row 2 and top 128. In a
    // viewport of 150 at offset 0 its bottom, 192, is out of sight, so the bar moves to 42, just
    // far enough.
    const int top = index / Columns * CellHeight;
    if (top < bar->value())
        bar->setValue(top);
    else if (top + CellHeight > bar->value() + viewport()->height())
        bar->setValue(top + CellHeight - viewport()->height());
}

void TPhotoGrid::Describe() {
    const int count = Count ? Count() : 0;
    setAccessibleDescription(count > 0 ? QStringLiteral("Фотография %1 из %2").arg(selected_ + 1).arg(count)
                                       : QString());
}

void TPhotoGrid::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.fillRect(event->rect(), Qt::white);
    const int count = Count ? Count() : 0;
    const int offset = verticalScrollBar()->value();
    // Only the rows in sight are drawn: the grid may hold thousands of photos.
    const int firstRow = (event->rect().top() + offset) / CellHeight;
    // The area to repaint can reach below the last row, hence the limit.
    const int lastRow = std::min(Rows() - 1, (event->rect().bottom() + offset) / CellHeight);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = 0; column < Columns; ++column) {
            const int index = row * Columns + column;
            const QRect cell(column * CellWidth, row * CellHeight - offset, CellWidth, CellHeight);
            const bool selected = index == selected_;
            // Selection wins over hover, so a cell is never drawn as both.
            const bool hot = index == hot_ && !selected;
            if (TSkin* skin = Skin())
                skin->DrawRowBackground(&painter, cell, hot, selected);
            else if (selected || hot)
                painter.fillRect(cell, selected ? QColor(0xC9, 0xDA, 0xF2) : QColor(0xEE, 0xF3, 0xFA));
            // The background is already drawn, so empty cells still show selection and hover.
            if (index >= count)
                continue;
            const QImage picture = Picture ? Picture(index) : QImage();
            if (picture.isNull())
                continue;
            // Pictures are only ever shrunk: 140 by 64 becomes 70 by 32, while a smaller one keeps
            // its size and is centred.
            QRect target(QPoint(), picture.size());
            if (target.width() > cell.width() || target.height() > cell.height())
                target.setSize(picture.size().scaled(cell.size(), Qt::KeepAspectRatio));
            target.moveCenter(cell.center());
            painter.drawImage(target, picture);
        }
    }
}

void TPhotoGrid::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Right:
        MoveSelection(1);
        break;
    case Qt::Key_Left:
        MoveSelection(-1);
        break;
    case Qt::Key_Down:
        MoveSelection(Columns);
        break;
    case Qt::Key_Up:
        MoveSelection(-Columns);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (OnChoose)
            OnChoose(selected_);
        break;
    default:
        // Other keys go to the base class, which handles page scrolling. The arrows must not get
        // there, or they would move the scroll bar instead of the selection.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TPhotoGrid::mousePressEvent(QMouseEvent* event) {
    const int cell = CellAt(event->position().toPoint());
    if (cell >= 0)
        SetSelected(cell);
    QAbstractScrollArea::mousePressEvent(event);
}

void TPhotoGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    // The first press of the double click has already selected the cell, so selected_ is the one
    // to report.
    if (CellAt(event->position().toPoint()) >= 0 && OnChoose)
        OnChoose(selected_);
}

void TPhotoGrid::mouseMoveEvent(QMouseEvent* event) {
    const int cell = CellAt(event->position().toPoint());
    // Repaints only when the pointer enters another cell, not on every move.
    if (cell != hot_) {
        hot_ = cell;
        viewport()->update();
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void TPhotoGrid::leaveEvent(QEvent* event) {
    hot_ = -1;
    viewport()->update();
    QAbstractScrollArea::leaveEvent(event);
}

void TPhotoGrid::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The range depends on the viewport height, so it is worked out anew for each size.
    UpdateScrollRange();
}

// --- the picker

TfrmPhotoList::TfrmPhotoList(TMediaRequests* requests, QWidget* parent)
    : TMediaSelectForm(requests, QStringLiteral("Images/nophoto.png"), parent) {
    setObjectName(QStringLiteral("frmPhotoList"));
    setAccessibleName(QStringLiteral("Фотографии"));
    grid_ = new TPhotoGrid(this);
    grid_->setObjectName(QStringLiteral("vPhotos"));
    grid_->setAccessibleName(QStringLiteral("Фотографии"));
    grid_->Count = [this] { return records_.Count(); };
    grid_->Picture = [this](int index) -> QImage {
        if (index < 0 || index >= records_.Count())
            return {};
        // The cast holds because ReadAnswer puts nothing but TPhotoFile objects into records_.
        auto* photo = static_cast<TPhotoFile*>(records_.At(index));
        return ShownPreview(photo->Preview, photo->PreviewOnDisk, PhotoPreviewFile(photo->AlbumID, photo->ID),
                            PhotoPreviewSize);
    };
    grid_->OnChoose = [this](int index) { Choose(index); };
    SetContent(grid_, QSize(450, 250));
    if (requests_)
        Ask(requests_->Photos(PageSize, 0));
}

void TfrmPhotoList::ReadAnswer(const QByteArray& body) {
    const QJsonArray items = ResponseArray(body);
    int added = 0;
    for (const QJsonValue& v : items) {
        // A bare number among the items is the total; objects are photos, and anything else is
        // skipped.
        if (v.isDouble()) {
            total_ = int(JsonInteger(v));
            continue;
        }
        if (!v.isObject())
            continue;
        const QJsonObject o = v.toObject();
        const auto id = qint32(JsonInteger(o.value(QStringLiteral("pid"))));
        // A photo already held is not added twice, which matters when pages overlap.
        if (records_.Find(id))
            continue;
        auto photo =
            std::make_unique<TPhotoFile>(id, qint32(JsonInteger(o.value(QStringLiteral("owner_id")))),
                                         qint32(JsonInteger(o.value(QStringLiteral("aid")))));
        photo->PreviewUrl = o.value(QStringLiteral("src_small")).toString();
        photo->PreviewOnDisk =
            PreviewFileOrDownload(id, photo->PreviewUrl, PhotoPreviewFile(photo->AlbumID, id));
        records_.Add(std::move(photo));
        ++added;
    }
    grid_->Refresh();
    // The next page while fewer than the total less one are held. A page that brought nothing
    // new ends the paging: asking again would bring the same.
    if (added > 0 && records_.Count() < total_ - 1 && requests_)
        Ask(requests_->Photos(PageSize, records_.Count()));
}

void TfrmPhotoList::PreviewDownloaded(qint32 id) {
    // An id that is not among the records is ignored.
    if (auto* photo = static_cast<TPhotoFile*>(records_.Find(id))) {
        photo->PreviewOnDisk = true;
        grid_->viewport()->update();
    }
}

// Enter in an empty grid passes index 0 with no records, and a double click may hit an empty cell;
// both close the picker without a choice.
void TfrmPhotoList::Choose(int index) {
    if (index >= 0 && index < records_.Count())
        ChooseRecord(index);
    else
        reject();
}

void TfrmPhotoList::showEvent(QShowEvent* event) {
    TMediaSelectForm::showEvent(event);
    grid_->setFocus();
}
