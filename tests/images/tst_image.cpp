// Picture kinds, loading, PNG alpha, corners, fitting, nine-slice and the Lanczos resampler.
#include "images/uImage.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
// A 2x2 GIF of either version, built byte by byte: colours black and white, LZW min code 2.
QByteArray TinyGif(const char* version) {
    // Exactly six bytes are taken, so the terminating zero of the literal stays out of the header;
    // version must point to at least six characters.
    QByteArray g(version, 6);
    // The flag byte 0x80 has its top bit set, so a colour table follows, and its low three bits
    // are 0, giving 2^(0+1) = 2 entries. The next append must therefore be exactly 2 * 3 = 6
    // bytes.
    g += QByteArray::fromHex("0200"
                             "0200"
                             "80"
                             "00"
                             "00"); // 2x2, global table of 2 colours
    g += QByteArray::fromHex("000000"
                             "ffffff");
    g += QByteArray::fromHex("2c"
                             "00000000"
                             "0200"
                             "0200"
                             "00"); // image descriptor
    // Pixels 0,1,1,0 in LZW: clear(4) 0 1 1 0 end(5), 3-bit codes packed LSB first.
    g += QByteArray::fromHex("02"
                             "03"
                             "44"
                             "02"
                             "05"
                             "00"
                             "3b");
    // The code width grows on the way: after the second 1 the decoder has added entries 6 and 7,
    // which fills the 3-bit range, so the last 0 and the end code take four bits each. Clear, 0,
    // 1, 1 fill bits 0 to 11, 0 fills 12 to 15 and 5 starts at bit 16, giving 44 02 05. Changing a
    // pixel means repacking these bytes.
    return g;
}

// The file is flushed and closed when f goes out of scope, so the returned path can be read at
// once. It lies inside dir, which deletes its folder when destroyed, so the caller has to keep dir
// alive while using the path.
QString Write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// A buffer has no file name from which a format could be derived, so format has to name the
// encoder.
QByteArray Encode(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    image.save(&b, format);
    return bytes;
}
} // namespace

// Each private slot is one test. A slot ending in _data fills the table for the slot of the same
// name, which then runs once per row and reads its values with QFETCH.
class TestImage : public QObject {
    Q_OBJECT
private slots:
    void kinds_data() {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QString>("kind");
        QTest::newRow("gif87") << QByteArray("GIF87a....") << "gif";
        QTest::newRow("gif89") << QByteArray("GIF89a....") << "gif";
        // The length is given because the data holds zero bytes; without it the array would end at
        // the first one, after three bytes.
        QTest::newRow("bmp") << QByteArray("BM\x10\0\0\0", 6) << "bmp";
        QTest::newRow("png") << QByteArray("\x89PNG\r\n\x1a\n") << "png";
        QTest::newRow("jpg") << QByteArray("\xFF\xD8\xFF\xE0") << "jpg";
        QTest::newRow("text") << QByteArray("hello text") << "NoImage";
        QTest::newRow("empty") << QByteArray() << "NoImage";
    }
    void kinds() {
        QFETCH(QByteArray, head);
        QFETCH(QString, kind);
        QTemporaryDir dir;
        // The file name has no extension, so the kind can only come from the bytes. An empty file
        // must give NoImage as well.
        QCOMPARE(PictureKind(Write(dir, QStringLiteral("f"), head)), kind);
    }

