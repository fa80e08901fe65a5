/*
 * Draws the service's pictures on request instead of reading them from disk. serve() matches the
 * path against the known patterns and picks size, colour seed and label; Tile() paints, Encode()
 * turns the image into bytes, and cached() keeps the bytes for the next request. captcha() draws
 * its own image but shares the same cache. Colours and captcha distortion are computed from ids or
 * characters, not from chance.
 */
#include "Pictures.h"

#include "World.h"

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <functional>

namespace {
constexpr size_t kMaxCached = 4000;

// The 88 is the quality passed to the image writer; for PNG, which is lossless, it affects only
// compression.
QByteArray Encode(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 88);
    return bytes;
}

// The product wraps at 32 bits and spreads neighbouring seeds over distant hues: seed 0 gives HSV
// (0, 110, 150), seed 1 gives (241, 154, 171). Saturation stays within 110 to 189 and value within
// 150 to 219.
QColor ColourOf(quint32 seed) {
    const quint32 h = seed * 2654435761u;
    return QColor::fromHsv(int(h % 360), 110 + int((h >> 9) % 80), 150 + int((h >> 17) % 70));
}

QImage Tile(int width, int height, quint32 seed, const QString& text) {
    QImage image(width, height, QImage::Format_RGB32);
    const QColor colour = ColourOf(seed);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient gradient(0, 0, 0, height);
    gradient.setColorAt(0, colour.lighter(120));
    gradient.setColorAt(1, colour.darker(115));
    p.fillRect(image.rect(), gradient);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    // Two fifths of the shorter side, but at least 8 pixels: 130 by 98 gives 39, while a 16-pixel
    // tile would give 6 and is raised to 8.
    font.setPixelSize(std::max(8, std::min(width, height) * 2 / 5));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(image.rect(), Qt::AlignCenter, text);
    return image;
}

// An empty first or last name is skipped, so the result has two, one or no letters.
QString Initials(const Person& person) {
    QString out;
    if (!person.firstName.isEmpty())
        out += person.firstName.front();
    if (!person.lastName.isEmpty())
        out += person.lastName.front();
    return out.toUpper();
}
} // namespace

// The key must determine the picture completely, because render is not called on a hit.
QByteArray Pictures::cached(const QString& key, const std::function<QByteArray()>& render) {
    std::lock_guard lock(mutex);
    auto it = cache.find(key);
    if (it != cache.end())
        return it->second;
    // At the limit the whole cache is emptied and refills on demand; no order of use is tracked.
    if (cache.size() >= kMaxCached)
        cache.clear();
    // Rendering happens under the lock: one picture at a time keeps the painter single-threaded.
    return cache[key] = render();
}

HttpResponse Pictures::serve(World& world, const QByteArray& path) {
    static const QRegularExpression userpic(QStringLiteral("^/pic/u/(\\d+)_(\\d+)\\.jpg$"));
    static const QRegularExpression video(QStringLiteral("^/pic/v/(\\d+)\\.jpg$"));
    static const QRegularExpression photo(QStringLiteral("^/pic/p/(\\d+)(_s)?\\.jpg$"));
    const QString p = QString::fromLatin1(path);
    HttpResponse r;
    r.contentType = "image/jpeg";
    if (auto m = userpic.match(p); m.hasMatch()) {
        const int uid = m.captured(1).toInt();
        // A request for size 1000 is drawn at 400 and one for 5 at 16, which bounds the memory a
        // tile needs.
        const int size = std::clamp(m.captured(2).toInt(), 16, 400);
        QString initials;
        {
            // The world's lock covers only the lookup and the copy of the initials. It is released
            // before cached() takes its own mutex, so slow drawing does not hold up the world and
            // the two locks are not nested here.
            std::lock_guard lock(world.mutex);
            const Person* person = world.person(uid);
            if (!person)
                return HttpResponse::error(404, "no such user");
            initials = Initials(*person);
        }
        r.body = cached(p, [&] { return Encode(Tile(size, size, quint32(uid), initials), "JPEG"); });
        return r;
    }
    if (auto m = video.match(p); m.hasMatch()) {
        const int vid = m.captured(1).toInt();
        // Multiplying by 7 here and by 13 for photos gives a video and a photo with the same id
        // different seeds.
        r.body =
            cached(p, [&] { return Encode(Tile(130, 98, quint32(vid) * 7u, QStringLiteral("▶")), "JPEG"); });
        return r;
    }
    if (auto m = photo.match(p); m.hasMatch()) {
        const int pid = m.captured(1).toInt();
        // The _s suffix selects a 75 by 75 thumbnail; without it the photo is 604 by 453. Both use
        // the same seed and so the same colour.
        const bool small = !m.captured(2).isEmpty();
        r.body = cached(p, [&] {
            return Encode(Tile(small ? 75 : 604, small ? 75 : 453, quint32(pid) * 13u, QString::number(pid)),
                          "JPEG");
        });
        return r;
    }
    if (p.startsWith(QLatin1String("/images/question_"))) {
        r.contentType = "image/png";
        r.body = cached(p, [&] { return Encode(Tile(100, 100, 0, QStringLiteral("?")), "PNG"); });
        return r;
    }
    return HttpResponse::error(404, "no such picture");
}

QByteArray Pictures::captcha(const QByteArray& characters) {
    // The prefix keeps these keys apart from picture paths, which begin with a slash.
    return cached(QStringLiteral("captcha:") + QString::fromLatin1(characters), [&] {
        QImage image(130, 50, QImage::Format_RGB32);
        image.fill(QColor(240, 244, 248));
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Seeding from the characters ties the lines and tilts to the text, in keeping with a
        // cache keyed by that text.
        QRandomGenerator rnd(qHash(characters));
        p.setPen(QPen(QColor(170, 180, 200), 1));
        for (int i = 0; i < 8; ++i)
            p.drawLine(rnd.bounded(130), rnd.bounded(50), rnd.bounded(130), rnd.bounded(50));
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setBold(true);
        font.setPixelSize(26);
        p.setFont(font);
        p.setPen(QColor(40, 60, 110));
        for (int i = 0; i < characters.size(); ++i) {
            // Saving and restoring the painter keeps each shift and tilt from adding to the next.
            // Characters start 22 pixels apart from x = 14, so the fifth is at 102, each turned by
            // -15 to 14 degrees.
            p.save();
            p.translate(14 + i * 22, 34);
            p.rotate(rnd.bounded(30) - 15);
            p.drawText(0, 0, QString(QChar(characters[i])));
            p.restore();
        }
        // Painting is finished explicitly, because the image is encoded while the painter is still
        // in scope.
        p.end();
        return Encode(image, "JPEG");
    });
}
