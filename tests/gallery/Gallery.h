#pragma once
// What the gallery programs share: where the screenshots go, a check that a shot painted
// something, and userpic files that look like the service's.

#include "core/uPaths.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>

// <build>/gallery
inline QString GalleryFolder() {
    return QString::fromLocal8Bit(qgetenv("TAQ_BINARY_DIR")) + QStringLiteral("/gallery");
}

// Whether the image holds at least two colours (a window that painted nothing is one flat colour).
inline bool HasContent(const QImage& image) {
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != first)
                return true;
    return false;
}

// The first letters of the first two words of a name.
inline QString Initials(const QString& name) {
    const QStringList parts = name.split(QLatin1Char(' '));
    return parts.value(0).left(1) + parts.value(1).left(1);
}

// A round picture with the initials, as the service's userpics look, written as the contact's
// userpic file in the data folder.
inline void WriteUserpic(qint32 id, const QString& initials, int hue) {
    QImage picture(50, 50, QImage::Format_RGB32);
    picture.fill(QColor::fromHsv(hue, 90, 225));
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromHsv(hue, 160, 170));
    p.drawEllipse(QRect(5, 5, 40, 40));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(17);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(picture.rect(), Qt::AlignCenter, initials);
    p.end();
    picture.save(DataFolder() + QStringLiteral("Image/q_%1.jpg").arg(id), "JPG", 92);
}
