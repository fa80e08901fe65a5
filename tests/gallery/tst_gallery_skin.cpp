// Renders the skin into one contact sheet so a person can judge the look at a glance: the icon
// table at 1x and 2x, stretched row backgrounds and popup cards, the page strip as the main
// window composes it, the feed bar, banners, settings pictures, placeholders and every frame of
// the animated pictures and smileys.
#include "images/uSkinIcons.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QtTest>

namespace {

// Paints one tall sheet from top to bottom and saves it as a single PNG. The members p, sheet and
// y are shared by the whole run: heading() moves y down and sets the font that label() relies on,
// and each block draws relative to y and then adds its own height. load() and frames() note a bad
// picture in failures and carry on, so a missing picture leaves a gap in the sheet and the test
// fails at the end, after saving. initTestCase must have set root first; it comes from
// TAQ_PROGRAM_DIR, or from the executable's folder when that is empty.
QString programDir() {
    const QByteArray dir = qgetenv("TAQ_PROGRAM_DIR");
    return dir.isEmpty() ? QCoreApplication::applicationDirPath() : QString::fromLocal8Bit(dir);
}

// Draws source stretched into target keeping its four corners (margins) unscaled.
void NineSlice(QPainter& p, const QRect& target, const QImage& src, int l, int t, int r, int b) {
    const int sw = src.width(), sh = src.height(), tw = target.width(), th = target.height();
    // Cut lines in the source and in the target. A 220 x 22 row with margins 5,3,5,3 is cut at x
    // 0, 5, 215, 220 and y 0, 3, 19, 22, so just the middle bands stretch.
    const int xs[4] = {0, l, sw - r, sw}, ys[4] = {0, t, sh - b, sh};
    const int xd[4] = {0, l, tw - r, tw}, yd[4] = {0, t, th - b, th};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const QRect s(xs[j], ys[i], xs[j + 1] - xs[j], ys[i + 1] - ys[i]);
            const QRect d(target.x() + xd[j], target.y() + yd[i], xd[j + 1] - xd[j], yd[i + 1] - yd[i]);
            // A zero margin, or a target smaller than its two margins together, gives an empty or
            // negative piece, which is left out.
            if (!s.isEmpty() && !d.isEmpty())
                p.drawImage(d, src, s);
        }
}

QImage HalfAlpha(QImage image) {
    // Plain ARGB32 keeps colour apart from alpha, so halving alpha leaves the colour as it is; 255
    // becomes 127. A null image stays null and the loops do not run.
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = image.pixel(x, y);
            image.setPixel(x, y, qRgba(qRed(px), qGreen(px), qBlue(px), qAlpha(px) / 2));
        }
    return image;
}

class TestGallerySkin : public QObject {
    Q_OBJECT

    QString root;
    QStringList failures;
    QImage sheet;
    // Declared after sheet so that it is destroyed first: on an early return from contactSheet the
    // painter is still active on the sheet.
    QPainter p;
    int y = 0;

    QImage load(const QString& relative) {
        QImage image(root + relative);
        // The null image is still returned; drawing it does nothing, so callers need no check.
        if (image.isNull())
            failures << relative;
        return image;
    }
    QList<QImage> frames(const QString& relative) {
        QImageReader reader(root + relative);
        QList<QImage> list;
        // Successive read() calls give the next frames, and a null image marks the end or an
        // error. A missing file therefore gives an empty list and lands in failures as well.
        for (QImage f = reader.read(); !f.isNull(); f = reader.read())
            list << f;
        if (list.size() < 2)
            failures << relative + " (not animated)";
        return list;
    }
    void heading(const QString& text) {
        // A heading takes 46 pixels in all: 14 of gap above and 32 for the text and its rule.
        y += 14;
        QFont f = p.font();
        f.setBold(true);
        f.setPixelSize(15);
        p.setFont(f);
        p.setPen(QColor(0x2A, 0x6E, 0xBB));
        p.drawText(16, y + 16, text);
        p.drawLine(16, y + 22, sheet.width() - 16, y + 22);
        // Back to the small regular font and dark pen, since label() sets neither.
        f.setBold(false);
        f.setPixelSize(11);
        p.setFont(f);
        p.setPen(QColor(0x33, 0x33, 0x33));
        y += 32;
    }
    void label(int x, int yy, const QString& text) { p.drawText(x, yy, text); }

private slots:
    void initTestCase() { root = programDir() + "/"; }

