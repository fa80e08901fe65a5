/*
 * Shortens a text that exceeds its bound, counted in UTF-16 units, giving the last place to the
 * ellipsis.
 */
#include "core/uTextBound.h"

QString CutText(const QString& text, int bound) {
    if (text.size() <= bound)
        return text;
    if (bound < 1)
        return QString();
    qsizetype keep = bound - 1;
    // With bound 5, four units are kept, or three when the fourth is the first half of a surrogate
    // pair.
    if (keep > 0 && text[keep - 1].isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
}
