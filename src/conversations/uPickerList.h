#pragma once
// The filter box and list that the video, audio and contact pickers share. Rows are added in
// the order of the picker's records, so a row number is an index into them; the filter only
// hides rows. Rows are painted with the skin's hover and selection backgrounds, an optional
// picture in the first column and the texts in the others.
//
// Keys: typing filters (case-insensitively, anywhere in the row's filter text); Down in the
// filter box moves to the list's first row; Enter in the list chooses the current row and Up on
// the first shown row goes back to the filter box; a double click chooses.

#include <QImage>
#include <QLineEdit>
#include <QTreeView>
#include <QWidget>

#include <functional>

class QStandardItemModel;

class TPickerListView : public QTreeView {
    Q_OBJECT
public:
    explicit TPickerListView(QWidget* parent = nullptr);
    // The row under the mouse (-1: none).
    int HotRow() const { return hotRow_; }

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void SetHotRow(int row);
    int hotRow_ = -1;
};

class TPickerList : public QWidget {
    Q_OBJECT
public:
    // columns: the header captions (shown only when showHeader); pictureWidth 0: no picture
    // column, else column 0 is that wide and shows the picture inside pictureRect of the row.
    TPickerList(const QStringList& columns, bool showHeader, int rowHeight, int pictureWidth,
                const QRect& pictureRect, QWidget* parent = nullptr);

    QLineEdit* edtFilter;
    TPickerListView* vList;

    // The picture of a row (null: none drawn).
    std::function<QImage(int row)> Picture;
    // The text the filter looks in (default: the row's texts joined by " - ").
    std::function<QString(int row)> FilterText;
    // A row was chosen (Enter or a double click).
    std::function<void(int row)> OnChoose;

    // Appends a row with these texts for the text columns (the picture column has none).
    void AddRow(const QStringList& texts);
    int RowCount() const;
    QString Text(int row, int column) const;
    bool RowShown(int row) const;
    // Hides every row whose filter text does not contain the filter, both in lower case.
    void ApplyFilter(const QString& filter);
    int FirstShownRow() const;
    int CurrentRow() const;
    // Selects and focuses (as the list's current row) the first shown row; false when none.
    bool SelectFirstRow();
    void Choose(int row);
    void RepaintRows();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString RowFilterText(int row) const;
    void ApplyFilterTo(int row);

    QStandardItemModel* model_;
    int pictureColumns_;
};
