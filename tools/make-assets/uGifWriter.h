#pragma once
#include <QByteArray>
#include <QImage>
#include <QList>

// A minimal GIF89a encoder for small looping animations (Qt reads GIF but cannot write it).
// Pixels with alpha below 128 become transparent; the others are laid over matte (the chat
// background) so antialiased edges stay smooth there. One global palette of at most 255
// colours plus the transparent entry; colours are reduced by dropping low bits when needed.
struct TGifFrame {
    QImage image; // every frame has the size of the first
    int delayCs;  // display time in hundredths of a second
};

QByteArray EncodeGif(const QList<TGifFrame>& frames, QRgb matte = qRgb(255, 255, 255));
