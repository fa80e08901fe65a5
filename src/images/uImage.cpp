/*
 * Recognises, decodes, encodes and reshapes pictures held as QImage. LoadPicture reads a whole
 * file, picks the decoder by its first bytes and returns straight-alpha ARGB32, the form most
 * operations here hand on. Work that blends neighbouring pixels, in NineSliceStretch and
 * ResampleTo, goes through premultiplied colours so that transparent pixels don't bleed their
 * colour into visible ones, and is converted back at the end. FitWithin only computes a size and
 * leaves the pixels to ResampleTo, which filters rows and then columns with weights from
 * AxisWeights.
 */
#include "uImage.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

// Needs four bytes at most; a shorter or empty head simply matches nothing and gives "NoImage".
QString PictureKindOfBytes(const QByteArray& head) {
    if (head.startsWith("GIF8"))
        return QStringLiteral("gif");
    if (head.startsWith("BM"))
        return QStringLiteral("bmp");
    // The hex escape ends at "P" because that is no hex digit; a letter from A to F there would be
    // read as part of the number.
    if (head.startsWith("\x89PNG"))
        return QStringLiteral("png");
    if (head.startsWith("\xFF\xD8"))
        return QStringLiteral("jpg");
    return QStringLiteral("NoImage");
}

QString PictureKind(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("NoImage");
    return PictureKindOfBytes(file.read(16));
}

namespace {
QImage Decode(const QByteArray& bytes, const char* format) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // The caller has already chosen the format from the signature, so the reader is told to go by
    // that name.
    reader.setDecideFormatFromContent(false);
    QImage image;
    // A single read takes the first frame of an animated GIF.
    if (!reader.read(&image))
        return QImage();
    return image.convertToFormat(QImage::Format_ARGB32);
}
} // namespace

QImage PngToBitmap(const QByteArray& png) {
    // Qt's PNG reader already gives the three alpha cases: no transparency -> opaque, a tRNS
    // colour -> that colour transparent, an alpha channel -> its values.
    return Decode(png, "png");
}

QImage LoadPicture(const QString& fileName) {
    QFile file(fileName);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return QImage();
    const QByteArray bytes = file.readAll();
    const QString kind = PictureKindOfBytes(bytes.left(16));
    if (kind == QLatin1String("png"))
        return PngToBitmap(bytes);
    if (kind == QLatin1String("jpg")) {
        // Qt calls the format "jpeg", while PictureKindOfBytes says "jpg". The detour through
        // RGB32 sets each pixel's alpha to 255, so a JPEG comes out opaque.
        QImage image = Decode(bytes, "jpeg");
        return image.isNull()
                   ? image
                   : image.convertToFormat(QImage::Format_RGB32).convertToFormat(QImage::Format_ARGB32);
    }
    if (kind == QLatin1String("gif"))
        return Decode(bytes, "gif");
    return QImage();
}

QByteArray BitmapToPng(const QImage& bitmap, int compressionLevel) {
    QByteArray bytes;
    if (bitmap.isNull())
        return bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // Qt's PNG writer takes a quality and uses zlib level (100 - quality) * 9 / 91.
    const int level = std::clamp(compressionLevel, 0, 9);
    // The division rounds up so that Qt's truncating one lands on the level asked for. Level 5
    // gives (455 + 8) / 9 = 51, so quality 49, and Qt computes 51 * 9 / 91 = 5; rounding down to
    // 50 would give 4.
    writer.setQuality(level == 9 ? 0 : 100 - (level * 91 + 8) / 9);
    writer.write(bitmap.convertToFormat(QImage::Format_ARGB32));
    return bytes;
}

