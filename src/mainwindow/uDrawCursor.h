#pragma once
// The row-painting cursor of the contact list: a working rectangle whose left and right sides
// move inwards as icons, pictures, gaps and texts are placed at them, so the row painters only
// say what goes to which side in which order.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

class QPainter;

class TDrawCursor {
public:
    enum TSide { Left, Center, Right };
    enum TVAlign { Top, VCenter, Bottom };

    TDrawCursor(QPainter* painter, const QRect& rect);

    int LeftSide() const { return left_; }
    int RightSide() const { return right_; }
    int TopSide() const { return top_; }
    int FreeWidth() const { return right_ - left_; }

    // A margin different from the current one moves that side inwards by the new margin.
    void SetLeftMargin(int margin);
    void SetRightMargin(int margin);

    // The skin's tree text style of that index: font and colour.
    void SelectStyle(int styleIndex);
    int TextHeight(const QString& text) const;
    int TextWidth(const QString& text) const;

    // The offset from the top (or left) that centres a height (or width): the integer nearest
    // to half the free space, halves going to the even neighbour.
    int CenterY(int height) const;
    int CenterX(int width) const;
    int AlignY(int height, TVAlign align) const;

    // A 16x16 icon of the skin: left and right move their side past it, centre does not move.
    void Icon(int iconIndex, TSide side, TVAlign align);
    void IconImage(const QImage& icon, TSide side, TVAlign align);
    // A picture stretched into an edge x edge square at the left or right side.
    void Picture(const QImage& picture, int edge, TSide side, TVAlign align);
    // A count in a rounded badge (ink on fill, in the given font) at the left or right side,
    // vertically centred; that side moves past it. Its width is at least its height.
    void Badge(const QString& text, const QFont& font, const QColor& fill, const QColor& ink, TSide side);
    // The badge's size for a text and font.
    static QSize BadgeSize(const QString& text, const QFont& font);
    // Text at (left + x, top + y); at the left side x is 0 and left moves past the text.
    void Text(const QString& text, TSide side, int y);
    void TextAt(const QString& text, int x, int y);
    void Gap(int pixels, TSide side);

    // The text shortened to the free width: its last character becomes "…", then the character
    // before the "…" goes while the text is still too wide and longer than one character.
    QString Fit(const QString& text) const;
    static QString FitText(const QString& text, int width, const std::function<int(const QString&)>& measure);

private:
    QPainter* painter_;
    int left_, top_, right_, bottom_;
    int leftMargin_ = 0;
    int rightMargin_ = 0;
    QFont font_;
};

// Nearest integer, halves to the even neighbour.
int RoundHalfToEven(double value);
