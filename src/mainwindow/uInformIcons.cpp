/*
 * Turns counters fetched from the site into small icons on a row of buttons that open the matching
 * pages. RequestCounters queues the request, its completion hands a good answer to ReadAnswer, and
 * that calls SetCount per slot, which stores the number, redraws the icon and refreshes the
 * button. A click goes the other way and asks PagePath, which reads the counts of that moment. The
 * picture list must be complete before SetCount runs, because it is read and written at fixed
 * offsets from the slot number.
 */
#include "uInformIcons.h"

#include "core/uEndpoints.h"
#include "core/uPaths.h"
#include "images/uFonts.h"
#include "platform/os/uFocusFrameWidget.h"
#include "platform/os/uOpenLink.h"
#include "service/AsyncHttp.h"
#include "service/uCallbackHttp.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QToolButton>

#include <cmath>

namespace {
// Order matters: the first seven follow TSlot and the next seven repeat it, so slot 4 finds its
// pictures at 4 and 11.
const char* const kFeedFiles[14] = {"0_friends",      "1_messages",     "2_groups",       "3_events",
                                    "4_videos",       "5_photos",       "6_news",         "7_friends_hot",
                                    "8_messages_hot", "9_groups_hot",   "10_events_hot",  "11_videos_hot",
                                    "12_photos_hot",  "13_news_hot"};
// Screen order, which differs from slot order; SlotMessages has no entry and so no button.
const TInformIcons::TSlot kButtonSlots[TInformIcons::ButtonCount] = {
    TInformIcons::SlotFriends, TInformIcons::SlotGroups, TInformIcons::SlotPhotos,
    TInformIcons::SlotVideos,  TInformIcons::SlotEvents, TInformIcons::SlotNews};

// An unreadable file becomes a blank 16x16 picture, so the entries after it keep their index.
QImage FeedPicture(int index) {
    // arg() applies to the literal alone, before the folder is joined on, so a percent sign in the
    // folder's path is left as it is.
    QImage image(ProgramFolder() + QStringLiteral("Images/Feed/%1.png").arg(QLatin1String(kFeedFiles[index])));
    if (image.isNull()) {
        image = QImage(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
    }
    return image.convertToFormat(QImage::Format_ARGB32);
}
} // namespace

TInformIcons::TInformIcons(QWidget* bar) : QObject(bar) {
    for (int i = 0; i < 14; ++i)
        images_.push_back(FeedPicture(i));
    // The shown entries begin as unfaded copies of the plain pictures and stay so until SetCount
    // first runs for their slot.
    for (int i = 0; i < SlotCount; ++i)
        images_.push_back(images_[std::size_t(i)]);
    auto* layout = qobject_cast<QHBoxLayout*>(bar->layout());
    if (!layout) {
        layout = new QHBoxLayout(bar);
        layout->setContentsMargins(2, 1, 2, 1);
        layout->setSpacing(0);
    }
    for (int b = 0; b < ButtonCount; ++b) {
        auto* button = new TFocusToolButton(bar);
        const TSlot slot = kButtonSlots[b];
        button->setObjectName(QStringLiteral("btnFeed%1").arg(int(slot)));
        button->setFixedSize(23, 20);
        button->setAutoRaise(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setIconSize(QSize(16, 16));
        button->setIcon(QIcon(QPixmap::fromImage(images_[std::size_t(14 + slot)])));
        // The news slot has no title: its tooltip stays empty, while screen readers still get a
        // name.
        const QString title = Title(slot).isEmpty() ? QStringLiteral("Новости") : Title(slot);
        button->setToolTip(Title(slot));
        button->setAccessibleName(title);
        // The slot is captured by value but the path is worked out at the click, so it follows
        // counts that arrived after the button was made.
        connect(button, &QToolButton::clicked, this, [this, slot] { OpenLink(Endpoints().site + PagePath(slot)); });
        layout->addWidget(button);
        buttons_[std::size_t(b)] = button;
    }
    layout->addStretch(1);
    // Comes after the loop because SetCount looks the button up in buttons_.
    SetCount(SlotNews, 0);
}

TInformIcons::TSlot TInformIcons::ButtonSlot(int button) { return kButtonSlots[button]; }

// Null for SlotMessages, so callers have to check.
QToolButton* TInformIcons::ButtonOf(TSlot slot) const {
    for (int b = 0; b < ButtonCount; ++b)
        if (kButtonSlots[b] == slot)
            return buttons_[std::size_t(b)];
    return nullptr;
}

QString TInformIcons::Title(TSlot slot) {
    switch (slot) {
    case SlotFriends:
        return QStringLiteral("Мои Друзья");
    case SlotGroups:
        return QStringLiteral("Мои Группы");
    case SlotPhotos:
        return QStringLiteral("Мои Фото");
    case SlotVideos:
        return QStringLiteral("Мои Видео");
    case SlotEvents:
        return QStringLiteral("Мои Встречи");
    default:
        return QString();
    }
}

QString TInformIcons::PagePath(TSlot slot) const {
    switch (slot) {
    case SlotFriends:
        return QStringLiteral("/friends.php");
    case SlotGroups:
        return QStringLiteral("/groups.php");
    case SlotPhotos:
        // The one path that depends on a count: 3 new photos add the query, 0 leaves it off.
        return Count(SlotPhotos) > 0 ? QStringLiteral("/photos.php?act=added") : QStringLiteral("/photos.php");
    case SlotVideos:
        return QStringLiteral("/video.php");
    case SlotEvents:
        return QStringLiteral("/events.php");
    default:
        return QStringLiteral("/newsfeed.php");
    }
}

QImage TInformIcons::RenderIcon(const QImage& plain, const QImage& highlighted, int count) {
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    if (count != 0) {
        painter.drawImage(0, 0, highlighted);
        // 9 is drawn as the digit, 10 already as the mark, so larger counts never widen the badge.
        const QString badge = count <= 9 ? QString::number(count) : QStringLiteral("!");
        QFont font = TahomaFont(6);
        // Opaque black on any icon: no smoothing into the picture below.
        font.setStyleStrategy(QFont::NoAntialias);
        painter.setFont(font);
        painter.setPen(Qt::black);
        const QFontMetrics metrics(font);
        // Right-aligned to x 15: a digit 4 pixels wide starts at 11. drawText takes the baseline,
        // hence the ascent added to top below.
        const int left = 15 - metrics.horizontalAdvance(badge);
        const int top = 17 - metrics.height();
        painter.drawText(QPoint(left, top + metrics.ascent()), badge);
        painter.end();
        return icon;
    }
    painter.drawImage(0, 0, plain);
    // Painting has to end before scanLine hands out the pixels for direct writing.
    painter.end();
    for (int y = 0; y < 16; ++y) {
        auto* line = reinterpret_cast<QRgb*>(icon.scanLine(y));
        for (int x = 0; x < 16; ++x) {
            const QRgb px = line[x];
            // ARGB32 is not premultiplied, so halving alpha alone fades the pixel. Under the
            // default rounding mode halves go to even: 255 gives 128, 5 gives 2.
            line[x] = qRgba(qRed(px), qGreen(px), qBlue(px), int(std::nearbyint(qAlpha(px) / 2.0)));
        }
    }
    return icon;
}

void TInformIcons::SetCount(TSlot slot, int count) {
    counts_[std::size_t(slot)] = count;
    const QImage icon = RenderIcon(images_[std::size_t(slot)], images_[std::size_t(7 + slot)], count);
    // Stored even for a slot without a button, so Images() shows its new count too.
    images_[std::size_t(14 + slot)] = icon;
    QToolButton* button = ButtonOf(slot);
    if (!button)
        return;
    button->setIcon(QIcon(QPixmap::fromImage(icon)));
    // The news button keeps its accessible name from the constructor, which an empty hint would
    // erase.
    if (Title(slot).isEmpty())
        return;
    const QString hint = count != 0 ? Title(slot) + QStringLiteral(" (%1)").arg(count) : Title(slot);
    button->setToolTip(hint);
    button->setAccessibleName(hint);
}

// Messages and news are not among the members, so their counts stay. An answer of
// {"friends":{"count":"3"}} sets friends to 3 and the other four to 0.
void TInformIcons::ReadAnswer(const QByteArray& body) {
    const QJsonObject root = QJsonDocument::fromJson(body).object();
    const std::pair<const char*, TSlot> members[] = {
        {"friends", SlotFriends}, {"events", SlotEvents}, {"groups", SlotGroups},
        {"photos", SlotPhotos},   {"videos", SlotVideos}};
    for (const auto& [name, slot] : members) {
        const QJsonValue count = root.value(QLatin1String(name)).toObject().value(QStringLiteral("count"));
        // Numbers may come as JSON numbers or as digit strings.
        const int n = count.isString() ? count.toString().toInt() : count.toInt(0);
        SetCount(slot, n);
    }
}

THttpReq* TInformIcons::RequestCounters(THTTPFileQueue& queue) {
    THttpReq* request = queue.NewMemoryRequest(Endpoints().site + CountersPath);
    request->MaxBodySize = TBodyCap::Small;
    request->OnComplete = [this](THttpReq* r) {
        // After a failed request or another status the old counts stay on the buttons instead of
        // dropping to 0.
        if (r->ErrorCode() == 0 && r->StatusCode() == 200)
            ReadAnswer(r->ResponseBytes());
    };
    queue.Queue(request);
    return request;
}