QImage ToWindowBitmap(const QImage& bitmap) {
    return bitmap.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void RoundCorners(QImage& bitmap) {
    if (bitmap.isNull())
        return;
    // The alpha byte is overwritten on its own below, which is only valid for straight alpha;
    // premultiplied colours would have to change with it.
    if (bitmap.format() != QImage::Format_ARGB32)
        bitmap = bitmap.convertToFormat(QImage::Format_ARGB32);
    const int w = bitmap.width();
    const int h = bitmap.height();
    auto setAlpha = [&](int x, int y, int alpha) {
        // Positions outside the picture are skipped, so one smaller than the corner pattern needs
        // no special case.
        if (x < 0 || y < 0 || x >= w || y >= h)
            return;
        QRgb* line = reinterpret_cast<QRgb*>(bitmap.scanLine(y));
        line[x] = (line[x] & 0x00FFFFFFu) | (QRgb(alpha) << 24);
    };
    // Alpha by distance from the corner along both edges that meet there: pixels 0 and 1 vanish,
    // pixel 2 gets 63, and pixel 4 is nearly opaque at 240.
    static const int alphas[5] = {0, 0, 63, 195, 240};
    for (int i = 0; i < 5; ++i) {
        const int a = alphas[i];
        setAlpha(i, 0, a);
        setAlpha(0, i, a);
        setAlpha(i, h - 1, a);
        setAlpha(0, h - 1 - i, a);
        setAlpha(w - 1 - i, 0, a);
        setAlpha(w - 1, i, a);
        setAlpha(w - 1, h - 1 - i, a);
        setAlpha(w - 1 - i, h - 1, a);
    }
    // The one pixel diagonally inside each corner, which the edge loop doesn't reach.
    setAlpha(1, 1, 120);
    setAlpha(w - 2, 1, 120);
    setAlpha(1, h - 2, 120);
    setAlpha(w - 2, h - 2, 120);
}

QImage NineSliceStretch(const QImage& source, int width, int height, const QMargins& m, QImage* target) {
    QImage result(std::max(width, 0), std::max(height, 0), QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    if (!source.isNull() && width > 0 && height > 0) {
        const int sw = source.width(), sh = source.height();
        // Region borders along each axis. A source 30 wide with margins of 10 has borders 0, 10,
        // 20, 30; for a target 100 wide they are 0, 10, 90, 100, so the middle column grows from
        // 10 to 80 and the outer ones keep their width.
        const int sx[4] = {0, m.left(), sw - m.right(), sw};
        const int sy[4] = {0, m.top(), sh - m.bottom(), sh};
        const int tx[4] = {0, m.left(), width - m.right(), width};
        const int ty[4] = {0, m.top(), height - m.bottom(), height};
        QPainter painter(&result);
        // Copies colour and alpha as they are instead of blending, so where regions overlap in a
        // narrow target the later one replaces the earlier.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setRenderHint(QPainter::SmoothPixmapTransform); // bilinear
        const QImage src = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                const QRect from(sx[c], sy[r], sx[c + 1] - sx[c], sy[r + 1] - sy[r]);
                const QRect to(tx[c], ty[r], tx[c + 1] - tx[c], ty[r + 1] - ty[r]);
                // Margins wider than the target make the middle region negative: width 15 with
                // margins of 10 gives borders 0, 10, 5, 15. Such a region is left out and the
                // outer ones are still drawn.
                if (from.width() > 0 && from.height() > 0 && to.width() > 0 && to.height() > 0)
                    painter.drawImage(to, src, from);
            }
    }
    result = result.convertToFormat(QImage::Format_ARGB32);
    // Assigned only after the drawing is finished, so target may be the source image itself.
    if (target) {
        *target = result;
        return *target;
    }
    return result;
}

QImage FitWithin(const QImage& bitmap, int maxWidth, int maxHeight) {
    if (bitmap.isNull())
        return QImage();
    const int w0 = bitmap.width(), h0 = bitmap.height();
    int w = w0, h = h0;
    // Height is fitted first, then width if the result is still too wide. For 400 x 300 in 100 x
    // 100 the first step gives 133 x 100 and the second 100 x 75. The second works from the
    // original size, so the rounding of 133 doesn't carry over.
    if (maxHeight < h0) {
        w = int(std::lround(double(maxHeight) / h0 * w0));
        h = maxHeight;
    }
    if (maxWidth < w) {
        h = int(std::lround(double(maxWidth) / w0 * h0));
        w = maxWidth;
    }
    // A very flat picture can round to zero: 1000 x 2 at width 100 gives height 0.2. At least one
    // pixel is kept, because ResampleTo returns a null image for a zero size.
    return ResampleTo(bitmap, std::max(w, 1), std::max(h, 1));
}

namespace {
constexpr double kLanczosA = 3.0;

double Sinc(double x) {
    // sin(px) / px is 0 / 0 at the centre; its limit there is 1.
    if (std::fabs(x) < 1e-9)
        return 1.0;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

// A sinc tapered by a wider sinc that reaches zero at distance 3. It is negative in places, so
// filtered values can leave the range 0 to 255 and must be clamped.
double Lanczos(double x) {
    return std::fabs(x) < kLanczosA ? Sinc(x) * Sinc(x / kLanczosA) : 0.0;
}

// For every target position along one axis: the first source index and its weights.
struct TAxisWeights {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<float> weights; // count[i] weights per target i, at offset i * stride
    // Slots reserved per target position; count[i] never exceeds it.
    int stride = 0;
};

TAxisWeights AxisWeights(int sourceSize, int targetSize) {
    TAxisWeights a;
    const double scale = double(sourceSize) / targetSize;
    const double stretch = std::max(scale, 1.0); // widen the kernel when shrinking
    const double support = kLanczosA * stretch;
    a.stride = int(std::ceil(support * 2)) + 2;
    a.first.resize(std::size_t(targetSize));
    a.count.resize(std::size_t(targetSize));
    a.weights.assign(std::size_t(targetSize) * std::size_t(a.stride), 0.0f);
    for (int i = 0; i < targetSize; ++i) {
        // Pixel centres lie at half positions. Going from 4 pixels to 2, target 0 maps to 0.5 * 2
        // - 0.5 = 0.5, midway between source pixels 0 and 1.
        const double center = (i + 0.5) * scale - 0.5;
        int lo = int(std::floor(center - support)) + 1;
        int hi = int(std::floor(center + support));
        // Near the borders the kernel hangs over the picture. Those samples are dropped instead of
        // repeating the edge pixel, and the division by sum below makes up for their missing
        // weight.
        lo = std::max(lo, 0);
        hi = std::min(hi, sourceSize - 1);
        if (hi - lo + 1 > a.stride)
            hi = lo + a.stride - 1;
        double sum = 0;
        float* w = &a.weights[std::size_t(i) * std::size_t(a.stride)];
        for (int s = lo; s <= hi; ++s) {
            const double v = Lanczos((s - center) / stretch);
            w[s - lo] = float(v);
            sum += v;
        }
        if (std::fabs(sum) < 1e-12) { // can only happen at extreme ratios: take the nearest pixel
            lo = std::clamp(int(std::lround(center)), 0, sourceSize - 1);
            hi = lo;
            w[0] = 1.0f;
            sum = 1.0;
        }
        // The weights must add up to 1, or an evenly coloured area would change brightness from
        // one target pixel to the next.
        for (int s = 0; s <= hi - lo; ++s)
            w[s] = float(w[s] / sum);
        a.first[std::size_t(i)] = lo;
        a.count[std::size_t(i)] = hi - lo + 1;
    }
    return a;
}

inline quint8 ClampByte(float v) {
    return quint8(std::clamp(int(std::lround(v)), 0, 255));
}
} // namespace

QImage ResampleTo(const QImage& bitmap, int width, int height) {
    if (width <= 0 || height <= 0)
        return QImage();
    QImage result(width, height, QImage::Format_ARGB32);
    result.fill(0xFFFFFFFFu); // opaque white; the picture covers it all
    if (bitmap.isNull())
        return result;
    const QImage src = bitmap.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int sw = src.width(), sh = src.height();
    const TAxisWeights wx = AxisWeights(sw, width);
    const TAxisWeights wy = AxisWeights(sh, height);

    // Pass 1: every source row to the target width (premultiplied, 4 floats per pixel).
    std::vector<float> rows(std::size_t(sh) * std::size_t(width) * 4);
    for (int y = 0; y < sh; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        float* out = &rows[std::size_t(y) * std::size_t(width) * 4];
        for (int x = 0; x < width; ++x) {
            const float* w = &wx.weights[std::size_t(x) * std::size_t(wx.stride)];
            const QRgb* p = line + wx.first[std::size_t(x)];
            float a = 0, r = 0, g = 0, b = 0;
            for (int k = 0; k < wx.count[std::size_t(x)]; ++k) {
                const QRgb c = p[k];
                a += w[k] * float(qAlpha(c));
                r += w[k] * float(qRed(c));
                g += w[k] * float(qGreen(c));
                b += w[k] * float(qBlue(c));
            }
            out[x * 4 + 0] = a;
            out[x * 4 + 1] = r;
            out[x * 4 + 2] = g;
            out[x * 4 + 3] = b;
        }
    }
    // Pass 2: columns to the target height, then back to straight alpha.
    std::vector<float> acc(std::size_t(width) * 4);
    for (int y = 0; y < height; ++y) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        const float* w = &wy.weights[std::size_t(y) * std::size_t(wy.stride)];
        const int first = wy.first[std::size_t(y)];
        for (int k = 0; k < wy.count[std::size_t(y)]; ++k) {
            // Source rows are added up whole, which walks the memory in order; acc holds one
            // target row in the channel order alpha, red, green, blue.
            const float* row = &rows[std::size_t(first + k) * std::size_t(width) * 4];
            const float wk = w[k];
            for (int i = 0; i < width * 4; ++i)
                acc[std::size_t(i)] += wk * row[i];
        }
        QRgb* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const float a = std::clamp(acc[std::size_t(x) * 4], 0.0f, 255.0f);
            // Such a pixel would round to alpha 0 anyway, and leaving here keeps the division
            // below away from zero.
            if (a < 0.5f) {
                line[x] = qRgba(0, 0, 0, 0);
                continue;
            }
            // Undoes the premultiplication: red 64 at alpha 128 becomes 64 * 255 / 128 = 127.5,
            // stored as 128. ClampByte catches overshoot from the kernel's negative parts.
            const float unmul = 255.0f / a;
            line[x] = qRgba(ClampByte(acc[std::size_t(x) * 4 + 1] * unmul),
                            ClampByte(acc[std::size_t(x) * 4 + 2] * unmul),
                            ClampByte(acc[std::size_t(x) * 4 + 3] * unmul), ClampByte(a));
        }
    }
    return result;
}