    void contactSheet() {
        // The unused height is cropped at the end. Content that outgrows 2600 pixels would be
        // clipped, so raise this when adding blocks.
        sheet = QImage(1200, 2600, QImage::Format_ARGB32);
        sheet.fill(QColor(0xFA, 0xFB, 0xFC));
        p.begin(&sheet);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);

        const QImage selected = load("Images/list_selected.png");
        const QImage hover = load("Images/list_hover.png");

        heading(QString("Skin icons: %1 entries").arg(SkinIconCount));
        for (int i = 0; i < SkinIconCount; ++i) {
            // Five cells to a row: entry 7 lands in column 2, row 1, at x 484 and 50 pixels below
            // y.
            const int col = i % 5, row = i / 5, x = 16 + col * 234, yy = y + row * 50;
            const QImage one = load(SkinIconRelativePath(i));
            const QImage two = load("Images/Icons/" + SkinIconName(i) + "@2x.png");
            // A picture that failed to load is already listed, so its size is not reported as
            // well.
            if (!one.isNull() && (one.size() != QSize(16, 16) || !one.hasAlphaChannel()))
                failures << SkinIconName(i) + " is not 16x16 with alpha";
            if (!two.isNull() && two.size() != QSize(32, 32))
                failures << SkinIconName(i) + "@2x is not 32x32";
            p.fillRect(x, yy, 224, 44, Qt::white);
            p.drawImage(x + 4, yy + 14, one);
            p.drawImage(x + 24, yy + 6, two);
            NineSlice(p, QRect(x + 60, yy + 12, 22, 20), selected, 5, 3, 5, 3);
            p.drawImage(x + 63, yy + 14, one);
            label(x + 90, yy + 18, QString::number(i));
            label(x + 90, yy + 33, SkinIconName(i));
        }
        // Rounds up to whole rows: 12 entries would give 16 / 5 = 3 rows, 150 pixels.
        y += (SkinIconCount + 4) / 5 * 50;

        heading("Row backgrounds (margins 5,3,5,3) and the contact-list background");
        {
            int x = 16;
            for (QSize s : {QSize(220, 22), QSize(300, 36), QSize(120, 18)}) {
                p.fillRect(x - 4, y - 4, s.width() + 8, 2 * s.height() + 16, Qt::white);
                NineSlice(p, QRect(QPoint(x, y), s), hover, 5, 3, 5, 3);
                NineSlice(p, QRect(QPoint(x, y + s.height() + 6), s), selected, 5, 3, 5, 3);
                label(x + 8, y + s.height() / 2 + 4, "hover");
                label(x + 8, y + s.height() * 3 / 2 + 10, "selected");
                x += s.width() + 24;
            }
            const QImage bg = load("Images/blue_background.bmp");
            p.fillRect(QRect(x, y, 200, 80), QBrush(bg));
            label(x, y + 95, "blue_background.bmp tiled");
            y += 110;
        }

        heading("Popup card: glass_popup.png stretched to 260 x h (margins 15) over a desktop");
        {
            const QImage glass = load("Images/glass_popup.png");
            QLinearGradient desk(0, y, 0, y + 220);
            desk.setColorAt(0, QColor(0x3B, 0x5A, 0x7C));
            desk.setColorAt(1, QColor(0x9A, 0xB3, 0xC9));
            p.fillRect(16, y, 1168, 220, desk);
            const QImage user = load("Images/user.png");
            int x = 40;
            // 62 is the least that fits: a 32 pixel picture between two margins of 15.
            for (int h : {62, 100, 180}) {
                NineSlice(p, QRect(x, y + 16, 260, h), glass, 15, 15, 15, 15);
                p.drawImage(QRect(x + 15, y + 31, 32, 32), user);
                label(x + 55, y + 45, QString("260 x %1").arg(h));
                x += 290;
            }
            NineSlice(p, QRect(x, y + 16, 260, 100), glass, 15, 15, 15, 15);
            // Marks what the margins leave free: 260 - 30 = 230 wide and 100 - 30 = 70 high.
            p.fillRect(x + 15, y + 31, 230, 70, QColor(255, 0, 0, 40));
            label(x + 20, y + 50, "content area 230 wide");
            y += 236;
        }

