#pragma once
// The photo picker: a grid of the user's photos, six to a row, asked from the service by pages
// of 100 ("photos.getAll"). Previews come from their files or are downloaded into them.

#include "conversations/uMediaBase.h"

#include <QAbstractScrollArea>

#include <functional>

// The grid: cells of 70 x 64, the selected cell moved by the arrow keys and kept on a photo.
class TPhotoGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int Columns = 6;
    static constexpr int CellWidth = 70;
    static constexpr int CellHeight = 64;

    explicit TPhotoGrid(QWidget* parent = nullptr);

    // The photos shown, their pictures (null: none) and what choosing a cell does.
    std::function<int()> Count;
    std::function<QImage(int index)> Picture;
    std::function<void(int index)> OnChoose;

    // (number of photos div 6) + 1.
    int Rows() const;
    int Selected() const { return selected_; }
    int HotCell() const { return hot_; }
    // Moves the selection by delta cells, clamped to the photos (0 when there are none).
    void MoveSelection(int delta);
    void SetSelected(int index);
    // The cell at a point of the viewport (-1: none).
    int CellAt(const QPoint& point) const;
    // The photos changed: the rows and the picture.
    void Refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateScrollRange();
    void EnsureVisible(int index);
    void Describe();

    int selected_ = 0;
    int hot_ = -1;
};

class TfrmPhotoList : public TMediaSelectForm {
    Q_OBJECT
public:
    static constexpr int PageSize = 100;

    explicit TfrmPhotoList(TMediaRequests* requests, QWidget* parent = nullptr);

    TPhotoGrid* Grid() const { return grid_; }
    // The total the service reported (-1 before it did).
    int Total() const { return total_; }
    void ReadAnswer(const QByteArray& body) override;

protected:
    void PreviewDownloaded(qint32 id) override;
    void showEvent(QShowEvent* event) override;

private:
    void Choose(int index);

    TPhotoGrid* grid_;
    int total_ = -1;
};
