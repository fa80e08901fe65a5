#pragma once
// Picture operations: recognise a picture file by its first bytes, decode it into a 32-bit
// bitmap with straight alpha (QImage::Format_ARGB32), convert to and from PNG, round the
// corners, stretch with fixed margins, fit within a box and resample with a Lanczos kernel.
// A null QImage stands for "no picture".

#include <QByteArray>
#include <QImage>
#include <QMargins>
#include <QString>

// "png", "jpg", "gif", "bmp" or "NoImage", from the first bytes of a file or of its content.
QString PictureKind(const QString& fileName);
QString PictureKindOfBytes(const QByteArray& head);

// The file's picture as an ARGB32 bitmap; null for a missing file, a kind other than PNG,
// JPEG or GIF, or content that does not decode.
QImage LoadPicture(const QString& fileName);

// PNG bytes to a bitmap: opaque without transparency, the transparent colour's pixels at
// alpha 0, or the PNG's own alpha channel. Null when the bytes do not decode.
QImage PngToBitmap(const QByteArray& png);
// A bitmap to PNG bytes (with alpha, colours stored as they are). Compression level 9 unless
// asked otherwise (0 none ... 9 smallest).
QByteArray BitmapToPng(const QImage& bitmap, int compressionLevel = 9);
// The bitmap in the form image lists and painting take (premultiplied 32-bit).
QImage ToWindowBitmap(const QImage& bitmap);

// Rounds the four corners by lowering the alpha of the pixels there; colours stay.
void RoundCorners(QImage& bitmap);
// Stretches the source to width x height keeping the margins unstretched: each of the
// 3 x 3 regions is stretched into its target region (linear resampling). With target given,
// it is resized and reused.
QImage NineSliceStretch(const QImage& source, int width, int height, const QMargins& margins,
                        QImage* target = nullptr);
// Shrinks to fit in maxWidth x maxHeight, keeping the aspect; never enlarges.
QImage FitWithin(const QImage& bitmap, int maxWidth, int maxHeight);
// A new width x height bitmap: the source resampled over all of it with a Lanczos (a = 3)
// kernel, separable, on premultiplied colours.
QImage ResampleTo(const QImage& bitmap, int width, int height);