        heading("Main window: page strip (active 0, active 1), feed bar, log panel");
        {
            const QImage strip = load("Images/Main/page_strip.png");
            // Pieces 2 and 3 are the left and right edges of the active tab; 1 starts the tab
            // after it and 0 ends the tab before it.
            QImage edges[4];
            for (int k = 0; k < 4; ++k)
                edges[k] = load(QString("Images/Main/page_edge_%1.png").arg(k));
            const QImage icons[2] = {load("Images/Main/page_contacts.png"),
                                     load("Images/Main/page_statuses.png")};
            for (int active = 0; active < 2; ++active) {
                const int x0 = 16 + active * 460, w = 436, colW = w / 2;
                p.fillRect(QRect(x0, y, w, 32), QBrush(strip));
                for (int c = 0; c < 2; ++c) {
                    const int left = x0 + c * colW, right = left + colW;
                    if (c == active) {
                        p.fillRect(left, y, colW, 32, Qt::white);
                        p.drawImage(left, y, edges[2]);
                        p.drawImage(right - 10, y, edges[3]);
                    } else {
                        // An inactive tab keeps the strip visible in its upper 20 pixels and is
                        // white in the lower 12.
                        p.fillRect(left, y + 20, colW, 12, Qt::white);
                        if (c == active + 1)
                            p.drawImage(left, y, edges[1]);
                        if (c == active - 1)
                            p.drawImage(right - 10, y, edges[0]);
                    }
                    p.drawImage(left + qRound(colW / 2.0) - 12, y + 3, icons[c]);
                }
                p.fillRect(x0, y + 32, w, 40, Qt::white);
            }
            y += 80;
            const QImage bar = load("Images/Main/feed_bar.png");
            static const char* names[7] = {"friends", "messages", "groups", "events",
                                           "videos",  "photos",   "news"};
            p.fillRect(QRect(16, y, 436, 22), QBrush(bar));
            p.fillRect(QRect(476, y, 436, 22), QBrush(bar));
            for (int s = 0; s < 7; ++s) {
                const QImage plain = load(QString("Images/Feed/%1_%2.png").arg(s).arg(names[s]));
                // The highlighted set is numbered from 7 on, so messages is 1_messages.png plain
                // and 8_messages_hot.png highlighted.
                const QImage hot = load(QString("Images/Feed/%1_%2_hot.png").arg(s + 7).arg(names[s]));
                p.drawImage(16 + s * 23 + 4, y + 3, HalfAlpha(plain));
                p.drawImage(476 + s * 23 + 4, y + 3, hot);
                p.drawImage(940 + s * 34, y + 3, plain);
                p.drawImage(940 + s * 34 + 17, y + 3, hot);
            }
            label(16, y + 38, "feed bar, all counts 0 (plain at half alpha)");
            label(476, y + 38, "feed bar, all highlighted");
            label(940, y + 38, "plain / highlighted");
            y += 52;
            p.fillRect(16, y, 436, 20, Qt::white);
            const QList<QImage> progress = frames("Images/Main/progress.gif");
            // Frames sit 20 pixels apart from x 20, so up to nine fit before the error icon at
            // 200.
            for (int i = 0; i < progress.size(); ++i)
                p.drawImage(20 + i * 20, y + 2, progress[i]);
            p.drawImage(200, y + 2, load("Images/Main/error.png"));
            label(220, y + 14, "progress frames, error icon");
            y += 30;
        }

        heading("Sign-in banner 220x110, new version 220x174, placeholders, profile card");
        {
            const QImage banner = load("Images/account_banner.png");
            const QImage update = load("Images/new_version.png");
            p.drawImage(16, y, banner);
            p.drawImage(256, y, update);
            p.drawImage(496, y, load("Images/user.png"));
            p.drawImage(566, y, load("Images/novideo.png"));
            p.drawImage(626, y, load("Images/nophoto.png"));
            label(496, y + 76, "user 50, novideo 40x30, nophoto 60");
            const QImage header = load("Images/Profile/header.png");
            p.fillRect(QRect(496, y + 90, 345, 24), QBrush(header));
            p.fillRect(QRect(496, y + 114, 345, 70), Qt::white);
            const QList<QImage> loading = frames("Images/Profile/loading.gif");
            for (int i = 0; i < loading.size(); ++i)
                p.drawImage(860 + (i % 6) * 48, y + 90 + (i / 6) * 48, loading[i]);
            // value(0) gives a null image when no frame was read, where an index would assert.
            p.drawImage(496 + 30, y + 124, loading.value(0));
            y += 190;
        }

