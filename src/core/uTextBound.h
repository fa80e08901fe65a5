#pragma once
// Bounds for texts from outside that are shown in one line or in a small box. A name of a
// hundred thousand characters would be laid out in every contact row, tab, title and card that
// shows it, again at every repaint; a name or a status is kept shown cut instead.

#include <QString>

// Contact names, friend-list names and community names.
constexpr int NameBound = 256;
// Status texts, and message texts on notification cards.
constexpr int ShortTextBound = 1024;

// The text itself when it has at most bound characters; otherwise its start ending in "…", bound
// characters in all. A surrogate pair is never split.
QString CutText(const QString& text, int bound);
