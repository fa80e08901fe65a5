/*
 * Turns drawing functions written in small design units into PNG or SVG files, and supplies the
 * shapes and colour helpers such functions draw with. Render scales its painter so that one
 * drawing serves several pixel sizes, and SavePng stores the result; SaveSvg hands the same kind
 * of function an SVG painter instead. RoundRect, Circle, Polygon, Bubble and Person only build
 * paths, which stay invisible until painted, while Folder, Check and the badges paint at once. The
 * painting helpers restore the painter, so the pen and brush of one shape do not leak into the
 * next.
 */
#include "uDraw.h"

#include <cstdio>
#include <cstdlib>
#include <QDir>
#include <QFileInfo>
#include <QLinearGradient>
#include <QSvgGenerator>

QImage Render(int w, int h, int scale, const DrawFn& draw) {
    QImage image(w * scale, h * scale, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it must be cleared before anything is blended onto it.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    draw(p);
    p.end();
    return image;
}

void SavePng(const QImage& image, const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
    if (!straight.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

void SaveSvg(int w, int h, const DrawFn& draw, const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(QSize(w, h));
    // The view box equals the size, so one design unit is one SVG unit. Both must be set before
    // begin, as the generator refuses changes while painting.
    svg.setViewBox(QRect(0, 0, w, h));
    svg.setTitle(QFileInfo(path).baseName());
    QPainter p;
    if (!p.begin(&svg)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    draw(p);
    p.end();
}

void FillStroke(QPainter& p, const QPainterPath& path, const QColor& fill, const QColor& stroke,
                qreal width) {
    p.save();
    p.setPen(stroke.isValid() ? QPen(stroke, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)
                              : QPen(Qt::NoPen));
    // An invalid colour, such as a default QColor, leaves the shape unfilled.
    p.setBrush(fill.isValid() ? QBrush(fill) : QBrush(Qt::NoBrush));
    p.drawPath(path);
    p.restore();
}

void Line(QPainter& p, QPointF a, QPointF b, const QColor& color, qreal width, Qt::PenCapStyle cap) {
    p.save();
    p.setPen(QPen(color, width, Qt::SolidLine, cap, Qt::RoundJoin));
    p.drawLine(a, b);
    p.restore();
}

QPainterPath RoundRect(qreal x, qreal y, qreal w, qreal h, qreal r) {
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, w, h), r, r);
    return path;
}

QPainterPath Circle(qreal cx, qreal cy, qreal r) {
    QPainterPath path;
    path.addEllipse(QPointF(cx, cy), r, r);
    return path;
}

QPainterPath Polygon(std::initializer_list<QPointF> points) {
    QPainterPath path;
    bool first = true;
    for (const QPointF& point : points) {
        if (first)
            path.moveTo(point);
        else
            path.lineTo(point);
        first = false;
    }
    path.closeSubpath();
    return path;
}

QPainterPath Bubble(qreal x, qreal y, qreal w, qreal h) {
    QPainterPath body = RoundRect(x, y, w, h, 2.5);
    // The tail starts 1 unit inside the body, so the union has no seam between them. Its tip lies
    // 3 units below the box: with y = 1 and h = 9 it reaches y = 13.
    QPainterPath tail = Polygon({{x + 2.5, y + h - 1}, {x + 1.5, y + h + 3}, {x + 6.5, y + h - 1}});
    return body.united(tail).simplified();
}

QPainterPath Person(qreal cx, qreal top, qreal s) {
    QPainterPath head = Circle(cx, top + 3 * s, 3 * s);
    QPainterPath body;
    // At s = 1 the head spans top to top + 6, a 1-unit gap follows, and the shoulders run from 7
    // to 12.5 and are 11 wide.
    const qreal bodyTop = top + 7 * s, bodyBottom = top + 12.5 * s, half = 5.5 * s;
    body.moveTo(cx - half, bodyBottom);
    body.lineTo(cx - half, bodyTop + 3 * s);
    body.quadTo(cx - half, bodyTop, cx - half + 3 * s, bodyTop);
    body.lineTo(cx + half - 3 * s, bodyTop);
    body.quadTo(cx + half, bodyTop, cx + half, bodyTop + 3 * s);
    body.lineTo(cx + half, bodyBottom);
    body.closeSubpath();
    return head.united(body);
}

void Folder(QPainter& p, bool open, const QColor& body, const QColor& edge) {
    QPainterPath back = Polygon({{1.5, 12.5}, {1.5, 3.5}, {6, 3.5}, {7.5, 5}, {13.5, 5}, {13.5, 12.5}});
    // The back goes first and darker, so that the front painted over it stands out.
    FillStroke(p, back, Mix(body, palette::blueDark, 0.35), edge);
    if (open) {
        // A white sheet sticks out, the front flap is tilted down.
        FillStroke(p, RoundRect(3.5, 4.5, 9, 6, 0.5), palette::white, palette::greyLight);
        QPainterPath front = Polygon({{1.5, 12.5}, {3.5, 7.5}, {15.5, 7.5}, {13.5, 12.5}});
        FillStroke(p, front, body, edge);
    } else {
        QLinearGradient light(0, 6.5, 0, 12.5);
        light.setColorAt(0, Mix(body, palette::white, 0.25));
        light.setColorAt(1, body);
        p.save();
        p.setPen(QPen(edge, 1));
        p.setBrush(light);
        p.drawPath(RoundRect(1.5, 6.5, 12, 6, 0.5));
        p.restore();
    }
}

void Check(QPainter& p, qreal x, qreal y, qreal size, const QColor& color, qreal width) {
    QPainterPath path;
    // Example: joint (6, 12) with size 5 starts at (3.75, 9.75) and ends at (10, 8).
    path.moveTo(x - size * 0.45, y - size * 0.45);
    path.lineTo(x, y);
    path.lineTo(x + size * 0.8, y - size * 0.8);
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.restore();
}

void BadgePlus(QPainter& p, const QColor& fill) {
    FillStroke(p, Circle(12, 12, 3.8), fill, palette::white, 1.0);
    // Flat caps keep the bars exactly 4 units long; round ones would add 0.7 at each end.
    Line(p, {12, 10}, {12, 14}, palette::white, 1.4, Qt::FlatCap);
    Line(p, {10, 12}, {14, 12}, palette::white, 1.4, Qt::FlatCap);
}

void BadgeMinus(QPainter& p, const QColor& fill) {
    FillStroke(p, Circle(12, 12, 3.8), fill, palette::white, 1.0);
    Line(p, {10, 12}, {14, 12}, palette::white, 1.4, Qt::FlatCap);
}

// Blends linearly, alpha included: t = 0 gives a, t = 1 gives b. Keep t within 0 to 1, since it is
// not clamped here.
QColor Mix(const QColor& a, const QColor& b, qreal t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t,
                            a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

QColor WithAlpha(QColor c, int alpha) {
    c.setAlpha(alpha);
    return c;
}
