// The 45 icon files of the skin's small-icon list, 16x16 and 32x32 (@2x).
#include "images/uSkinIcons.h"
#include "uDraw.h"
#include "uMakers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <QMap>

using namespace palette;

namespace {

// The highlight is a small half-transparent white disc up and left of the centre, painted second
// so that it lies on the fill. Its farthest point stays well within the 4.5 radius, so the edge
// colour is not touched.
void StatusDot(QPainter& p, const QColor& fill, const QColor& edge) {
    FillStroke(p, Circle(8, 8, 4.5), fill, edge);
    FillStroke(p, Circle(6.8, 6.6, 1.3), WithAlpha(white, 150), QColor());
}

// Builds the outline tooth by tooth, four points to a tooth: two on the outer radius, two on the
// inner. With 8 teeth a step is 45 degrees, split into a 16.2 degree crown, a 6.3 degree slope, a
// 16.2 degree root and a 6.3 degree slope up to the next tooth.
QPainterPath Gear(qreal cx, qreal cy, qreal outer, qreal inner, int teeth) {
    QPainterPath path;
    const qreal step = 2 * M_PI / teeth;
    for (int i = 0; i < teeth; ++i) {
        const qreal a = i * step;
        const qreal pts[4][2] = {{a - step * 0.18, outer},
                                 {a + step * 0.18, outer},
                                 {a + step * 0.32, inner},
                                 {a + step * 0.68, inner}};
        for (int k = 0; k < 4; ++k) {
            const QPointF pt(cx + pts[k][1] * std::cos(pts[k][0]), cy + pts[k][1] * std::sin(pts[k][0]));
            // The very first point alone starts the subpath. A moveTo for each tooth would split
            // the outline into open pieces that do not fill as one gear.
            if (i == 0 && k == 0)
                path.moveTo(pt);
            else
                path.lineTo(pt);
        }
    }
    // Closing adds the last slope: the final point lies at 0.32 of a step before the full turn and
    // the first one at 0.18 before it.
    path.closeSubpath();
    return path;
}

void Options(QPainter& p) {
    // The hub is cut out of the path rather than painted over, so whatever lies behind the icon
    // shows through the hole.
    QPainterPath gear = Gear(8, 8, 7, 5.2, 8).subtracted(Circle(8, 8, 2.2));
    FillStroke(p, gear, blue, blueDark);
}

// Drawn lying flat around the origin, then moved to the middle of the grid and turned. Qt's y axis
// points down, so -45 degrees lifts the right end and the tip, at negative x, ends up at the lower
// left.
void Eraser(QPainter& p, const QColor& body, const QColor& tip, const QColor& edge) {
    p.save();
    p.translate(8, 8);
    p.rotate(-45);
    FillStroke(p, RoundRect(-6.5, -3, 13, 6, 1.2), body, edge);
    // Covers the left 5 of the body's 13 units at the same height and corner radius, so it must
    // come after the body.
    FillStroke(p, RoundRect(-6.5, -3, 5, 6, 1.2), tip, edge);
    p.restore();
    // The ground line is drawn after restore; inside the rotated block it would be tilted along
    // with the eraser.
    Line(p, {2.5, 14.5}, {13.5, 14.5}, grey, 1.0, Qt::FlatCap);
}

// The inset is the distance of the arm ends from the sides of the 16-unit grid, so a larger inset
// makes a smaller cross: 4.5 gives arms from 4.5 to 11.5.
void Cross(QPainter& p, qreal inset, const QColor& color, qreal width) {
    Line(p, {inset, inset}, {16 - inset, 16 - inset}, color, width);
    Line(p, {16 - inset, inset}, {inset, 16 - inset}, color, width);
}

// Keeps to x 1.5 to 8.5, which leaves the right half of the grid free for the cross of sound_off
// and the waves of sound_on.
void Speaker(QPainter& p, const QColor& fill, const QColor& edge) {
    QPainterPath path = Polygon({{1.5, 6}, {4.5, 6}, {8.5, 2.5}, {8.5, 13.5}, {4.5, 10}, {1.5, 10}});
    FillStroke(p, path, fill, edge);
}

// Angles are in degrees, counter-clockwise from three o'clock, as in QPainter; drawArc wants
// sixteenths of a degree. A start of -50 with a span of 100 becomes -800 and 1600, an arc open to
// the left. The save and restore keep the pen and brush from leaking into later shapes.
void Arc(QPainter& p, qreal cx, qreal cy, qreal r, qreal startDeg, qreal spanDeg, const QColor& c, qreal w) {
    p.save();
    p.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(cx - r, cy - r, 2 * r, 2 * r), int(startDeg * 16), int(spanDeg * 16));
    p.restore();
}