        heading("Settings: page icons, contact-list styles 1 2 / 4 3, version strip");
        {
            static const char* pages[5] = {"general", "contacts", "notifications", "sounds", "connection"};
            for (int i = 0; i < 5; ++i) {
                p.fillRect(16, y + i * 36, 160, 36, i == 2 ? Qt::white : QColor(0xF2, 0xF6, 0xFB));
                p.drawImage(20, y + i * 36 + 2, load(QString("Images/Settings/page_%1.png").arg(pages[i])));
                label(60, y + i * 36 + 22, pages[i]);
            }
            p.fillRect(QRect(16, y + 180, 160, 23), QBrush(load("Images/Settings/version_strip.png")));
            label(24, y + 196, "v1.1.2");
            // Drawn two to a row, so styles 1 and 2 are on top and 4 and 3 below.
            const int order[4] = {1, 2, 4, 3};
            for (int i = 0; i < 4; ++i)
                p.drawImage(200 + (i % 2) * 180, y + (i / 2) * 84,
                            load(QString("Images/Settings/style%1.png").arg(order[i])));
            p.fillRect(QRect(580, y, 360, 24), QBrush(load("Images/Chat/strip_top.png")));
            p.fillRect(QRect(580, y + 24, 360, 120), QBrush(load("Images/Chat/view_background.png")));
            p.fillRect(QRect(580, y + 144, 360, 30), QBrush(load("Images/Chat/strip_bottom.png")));
            label(590, y + 90, "chat strips and view background");
            y += 215;
        }

        heading("Smileys: Smiles/Vuvazev, every frame");
        {
            QFile define(root + "Smiles/Vuvazev/_define.ini");
            // Here the test stops at once, before the sheet is saved, because the names below come
            // from counting the lines of this file.
            QVERIFY(define.open(QIODevice::ReadOnly));
            const QList<QByteArray> lines = define.readAll().split('\n');
            int k = 0, shown = 0;
            for (QByteArray line : lines) {
                line = line.trimmed();
                if (line.isEmpty())
                    continue;
                // Two letters from the counter: entry 0 is aa, 25 is az, 27 is bb. Blank lines are
                // skipped without using up a name.
                const QString name = QString("%1%2.gif").arg(QChar('a' + k / 26)).arg(QChar('a' + k % 26));
                const QList<QImage> f = frames("Smiles/Vuvazev/" + name);
                const int col = shown % 3, row = shown / 3, x = 16 + col * 390, yy = y + row * 44;
                p.fillRect(x, yy, 380, 40, Qt::white);
                for (int i = 0; i < f.size(); ++i)
                    p.drawImage(QRect(x + 4 + i * 46, yy + 2, 36, 36), f[i]);
                // A second pass at natural size for the first six frames. Done after the enlarged
                // ones, because a picture wider than 8 pixels reaches into the next slot and would
                // be covered there.
                for (int i = 0; i < f.size() && i < 6; ++i)
                    p.drawImage(x + 4 + i * 46 + 38, yy + 10, f[i]);
                label(x + 290, yy + 16, name);
                label(x + 290, yy + 32, QString::fromUtf8(line).left(18));
                ++k;
                ++shown;
            }
            y += (shown + 2) / 3 * 44;
        }
        // The painter has to let go of the sheet before it is replaced by its cropped copy.
        p.end();
        sheet = sheet.copy(0, 0, sheet.width(), y + 16);

        const QString out = QString::fromLocal8Bit(qgetenv("TAQ_BINARY_DIR")) + "/gallery";
        QVERIFY(QDir().mkpath(out));
        QVERIFY(sheet.save(out + "/skin.png"));
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(", ")));
    }
};

} // namespace

QTEST_MAIN(TestGallerySkin)
#include "tst_gallery_skin.moc"
