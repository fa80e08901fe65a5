/*
 * Converts between UTF-16 text and single bytes, one code unit to one byte. ByteToUnicode defines
 * the mapping, and the reverse table is built from it, so the two directions cannot disagree.
 * Bytes below 0x80 stand for themselves in both directions and never reach the table.
 */
#include "uCodePage.h"

#include <QHash>

namespace {
// Windows-1251, bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F in order.
constexpr char16_t upper[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

char16_t ByteToUnicode(unsigned char b) {
    if (b < 0x80)
        return b;
    if (b < 0xC0)
        return upper[b - 0x80];
    // The last 64 bytes map by offset: 0xE0 gives 0x0410 + 0x20 = U+0430.
    return char16_t(0x0410 + (b - 0xC0));
}

const QHash<char16_t, char>& ReverseTable() {
    // Built on the first call and shared afterwards; initialisation of a local static is
    // thread-safe in C++.
    static const QHash<char16_t, char> table = [] {
        QHash<char16_t, char> t;
        for (int b = 0x80; b <= 0xFF; ++b)
            t.insert(ByteToUnicode(static_cast<unsigned char>(b)), static_cast<char>(b));
        return t;
    }();
    return table;
}
} // namespace

QByteArray ToAnsi(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    const auto& reverse = ReverseTable();
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            out.append(static_cast<char>(u));
            continue;
        }
        auto it = reverse.constFind(u);
        out.append(it == reverse.constEnd() ? '?' : *it);
    }
    return out;
}

QString FromAnsi(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    for (char b : bytes)
        out.append(QChar(ByteToUnicode(static_cast<unsigned char>(b))));
    return out;
}