// The message family: a bubble of one colour, with text lines, a check mark or waiting dots.
enum class BubbleMark { Lines, Check, Dots };

// The offsets dx and dy move the whole picture, but w and h resize the bubble alone: the marks
// keep their fixed places. A much smaller bubble would therefore let the text lines, which reach x
// 11.5, run over its edge.
void MessageBubble(QPainter& p, const QColor& fill, const QColor& edge, BubbleMark mark, qreal dx = 0,
                   qreal dy = 0, qreal w = 13, qreal h = 9.5) {
    p.save();
    p.translate(dx, dy);
    FillStroke(p, Bubble(1.5, 1.5, w, h), fill, edge);
    // Picks a mark colour that can be read on the fill. Lightness runs from 0 to 255, so a white
    // fill (255) takes the edge colour, while a fill of 200 or less takes white.
    const QColor ink = fill.lightness() > 200 ? edge : white;
    switch (mark) {
    case BubbleMark::Lines:
        Line(p, {4.5, 5}, {11.5, 5}, ink, 1.0, Qt::FlatCap);
        Line(p, {4.5, 8}, {9.5, 8}, ink, 1.0, Qt::FlatCap);
        break;
    case BubbleMark::Check:
        Check(p, 7, 8.8, 6.5, ink, 1.6);
        break;
    case BubbleMark::Dots:
        for (qreal x : {5.0, 8.0, 11.0})
            FillStroke(p, Circle(x, 6.3, 1.0), ink, QColor());
        break;
    }
    p.restore();
}

void BothBubbles(QPainter& p, const QColor& back, const QColor& backEdge, const QColor& front,
                 const QColor& frontEdge) {
    // The back bubble goes first because the front one overlaps its lower right part.
    FillStroke(p, Bubble(0.5, 0.5, 10, 7.5), back, backEdge);
    p.save();
    // Together with the mirroring this maps x to 15.5 - x, so the bubble given as 0 to 10.5 lands
    // on 5 to 15.5.
    p.translate(15.5, 0);
    p.scale(-1, 1); // the front bubble's tail points the other way
    FillStroke(p, Bubble(0, 5.5, 10.5, 7.5), front, frontEdge);
    p.restore();
    // Drawn after restore, in plain grid coordinates: 8 to 12.5 is centred on 10.25, the middle of
    // the front bubble.
    Line(p, {8, 9}, {12.5, 9}, white, 1.0, Qt::FlatCap);
}

void Sheet(QPainter& p, qreal x, qreal y, qreal w, qreal h, const QColor& edge, bool lines) {
    FillStroke(p, RoundRect(x, y, w, h, 1), white, edge);
    // Text lines start 3 below the top and stop 1.5 above the bottom. For the front sheet of
    // "copy" (y 3.5, height 11) the limit is 13, which gives lines at 6.5, 9 and 11.5.
    if (lines)
        for (qreal ly = y + 3; ly < y + h - 1.5; ly += 2.5)
            Line(p, {x + 2.5, ly}, {x + w - 2.5, ly}, blueLight, 1.0, Qt::FlatCap);
}

// The hands are fractions of the radius, so the same drawing serves the large clock of "history"
// (6) and the badges (4). Their width stays at 1.2 whatever the radius.
void Clock(QPainter& p, qreal cx, qreal cy, qreal r, const QColor& face, const QColor& edge) {
    FillStroke(p, Circle(cx, cy, r), face, edge);
    Line(p, {cx, cy}, {cx, cy - r * 0.6}, edge, 1.2);
    Line(p, {cx, cy}, {cx + r * 0.5, cy + r * 0.1}, edge, 1.2);
}

void Group(QPainter& p, const QColor& front, const QColor& back, const QColor& edge) {
    // The back person is painted first so that the front one, lower and larger, covers part of it.
    FillStroke(p, Person(10.5, 1.5, 0.85), back, edge);
    FillStroke(p, Person(6, 3.5, 0.95), front, edge);
}

// Drawn upright with its point down at (0, 5), then turned 45 degrees clockwise. The point ends
// near (8.5, 14.5), so the pencil writes towards the lower left, over the folder of
// "group_rename".
void Pencil(QPainter& p) {
    p.save();
    p.translate(12, 11);
    p.rotate(45);
    FillStroke(p, RoundRect(-1.8, -6, 3.6, 8, 0.6), QColor(0xFF, 0xC1, 0x4D), yellowDark);
    QPainterPath tip = Polygon({{-1.8, 2}, {1.8, 2}, {0, 5}});
    FillStroke(p, tip, QColor(0xF5, 0xE0, 0xC0), greyDark);
    p.restore();
}

