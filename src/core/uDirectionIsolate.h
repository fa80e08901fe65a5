#pragma once
// Text from outside (a message, a name, a status) may hold direction overrides, embeddings and
// isolates of its own (U+202A … U+202E, U+2066 … U+2069). Wherever such a text shares a line with
// other text, it is shown inside a direction isolate of its own, so that what it holds never
// reaches past it: a name ending in a right-to-left override cannot turn the time after it around.

#include <QString>

inline constexpr char16_t FirstStrongIsolate = 0x2068;
inline constexpr char16_t PopDirectionalIsolate = 0x2069;

// The text between U+2068 and U+2069, balanced so that the closing mark really closes it: the
// isolates the text leaves open are closed first, and a closing mark of the text that would
// close more than the text opened is left out. An empty text stays empty.
QString Isolated(const QString& text);
// The isolate marks (U+2066 … U+2069), which a screen reader is never given.
inline bool IsIsolateMark(QChar c) {
    return c.unicode() >= 0x2066 && c.unicode() <= 0x2069;
}
// The text without isolate marks: what a screen reader is given.
QString WithoutIsolates(QString text);
