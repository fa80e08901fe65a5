#include "core/uDirectionIsolate.h"

namespace {
bool OpensIsolate(QChar c) {
    return c.unicode() >= 0x2066 && c.unicode() <= 0x2068; // LRI, RLI, FSI
}
} // namespace

QString Isolated(const QString& text) {
    if (text.isEmpty())
        return text;
    QString out;
    out.reserve(text.size() + 2);
    out += QChar(FirstStrongIsolate);
    int open = 0;
    for (const QChar c : text) {
        if (OpensIsolate(c)) {
            ++open;
        } else if (c == QChar(PopDirectionalIsolate)) {
            // One more would close the isolate around the text, and what follows would be
            // inside the text's own overrides.
            if (open == 0)
                continue;
            --open;
        }
        out += c;
    }
    // The closing mark ends every override and embedding the text opened after the opening
    // mark; only the text's own isolates have to be closed before it.
    out += QString(open + 1, QChar(PopDirectionalIsolate));
    return out;
}

QString WithoutIsolates(QString text) {
    text.removeIf(IsIsolateMark);
    return text;
}