// Builds the whole table anew on each call, keyed by file name without folder or extension. Each
// drawing works in the 16-unit grid and leaves the scaling to its caller. An extra entry does no
// harm to MakeIcons, which walks the skin's list and not this map.
QMap<QString, DrawFn> IconDrawings() {
    QMap<QString, DrawFn> d;
    // Paints nothing, but the entry has to exist: for a listed name that is absent here MakeIcons
    // ends the program.
    d["nil"] = [](QPainter&) {};
    d["offline"] = [](QPainter& p) { StatusDot(p, red, redDark); };
    d["online"] = [](QPainter& p) { StatusDot(p, green, greenDark); };
    d["options"] = Options;
    d["search"] = [](QPainter& p) {
        FillStroke(p, Circle(6.5, 6.5, 4.5), bluePale, blueDark, 1.5);
        Line(p, {10, 10}, {14, 14}, blueDark, 2.5);
    };
    d["eraser"] = [](QPainter& p) { Eraser(p, blue, bluePale, blueDark); };
    d["eraser_hot"] = [](QPainter& p) { Eraser(p, red, white, redDark); };
    d["onlyonline_off"] = [](QPainter& p) {
        FillStroke(p, Person(7, 1.5), greyLight, grey);
        FillStroke(p, Circle(12, 12, 3), grey, white);
    };
    d["onlyonline_on"] = [](QPainter& p) {
        FillStroke(p, Person(7, 1.5), blue, blueDark);
        FillStroke(p, Circle(12, 12, 3), green, white);
    };
    d["close"] = [](QPainter& p) { Cross(p, 4.5, greyDark, 1.8); };
    d["close_hot"] = [](QPainter& p) {
        FillStroke(p, Circle(8, 8, 7), red, redDark);
        // The inset is larger than for the plain "close", so that the arms stay well inside the
        // disc: their ends lie about 4 units from the centre, against a radius of 7.
        Cross(p, 5.2, white, 1.8);
    };
    d["sound_off"] = [](QPainter& p) {
        Speaker(p, greyLight, grey);
        Line(p, {10.5, 6}, {14.5, 10}, red, 1.5);
        Line(p, {14.5, 6}, {10.5, 10}, red, 1.5);
    };
    d["sound_on"] = [](QPainter& p) {
        Speaker(p, blue, blueDark);
        // Both waves share a centre on the speaker's right edge; the radii 3 and 6 carry them to x
        // 11.5 and 14.5.
        Arc(p, 8.5, 8, 3, -50, 100, blueDark, 1.3);
        Arc(p, 8.5, 8, 6, -50, 100, blueDark, 1.3);
    };
    d["message_blue"] = [](QPainter& p) { MessageBubble(p, blue, blueDark, BubbleMark::Lines); };
    d["message"] = [](QPainter& p) { MessageBubble(p, white, blueDark, BubbleMark::Lines); };
    d["copy"] = [](QPainter& p) {
        Sheet(p, 1.5, 1.5, 9, 11, grey, false);
        Sheet(p, 5.5, 3.5, 9, 11, blueDark, true);
    };
    d["paste"] = [](QPainter& p) {
        // Painted from back to front: board, sheet, then the clip, which straddles the board's top
        // edge.
        FillStroke(p, RoundRect(2.5, 2.5, 11, 12, 1.5), blue, blueDark);
        Sheet(p, 4.5, 5.5, 7, 7.5, blue, true);
        FillStroke(p, RoundRect(5.5, 1.5, 5, 3, 1), greyLight, greyDark);
    };
    d["smiley"] = [](QPainter& p) {
        FillStroke(p, Circle(8, 8, 6.5), yellow, yellowDark);
        FillStroke(p, Circle(6, 6.5, 1), greyDark, QColor());
        FillStroke(p, Circle(10, 6.5, 1), greyDark, QColor());
        // From 200 degrees the arc runs counter-clockwise to 340, through 270 at the bottom, which
        // makes the mouth smile. A negative span would take it the other way.
        Arc(p, 8, 8, 3.5, 200, 140, greyDark, 1.2);
    };
    d["unknown"] = [](QPainter& p) {
        FillStroke(p, Circle(8, 8, 6.5), grey, greyDark);
        // The negative span runs clockwise from the left, over the top and round to 70 degrees
        // below the right. That is the hook of the question mark; the short line below it is the
        // stem.
        Arc(p, 8, 6.3, 2.2, 160, -230, white, 1.6);
        Line(p, {8, 8.7}, {8, 9.6}, white, 1.6);
        FillStroke(p, Circle(8, 12, 1.0), white, QColor());
    };
    d["href"] = [](QPainter& p) {
        p.save();
        p.translate(8, 8);
        p.rotate(-45);
        // The two links overlap by 2 units around the origin, from -1 to 1, and are turned
        // together, so they read as a chain.
        FillStroke(p, RoundRect(-7, -2.5, 8, 5, 2.5), QColor(), blueDark, 1.6);
        FillStroke(p, RoundRect(-1, -2.5, 8, 5, 2.5), QColor(), blue, 1.6);
        p.restore();
    };
    d["user"] = [](QPainter& p) { FillStroke(p, Person(8, 1.5), blue, blueDark); };
    d["video"] = [](QPainter& p) {
        FillStroke(p, RoundRect(1.5, 4.5, 9, 7, 1.5), blue, blueDark);
        QPainterPath lens = Polygon({{10.5, 7}, {14.5, 4.5}, {14.5, 11.5}, {10.5, 9}});
        FillStroke(p, lens, blueDark, blueDark);
        FillStroke(p, Circle(4.5, 7, 1), white, QColor());
    };
    d["music"] = [](QPainter& p) {
        QPainterPath beam = Polygon({{6, 4}, {14, 1.8}, {14, 4.3}, {6, 6.5}});
        FillStroke(p, beam, cyan, cyan, 0.6);
        Line(p, {6.3, 5}, {6.3, 12}, cyan, 1.3, Qt::FlatCap);
        Line(p, {13.7, 3}, {13.7, 10.5}, cyan, 1.3, Qt::FlatCap);
        p.save();
        for (QPointF c : {QPointF(4.6, 12.3), QPointF(12, 10.8)}) {
            // Each note head gets its own save and restore. Without them the second translate
            // would be added to the first move and tilt.
            p.save();
            p.translate(c);
            p.rotate(-20);
            FillStroke(
                p,
                [] {
                    // An ellipse added to a path has upright axes, so it is built around the
                    // origin and tilted by the painter's rotation.
                    QPainterPath e;
                    e.addEllipse(QPointF(0, 0), 2.4, 1.8);
                    return e;
                }(),
                cyan, QColor());
            p.restore();
        }
        p.restore();
    };
    d["photo"] = [](QPainter& p) {
        FillStroke(p, RoundRect(1.5, 4.5, 13, 9, 1.5), blue, blueDark);
        FillStroke(p, RoundRect(5, 2.5, 5, 3, 0.8), blueDark, blueDark);
        FillStroke(p, Circle(8, 9, 3), white, blueDark);
        FillStroke(p, Circle(8, 9, 1.4), blueLight, QColor());
        FillStroke(p, Circle(12.5, 6.5, 0.7), white, QColor());
    };
    d["history"] = [](QPainter& p) {
        Clock(p, 8.5, 8.5, 6, white, blueDark);
        QPainterPath arrow = Polygon({{0.5, 5.5}, {4.5, 5.5}, {1.5, 1.5}});
        FillStroke(p, arrow, blueDark, QColor());
    };
    d["cut"] = [](QPainter& p) {
        Line(p, {5.5, 1.5}, {10.5, 10}, greyDark, 1.4);
        Line(p, {10.5, 1.5}, {5.5, 10}, greyDark, 1.4);
        // The rings come after the blades to hide their ends: a blade stops about 2.2 units from
        // its ring's centre, inside the radius of 2.5.
        FillStroke(p, Circle(4.5, 12, 2.5), white, blueDark, 1.4);
        FillStroke(p, Circle(11.5, 12, 2.5), white, blueDark, 1.4);
    };
    d["news_history"] = [](QPainter& p) {
        Sheet(p, 1.5, 1.5, 10, 13, blueDark, true);
        Clock(p, 11.5, 11.5, 4, white, blueDark);
    };
    d["return"] = [](QPainter& p) {
        QPainterPath path;
        path.moveTo(13, 2.5);
        path.lineTo(13, 7);
        path.quadTo(13, 9.5, 10.5, 9.5);
        path.lineTo(4, 9.5);
        p.save();
        // The shaft is an open line, so it is stroked with an empty brush; a brush would also fill
        // the area inside the bend. Its end at x 4 is covered by the arrow head drawn afterwards.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(blueDark, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
        p.restore();
        QPainterPath head = Polygon({{1.5, 9.5}, {6, 5.8}, {6, 13.2}});
        FillStroke(p, head, blueDark, blueDark, 0.6);
    };
    d["message_green"] = [](QPainter& p) { MessageBubble(p, green, greenDark, BubbleMark::Lines); };
    d["collapsed"] = [](QPainter& p) {
        QPainterPath t = Polygon({{6, 4.5}, {10.5, 8}, {6, 11.5}});
        FillStroke(p, t, grey, grey, 0.8);
    };
    d["expanded"] = [](QPainter& p) {
        QPainterPath t = Polygon({{4.5, 6}, {11.5, 6}, {8, 10.5}});
        FillStroke(p, t, greyDark, greyDark, 0.8);
    };
    d["group_off"] = [](QPainter& p) { Group(p, greyLight, greyPale, grey); };
    d["group_on"] = [](QPainter& p) { Group(p, blue, blueLight, blueDark); };
    d["group_add"] = [](QPainter& p) {
        Folder(p, false, blue, blueDark);
        BadgePlus(p, green);
    };
    d["group_del"] = [](QPainter& p) {
        Folder(p, false, blue, blueDark);
        BadgeMinus(p, red);
    };
    d["group_rename"] = [](QPainter& p) {
        Folder(p, false, blue, blueDark);
        Pencil(p);
    };
    d["group"] = [](QPainter& p) { Folder(p, false, blue, blueDark); };
    d["group_open"] = [](QPainter& p) { Folder(p, true, blue, blueDark); };
    d["group_change"] = [](QPainter& p) {
        Folder(p, false, blue, blueDark);
        FillStroke(p, Circle(12, 12, 3.8), cyan, white, 1.0);
        Line(p, {10, 12}, {13.5, 12}, white, 1.3, Qt::FlatCap);
        QPainterPath head = Polygon({{14.4, 12}, {12.2, 10}, {12.2, 14}});
        FillStroke(p, head, white, QColor());
    };
    d["message_green_done"] = [](QPainter& p) { MessageBubble(p, green, greenDark, BubbleMark::Check); };
    d["message_blue_done"] = [](QPainter& p) { MessageBubble(p, blue, blueDark, BubbleMark::Check); };
    d["message_blue_unknown"] = [](QPainter& p) { MessageBubble(p, bluePale, blue, BubbleMark::Dots); };
    // Not in the skin's list: the chat view's marks of a message that waits for its next try
    // (a clock on it) and of one the service refused (a red "!").
    d["message_waiting"] = [](QPainter& p) {
        // The bubble is smaller than the default 13 by 9.5 to give room to the badge in the lower
        // right corner, which is painted over it.
        MessageBubble(p, bluePale, blue, BubbleMark::Dots, 0, 0, 11.5, 8.5);
        Clock(p, 11.5, 11.5, 4, yellow, yellowDark);
    };
    d["message_failed"] = [](QPainter& p) {
        MessageBubble(p, greyPale, grey, BubbleMark::Lines, 0, 0, 11.5, 8.5);
        FillStroke(p, Circle(11.5, 11.5, 4), red, redDark);
        Line(p, {11.5, 9.3}, {11.5, 12}, white, 1.5, Qt::FlatCap);
        FillStroke(p, Circle(11.5, 13.6, 0.8), white, QColor());
    };
    d["message_both"] = [](QPainter& p) { BothBubbles(p, green, greenDark, blue, blueDark); };
    d["message_both_fade"] = [](QPainter& p) { BothBubbles(p, greyPale, greyLight, greyLight, grey); };
    d["on"] = [](QPainter& p) { Check(p, 6.5, 11.5, 8.5, blueDark, 2.2); };
    return d;
}

} // namespace

void MakeIcons(const QString& root) {
    // Built once before the loop, since each call would create the whole table again.
    const QMap<QString, DrawFn> drawings = IconDrawings();
    for (const QString& name : SkinIconFileNames()) {
        const auto it = drawings.find(name);
        if (it == drawings.end()) {
            // A listed icon without a drawing ends the run with status 1, so the gap shows at
            // build time. Files written for earlier names stay on disk.
            std::fprintf(stderr, "no drawing for icon %s\n", qPrintable(name));
            std::exit(1);
        }
        SavePng(Render(16, 16, 1, *it), root + "/Images/Icons/" + name + ".png");
        // The same drawing is rendered again at double scale instead of enlarging the small
        // picture. The @2x suffix is the one Qt looks for on high-density screens.
        SavePng(Render(16, 16, 2, *it), root + "/Images/Icons/" + name + "@2x.png");
    }
}

// An unknown name yields a default-constructed DrawFn without any message, unlike MakeIcons, so
// callers must pass a name that IconDrawings has. The names outside the skin's list can be fetched
// here too.
DrawFn IconDrawing(const QString& name) {
    return IconDrawings().value(name);
}
