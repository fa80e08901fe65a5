/*
 * Lays out a row by using up its free space from both ends. Items drawn at the left push left_ to
 * the right, and items drawn at the right pull right_ to the left, so the order of calls is the
 * order on screen. Text is measured and placed with font_, which is the painter's own font until
 * SelectStyle picks another, so a style has to be selected before its text is measured, fitted or
 * drawn.
 */
#include "uDrawCursor.h"

#include "images/uSkins.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

// Ties go to the even neighbour under the default rounding mode: 2.5 gives 2, 3.5 gives 4.
int RoundHalfToEven(double value) { return static_cast<int>(std::nearbyint(value)); }

// right_ and bottom_ lie one past the last pixel, unlike QRect::right() and bottom(), so right_ -
// left_ is the plain width.
TDrawCursor::TDrawCursor(QPainter* painter, const QRect& rect)
    : painter_(painter), left_(rect.left()), top_(rect.top()), right_(rect.left() + rect.width()),
      bottom_(rect.top() + rect.height()), font_(painter->font()) {}

void TDrawCursor::SetLeftMargin(int margin) {
    if (margin == leftMargin_)
        return;
    leftMargin_ = margin;
    left_ += margin;
}

void TDrawCursor::SetRightMargin(int margin) {
    if (margin == rightMargin_)
        return;
    rightMargin_ = margin;
    right_ -= margin;
}

// Without a skin the font and the pen's colour stay as they were; a skin style with no valid
// colour is drawn in black.
void TDrawCursor::SelectStyle(int styleIndex) {
    QColor color = painter_->pen().color();
    if (const TSkin* skin = Skin()) {
        const TTreeTextStyle& style = skin->TextStyle(styleIndex);
        font_ = style.font;
        color = style.color.isValid() ? style.color : QColor(Qt::black);
    }
    painter_->setFont(font_);
    painter_->setPen(color);
    painter_->setBrush(Qt::NoBrush);
}

int TDrawCursor::TextHeight(const QString&) const { return QFontMetrics(font_).height(); }

int TDrawCursor::TextWidth(const QString& text) const { return QFontMetrics(font_).horizontalAdvance(text); }

// Negative when the item is taller than the row, which then sticks out evenly above and below.
int TDrawCursor::CenterY(int height) const { return RoundHalfToEven((bottom_ - top_ - height) / 2.0); }

int TDrawCursor::CenterX(int width) const { return RoundHalfToEven((right_ - left_ - width) / 2.0); }

int TDrawCursor::AlignY(int height, TVAlign align) const {
    switch (align) {
    case Top:
        return 0;
    case VCenter:
        return CenterY(height);
    case Bottom:
        return bottom_ - top_ - height;
    }
    return 0;
}

void TDrawCursor::Icon(int iconIndex, TSide side, TVAlign align) {
    IconImage(Skin() ? Skin()->IconImage(iconIndex) : QImage(), side, align);
}

void TDrawCursor::IconImage(const QImage& icon, TSide side, TVAlign align) {
    const int y = top_ + AlignY(16, align);
    int x = left_;
    if (side == Right)
        x = right_ - 16;
    else if (side == Center)
        x = left_ + CenterX(16);
    if (!icon.isNull())
        painter_->drawImage(QRect(x, y, 16, 16), icon);
    // The 16 pixels are taken even for a null icon, so what follows keeps its place; a centred
    // icon takes none.
    if (side == Left)
        left_ += 16;
    else if (side == Right)
        right_ -= 16;
}

void TDrawCursor::Picture(const QImage& picture, int edge, TSide side, TVAlign align) {
    const int y = top_ + AlignY(edge, align);
    const int x = side == Right ? right_ - edge : left_;
    if (!picture.isNull()) {
        painter_->setRenderHint(QPainter::SmoothPixmapTransform);
        painter_->drawImage(QRect(x, y, edge, edge), picture);
    }
    if (side == Right)
        right_ -= edge;
    else
        left_ += edge;
}

// Never narrower than tall, so a short count becomes a circle: with a font height of 14, a text 7
// wide gives 16 x 16 and one 20 wide gives 28 x 16.
QSize TDrawCursor::BadgeSize(const QString& text, const QFont& font) {
    const QFontMetrics metrics(font);
    const int height = metrics.height() + 2;
    return QSize(std::max(height, metrics.horizontalAdvance(text) + 8), height);
}

void TDrawCursor::Badge(const QString& text, const QFont& font, const QColor& fill, const QColor& ink,
                        TSide side) {
    const QSize size = BadgeSize(text, font);
    const QRect box(side == Right ? right_ - size.width() : left_, top_ + CenterY(size.height()),
                    size.width(), size.height());
    // Keeps the badge's font, pen, brush and antialiasing from leaking into the texts drawn after
    // it.
    painter_->save();
    painter_->setRenderHint(QPainter::Antialiasing);
    painter_->setPen(Qt::NoPen);
    painter_->setBrush(fill);
    const qreal radius = size.height() / 2.0;
    painter_->drawRoundedRect(QRectF(box), radius, radius);
    painter_->setFont(font);
    painter_->setPen(ink);
    painter_->drawText(box, Qt::AlignCenter, text);
    painter_->restore();
    if (side == Right)
        right_ -= size.width();
    else
        left_ += size.width();
}

void TDrawCursor::TextAt(const QString& text, int x, int y) {
    const QFontMetrics metrics(font_);
    // drawText takes the baseline, so the ascent is added to make y the top of the text.
    painter_->drawText(QPoint(left_ + x, top_ + y + metrics.ascent()), text);
}

void TDrawCursor::Text(const QString& text, TSide side, int y) {
    const int width = TextWidth(text);
    TextAt(text, side == Center ? CenterX(width) : 0, y);
    if (side == Left)
        left_ += width;
}

void TDrawCursor::Gap(int pixels, TSide side) {
    if (side == Left)
        left_ += pixels;
    else if (side == Right)
        right_ -= pixels;
}

QString TDrawCursor::Fit(const QString& text) const {
    const QFontMetrics metrics(font_);
    return FitText(text, FreeWidth(), [&metrics](const QString& s) { return metrics.horizontalAdvance(s); });
}

// With 10 pixels per character and a width of 50, "abcdefgh" tries 4 characters (50 with the
// ellipsis, fits), then 6 and 5 (too wide), and gives "abcd…".
QString TDrawCursor::FitText(const QString& text, int width, const std::function<int(const QString&)>& measure) {
    if (text.isEmpty() || measure(text) <= width)
        return text;
    // The longest start of the text that fits with "…" after it (just "…" when none does),
    // found by halving: the width grows with the start, and a long text would cost a
    // measurement per character taken away.
    const QChar ellipsis(0x2026);
    qsizetype fits = 0;              // text.left(fits) + "…" fits, or fits is 0
    // True from the start, as the whole text was already too wide without the ellipsis.
    qsizetype tooLong = text.size(); // text.left(tooLong) + "…" does not fit
    while (tooLong - fits > 1) {
        const qsizetype middle = fits + (tooLong - fits) / 2;
        if (measure(text.left(middle) + ellipsis) <= width)
            fits = middle;
        else
            tooLong = middle;
    }
    return text.left(fits) + ellipsis;
}
