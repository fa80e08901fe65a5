// The default smiley pack "Vuvazev": small round faces with 2-6 frame loops, and _define.ini.
// Line k of _define.ini names picture "a"+k/26, "a"+k%26 ".gif". Codes are matched in list order
// and case-insensitively, so no code may contain an earlier one (":party:" would lose to ":P").
#include "uDraw.h"
#include "uGifWriter.h"
#include "uMakers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <QDir>
#include <QFile>
#include <QRadialGradient>

using namespace palette;

namespace {

// Canvas side in pixels. The drawing code uses literal coordinates for a 20 by 20 area centred on
// (10, 10), so changing this value alone resizes the canvas but not the faces.
constexpr int size = 20;
const QColor ink(0x5B, 0x3A, 0x1E), mouthDark(0x8A, 0x2F, 0x1B), tongue(0xF0, 0x7A, 0x86);
const QColor blush(0xFF, 0x7A, 0x7A, 110), tear(0x5B, 0xB8, 0xF0), heart(0xE8, 0x45, 0x4F);

// Placement and colours of one head. The offsets are in pixels and the angle is in degrees. The
// defaults give the yellow face at rest; a smiley that differs copies the base look and changes
// only the fields it needs.
struct Look {
    qreal dx = 0, dy = 0, angle = 0;
    QColor light{0xFF, 0xE6, 0x80}, fill{0xFF, 0xC8, 0x3A}, edge{0xD9, 0x93, 0x0A};
};

// Moves the painter, draws the disc and leaves the transform in place, so eyes and mouths drawn
// afterwards follow the head while still using resting coordinates. Draw the face first, and wrap
// it in save and restore when something later must stay fixed to the canvas.
void Face(QPainter& p, const Look& look) {
    // Moving the centre to the origin, rotating and moving back makes the head turn about its own
    // middle instead of the canvas corner. With dy = -1 and no angle, the point (10, 10) lands on
    // (10, 9).
    p.translate(10 + look.dx, 10 + look.dy);
    p.rotate(look.angle);
    p.translate(-10, -10);
    // The focal point (8, 7) lies up and left of the centre, which puts the light colour there as
    // a highlight.
    QRadialGradient g(QPointF(10, 10), 8.5, QPointF(8, 7));
    g.setColorAt(0, look.light);
    g.setColorAt(1, look.fill);
    // Half of this 1 pixel pen falls outside the 8.5 radius, so a resting face spans 1 to 19. That
    // leaves one pixel on each side for hops and shakes before the canvas edge cuts them off.
    p.setPen(QPen(look.edge, 1));
    p.setBrush(g);
    p.drawEllipse(QPointF(10, 10), 8.5, 8.5);
}

// h is the vertical radius, so the default eye is 3.2 high. The width is fixed, and callers change
// h alone to widen or narrow the eye.
void Eye(QPainter& p, qreal x, qreal y, qreal h = 1.6) {
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QPointF(x, y), 1.1, h);
}
// Shifts both eyes together, which makes the face look in that direction without moving the head.
void Eyes(QPainter& p, qreal dx = 0, qreal dy = 0) {
    Eye(p, 7 + dx, 8 + dy);
    Eye(p, 13 + dx, 8 + dy);
}
// Clears the brush first, because drawPath would otherwise fill the area under an open curve with
// whatever brush the previous shape left behind.
void Stroke(QPainter& p, const QPainterPath& path, const QColor& c = ink, qreal w = 1.2) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
}
// A happy eye arches upwards: its ends sit at y + 0.6 and the control point at y - 1.4, so the
// middle of the curve reaches y - 0.4. The other kind sags by only 0.2 and reads as a nearly flat
// lid.
void ClosedEye(QPainter& p, qreal x, qreal y, bool happy) {
    QPainterPath path;
    path.moveTo(x - 1.6, y + (happy ? 0.6 : 0));
    path.quadTo(x, y + (happy ? -1.4 : 0.4), x + 1.6, y + (happy ? 0.6 : 0));
    Stroke(p, path);
}
// Open eyes, or shut in a blink frame.
void BlinkingEyes(QPainter& p, bool shut) {
    if (!shut) {
        Eyes(p);
        return;
    }
    ClosedEye(p, 7, 8, false);
    ClosedEye(p, 13, 8, false);
}
// A quadratic curve gets only halfway to its control point, so depth is doubled to make the lowest
// point land at y + depth. The defaults put the corners at 12 and the bottom at 14.5.
void Smile(QPainter& p, qreal width = 4.5, qreal depth = 2.5, qreal y = 12) {
    QPainterPath path;
    path.moveTo(10 - width, y);
    path.quadTo(10, y + depth * 2, 10 + width, y);
    Stroke(p, path);
}
// y is the height of the mouth corners. The middle rises by half of 3.5, so the default runs from
// 14.5 up to 12.75.
void Frown(QPainter& p, qreal y = 14.5) {
    QPainterPath path;
    path.moveTo(6.5, y);
    path.quadTo(10, y - 3.5, 13.5, y);
    Stroke(p, path);
}
// open scales only the height of the mouth, and the upper lip stays at y. With y = 11, a value of
// 1.0 puts the bottom at 17 and 0.8 puts it at 15.8.
void Grin(QPainter& p, qreal open = 1.0, qreal y = 11) {
    QPainterPath mouth;
    mouth.moveTo(5.5, y);
    mouth.lineTo(14.5, y);
    mouth.quadTo(14.5, y + 6 * open, 10, y + 6 * open);
    mouth.quadTo(5.5, y + 6 * open, 5.5, y);
    FillStroke(p, mouth, mouthDark, ink, 0.8);
    // Teeth and tongue are plain shapes larger than the mouth, so they are clipped to its outline.
    // The tongue is centred on the bottom edge and shows only its upper part. Without the restore,
    // the clip would also cut whatever the caller draws next.
    p.save();
    p.setClipPath(mouth);
    p.fillRect(QRectF(5, y, 10, 1.6), white);
    p.setPen(Qt::NoPen);
    p.setBrush(tongue);
    p.drawEllipse(QPointF(10, y + 6 * open), 3, 2.2);
    p.restore();
}
void OMouth(QPainter& p, qreal r, qreal y = 13.5) {
    p.setPen(QPen(ink, 0.8));
    p.setBrush(mouthDark);
    p.drawEllipse(QPointF(10, y), r * 0.8, r);
}
void Blush(QPainter& p, int alpha = 110) {
    p.setPen(Qt::NoPen);
    p.setBrush(WithAlpha(blush, alpha));
    p.drawEllipse(QPointF(5, 11.5), 2, 1.2);
    p.drawEllipse(QPointF(15, 11.5), 2, 1.2);
}
// Runs from the bottom tip up the left lobe to the notch, then back down the right lobe with
// mirrored control points. With s = 2 the tip is 1.8 below cy and the notch 0.7 above it. Keep
// both curves mirrored when changing one.
QPainterPath HeartPath(qreal cx, qreal cy, qreal s) {
    QPainterPath path;
    path.moveTo(cx, cy + s * 0.9);
    path.cubicTo(cx - s * 1.4, cy - s * 0.1, cx - s * 0.6, cy - s * 1.1, cx, cy - s * 0.35);
    path.cubicTo(cx + s * 0.6, cy - s * 1.1, cx + s * 1.4, cy - s * 0.1, cx, cy + s * 0.9);
    return path;
}
void Heart(QPainter& p, qreal cx, qreal cy, qreal s) {
    FillStroke(p, HeartPath(cx, cy, s), heart, QColor());
}
// The tip is at cy - 2s and the round bottom reaches cy + 1.8s, so cy is not the top of the drop.
void Drop(QPainter& p, qreal cx, qreal cy, qreal s, const QColor& c = tear) {
    QPainterPath path;
    path.moveTo(cx, cy - 2 * s);
    path.quadTo(cx + 1.4 * s, cy, cx + 1.2 * s, cy + 0.6 * s);
    // The first curve ends exactly where this arc starts, at the right side of its circle;
    // otherwise arcTo would add a connecting line. Qt counts positive angles counterclockwise, so
    // -180 sweeps through the bottom to the left side.
    path.arcTo(QRectF(cx - 1.2 * s, cy - 0.6 * s, 2.4 * s, 2.4 * s), 0, -180);
    path.quadTo(cx - 1.4 * s, cy, cx, cy - 2 * s);
    FillStroke(p, path, c, QColor());
}
void Brows(QPainter& p, qreal tilt) {
    Line(p, {5, 5.5 - tilt}, {8.5, 6 + tilt}, ink, 1.2);
    Line(p, {15, 5.5 - tilt}, {11.5, 6 + tilt}, ink, 1.2);
}
// x and y give the centre of the note head. The stem rises 4 pixels above it, so leave that much
// room over y.
void Note(QPainter& p, qreal x, qreal y) {
    Line(p, {x + 1, y - 4}, {x + 1, y}, ink, 0.9, Qt::FlatCap);
    Line(p, {x + 1, y - 4}, {x + 2.6, y - 3}, ink, 0.9);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QPointF(x, y), 1.2, 0.9);
}
// x and y give the top left corner and s the side of the square that the letter fills.
void Z(QPainter& p, qreal x, qreal y, qreal s, int alpha) {
    QPainterPath path;
    path.moveTo(x, y);
    path.lineTo(x + s, y);
    path.lineTo(x, y + s);
    path.lineTo(x + s, y + s);
    Stroke(p, path, WithAlpha(blueDark, alpha), 1.0);
}
void Star(QPainter& p, qreal cx, qreal cy, qreal r, const QColor& c) {
    QPainterPath path;
    // Ten points 36 degrees apart alternate between the outer radius and 45 percent of it. The
    // walk starts at -90 degrees, which is straight up because y grows downwards, so the star
    // stands on two points.
    for (int i = 0; i < 10; ++i) {
        const qreal a = -M_PI / 2 + i * M_PI / 5, rr = i % 2 ? r * 0.45 : r;
        const QPointF pt(cx + rr * std::cos(a), cy + rr * std::sin(a));
        i == 0 ? path.moveTo(pt) : path.lineTo(pt);
    }
    path.closeSubpath();
    FillStroke(p, path, c, QColor());
}