    void gifBothVersionsLoad_data() {
        QTest::addColumn<QByteArray>("version");
        QTest::newRow("87a") << QByteArray("GIF87a");
        QTest::newRow("89a") << QByteArray("GIF89a");
    }
    void gifBothVersionsLoad() {
        QFETCH(QByteArray, version);
        QTemporaryDir dir;
        const QImage image = LoadPicture(Write(dir, QStringLiteral("a.gif"), TinyGif(version.constData())));
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), QSize(2, 2));
        QCOMPARE(image.format(), QImage::Format_ARGB32);
        // The first row holds colour indices 0 and 1, so black comes before white; swapped table
        // entries or a wrong bit order would show here.
        QCOMPARE(image.pixel(0, 0), qRgb(0, 0, 0));
        QCOMPARE(image.pixel(1, 0), qRgb(255, 255, 255));
    }

    void notLoaded() {
        QTemporaryDir dir;
        QImage bmp(4, 4, QImage::Format_RGB32);
        bmp.fill(Qt::blue);
        const QString bmpPath = Write(dir, QStringLiteral("a.bmp"), Encode(bmp, "BMP"));
        QCOMPARE(PictureKind(bmpPath), QStringLiteral("bmp"));
        // Being recognised is not the same as being loadable: PictureKind names the file a bmp,
        // yet LoadPicture must return a null image for it.
        QVERIFY(LoadPicture(bmpPath).isNull());
        QVERIFY(LoadPicture(dir.filePath(QStringLiteral("missing.png"))).isNull());
        QVERIFY(LoadPicture(Write(dir, QStringLiteral("t.txt"), "0123456789")).isNull());
        // Right first bytes, damaged rest: no picture, no crash.
        QVERIFY(LoadPicture(Write(dir, QStringLiteral("d.png"), QByteArray("\x89PNG\r\n\x1a\n garbage")))
                    .isNull());
        QVERIFY(
            LoadPicture(Write(dir, QStringLiteral("d.jpg"), QByteArray("\xFF\xD8\xFF garbage"))).isNull());
    }

    void jpegIsOpaque() {
        QTemporaryDir dir;
        QImage src(8, 8, QImage::Format_RGB32);
        src.fill(qRgb(200, 10, 10));
        const QImage image = LoadPicture(Write(dir, QStringLiteral("a.jpg"), Encode(src, "JPEG")));
        QCOMPARE(image.format(), QImage::Format_ARGB32);
        // JPEG stores no alpha, so the loader has to supply 255. The colour is not compared
        // because the encoding is lossy.
        QCOMPARE(qAlpha(image.pixel(3, 3)), 255);
    }

    // The three alpha cases of a PNG, and a round trip keeping straight alpha.
    void pngAlpha() {
        QImage opaque(2, 1, QImage::Format_RGB32);
        opaque.fill(qRgb(1, 2, 3));
        QCOMPARE(qAlpha(PngToBitmap(Encode(opaque, "PNG")).pixel(0, 0)), 255);

        // In an indexed image setPixel takes a table index, not a colour, so the table has to be
        // set first. The transparency then belongs to a palette entry rather than to each pixel.
        QImage indexed(2, 1, QImage::Format_Indexed8);
        indexed.setColorTable({qRgba(0, 255, 0, 0), qRgb(255, 0, 0)}); // colour 0 transparent
        indexed.setPixel(0, 0, 0);
        indexed.setPixel(1, 0, 1);
        const QImage keyed = PngToBitmap(Encode(indexed, "PNG"));
        QCOMPARE(qAlpha(keyed.pixel(0, 0)), 0);
        QCOMPARE(keyed.pixel(1, 0), qRgba(255, 0, 0, 255));

        // Half transparency exposes a detour through premultiplied colours: 200 at alpha 128
        // becomes 100, and scaling back gives 199 instead of 200.
        QImage alpha(2, 1, QImage::Format_ARGB32);
        alpha.setPixel(0, 0, qRgba(200, 100, 50, 128));
        alpha.setPixel(1, 0, qRgba(10, 20, 30, 255));
        const QImage back = PngToBitmap(BitmapToPng(alpha));
        QCOMPARE(back.format(), QImage::Format_ARGB32);
        QCOMPARE(back.pixel(0, 0), qRgba(200, 100, 50, 128));
        QCOMPARE(back.pixel(1, 0), qRgba(10, 20, 30, 255));
        QVERIFY(PngToBitmap("not a png").isNull());
    }

    // Every compression level keeps the pixels; the level really changes what is written
    // (0 stores, 9 packs tightest), so the cache's fast level is not the default 9 in disguise.
    void pngCompressionLevels() {
        QImage image(64, 64, QImage::Format_ARGB32);
        // The channels vary across the picture so that the levels have something to pack, and all
        // stay within a byte: x * 4 reaches 252 and alpha runs from 255 down to 192.
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                image.setPixel(x, y, qRgba(x * 4, y * 4, (x ^ y) & 0xF0, 255 - x));
        QMap<int, qsizetype> sizes;
        for (int level : {0, 1, 5, 9}) {
            const QByteArray png = BitmapToPng(image, level);
            QCOMPARE(PngToBitmap(png), image);
            sizes[level] = png.size();
        }
        // Leaving out the level has to mean 9, byte for byte.
        QCOMPARE(BitmapToPng(image), BitmapToPng(image, 9));
        // The raw pixels take 64 * 64 * 4 = 16384 bytes. A stored PNG adds a filter byte per row
        // and its chunk headers, so it must come out larger.
        QVERIFY(sizes[0] > image.sizeInBytes()); // stored, not compressed
        QVERIFY2(sizes[1] < sizes[0] && sizes[9] < sizes[1],
                 qPrintable(QStringLiteral("%1 %2 %3").arg(sizes[0]).arg(sizes[1]).arg(sizes[9])));
    }

    void roundCorners() {
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(qRgba(10, 20, 30, 255));
        RoundCorners(image);
        // Alpha expected at distance 0 to 4 from a corner along the outer edge; from distance 5
        // the edge is untouched. The loop mirrors the index with 31 - i, so one table serves all
        // four corners.
        const int expect[5] = {0, 0, 63, 195, 240};
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(qAlpha(image.pixel(i, 0)), expect[i]);
            QCOMPARE(qAlpha(image.pixel(0, i)), expect[i]);
            QCOMPARE(qAlpha(image.pixel(31 - i, 31)), expect[i]);
            QCOMPARE(qAlpha(image.pixel(31, 31 - i)), expect[i]);
            QCOMPARE(qAlpha(image.pixel(31 - i, 0)), expect[i]);
            QCOMPARE(qAlpha(image.pixel(0, 31 - i)), expect[i]);
        }
        QCOMPARE(image.pixel(5, 0), qRgba(10, 20, 30, 255));
        for (QPoint p : {QPoint(1, 1), QPoint(30, 1), QPoint(1, 30), QPoint(30, 30)})
            QCOMPARE(qAlpha(image.pixel(p)), 120);
        // This pixel is fully transparent but keeps its red value, which works only because the
        // format holds straight alpha.
        QCOMPARE(qRed(image.pixel(0, 0)), 10);    // colours stay
        QImage tiny(3, 3, QImage::Format_ARGB32); // smaller than the corners: stays in bounds
        tiny.fill(Qt::white);
        RoundCorners(tiny);
        // The centre of a 3x3 picture is the (1,1) pixel of all four corners at once. It must
        // still be 120, so overlapping corners may not multiply: applying 120/255 twice would
        // already give about 56.
        QCOMPARE(qAlpha(tiny.pixel(1, 1)), 120);
    }

    void fitWithin_data() {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("box");
        QTest::addColumn<QSize>("result");
        QTest::newRow("wide") << QSize(100, 50) << QSize(64, 64) << QSize(64, 32);
        QTest::newRow("small stays") << QSize(40, 30) << QSize(64, 64) << QSize(40, 30);
        QTest::newRow("tall") << QSize(50, 100) << QSize(64, 64) << QSize(32, 64);
        // Here one limit is not enough: fitting the width gives 100x67, still too tall, so the
        // height decides and 300 * 50 / 200 = 75. The next row is the reverse: fitting the height
        // gives 320x80, then the width brings it to 100x25.
        QTest::newRow("both") << QSize(300, 200) << QSize(100, 50) << QSize(75, 50);
        QTest::newRow("width after height") << QSize(400, 100) << QSize(100, 80) << QSize(100, 25);
    }
    void fitWithin() {
        QFETCH(QSize, source);
        QFETCH(QSize, box);
        QFETCH(QSize, result);
        QImage image(source, QImage::Format_ARGB32);
        image.fill(Qt::green);
        QCOMPARE(FitWithin(image, box.width(), box.height()).size(), result);
    }

    void resampleKeepsFlatColourAndAlpha() {
        QImage image(200, 200, QImage::Format_ARGB32);
        // A flat colour survives exactly only if the filter weights of each output pixel add up to
        // one. The ratio 200/32 = 6.25 is not whole, so the weights differ between pixels, and the
        // sampled grid includes the top and left edges.
        image.fill(qRgba(40, 120, 200, 255));
        const QImage small = ResampleTo(image, 32, 32);
        QCOMPARE(small.size(), QSize(32, 32));
        QCOMPARE(small.format(), QImage::Format_ARGB32);
        for (int y = 0; y < 32; y += 7)
            for (int x = 0; x < 32; x += 7)
                QCOMPARE(small.pixel(x, y), qRgba(40, 120, 200, 255));
        QImage clear(10, 10, QImage::Format_ARGB32);
        clear.fill(Qt::transparent);
        QCOMPARE(qAlpha(ResampleTo(clear, 40, 40).pixel(20, 20)), 0);
        // A zero width gives a null image.
        QVERIFY(ResampleTo(image, 0, 5).isNull());
    }

    // A Lanczos kernel is sharper than a box filter: halving a black/white edge keeps it
    // one pixel wide and overshoots slightly next to it (ringing), clamped to 0..255.
    void resampleIsLanczos() {
        QImage image(64, 8, QImage::Format_ARGB32);
        for (int x = 0; x < 64; ++x)
            for (int y = 0; y < 8; ++y)
                image.setPixel(x, y, x < 32 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        const QImage half = ResampleTo(image, 32, 4);
        QCOMPARE(qRed(half.pixel(0, 1)), 0);
        QCOMPARE(qRed(half.pixel(31, 1)), 255);
        // Output pixel 15 covers source columns 30 and 31, and 16 covers 32 and 33, so the edge
        // falls between them. Pixels 14 and 17 must already be almost pure black and white.
        QVERIFY(qRed(half.pixel(14, 1)) <= 2);
        QVERIFY(qRed(half.pixel(17, 1)) >= 253);
        const int left = qRed(half.pixel(15, 1));
        const int right = qRed(half.pixel(16, 1));
        QVERIFY2(left < 60 && right > 195, qPrintable(QStringLiteral("%1 %2").arg(left).arg(right)));
        // Upscaling a 2-pixel ramp interpolates monotonically through the middle.
        QImage two(2, 1, QImage::Format_ARGB32);
        two.setPixel(0, 0, qRgb(0, 0, 0));
        two.setPixel(1, 0, qRgb(200, 200, 200));
        // Each source pixel spans four output pixels, so 3 and 4 lie on either side of the middle,
        // at 0.375 and 0.625 of the way from dark to light.
        const QImage wide = ResampleTo(two, 8, 1);
        QVERIFY(qRed(wide.pixel(3, 0)) < qRed(wide.pixel(4, 0)));
    }

    void nineSlice() {
        QImage src(30, 30, QImage::Format_ARGB32);
        src.fill(qRgba(0, 0, 255, 255));
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 10; ++x)
                src.setPixel(x, y, qRgba(255, 0, 0, 255)); // left margin red
        QImage target;
        // The red strip is exactly as wide as the left margin, so it must stay 10 pixels wide
        // while the middle grows from 10 to 80.
        const QImage out = NineSliceStretch(src, 100, 60, QMargins(10, 10, 10, 10), &target);
        QCOMPARE(out.size(), QSize(100, 60));
        QCOMPARE(target.size(), QSize(100, 60));
        QCOMPARE(out.pixel(2, 30), qRgba(255, 0, 0, 255)); // margin kept, not stretched wide
        QCOMPARE(out.pixel(50, 30), qRgba(0, 0, 255, 255));
        QCOMPARE(out.pixel(95, 30), qRgba(0, 0, 255, 255));
        // Without margins the whole picture is scaled by two, so red reaches to x = 20 and pixel
        // 15 is red; with margins of 10 it would be blue.
        QCOMPARE(NineSliceStretch(src, 60, 60, QMargins()).pixel(15, 5), qRgba(255, 0, 0, 255));
    }
};

// QImage needs no GUI application, so these tests run without a display.
QTEST_GUILESS_MAIN(TestImage)
#include "tst_image.moc"
