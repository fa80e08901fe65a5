/*
 * Encodes a list of frames as one endlessly looping animated GIF held in memory. EncodeGif first
 * scans all frames to build a single shared palette, coarsening the colours until they fit, then
 * writes the header and the palette, and then each frame as palette indices packed by Lzw through
 * BitWriter. Pixels with alpha below 128 become the transparent index, and the others are blended
 * onto the matte colour, as GIF has no partial transparency. Both passes must map pixels in the
 * same way, or the palette lookup would miss.
 */
#include "uGifWriter.h"

#include <algorithm>
#include <QHash>
#include <QMap>

namespace {

constexpr int transparentIndex = 0;

// Adding 127 before the division rounds to nearest. The result is opaque, so equal blended colours
// share one palette key.
QRgb Matted(QRgb px, QRgb matte) {
    const int a = qAlpha(px);
    auto blend = [a](int c, int m) { return (c * a + m * (255 - a) + 127) / 255; };
    return qRgb(blend(qRed(px), qRed(matte)), blend(qGreen(px), qGreen(matte)),
                blend(qBlue(px), qBlue(matte)));
}

QRgb Reduced(QRgb c, int dropBits) {
    if (dropBits == 0)
        return c;
    const int mask = 0xFF & ~((1 << dropBits) - 1);
    // Each channel moves to the middle of its step: with dropBits = 3, 200 to 207 all become 204.
    const int half = 1 << (dropBits - 1);
    auto r = [&](int v) { return std::min(255, (v & mask) + half); };
    return qRgb(r(qRed(c)), r(qGreen(c)), r(qBlue(c)));
}

// Packs codes lowest bit first. Example: 4, 1 and 5 at width 3 give the byte 0x4C, and finish adds
// the leftover bit as 0x01. At most 7 bits wait between calls, so a 12-bit code fits easily in
// acc.
class BitWriter {
public:
    void put(int code, int width) {
        acc |= uint32_t(code) << nbits;
        nbits += width;
        while (nbits >= 8) {
            bytes.append(char(acc & 0xFF));
            acc >>= 8;
            nbits -= 8;
        }
    }
    QByteArray finish() {
        if (nbits > 0)
            bytes.append(char(acc & 0xFF));
        return bytes;
    }

private:
    QByteArray bytes;
    uint32_t acc = 0;
    int nbits = 0;
};

// LZW as GIF uses it: variable code width up to 12 bits, a clear code when the table is full.
QByteArray Lzw(const QByteArray& indices, int minCodeSize) {
    const int clear = 1 << minCodeSize, end = clear + 1;
    BitWriter out;
    QHash<quint32, int> table;
    int next = end + 1, width = minCodeSize + 1;
    out.put(clear, width);
    int prefix = -1;
    for (char ch : indices) {
        const int k = uchar(ch);
        if (prefix < 0) {
            prefix = k;
            continue;
        }
        // A known string plus one more index identifies a longer string; an index fits in 8 bits,
        // so keys cannot collide.
        const quint32 key = (quint32(prefix) << 8) | quint32(k);
        const auto it = table.constFind(key);
        if (it != table.constEnd()) {
            prefix = *it;
            continue;
        }
        out.put(prefix, width);
        if (next < 4096) {
            table.insert(key, next++);
            // The decoder adds each entry one code later than this table, hence > and not >=. With
            // minCodeSize 2, width goes from 3 to 4 once entry 8 is stored and next is 9.
            if (next > (1 << width) && width < 12)
                ++width;
        } else {
            out.put(clear, width);
            table.clear();
            next = end + 1;
            width = minCodeSize + 1;
        }
        prefix = k;
    }
    if (prefix >= 0)
        out.put(prefix, width);
    out.put(end, width);
    return out.finish();
}

void PutWord(QByteArray& b, int v) {
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}

} // namespace

QByteArray EncodeGif(const QList<TGifFrame>& frames, QRgb matte) {
    if (frames.isEmpty())
        return {};
    // The first frame sets the size, and the loops read every frame with it, so all frames must
    // share it.
    const int w = frames.first().image.width(), h = frames.first().image.height();
    QList<QImage> images;
    for (const TGifFrame& f : frames)
        images.append(f.image.convertToFormat(QImage::Format_ARGB32));

    // Palette: the fewest dropped bits that give at most 255 opaque colours.
    int dropBits = 0;
    QMap<QRgb, int> colours;
    // This ends at 6 dropped bits at the latest, where only 4 levels per channel, or 64 colours,
    // remain.
    for (;; ++dropBits) {
        colours.clear();
        for (const QImage& img : images)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const QRgb px = img.pixel(x, y);
                    if (qAlpha(px) >= 128)
                        colours.insert(Reduced(Matted(px, matte), dropBits), 0);
                }
        if (colours.size() <= 255)
            break;
    }
    // Index 0 is kept for transparency, so colours start at 1 and 255 of them fill a table of 256.
    int index = 1;
    for (auto it = colours.begin(); it != colours.end(); ++it)
        it.value() = index++;
    int bits = 1;
    while ((1 << bits) < index)
        ++bits;
    const int tableSize = 1 << bits;

    QByteArray gif("GIF89a");
    PutWord(gif, w);
    PutWord(gif, h);
    gif.append(char(0x80 | ((bits - 1) << 4) | (bits - 1))); // global table, its size
    gif.append(char(transparentIndex));                      // background colour index
    gif.append(char(0));
    QByteArray table(tableSize * 3, char(0));
    table[0] = char(qRed(matte));
    table[1] = char(qGreen(matte));
    table[2] = char(qBlue(matte));
    for (auto it = colours.cbegin(); it != colours.cend(); ++it) {
        table[it.value() * 3] = char(qRed(it.key()));
        table[it.value() * 3 + 1] = char(qGreen(it.key()));
        table[it.value() * 3 + 2] = char(qBlue(it.key()));
    }
    gif.append(table);
    // Loop for ever.
    gif.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01", 16);
    PutWord(gif, 0);
    gif.append(char(0));

    const int minCodeSize = std::max(2, bits);
    for (int i = 0; i < images.size(); ++i) {
        gif.append("\x21\xF9\x04", 3);
        // Clearing each frame before the next keeps old pixels from showing through its
        // transparent parts.
        gif.append(char((2 << 2) | 1)); // restore to background, transparent colour present
        PutWord(gif, frames[i].delayCs);
        gif.append(char(transparentIndex));
        gif.append(char(0));
        gif.append(char(0x2C));
        PutWord(gif, 0);
        PutWord(gif, 0);
        PutWord(gif, w);
        PutWord(gif, h);
        gif.append(char(0));
        QByteArray indices;
        indices.reserve(w * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const QRgb px = images[i].pixel(x, y);
                indices.append(char(qAlpha(px) < 128 ? transparentIndex
                                                     : colours.value(Reduced(Matted(px, matte), dropBits))));
            }
        gif.append(char(minCodeSize));
        const QByteArray data = Lzw(indices, minCodeSize);
        // Data goes out in blocks of at most 255 bytes, each after its length: 600 bytes become
        // 255, 255 and 90. A zero length ends the list.
        for (int pos = 0; pos < data.size(); pos += 255) {
            const int n = std::min<int>(255, data.size() - pos);
            gif.append(char(n));
            gif.append(data.mid(pos, n));
        }
        gif.append(char(0));
    }
    gif.append(char(0x3B));
    return gif;
}