// One picture of the pack. The length of delays is also the frame count, and draw receives frame
// numbers from 0 to that length minus one.
struct Smiley {
    QString codes;
    QList<int> delays; // one per frame, hundredths of a second
    std::function<void(QPainter&, int)> draw;
};

// The position in this list decides both the matching priority and the file name, so inserting an
// entry in the middle renames the pictures of all entries after it.
QList<Smiley> Pack() {
    // Each lambda captures this by value, which it must, since the lambdas are called after this
    // function has returned.
    const Look base;
    QList<Smiley> s;
    // The open eyes hold for 2.2 seconds and the blink lasts 0.12.
    s.append({":) :-) =)", {220, 12}, [=](QPainter& p, int f) {
                  Face(p, base);
                  BlinkingEyes(p, f != 0);
                  Smile(p);
              }});
    s.append({";) ;-)", {100, 60}, [=](QPainter& p, int f) {
                  Face(p, base);
                  Eye(p, 7, 8);
                  if (f == 0)
                      Eye(p, 13, 8);
                  else
                      ClosedEye(p, 13, 8.3, true);
                  Smile(p, 4.5, f == 0 ? 2.2 : 2.8);
              }});
    // The mouth opens wider on odd frames, but only frame 1 lifts the head. Frame 3 keeps the wide
    // grin at rest for 0.6 seconds before the loop restarts.
    s.append({":D :-D =D", {18, 18, 18, 60}, [=](QPainter& p, int f) {
                  Look l = base;
                  l.dy = f == 1 ? -1 : 0;
                  Face(p, l);
                  ClosedEye(p, 7, 7.5, true);
                  ClosedEye(p, 13, 7.5, true);
                  Grin(p, f % 2 ? 1.0 : 0.85, 10.5);
              }});
    s.append({":( :-( =(", {120, 40, 40}, [=](QPainter& p, int f) {
                  Face(p, base);
                  Eyes(p, 0, 0.5);
                  Frown(p);
                  // The first frame has no tear; then it slides down the cheek, at 12.2 in frame 1
                  // and 13.4 in frame 2.
                  if (f > 0)
                      Drop(p, 5.5, 11 + f * 1.2, 0.9);
              }});
    s.append({":P :-P", {30, 30, 30, 30}, [=](QPainter& p, int f) {
                  Face(p, base);
                  Eyes(p);
                  Line(p, {6, 12}, {14, 12}, ink, 1.2);
                  // The tongue goes middle, left, middle, right, and is 0.6 longer on the two side
                  // frames. It is drawn after the mouth line so that it covers it.
                  const qreal x = 10 + (f == 1 ? -1 : f == 3 ? 1 : 0);
                  QPainterPath t = RoundRect(x - 2.2, 11.6, 4.4, 4.2 + (f % 2 ? 0.6 : 0), 2);
                  FillStroke(p, t, tongue, mouthDark, 0.8);
                  Line(p, {x, 12.4}, {x, 14.2}, mouthDark, 0.6);
              }});
    s.append({":O :-O", {100, 25, 60}, [=](QPainter& p, int f) {
                  Face(p, base);
                  Eye(p, 7, 7.5, f == 0 ? 1.6 : 2);
                  Eye(p, 13, 7.5, f == 0 ? 1.6 : 2);
                  OMouth(p, f == 0 ? 1.6 : f == 1 ? 2.4 : 3);
              }});
    s.append({":'( ;-(", {22, 22, 22}, [=](QPainter& p, int f) {
                  Face(p, base);
                  ClosedEye(p, 7, 8.5, false);
                  ClosedEye(p, 13, 8.5, false);
                  Frown(p, 15);
                  // Two drops per eye make the stream look endless. The large one falls through
                  // 10.5, 12.5 and 14.5; when the loop restarts, the small one is at 14.5 and
                  // carries on to 16.5, then reappears at 12.5 behind the large one.
                  for (qreal x : {5.5, 14.5}) {
                      Drop(p, x, 10.5 + f * 2, 0.8);
                      Drop(p, x, 10.5 + ((f + 1) % 3) * 2 + 2, 0.6);
                  }
              }});
    s.append({":* :-*", {60, 25, 25, 25}, [=](QPainter& p, int f) {
                  Face(p, base);
                  ClosedEye(p, 7, 8, true);
                  Eye(p, 13, 8);
                  // Two curves bulging to the right, one above the other, form puckered lips in
                  // the shape of a 3.
                  QPainterPath lips;
                  lips.moveTo(9, 11.5);
                  lips.quadTo(11.5, 12.5, 9, 13.5);
                  lips.quadTo(11.5, 14.5, 9, 15.5);
                  Stroke(p, lips, heart, 1.3);
                  // The heart rises, drifts right and grows, from (14.7, 10.5) with size 1.8 in
                  // frame 1 to (16.1, 5.5) with size 2.4 in frame 3.
                  if (f > 0)
                      Heart(p, 14 + f * 0.7, 13 - f * 2.5, 1.5 + f * 0.3);
              }});
    s.append({"B-) 8-)", {120, 8, 8, 8}, [=](QPainter& p, int f) {
                  Face(p, base);
                  const QColor glass(0x2B, 0x2F, 0x36);
                  FillStroke(p, RoundRect(3.5, 6, 5.5, 4, 1.5), glass, QColor());
                  FillStroke(p, RoundRect(11, 6, 5.5, 4, 1.5), glass, QColor());
                  Line(p, {2.5, 7}, {17.5, 7}, glass, 1.1, Qt::FlatCap);
                  // A slanted glint crosses the glasses in the three short frames, starting at x =
                  // 7, 10.5 and 14. Each step keeps the 2 pixel wide line almost entirely on a
                  // lens.
                  if (f > 0) {
                      const qreal x = 3.5 + f * 3.5;
                      Line(p, {x, 9.6}, {x + 2, 6.4}, WithAlpha(white, 200), 1.0);
                  }
                  Smile(p, 3.5, 1.8, 13);
              }});
    s.append({":@ :-@ :angry:", {30, 30}, [=](QPainter& p, int f) {
                  Look l = base;
                  l.fill = f ? QColor(0xF2, 0x6B, 0x4A) : QColor(0xFF, 0x9E, 0x3D);
                  l.light = f ? QColor(0xFF, 0x9A, 0x7A) : QColor(0xFF, 0xCF, 0x7A);
                  l.edge = QColor(0xB8, 0x4A, 0x1E);
                  // The head jumps one pixel between the two frames, which together with the
                  // redder colour reads as shaking.
                  l.dx = f ? 0.5 : -0.5;
                  Face(p, l);
                  Brows(p, 1.2);
                  Eyes(p, 0, 0.8);
                  Frown(p, 15);
              }});
    s.append({":-/ :-\\ :confused:", {60, 60}, [=](QPainter& p, int f) {
                  Face(p, base);
                  Eye(p, 7, 8);
                  Eye(p, 13, 8, f ? 1.3 : 1.6);
                  // Flips the slant of the mouth: frame 0 runs from 11.8 on the left down to 14.2
                  // on the right, and frame 1 the other way round.
                  const qreal a = f ? 1.2 : -1.2;
                  Line(p, {6.5, 13 + a}, {13.5, 13 - a}, ink, 1.2);
              }});
    s.append({":| :-|", {200, 12}, [=](QPainter& p, int f) {
                  Face(p, base);
                  BlinkingEyes(p, f != 0);
                  Line(p, {6.5, 13}, {13.5, 13}, ink, 1.2);
              }});
    s.append({":love: *_*", {25, 25}, [=](QPainter& p, int f) {
                  Face(p, base);
                  Heart(p, 6.8, 7.8, f ? 2.3 : 1.9);
                  Heart(p, 13.2, 7.8, f ? 2.3 : 1.9);
                  Smile(p, 4, 2.4);
              }});
    s.append({"xD :lol:", {14, 14}, [=](QPainter& p, int f) {
                  Look l = base;
                  l.dy = f ? -0.8 : 0.5;
                  Face(p, l);
                  // Both eyes share one path; the second moveTo starts a new stroke so that no
                  // line joins them across the nose.
                  QPainterPath eyes;
                  eyes.moveTo(5.5, 6.5);
                  eyes.lineTo(8, 8);
                  eyes.lineTo(5.5, 9.5);
                  eyes.moveTo(14.5, 6.5);
                  eyes.lineTo(12, 8);
                  eyes.lineTo(14.5, 9.5);
                  Stroke(p, eyes);
                  Grin(p, f ? 1.0 : 0.8, 10.8);
              }});
    s.append({":$ :-$ :shy:", {40, 40}, [=](QPainter& p, int f) {
                  Face(p, base);
                  Blush(p, f ? 170 : 90);
                  ClosedEye(p, 7, 8.5, true);
                  ClosedEye(p, 13, 8.5, true);
                  Smile(p, 2.5, 1.2, 13);
              }});
    s.append({":angel:", {40, 40, 40, 40}, [=](QPainter& p, int f) {
                  const qreal bob = f == 1 || f == 2 ? -0.8 : 0;
                  Look l = base;
                  // The head sits one pixel lower to make room for the halo.
                  l.dy = 1;
                  p.save();
                  Face(p, l);
                  ClosedEye(p, 7, 8.5, true);
                  ClosedEye(p, 13, 8.5, true);
                  Smile(p, 3.5, 2, 12);
                  // Undoes the shift made by the face, so the halo is placed in canvas coordinates
                  // and bobs independently of the head.
                  p.restore();
                  p.save();
                  p.setPen(QPen(QColor(0xF2, 0xB8, 0x1C), 1.3));
                  p.setBrush(Qt::NoBrush);
                  p.drawEllipse(QPointF(10, 1.8 + bob), 5, 1.4);
                  p.restore();
              }});
    s.append({":evil: ]:->", {35, 35}, [=](QPainter& p, int f) {
                  Look l = base;
                  l.fill = QColor(0xB0, 0x5C, 0xD6);
                  l.light = QColor(0xD2, 0x98, 0xEE);
                  l.edge = QColor(0x6E, 0x2F, 0x8C);
                  l.dy = 1;
                  Face(p, l);
                  // side mirrors every x offset around the middle, so one outline serves both
                  // horns. They are drawn inside the face's transform and move down with it; frame
                  // 1 lowers the tips by 0.6.
                  for (int side : {-1, 1}) {
                      QPainterPath horn;
                      horn.moveTo(10 + side * 3.5, 2.3);
                      horn.quadTo(10 + side * 6.5, 1.5, 10 + side * 7, -1.5 + (f ? 0.6 : 0));
                      horn.quadTo(10 + side * 7.2, 2.5, 10 + side * 6.5, 4);
                      horn.closeSubpath();
                      FillStroke(p, horn, QColor(0x6E, 0x2F, 0x8C), QColor());
                  }
                  Brows(p, 1.0);
                  Eyes(p, 0, 0.6);
                  Smile(p, 4.5, f ? 2.8 : 2.2, 11.5);
              }});
    s.append({":sleep: |-)", {45, 45, 45}, [=](QPainter& p, int f) {
                  Face(p, base);
                  ClosedEye(p, 7, 8.5, false);
                  ClosedEye(p, 13, 8.5, false);
                  OMouth(p, 1.2, 14);
                  // The large letter climbs one pixel per frame, from 3.5 to 1.5. The smaller,
                  // paler one joins from frame 1 and rises more slowly, at 1.1 and then 0.7.
                  Z(p, 14, 3.5 - f, 2.5, 255);
                  if (f > 0)
                      Z(p, 16.2, 0.5 - f * 0.4 + 1, 1.8, 160);
              }});
    s.append({"O_O :shock:", {80, 20}, [=](QPainter& p, int f) {
                  Face(p, base);
                  const qreal r = f ? 2.8 : 2.4;
                  // Only the white of the eye grows in the second frame; the pupil keeps its
                  // radius, which makes the stare look wider.
                  for (qreal x : {6.8, 13.2}) {
                      FillStroke(p, Circle(x, 7.8, r), white, ink, 0.8);
                      FillStroke(p, Circle(x, 7.8, 1.0), ink, QColor());
                  }
                  OMouth(p, 2, 14);
              }});
    s.append({":sick: :-&", {40, 40}, [=](QPainter& p, int f) {
                  Look l = base;
                  l.fill = QColor(0xA8, 0xD0, 0x5A);
                  l.light = QColor(0xD4, 0xEC, 0x9A);
                  l.edge = QColor(0x6C, 0x93, 0x2A);
                  // The head rocks 6 degrees each way, and the features below tilt along because
                  // the face leaves its rotation on the painter.
                  l.angle = f ? 6 : -6;
                  Face(p, l);
                  ClosedEye(p, 7, 8, false);
                  ClosedEye(p, 13, 8, false);
                  QPainterPath wave;
                  wave.moveTo(6, 13.5);
                  wave.quadTo(7.75, 12, 9.5, 13.5);
                  wave.quadTo(11.25, 15, 13, 13.5);
                  wave.quadTo(13.8, 12.8, 14.2, 13);
                  Stroke(p, wave);
              }});
    s.append({":nerd: 8-|", {150, 12}, [=](QPainter& p, int f) {
                  Face(p, base);
                  BlinkingEyes(p, f != 0);
                  // The rims are drawn over the eyes and stay unfilled so that the blink shows
                  // through. With radius 2.6 their inner edges are at 9.6 and 10.4, exactly the
                  // ends of the bridge below.
                  FillStroke(p, Circle(7, 8, 2.6), QColor(), ink, 0.9);
                  FillStroke(p, Circle(13, 8, 2.6), QColor(), ink, 0.9);
                  Line(p, {9.6, 8}, {10.4, 8}, ink, 0.9);
                  Smile(p, 3, 1.5, 13);
                  // The tooth starts at 14.4, just above the lowest point of the smile at 14.5, so
                  // it hangs from the lip. It must come after the smile to cover it.
                  p.fillRect(QRectF(9.1, 14.4, 1.8, 1.4), white);
              }});
    s.append({":think: :-?", {60, 40, 40}, [=](QPainter& p, int f) {
                  Face(p, base);
                  Eyes(p, 1, -1);
                  Line(p, {7.5, 13.5}, {12, 12.8}, ink, 1.2);
                  if (f > 0) {
                      // Drawing text in Qt needs a running QGuiApplication. If this font is not
                      // installed, Qt substitutes another, so the look of the question mark can
                      // depend on the machine.
                      QFont font(QStringLiteral("DejaVu Sans"));
                      font.setPixelSize(f == 1 ? 6 : 7);
                      font.setBold(true);
                      p.setFont(font);
                      p.setPen(blueDark);
                      p.drawText(QRectF(13, -1, 7, 8), Qt::AlignCenter, QStringLiteral("?"));
                  }
              }});
    // Must stay ahead of the next entry, whose first code is the beginning of this one; in the
    // other order the shorter code would match first and leave the apostrophe as text.
    s.append({"^_^' :sweat:", {40, 40, 40}, [=](QPainter& p, int f) {
                  Face(p, base);
                  ClosedEye(p, 7, 8.3, true);
                  ClosedEye(p, 13, 8.3, true);
                  Smile(p, 3.8, 1.8);
                  Drop(p, 15.5, 4.5 + f * 0.8, 1.0);
              }});
    s.append({"^_^ ^^", {30, 30}, [=](QPainter& p, int f) {
                  Look l = base;
                  l.dy = f ? -0.8 : 0.4;
                  Face(p, l);
                  ClosedEye(p, 7, 8.3, true);
                  ClosedEye(p, 13, 8.3, true);
                  Blush(p, 80);
                  Smile(p, 3.8, 2.2);
              }});
    s.append({":whistle:", {35, 35, 35}, [=](QPainter& p, int f) {
                  Face(p, base);
                  Eyes(p, -0.8, -0.6);
                  OMouth(p, 1.1, 13.5);
                  // The note floats away from the mouth, from (14.5, 12) to (15.3, 7) over the
                  // three frames.
                  Note(p, 14.5 + f * 0.4, 12 - f * 2.5);
              }});
    s.append({":yes:", {22, 22}, [=](QPainter& p, int f) {
                  Look l = base;
                  // The features move further than the head: in the low frame the eyes and mouth
                  // drop another 0.8 on the face, so the head seems to tilt forward instead of
                  // just sliding.
                  l.dy = f ? 1 : -0.6;
                  Face(p, l);
                  Eyes(p, 0, f ? 0.8 : 0);
                  Smile(p, 3.8, 2, f ? 12.8 : 12);
              }});
    s.append({":no:", {18, 18, 18, 18}, [=](QPainter& p, int f) {
                  Look l = base;
                  // Frames go middle, left, middle, right, so the loop swings evenly. The eyes
                  // shift one more pixel in the same direction, which makes the head appear to
                  // turn.
                  l.dx = f == 1 ? -1.2 : f == 3 ? 1.2 : 0;
                  Face(p, l);
                  const qreal look = f == 1 ? -1 : f == 3 ? 1 : 0;
                  Eyes(p, look, 0);
                  Frown(p, 14.5);
              }});
    s.append({":rofl:", {12, 12, 12, 12}, [=](QPainter& p, int f) {
                  Look l = base;
                  // Quarter turns at 0, 90, 180 and 270 degrees close the circle when the loop
                  // restarts, giving one full roll in 0.48 seconds. The tear is drawn in the same
                  // transform and rolls along.
                  l.angle = f * 90;
                  Face(p, l);
                  ClosedEye(p, 7, 7.5, true);
                  ClosedEye(p, 13, 7.5, true);
                  Grin(p, 1.0, 10.5);
                  Drop(p, 4.5, 10, 0.7);
              }});
    s.append({":star:", {30, 30, 30}, [=](QPainter& p, int f) {
                  Face(p, base);
                  const QColor gold(0xF2, 0xA5, 0x1C);
                  // The eyes twinkle in turn: the left star grows in frame 1, the right one in
                  // frame 2, and both are small in frame 0.
                  Star(p, 6.8, 8, f == 1 ? 3.2 : 2.7, gold);
                  Star(p, 13.2, 8, f == 2 ? 3.2 : 2.7, gold);
                  Grin(p, 0.8, 11.5);
              }});
    s.append({":yay:", {25, 25, 25}, [=](QPainter& p, int f) {
                  Look l = base;
                  l.dy = 1.2;
                  p.save();
                  Face(p, l);
                  ClosedEye(p, 7, 8.5, true);
                  ClosedEye(p, 13, 8.5, true);
                  Grin(p, 0.8, 11.5);
                  // Hat and confetti use canvas coordinates, so the lowered head must not shift
                  // them.
                  p.restore();
                  QPainterPath hat = Polygon({{6.5, 3.5}, {10, -1.5}, {13.5, 3.5}});
                  FillStroke(p, hat, blue, blueDark, 0.6);
                  FillStroke(p, Circle(10, -0.5, 1), red, QColor());
                  const QColor confetti[3] = {red, green, cyan};
                  for (int i = 0; i < 3; ++i) {
                      // Each piece keeps its column at x = 2, 9.5 or 17 and steps through y = 2,
                      // 4.5 and 7, then wraps to the top. Adding i puts the pieces at different
                      // heights, and the modulus matches the three frames so that the loop has no
                      // jump.
                      const qreal x = 2 + i * 7.5, y = 2 + ((f + i) % 3) * 2.5;
                      FillStroke(p, RoundRect(x, y, 1.6, 1.6, 0.3), confetti[i], QColor());
                  }
              }});
    s.append({":hi: :wave:", {20, 20, 20, 20}, [=](QPainter& p, int f) {
                  Look l = base;
                  l.dx = -1;
                  p.save();
                  Face(p, l);
                  Eyes(p);
                  Smile(p, 4, 2.2);
                  p.restore();
                  p.save();
                  // The origin moves to the hand, so the rotation below swings it about its own
                  // middle and the fingers can use small offsets around zero. Negative angles turn
                  // it counterclockwise.
                  p.translate(16.5, 14.5);
                  p.rotate(f == 1 ? -20 : f == 3 ? 20 : 0);
                  FillStroke(p, RoundRect(-2, -2.5, 4, 4.5, 1.6), QColor(0xFF, 0xD9, 0x66),
                             QColor(0xD9, 0x93, 0x0A), 0.8);
                  for (int k = 0; k < 3; ++k)
                      Line(p, {-1.3 + k * 1.3, -2.5}, {-1.3 + k * 1.3, -4.5}, QColor(0xD9, 0x93, 0x0A), 0.9);
                  p.restore();
              }});
    s.append({":roll:", {25, 25, 25, 25}, [=](QPainter& p, int f) {
                  Face(p, base);
                  // Pupil offsets per frame: left, up, right, down. The tables are indexed
                  // directly by the frame number, so they need at least as many entries as this
                  // smiley has delays.
                  static const qreal ox[4] = {-0.9, 0, 0.9, 0}, oy[4] = {0, -0.9, 0, 0.6};
                  for (qreal x : {7.0, 13.0}) {
                      FillStroke(p, Circle(x, 8, 2.2), white, ink, 0.7);
                      FillStroke(p, Circle(x + ox[f], 8 + oy[f], 0.9), ink, QColor());
                  }
                  Line(p, {7, 13.5}, {13, 13.5}, ink, 1.2);
              }});
    return s;
}

} // namespace

