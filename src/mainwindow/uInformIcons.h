#pragma once
// The feed bar's model: six buttons below the contact list that open the user's pages on the
// service's site (friends, communities, photos, videos, events, news), each with a badge of how
// many new items the page has. The counts come from one small request to the site.

#include <QImage>
#include <QObject>
#include <QString>

#include <array>
#include <vector>

class QToolButton;
class QWidget;
class THTTPFileQueue;
class THttpReq;

class TInformIcons : public QObject {
    Q_OBJECT
public:
    // Slots of the feed icon list (its pictures 0..6 plain, 7..13 highlighted, 14..20 shown).
    enum TSlot { SlotFriends = 0, SlotMessages = 1, SlotGroups = 2, SlotEvents = 3, SlotVideos = 4,
                 SlotPhotos = 5, SlotNews = 6 };
    static constexpr int SlotCount = 7;
    static constexpr int ButtonCount = 6;
    static inline const QString CountersPath = QStringLiteral("/feed2.php?mask=ufpvmge");

    // Makes the six buttons inside the bar (left to right: friends, communities, photos,
    // videos, events, news) and renders the news icon faded once.
    explicit TInformIcons(QWidget* bar);

    // The slot of a button (left to right) and that button.
    static TSlot ButtonSlot(int button);
    QToolButton* Button(int button) const { return buttons_[std::size_t(button)]; }
    QToolButton* ButtonOf(TSlot slot) const;

    int Count(TSlot slot) const { return counts_[std::size_t(slot)]; }
    // Stores the count, renders the slot's icon for it and sets the button's hint.
    void SetCount(TSlot slot, int count);
    // The feed icon list: 21 entries once made.
    const std::vector<QImage>& Images() const { return images_; }

    // The icon of a count: the highlighted picture with a black badge (the digit, or "!" above
    // 9) ending at (15, 17); for 0 the plain picture at half opacity.
    static QImage RenderIcon(const QImage& plain, const QImage& highlighted, int count);
    // "Мои Друзья" and the others; empty for the news slot.
    static QString Title(TSlot slot);
    // The site path a button opens, from the current counts.
    QString PagePath(TSlot slot) const;

    // Queues the counters request on the queue; its answer sets the counts.
    THttpReq* RequestCounters(THTTPFileQueue& queue);
    // Reads the counters page's JSON: a missing member or a body that is not JSON counts 0.
    void ReadAnswer(const QByteArray& body);

private:
    std::array<int, SlotCount> counts_{};
    std::vector<QImage> images_;
    std::array<QToolButton*, ButtonCount> buttons_{};
};
