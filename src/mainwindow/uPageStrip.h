#pragma once
// The main window's page strip: two owner-drawn columns (contacts, statuses) above the pages.
// The active column is white with rounded edge pictures at its ends; the others show the
// strip's tiled background above a white band.

#include <QImage>
#include <QWidget>

#include <array>
#include <functional>

class TPageStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int Columns = 2;
    static constexpr int StripHeight = 32;

    explicit TPageStrip(QWidget* parent = nullptr);

    int ActivePage() const { return active_; }
    void SetActivePage(int page);
    // The column of an x in a strip of that width: x divided by the rounded column width,
    // clamped to 0..1.
    static int ColumnAt(int x, int width, int columns = Columns);
    // Runs with the clicked column.
    std::function<void(int page)> OnPageClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int active_ = 0;
    QImage background_;
    std::array<QImage, 4> edges_;
    std::array<QImage, Columns> icons_;
};
