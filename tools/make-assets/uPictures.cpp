// Backgrounds, placeholders and the windows' own pictures (everything but icons and smileys).
#include "uDraw.h"
#include "uGifWriter.h"
#include "uMakers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QLinearGradient>
#include <QRadialGradient>

using namespace palette;

namespace {

// Set by MakePictures before any picture is made, because all the paths below are built from it.
// It is joined with a slash, so relative names start without one.
QString root;

void Save(const QImage& image, const QString& relative) {
    SavePng(image, root + "/" + relative);
}

void SaveGif(const QList<TGifFrame>& frames, const QString& relative) {
    // QFile::open does not create folders, so the target's folder is made first.
    QDir().mkpath(QFileInfo(root + "/" + relative).absolutePath());
    QFile file(root + "/" + relative);
    // The frames are encoded after the file has opened, and a write result of -1 counts as failure
    // too. Either case ends the program with status 1. No matte is passed, so half-transparent
    // pixels are laid over the default white.
    if (!file.open(QIODevice::WriteOnly) || file.write(EncodeGif(frames)) < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
}

// Both ends have the same x, so the colour changes with y alone. y0 and y1 are painter coordinates
// and not relative to the shape being filled: a card from 5 to 59 must pass those numbers. Beyond
// the ends the end colours continue.
QBrush VGradient(qreal y0, qreal y1, const QColor& top, const QColor& bottom) {
    QLinearGradient g(0, y0, 0, y1);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

// A horizontal strip tile: a soft vertical gradient with a hairline at the bottom (or top).
QImage StripTile(int h, const QColor& top, const QColor& bottom, const QColor& line, bool lineAtTop) {
    // All columns of the tile are alike, so it can be repeated sideways without a seam and the
    // width of 8 is free to change.
    return Render(8, h, 1, [&](QPainter& p) {
        p.fillRect(QRectF(0, 0, 8, h), VGradient(0, h, top, bottom));
        // Painted over the gradient as one full pixel row. With a height of 24 and the line at the
        // bottom it fills row 23.
        p.fillRect(QRectF(0, lineAtTop ? 0 : h - 1, 8, 1), line);
    });
}

// ---- lists and cards

void RowBackgrounds() {
    Save(Render(20, 20, 1,
                [](QPainter& p) {
                    FillStroke(p, RoundRect(0.5, 0.5, 19, 19, 3), QColor(0xEE, 0xF5, 0xFD),
                               QColor(0xC9, 0xDF, 0xF6));
                }),
         "Images/list_hover.png");
    Save(Render(20, 20, 1,
                [](QPainter& p) {
                    p.setPen(QPen(QColor(0x8F, 0xBD, 0xEB), 1));
                    p.setBrush(VGradient(0, 20, QColor(0xDD, 0xEC, 0xFB), QColor(0xC4, 0xDC, 0xF6)));
                    // The half-pixel inset puts the middle of the 1-pixel pen on pixel centres, so
                    // the border fills whole pixels 0 and 19. At whole coordinates antialiasing
                    // would smear it over two rows.
                    p.drawRoundedRect(QRectF(0.5, 0.5, 19, 19), 3, 3);
                    Line(p, {2.5, 1.5}, {17.5, 1.5}, WithAlpha(white, 160), 1, Qt::FlatCap);
                }),
         "Images/list_selected.png");

    QImage tile(64, 64, QImage::Format_RGB32);
    tile.fill(QColor(0xF7, 0xFA, 0xFE));
    // Dots stand 8 apart, and every second row is shifted by 4: row 0 starts at x 0, row 8 at x 4.
    // The pattern repeats after 8 pixels across and 16 down, both divisors of 64, so the tile
    // joins with itself. Another size must keep that.
    for (int y = 0; y < 64; y += 8)
        for (int x = (y / 8 % 2) * 4; x < 64; x += 8)
            tile.setPixelColor(x, y, QColor(0xE8, 0xF0, 0xFA));
    // Bypasses Save because this one is a BMP. QImage::save does not create folders, so Images has
    // to exist by now.
    if (!tile.save(root + "/Images/blue_background.bmp", "BMP"))
        std::exit(1);
}

void GlassPopup() {
    // 15-pixel margins: a soft shadow in the outer 5 pixels, the card from 5 to size - 5.
    Save(Render(64, 64, 1,
                [](QPainter& p) {
                    // Five translucent layers, each inside the one before, add up to a shadow that
                    // darkens towards the card. The alphas are 6, 11, 16, 21 and 26, and the
                    // corner radius falls from 8 to 6. The layers start 1 pixel lower than they
                    // are inset at the sides, so the shadow falls downwards.
                    for (int i = 0; i < 5; ++i)
                        FillStroke(p, RoundRect(i + 0.5, i + 1.5, 63 - 2 * i, 62 - 2 * i, 8 - i * 0.5),
                                   WithAlpha(QColor(0x1B, 0x3A, 0x5C), 6 + i * 5), QColor());
                    // Border and fill are slightly transparent (alpha 230, and 246 down to 238),
                    // so the shadow layers under the card tint it a little.
                    p.setPen(QPen(QColor(0x9F, 0xC5, 0xEC, 230), 1));
                    p.setBrush(VGradient(5, 59, QColor(255, 255, 255, 246), QColor(0xEE, 0xF5, 0xFD, 238)));
                    p.drawRoundedRect(QRectF(5.5, 5.5, 53, 53), 5, 5);
                    Line(p, {9, 6.5}, {55, 6.5}, WithAlpha(white, 255), 1, Qt::FlatCap);
                }),
         "Images/glass_popup.png");
}

// ---- placeholders

void Placeholders() {
    Save(Render(50, 50, 1,
                [](QPainter& p) {
                    p.fillRect(QRectF(0, 0, 50, 50), VGradient(0, 50, bluePale, blueLight));
                    p.save();
                    // The move comes before the scaling, so (25, 9) counts in pixels; in the other
                    // order it would be multiplied by 2.6.
                    p.translate(25, 9);
                    p.scale(2.6, 2.6);
                    FillStroke(p, Person(0, 0), white, QColor());
                    p.restore();
                }),
         "Images/user.png");
    Save(Render(40, 30, 1,
                [](QPainter& p) {
                    p.fillRect(QRectF(0, 0, 40, 30),
                               VGradient(0, 30, QColor(0x5D, 0x69, 0x76), greyDark.darker(130)));
                    FillStroke(p, Circle(20, 15, 8), WithAlpha(white, 60), WithAlpha(white, 200));
                    // The triangle's centre of gravity, at x 19.8, sits on the circle's centre,
                    // and not the middle of its bounding box, which is 21. That keeps it from
                    // looking shifted to the left.
                    QPainterPath play = Polygon({{17.5, 11}, {24.5, 15}, {17.5, 19}});
                    FillStroke(p, play, white, QColor());
                }),
         "Images/novideo.png");
    Save(Render(60, 60, 1,
                [](QPainter& p) {
                    p.fillRect(QRectF(0, 0, 60, 60), greyPale);
                    FillStroke(p, RoundRect(12.5, 16.5, 35, 27, 2), white, greyLight, 1.5);
                    FillStroke(p, Circle(38, 24, 3), greyLight, QColor());
                    // The base at y 42 stays just above the frame's lower edge at 43.5.
                    QPainterPath hills = Polygon({{14, 42}, {24, 29}, {31, 37}, {35, 33}, {46, 42}});
                    FillStroke(p, hills, grey, QColor());
                }),
         "Images/nophoto.png");
}

// ---- feed bar: slots 0..6 = friends, messages, groups, events, videos, photos, news

void FeedGlyph(QPainter& p, int slot, const QColor& main, const QColor& dark, const QColor& accent) {
    // Shapes are the same for the normal and the hot picture; the three colours alone make the
    // difference. A slot outside 0 to 6 draws nothing.
    switch (slot) {
    case 0:
        FillStroke(p, Person(8, 1.5), main, dark);
        break;
    case 1: {
        FillStroke(p, RoundRect(1.5, 3.5, 13, 9, 1.5), white, dark);
        QPainterPath flap;
        flap.moveTo(2, 4);
        flap.lineTo(8, 9);
        flap.lineTo(14, 4);
        // The flap is an open line, so it is stroked without a brush. Pen and brush are left
        // changed, which is harmless here because nothing more is drawn in this case.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(accent, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(flap);
        break;
    }
    case 2:
        // The two people at the back use a tint of the main colour and come first, so the one in
        // front stands out and covers them.
        FillStroke(p, Person(11, 2, 0.8), Mix(main, white, 0.45), dark);
        FillStroke(p, Person(5.5, 2, 0.8), Mix(main, white, 0.45), dark);
        FillStroke(p, Person(8.25, 4, 0.9), main, dark);
        break;
    case 3:
        FillStroke(p, RoundRect(1.5, 2.5, 13, 12, 1.5), white, dark);
        // The header band is inset by half a unit so that the sheet's outline stays visible; the
        // two binding pegs then cross the sheet's top edge.
        p.fillRect(QRectF(2, 3, 12, 3.5), main);
        Line(p, {5, 1}, {5, 4}, dark, 1.4);
        Line(p, {11, 1}, {11, 4}, dark, 1.4);
        FillStroke(p, RoundRect(8.5, 9, 3.5, 3.5, 0.5), accent, QColor());
        break;
    case 4: {
        FillStroke(p, RoundRect(1.5, 2.5, 13, 11, 1.5), main, dark);
        QPainterPath play = Polygon({{6.5, 5.5}, {11, 8}, {6.5, 10.5}});
        FillStroke(p, play, white, QColor());
        break;
    }
    case 5:
        FillStroke(p, RoundRect(1.5, 4.5, 13, 9, 1.5), main, dark);
        FillStroke(p, RoundRect(5, 2.5, 5, 3, 0.8), dark, dark);
        FillStroke(p, Circle(8, 9, 3), white, dark);
        FillStroke(p, Circle(8, 9, 1.4), accent, QColor());
        break;
    case 6:
        FillStroke(p, RoundRect(1.5, 2.5, 13, 11, 1), white, dark);
        p.fillRect(QRectF(3.5, 4.5, 4, 4), main);
        for (qreal y : {5.0, 7.5})
            Line(p, {9, y}, {12.5, y}, accent, 1, Qt::FlatCap);
        Line(p, {3.5, 10.5}, {12.5, 10.5}, accent, 1, Qt::FlatCap);
        break;
    }
}

void FeedIcons() {
    // The order must match the cases of FeedGlyph, since the loop uses one index for both the name
    // and the drawing.
    static const char* names[7] = {"friends", "messages", "groups", "events", "videos", "photos", "news"};
    for (int s = 0; s < 7; ++s) {
        Save(Render(16, 16, 1, [s](QPainter& p) { FeedGlyph(p, s, greyLight, greyDark, grey); }),
             QString("Images/Feed/%1_%2.png").arg(s).arg(names[s]));
        // Hot pictures are numbered on from the normal ones: slot 0 gives 0_friends and
        // 7_friends_hot, slot 6 gives 6_news and 13_news_hot. A further slot would have to change
        // the 7 here as well.
        Save(Render(16, 16, 1, [s](QPainter& p) { FeedGlyph(p, s, blue, blueDark, cyan); }),
             QString("Images/Feed/%1_%2_hot.png").arg(s + 7).arg(names[s]));
    }
    Save(StripTile(22, white, QColor(0xEC, 0xF3, 0xFB), QColor(0xCF, 0xE1, 0xF4), true),
         "Images/Main/feed_bar.png");
}

// ---- the main window's page strip (height 32): tab-like columns over a blue band

const QColor stripTop(0xE3, 0xEE, 0xFA), stripBottom(0xC4, 0xDA, 0xF2);
// Rows 20 to 31 of the 32 hold the low white band; the other two are the radii of the flare and of
// the active tab's corner. StripEdge uses all three, so the edge pictures change together.
constexpr int bandTop = 20, fillet = 6, corner = 6;

QImage StripEdge(int kind) {
    // kind 0: right end of the column left of the active one; 1: left end of the column right of it;
    // 2: left end of the active column; 3: its right end. 1 and 3 mirror 0 and 2.
    const bool mirrored = kind == 1 || kind == 3;
    // Kinds 2 and 3 belong to the active column, 0 and 1 to its neighbours. This choice and the
    // mirroring are independent, so two shapes give all four pictures.
    const bool activeEnd = kind >= 2;
    QImage image = Render(10, 32, 1, [&](QPainter& p) {
        p.fillRect(QRectF(0, 0, 10, 32), VGradient(0, 32, stripTop, stripBottom));
        QPainterPath white_;
        // The rectangle is 20 by 40 on a 10 by 32 tile, so its upper left corner is the one
        // rounded corner that shows; the others fall outside the picture.
        if (activeEnd) {
            // The active tab: white with a rounded upper corner at x = 0 (before mirroring).
            white_.addRoundedRect(QRectF(0, 0, 20, 40), corner, corner);
        } else {
            // The low white band of an inactive column, flaring up to meet the active tab at x = 10.
            white_.addRect(QRectF(0, bandTop, 10, 32 - bandTop));
            // A 6 by 6 square at x 4 to 10, y 14 to 20, loses a disc centred on its upper left
            // corner. What remains is a concave wedge, thin at the left and reaching its full
            // height at x 10.
            QPainterPath flare;
            flare.addRect(QRectF(10 - fillet, bandTop - fillet, fillet, fillet));
            flare = flare.subtracted(Circle(10 - fillet, bandTop - fillet, fillet));
            // Joining both shapes into one path lets them be filled in one go, without an
            // antialiased seam where the flare meets the band.
            white_ = white_.united(flare);
        }
        FillStroke(p, white_, white, QColor());
    });
    // Flips left and right only. The background gradient runs vertically, so it is the same after
    // the flip and still fits the strip beside it.
    return mirrored ? image.mirrored(true, false) : image;
}

// The scale of 1.5 turns the 16-unit grid into 24 pixels. Page 0 draws people; any other number
// draws the bubble.
void PageIcon(QPainter& p, int page) {
    // 24x24, blue glyphs with a white outline so they read on the blue band and on white.
    p.scale(1.5, 1.5);
    if (page == 0) {
        // Each figure is drawn twice, with a white stroke of 1.6 and then a dark one of 0.8. Half
        // of the difference, 0.4 units or 0.6 pixels, remains as a white rim outside the dark
        // line.
        FillStroke(p, Person(11, 1.5, 0.85), blueLight, white, 1.6);
        FillStroke(p, Person(11, 1.5, 0.85), blueLight, blueDark, 0.8);
        FillStroke(p, Person(6.5, 3.3, 0.95), blue, white, 1.6);
        FillStroke(p, Person(6.5, 3.3, 0.95), blue, blueDark, 0.8);
    } else {
        const QPainterPath bubble = Bubble(1, 1.5, 14, 10);
        FillStroke(p, bubble, white, white, 2.0);
        FillStroke(p, bubble, cyan, blueDark, 0.8);
        for (qreal x : {5.0, 8.0, 11.0})
            FillStroke(p, Circle(x, 6.5, 1.1), white, QColor());
    }
}

void PageStrip() {
    // Must have the same colours and height as the background in StripEdge, or the joints between
    // strip and edges would show.
    Save(
        Render(8, 32, 1,
               [](QPainter& p) { p.fillRect(QRectF(0, 0, 8, 32), VGradient(0, 32, stripTop, stripBottom)); }),
        "Images/Main/page_strip.png");
    for (int k = 0; k < 4; ++k)
        Save(StripEdge(k), QString("Images/Main/page_edge_%1.png").arg(k));
    Save(Render(24, 24, 1, [](QPainter& p) { PageIcon(p, 0); }), "Images/Main/page_contacts.png");
    Save(Render(24, 24, 1, [](QPainter& p) { PageIcon(p, 1); }), "Images/Main/page_statuses.png");
}

// ---- spinners (animated GIF)

QList<TGifFrame> Spinner(int size, int dots, qreal radius, qreal dotRadius, int delayCs) {
    // One frame for each dot, so the last frame leads back to the first. A turn takes dots times
    // delayCs: 8 dots at 10 make 0.8 seconds, 12 at 8 make 0.96.
    QList<TGifFrame> frames;
    for (int f = 0; f < dots; ++f) {
        frames.append({Render(size, size, 1,
                              [&](QPainter& p) {
                                  for (int i = 0; i < dots; ++i) {
                                      // Adding dots keeps the left side positive, as % in C++
                                      // keeps the sign: in frame 0 of 8, dot 3 gets age 5 and not
                                      // -3.
                                      const int age = (f - i + dots) % dots; // 0 = the head
                                      // The quarter turn back puts dot 0 at the top. With y
                                      // pointing down, growing angles go clockwise, and so does
                                      // the head.
                                      const qreal a = 2 * M_PI * i / dots - M_PI / 2;
                                      // The colour fades over the first four steps, 0, 0.25, 0.5,
                                      // 0.75 and 1, and stays pale after that. Without the cap,
                                      // older dots would get a mixing share above 1.
                                      const QColor c =
                                          Mix(blue, QColor(0xD6, 0xE6, 0xF7), std::min(1.0, age / 4.0));
                                      const qreal r = dotRadius * (age == 0 ? 1.0 : 0.85);
                                      FillStroke(p,
                                                 Circle(size / 2.0 + radius * std::cos(a),
                                                        size / 2.0 + radius * std::sin(a), r),
                                                 c, QColor());
                                  }
                              }),
                       delayCs});
    }
    return frames;
}

void Progress() {
    // Radius plus dot radius must stay below half the size, or dots are cut off: 5.5 + 1.6 is 7.1
    // of 8, and 13 + 3 is 16 of 20.
    SaveGif(Spinner(16, 8, 5.5, 1.6, 10), "Images/Main/progress.gif");
    SaveGif(Spinner(40, 12, 13, 3, 8), "Images/Profile/loading.gif");
    Save(Render(16, 16, 1,
                [](QPainter& p) {
                    FillStroke(p, Circle(8, 8, 6.5), red, redDark);
                    Line(p, {8, 4.5}, {8, 9}, white, 1.8);
                    FillStroke(p, Circle(8, 11.8, 1.1), white, QColor());
                }),
         "Images/Main/error.png");
    Save(StripTile(24, QColor(0xF4, 0xF8, 0xFD), QColor(0xE3, 0xEE, 0xFA), QColor(0x99, 0xDE, 0xFD), false),
         "Images/Profile/header.png");
}

// ---- sign-in banner and new-version picture

QFont Wordmark(int px) {
    // Where this family is not installed Qt substitutes another, so the lettering depends on the
    // machine that makes the pictures. The size is in pixels, so it does not depend on the
    // screen's resolution setting.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(px);
    font.setBold(true);
    return font;
}

void Logo(QPainter& p, qreal x, qreal y, qreal s) {
    // The program's mark: a white bubble holding a blue online dot and two text lines.
    p.save();
    // The position is in the caller's units and s is the size of one grid unit. On the banner, x
    // 30 and scale 3.3 put the bubble's right edge at 79.5, clear of the text that starts at 90.
    p.translate(x, y);
    p.scale(s, s);
    FillStroke(p, Bubble(1, 1, 14, 10), white, QColor());
    FillStroke(p, Circle(4.6, 5.9, 1.6), green, QColor());
    Line(p, {7.5, 4.6}, {12, 4.6}, blue, 1.1, Qt::RoundCap);
    Line(p, {7.5, 7.2}, {10.5, 7.2}, blueLight, 1.1, Qt::RoundCap);
    p.restore();
}

// Centres are fractions of the picture's size, close to or beyond its borders, so the circles are
// cut off by the edge. For 220 by 110 the third one sits at (165, 115.5), below the picture. The
// alphas of 14 to 22 out of 255 keep them faint.
void Decorations(QPainter& p, int w, int h) {
    const struct {
        qreal x, y, r;
        int a;
    } circles[] = {{w * 0.92, h * 0.1, 46, 22}, {w * 0.08, h * 0.95, 34, 18}, {w * 0.75, h * 1.05, 28, 14}};
    for (const auto& c : circles)
        FillStroke(p, Circle(c.x, c.y, c.r), WithAlpha(white, c.a), QColor());
}

void Banners() {
    Save(Render(220, 110, 1,
                [](QPainter& p) {
                    QLinearGradient g(0, 0, 220, 110);
                    g.setColorAt(0, QColor(0x4F, 0x98, 0xE0));
                    g.setColorAt(1, QColor(0x24, 0x63, 0xAE));
                    p.fillRect(QRectF(0, 0, 220, 110), g);
                    Decorations(p, 220, 110);
                    Logo(p, 30, 26, 3.3);
                    p.setFont(Wordmark(40));
                    p.setPen(white);
                    p.drawText(QRectF(90, 22, 120, 48), Qt::AlignLeft | Qt::AlignVCenter,
                               QStringLiteral("Taq"));
                    p.setPen(Qt::NoPen);
                    // The three dots grow more solid from left to right, with alphas 110, 170 and
                    // 230.
                    for (int i = 0; i < 3; ++i)
                        FillStroke(p, Circle(95 + i * 9, 82, 2.5), WithAlpha(white, 110 + 60 * i), QColor());
                }),
         "Images/account_banner.png");

    Save(Render(220, 174, 1,
                [](QPainter& p) {
                    p.fillRect(QRectF(0, 0, 220, 174), VGradient(0, 174, white, bluePale));
                    FillStroke(p, Circle(180, 30, 40), WithAlpha(blueLight, 60), QColor());
                    FillStroke(p, Circle(30, 160, 36), WithAlpha(blueLight, 50), QColor());
                    // A round blue badge with an arrow dropping into a tray: "a new version is here".
                    QRadialGradient rg(QPointF(100, 70), 62, QPointF(92, 58));
                    // The gradient's centre and focal point lie up and left of the badge's centre
                    // at (110, 80), so the badge looks lit from there. Its lower right rim lies
                    // beyond the radius of 62 and takes the plain end colour.
                    rg.setColorAt(0, QColor(0x5C, 0xA2, 0xE6));
                    rg.setColorAt(1, blueDark);
                    p.setPen(Qt::NoPen);
                    p.setBrush(rg);
                    p.drawEllipse(QPointF(110, 80), 52, 52);
                    FillStroke(p, Circle(110, 80, 52), QColor(), WithAlpha(white, 200), 3);
                    // The arrow is symmetric around x 110, the badge's centre. Its point at y 99
                    // dips just below the tray's upper ends at 98 and stops short of the tray's
                    // floor at 108.
                    QPainterPath arrow = Polygon({{102, 50}, {118, 50}, {118, 78}, {130, 78}, {110, 99}, {90, 78}, {102, 78}});
                    FillStroke(p, arrow, white, QColor());
                    QPainterPath tray;
                    tray.moveTo(84, 98);
                    tray.lineTo(84, 108);
                    tray.lineTo(136, 108);
                    tray.lineTo(136, 98);
                    p.setBrush(Qt::NoBrush);
                    p.setPen(QPen(white, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                    p.drawPath(tray);
                    // Sparkles.
                    for (const QPointF c : {QPointF(40, 40), QPointF(178, 128), QPointF(54, 118)}) {
                        // Two crossing strokes, each reaching 6 pixels either way, form one
                        // sparkle.
                        Line(p, c - QPointF(6, 0), c + QPointF(6, 0), QColor(0xFF, 0xC1, 0x4D), 2.2);
                        Line(p, c - QPointF(0, 6), c + QPointF(0, 6), QColor(0xFF, 0xC1, 0x4D), 2.2);
                    }
                    Logo(p, 8, 146, 1.3);
                    p.setFont(Wordmark(14));
                    p.setPen(blueDark);
                    p.drawText(QRectF(30, 146, 60, 20), Qt::AlignLeft | Qt::AlignVCenter,
                               QStringLiteral("Taq"));
                }),
         "Images/new_version.png");
}

// ---- the program's icon (window, launcher, hicolor theme sizes)

// Drawn in a 64-unit box: a blue rounded square holding the program's mark.
void DrawAppIcon(QPainter& p) {
    // Nothing is painted outside the rounded square, so the corners keep whatever background the
    // caller provides. The same function feeds the PNG sizes and the SVG, so a change here reaches
    // them all.
    QLinearGradient g(0, 0, 64, 64);
    g.setColorAt(0, QColor(0x4F, 0x98, 0xE0));
    g.setColorAt(1, blueDark);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 13, 13);
    // The program's mark (see Logo), drawn here at this size so its curves stay smooth: a white
    // bubble with an online dot and two text lines.
    p.setBrush(white);
    p.drawRoundedRect(QRectF(10, 14, 44, 30), 8, 8);
    // The tail starts at y 41, inside the bubble that ends at 44. With the same brush and the pen
    // still off from above, the two shapes merge without a line between them.
    p.drawPolygon(QPolygonF({QPointF(17, 41), QPointF(14, 53), QPointF(29, 41)}));
    FillStroke(p, Circle(21.5, 29, 5), green, QColor());
    Line(p, {31.5, 25}, {45, 25}, blue, 4, Qt::RoundCap);
    Line(p, {31.5, 33}, {40.5, 33}, blueLight, 4, Qt::RoundCap);
}

void AppIcon() {
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        Save(Render(size, size, 1,
                    [size](QPainter& p) {
                        // Fits the 64-unit box to the picture: 0.25 at size 16, 4 at 256. The
                        // divisor must stay a floating-point number, as integer division would
                        // give 0 for sizes below 64.
                        p.scale(size / 64.0, size / 64.0);
                        DrawAppIcon(p);
                    }),
             QStringLiteral("Images/Taq/taq_%1.png").arg(size));
    }
    // The same drawing as the scalable icon of the hicolor theme.
    SaveSvg(64, 64, DrawAppIcon, root + QStringLiteral("/Images/Taq/taq.svg"));
}

// ---- settings window

void SettingsPageIcon(const QString& icon, const QString& file) {
    // The icon has to be a name known to IconDrawings; no check is made before the glyph is called
    // below.
    const DrawFn glyph = IconDrawing(icon);
    Save(Render(32, 32, 1,
                [&](QPainter& p) {
                    p.setPen(QPen(blueLight, 1));
                    p.setBrush(VGradient(0, 32, white, bluePale));
                    p.drawRoundedRect(QRectF(0.5, 0.5, 31, 31), 7, 7);
                    // Centres the glyph: 16 units at 1.5 are 24 pixels, with 4 left over on each
                    // side of the 32.
                    p.translate(4, 4);
                    p.scale(1.5, 1.5);
                    glyph(p);
                }),
         file);
}

// Filled by position in SettingsPictures, so the order of the fields matters. StylePreview
// compares the two positions with 0 alone and puts any other value at the right. The picture size
// counts only when userpic is set.
struct StyleSpec {
    bool status, state, userpic;
    int userpicPos, statePos; // 0 left, 1 centre, 2 right
    int userpicSize;
};

// Draws a small model of the contact list, with bars in place of text. In each row the userpic
// takes its side first, then the state dot, and the bars are centred in what is left.
void StylePreview(const StyleSpec& s, const QString& file) {
    constexpr int w = 168, h = 72;
    Save(Render(w, h, 1,
                [&](QPainter& p) {
                    FillStroke(p, RoundRect(0.5, 0.5, w - 1, h - 1, 4), white, greyLight);
                    const int rowH = s.userpic ? s.userpicSize + 2 : (s.status ? 22 : 16);
                    const int rows = (h - 4) / rowH;
                    for (int r = 0; r < rows; ++r) {
                        // Pixels left over by the whole rows are split above and below: three rows
                        // of 22 leave 2, so the first row starts at y 3.
                        const qreal top = 2 + r * rowH + (h - 4 - rows * rowH) / 2.0;
                        if (r == 0)
                            FillStroke(p, RoundRect(3, top, w - 6, rowH, 3), QColor(0xDD, 0xEC, 0xFB),
                                       QColor(0x8F, 0xBD, 0xEB));
                        // The free span of the row. Each part that is drawn moves the bound on its
                        // own side inwards, so the userpic must come before the dot for the dot to
                        // stand next to it.
                        qreal left = 6, right = w - 6;
                        if (s.userpic) {
                            const qreal sz = s.userpicSize * 0.9;
                            const qreal x = s.userpicPos == 0 ? left : right - sz;
                            p.save();
                            // The clip rounds the corners of both the background and the figure.
                            // The restore below also lifts it, or the dot and bars would be cut
                            // away.
                            p.setClipPath(RoundRect(x, top + (rowH - sz) / 2, sz, sz, 4));
                            p.fillRect(QRectF(x, top + (rowH - sz) / 2, sz, sz),
                                       VGradient(top, top + rowH, bluePale, blueLight));
                            p.translate(x + sz / 2, top + (rowH - sz) / 2 + sz * 0.18);
                            p.scale(sz / 19, sz / 19);
                            FillStroke(p, Person(0, 0), white, QColor());
                            p.restore();
                            (s.userpicPos == 0 ? left : right) += (s.userpicPos == 0 ? sz + 6 : -sz - 6);
                        }
                        if (s.state) {
                            const qreal x = s.statePos == 0 ? left + 4 : right - 4;
                            // The third row alone is shown as offline. Style 2 has room for two
                            // rows, so its dots are all green, while styles 3 and 4 show one red
                            // dot.
                            FillStroke(p, Circle(x, top + rowH / 2.0, 3.5), r == 2 ? red : green,
                                       r == 2 ? redDark : greenDark);
                            (s.statePos == 0 ? left : right) += (s.statePos == 0 ? 12 : -12);
                        }
                        // In style 2 the dot moves left from 6 to 18 and the 28.8-pixel userpic
                        // moves right from 162 to 127.2, so the bars are centred on 72.6.
                        const qreal mid = (left + right) / 2;
                        // Bars get shorter row by row so that they look like different names: 54,
                        // 46, 38 and 30.
                        const qreal nameW = 54 - r * 8, statusW = 74 - r * 10;
                        // With a status line the name moves up so that the pair is centred in the
                        // row; alone, it sits near the middle itself.
                        const qreal nameY = s.status ? top + rowH / 2.0 - 4 : top + rowH / 2.0 - 1.5;
                        FillStroke(p, RoundRect(mid - nameW / 2, nameY, nameW, 3.5, 1.7), greyDark, QColor());
                        if (s.status)
                            FillStroke(p, RoundRect(mid - statusW / 2, nameY + 6, statusW, 2.5, 1.2),
                                       greyLight, QColor());
                    }
                }),
         file);
}

void SettingsPictures() {
    SettingsPageIcon("options", "Images/Settings/page_general.png");
    SettingsPageIcon("group_on", "Images/Settings/page_contacts.png");
    SettingsPageIcon("message_blue", "Images/Settings/page_notifications.png");
    SettingsPageIcon("sound_on", "Images/Settings/page_sounds.png");
    SettingsPageIcon("href", "Images/Settings/page_connection.png");
    // The four contact-list styles; these mirror what each style button sets.
    StylePreview({true, false, true, 0, 2, 32}, "Images/Settings/style1.png");
    StylePreview({true, true, true, 2, 0, 32}, "Images/Settings/style2.png");
    // Without a userpic the position and size given for it are not used.
    StylePreview({true, true, false, 2, 0, 0}, "Images/Settings/style3.png");
    StylePreview({false, true, false, 2, 0, 0}, "Images/Settings/style4.png");
    Save(StripTile(23, QColor(0xF4, 0xF8, 0xFD), QColor(0xE6, 0xEF, 0xF9), QColor(0xD3, 0xE2, 0xF2), true),
         "Images/Settings/version_strip.png");
}

// ---- chat window strips and the tiled view background

void ChatPictures() {
    Save(StripTile(24, QColor(0xF6, 0xF9, 0xFD), QColor(0xE7, 0xF0, 0xFA), QColor(0xD3, 0xE2, 0xF2), true),
         "Images/Chat/strip_top.png");
    Save(StripTile(30, QColor(0xF6, 0xF9, 0xFD), QColor(0xE4, 0xEE, 0xF9), QColor(0xD3, 0xE2, 0xF2), true),
         "Images/Chat/strip_bottom.png");
    QImage tile(32, 32, QImage::Format_ARGB32);
    tile.fill(QColor(0xFD, 0xFE, 0xFF));
    // Dots 16 apart, with the second row shifted by 8: (0, 0), (16, 0), (8, 16) and (24, 16). The
    // pattern repeats after 16 by 32, so the 32-pixel tile joins with itself.
    for (int y = 0; y < 32; y += 16)
        for (int x = (y / 16 % 2) * 8; x < 32; x += 16)
            tile.setPixelColor(x, y, QColor(0xF0, 0xF5, 0xFB));
    Save(tile, "Images/Chat/view_background.png");
    // The states of a message the outbox could not send yet, beside the skin's message icons.
    for (const char* name : {"message_waiting", "message_failed"}) {
        // MakeIcons does not write these two, as they are outside the skin's list, so their files
        // are made here, in the same two scales.
        const DrawFn drawing = IconDrawing(name);
        Save(Render(16, 16, 1, drawing), QStringLiteral("Images/Chat/%1.png").arg(QLatin1String(name)));
        Save(Render(16, 16, 2, drawing), QStringLiteral("Images/Chat/%1@2x.png").arg(QLatin1String(name)));
    }
}

} // namespace

void MakePictures(const QString& outputRoot) {
    // Has to come first, as the makers below take no path and read this variable instead. A file
    // that cannot be written may end the program midway, leaving the earlier pictures in place.
    root = outputRoot;
    RowBackgrounds();
    GlassPopup();
    Placeholders();
    FeedIcons();
    PageStrip();
    Progress();
    Banners();
    SettingsPictures();
    ChatPictures();
    AppIcon();
}
