#pragma once
#include <initializer_list>
// Shared drawing helpers and the palette of the skin. Every picture is drawn with QPainter in a
// small design grid (16 units for icons) and rendered at 1x and 2x; 1-pixel lines sit on half
// coordinates so they land on whole pixels.
#include <functional>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

namespace palette {
inline const QColor blueDark{0x2A, 0x6E, 0xBB};
inline const QColor blue{0x4A, 0x90, 0xD9};
inline const QColor cyan{0x04, 0x8E, 0xC1};
inline const QColor blueLight{0xA9, 0xCB, 0xF0};
inline const QColor bluePale{0xE4, 0xEF, 0xFB};
inline const QColor green{0x3C, 0xB0, 0x4E};
inline const QColor greenDark{0x26, 0x8A, 0x38};
inline const QColor greenLight{0xA6, 0xE0, 0xAE};
inline const QColor red{0xE4, 0x62, 0x5A};
inline const QColor redDark{0xBF, 0x3F, 0x38};
inline const QColor grey{0x8C, 0x97, 0xA3};
inline const QColor greyDark{0x5D, 0x69, 0x76};
inline const QColor greyLight{0xC8, 0xD0, 0xD8};
inline const QColor greyPale{0xEE, 0xF1, 0xF4};
inline const QColor white{0xFF, 0xFF, 0xFF};
inline const QColor yellow{0xFF, 0xCF, 0x4A};
inline const QColor yellowDark{0xD9, 0x8E, 0x04};
} // namespace palette

using DrawFn = std::function<void(QPainter&)>;

// A transparent picture of size w x h (design units) times scale, painted by draw in design units.
QImage Render(int w, int h, int scale, const DrawFn& draw);

// Saves as PNG with straight alpha; creates missing folders; stops the program on failure.
void SavePng(const QImage& image, const QString& path);
// Saves a w x h drawing (design units) as SVG; creates missing folders; stops on failure.
void SaveSvg(int w, int h, const DrawFn& draw, const QString& path);

// Fills and outlines a path with a 1-unit pen (no outline when stroke is invalid).
void FillStroke(QPainter& p, const QPainterPath& path, const QColor& fill, const QColor& stroke,
                qreal width = 1.0);
void Line(QPainter& p, QPointF a, QPointF b, const QColor& color, qreal width = 1.0,
          Qt::PenCapStyle cap = Qt::RoundCap);
QPainterPath RoundRect(qreal x, qreal y, qreal w, qreal h, qreal r);
QPainterPath Circle(qreal cx, qreal cy, qreal r);
// A closed outline through the points, in order.
QPainterPath Polygon(std::initializer_list<QPointF> points);

// Speech bubble in the box (x, y, w, h) with its tail at the lower left.
QPainterPath Bubble(qreal x, qreal y, qreal w, qreal h);
// Head and shoulders of a person, centred on cx, from top y, design height about 12 units.
QPainterPath Person(qreal cx, qreal top, qreal scale = 1.0);
// Folder, closed or open, filling the 16-unit icon box from y = 3 to 13.
void Folder(QPainter& p, bool open, const QColor& body, const QColor& edge);
// A check mark inside the 16-unit box, anchored at (x, y) = its lower joint.
void Check(QPainter& p, qreal x, qreal y, qreal size, const QColor& color, qreal width);
// Small round badges in the lower-right corner for "+", "-", arrows on group icons.
void BadgePlus(QPainter& p, const QColor& fill);
void BadgeMinus(QPainter& p, const QColor& fill);

QColor Mix(const QColor& a, const QColor& b, qreal t);
QColor WithAlpha(QColor c, int alpha);