// Renders every smiley in list order, writes one GIF for each and the code list at the end.
// Existing files of the same name are overwritten, and a failed write ends the program with exit
// code 1.
void MakeSmileys(const QString& root) {
    const QString folder = root + "/Smiles/Vuvazev/";
    // Creates missing parent folders as well and accepts an existing one. The result is not
    // checked here; a folder that could not be created shows up when the first picture fails to
    // open.
    QDir().mkpath(folder);
    QByteArray define;
    const QList<Smiley> pack = Pack();
    for (int k = 0; k < pack.size(); ++k) {
        const Smiley& smiley = pack[k];
        QList<TGifFrame> frames;
        for (int f = 0; f < smiley.delays.size(); ++f)
            frames.append({Render(size, size, 1, [&](QPainter& p) { smiley.draw(p, f); }), smiley.delays[f]});
        // Two letters count in base 26: k = 0 gives aa, 25 gives az and 26 gives ba. The first
        // letter stays within a to z for up to 676 smileys.
        const QString name = QString("%1%2.gif").arg(QChar('a' + k / 26)).arg(QChar('a' + k % 26));
        QFile file(folder + name);
        if (!file.open(QIODevice::WriteOnly) || file.write(EncodeGif(frames)) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            std::exit(1);
        }
        // Adds exactly one line per picture, in the same order as the names, since the line number
        // is the only link between codes and file. Codes must fit Latin-1, because toLatin1 does
        // not preserve other characters.
        define += smiley.codes.toLatin1() + "\r\n";
    }
    // The list is written last, so a picture that fails ends the run before the list is touched.
    QFile file(folder + "_define.ini");
    if (!file.open(QIODevice::WriteOnly) || file.write(define) < 0)
        std::exit(1);
}
