// The feed bar: the counters page's answer, the badges, the hints and the pages the buttons
// open.
#include "UrlCatcher.h"
#include "../service/FakeHttpServer.h"
#include "core/uEndpoints.h"
#include "mainwindow/uInformIcons.h"
#include "service/uCallbackHttp.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QToolButton>
#include <QtTest>

#include <cmath>

namespace {
using TCounts = QList<int>; // friends, events, groups, photos, videos

// Reads the slots in the order the expected lists are written in, so one comparison covers all
// five; the news slot is not among them.
TCounts CountsOf(const TInformIcons& icons) {
    return {icons.Count(TInformIcons::SlotFriends), icons.Count(TInformIcons::SlotEvents),
            icons.Count(TInformIcons::SlotGroups), icons.Count(TInformIcons::SlotPhotos),
            icons.Count(TInformIcons::SlotVideos)};
}

// Pixels of the badge corner (right half, lower half) that are opaque black.
int BlackPixelsInCorner(const QImage& icon) {
    // Only exact opaque black counts, so blended edge pixels of a badge are left out and the
    // result is useful as "some" or "none", not as a size.
    int n = 0;
    for (int y = 8; y < 16; ++y)
        for (int x = 8; x < 16; ++x)
            if (icon.pixel(x, y) == qRgba(0, 0, 0, 255))
                ++n;
    return n;
}

// Waits until the request's own completion has run (on success and on failure alike).
bool Completes(THttpReq* request) {
    bool done = false;
    // The handler is copied before it is replaced; calling request->OnComplete from inside the new
    // one would call itself. It runs before done is set, so the counts are settled once the wait
    // ends. Wrap a request as soon as it is issued, since a completion that has already run would
    // not be noticed.
    const THttpReqCallback handler = request->OnComplete;
    request->OnComplete = [&done, handler](THttpReq* r) {
        handler(r);
        done = true;
    };
    return QTest::qWaitFor([&] { return done; });
}
} // namespace

// Tests TInformIcons on three levels: parsing an answer body directly, drawing badges with
// RenderIcon, and whole requests through a THTTPFileQueue against a local fake server. Endpoints()
// and the catcher outlive a single test, so a test that depends on the site address sets it first,
// and the one reading the caught pages clears the list first.
class TestInformIcons : public QObject {
    Q_OBJECT
    TUrlCatcher catcher;

private slots:

    void answer_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<TCounts>("counts");
        // Members missing from the answer are expected as 0, not left at their earlier value.
        QTest::newRow("friends only") << QByteArray(R"({"friends":{"count":3}})") << TCounts{3, 0, 0, 0, 0};
        QTest::newRow("all five") << QByteArray(R"({"friends":{"count":1},"events":{"count":2},"groups":{"count":3},)"
                                                R"("photos":{"count":4},"videos":{"count":5}})")
                                  << TCounts{1, 2, 3, 4, 5};
        QTest::newRow("count as text") << QByteArray(R"({"groups":{"count":"7"}})") << TCounts{0, 0, 7, 0, 0};
        QTest::newRow("empty object zeroes all") << QByteArray("{}") << TCounts{0, 0, 0, 0, 0};
        // ReadAnswer itself zeroes the counts on an unreadable body. Keeping the old counts after
        // a failed download is therefore decided before the body gets here.
        QTest::newRow("not JSON") << QByteArray("<html>") << TCounts{0, 0, 0, 0, 0};
        QTest::newRow("member without count") << QByteArray(R"({"friends":{"new":3}})") << TCounts{0, 0, 0, 0, 0};
    }
    void answer() {
        QFETCH(QByteArray, body);
        QFETCH(TCounts, counts);
        QWidget bar;
        TInformIcons icons(&bar);
        // Starts each slot at 9, a value no row expects, so a slot that ReadAnswer leaves
        // untouched fails the comparison.
        for (auto slot : {TInformIcons::SlotFriends, TInformIcons::SlotEvents, TInformIcons::SlotGroups,
                          TInformIcons::SlotPhotos, TInformIcons::SlotVideos})
            icons.SetCount(slot, 9);
        icons.ReadAnswer(body);
        QCOMPARE(CountsOf(icons), counts);
    }

    void badgesAndHints_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<bool>("badge");
        QTest::newRow("three") << 3 << QStringLiteral("Мои Друзья (3)") << true;
        // The hint carries the full number even where the badge has room for one character only.
        QTest::newRow("twelve shows !") << 12 << QStringLiteral("Мои Друзья (12)") << true;
        QTest::newRow("none") << 0 << QStringLiteral("Мои Друзья") << false;
    }
    void badgesAndHints() {
        QFETCH(int, count);
        QFETCH(QString, hint);
        QFETCH(bool, badge);
        QWidget bar;
        TInformIcons icons(&bar);
        icons.SetCount(TInformIcons::SlotFriends, count);
        QToolButton* button = icons.ButtonOf(TInformIcons::SlotFriends);
        QCOMPARE(button, icons.Button(0));
        QCOMPARE(button->toolTip(), hint);
        QCOMPARE(button->accessibleName(), hint);
        // The friends picture at offset 14 follows the count, while the one at offset 7 must stay
        // without a badge in each row. That second check also shows that the black pixels come
        // from the badge and not from the picture.
        const QImage shown = icons.Images()[14 + TInformIcons::SlotFriends];
        QCOMPARE(icons.Images().size(), std::size_t(21));
        QCOMPARE(BlackPixelsInCorner(shown) > 0, badge);
        QCOMPARE(BlackPixelsInCorner(icons.Images()[TInformIcons::SlotFriends + 7]), 0);
    }

    void digitsDifferFromBang() {
        // The lambda is called on the spot, so hot can be filled and still be const.
        const QImage plain(16, 16, QImage::Format_ARGB32), hot = [] {
            QImage i(16, 16, QImage::Format_ARGB32);
            i.fill(QColor(0, 120, 200, 255));
            return i;
        }();
        const QImage three = TInformIcons::RenderIcon(plain, hot, 3);
        // From 10 on the number no longer affects the drawing, so 12 and 99 must match pixel for
        // pixel.
        QCOMPARE(TInformIcons::RenderIcon(plain, hot, 12), TInformIcons::RenderIcon(plain, hot, 99));
        QVERIFY(TInformIcons::RenderIcon(plain, hot, 12) != three);
        QCOMPARE(TInformIcons::RenderIcon(plain, hot, 9) != three, true);
        // The badge stays in the lower-right corner: the top-left quarter is the picture.
        QCOMPARE(three.copy(0, 0, 8, 8), hot.copy(0, 0, 8, 8));
    }

    // The badge is the digit up to 9 and "!" from 10 on.
    void badgeDigitOrBang_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("bang");
        QTest::newRow("1") << 1 << false;
        QTest::newRow("9") << 9 << false;
        QTest::newRow("10") << 10 << true;
    }
    void badgeDigitOrBang() {
        QFETCH(int, count);
        QFETCH(bool, bang);
        QImage plain(16, 16, QImage::Format_ARGB32);
        plain.fill(Qt::transparent);
        QImage hot(16, 16, QImage::Format_ARGB32);
        hot.fill(QColor(0, 120, 200, 255));
        // The image for 99 serves as the reference for "!": 9 must differ from it and 10 must
        // equal it, which fixes the switch between those two counts.
        QCOMPARE(TInformIcons::RenderIcon(plain, hot, count) == TInformIcons::RenderIcon(plain, hot, 99), bang);
    }

    void zeroIsFadedPlainPicture() {
        QImage plain(16, 16, QImage::Format_ARGB32);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                plain.setPixel(x, y, qRgba(10, 20, 30, (x * 16 + y) % 256));
        // The second picture is a null image: a count of 0 has to be drawn from the plain one
        // alone.
        const QImage faded = TInformIcons::RenderIcon(plain, QImage(), 0);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const int alpha = qAlpha(plain.pixel(x, y));
                // In the default rounding mode nearbyint sends halves to the even neighbour: alpha
                // 1 gives 0.5 and then 0, 3 gives 1.5 and then 2, 5 gives 2.5 and then 2. Integer
                // division would give 1 for alpha 3, and rounding halves up would give 3 for alpha
                // 5.
                QCOMPARE(qAlpha(faded.pixel(x, y)), int(std::nearbyint(alpha / 2.0)));
            }
    }

    void pages() {
        Endpoints().site = QStringLiteral("http://site.test");
        QWidget bar;
        TInformIcons icons(&bar);
        catcher.urls.clear();
        for (int b = 0; b < TInformIcons::ButtonCount; ++b)
            icons.Button(b)->click();
        // A count above zero changes the page that the photos button opens, so the same button is
        // clicked again.
        icons.SetCount(TInformIcons::SlotPhotos, 2);
        icons.ButtonOf(TInformIcons::SlotPhotos)->click();
        QStringList opened;
        for (const QUrl& url : catcher.urls)
            opened << url.toString();
        // The first six pages are in button order with all counts at 0; the seventh comes from the
        // extra click, with act=added.
        QCOMPARE(opened, (QStringList{"http://site.test/friends.php", "http://site.test/groups.php",
                                      "http://site.test/photos.php", "http://site.test/video.php",
                                      "http://site.test/events.php", "http://site.test/newsfeed.php",
                                      "http://site.test/photos.php?act=added"}));
        QCOMPARE(icons.ButtonOf(TInformIcons::SlotNews)->accessibleName(), QStringLiteral("Новости"));
    }

    // A counters download answered with an error status leaves the counts as they were,
    // whatever the body holds (one with no answer at all: requestOverTheQueue).
    void failedDownloadKeepsTheCounts_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // If the bodies were read, this one would zero every count and the next would set friends
        // to 5 and the rest to 0. Either would differ from the expected 2 and 11.
        QTest::newRow("server error, an empty object") << 500 << QByteArray("{}");
        QTest::newRow("not found, counts in the body") << 404 << QByteArray(R"({"friends":{"count":5}})");
    }
    void failedDownloadKeepsTheCounts() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        TFakeHttpServer site([&](const TFakeRequest&) {
            TFakeResponse answer;
            answer.status = status;
            answer.body = body;
            return answer;
        });
        Endpoints().site = site.Base();
        THTTPFileQueue queue;
        QWidget bar;
        TInformIcons icons(&bar);
        icons.SetCount(TInformIcons::SlotFriends, 2);
        icons.SetCount(TInformIcons::SlotVideos, 11);
        // The expected counts are already in place before the request ends, so polling for them
        // would pass at once. Waiting for the completion makes the check below mean something.
        QVERIFY(Completes(icons.RequestCounters(queue)));
        QCOMPARE(CountsOf(icons), (TCounts{2, 0, 0, 0, 11}));
        // The error answer must not have led to a second request by the time the first one
        // completes.
        QCOMPARE(site.requests.size(), 1);
    }

    void requestOverTheQueue() {
        TFakeHttpServer site([](const TFakeRequest& r) {
            TFakeResponse answer;
            // The whole target has to match, mask included; any other request gets a 404 and the
            // counts stay at zero.
            if (r.target == "/feed2.php?mask=ufpvmge")
                answer.body = R"({"friends":{"count":2},"videos":{"count":11}})";
            else
                answer.status = 404;
            return answer;
        });
        Endpoints().site = site.Base();
        THTTPFileQueue queue;
        QWidget bar;
        TInformIcons icons(&bar);
        icons.RequestCounters(queue);
        // Polling is enough here, because a new TInformIcons has no counts and the values can only
        // come from the answer.
        QTRY_COMPARE(CountsOf(icons), (TCounts{2, 0, 0, 0, 11}));

        // A failed download keeps what was there.
        Endpoints().site = QStringLiteral("http://127.0.0.1:9");
        // Nothing is expected to listen on that port, so this covers a request that ends without
        // an HTTP status. Its completion handler still has to run, or the wait times out.
        QVERIFY(Completes(icons.RequestCounters(queue)));
        QCOMPARE(CountsOf(icons), (TCounts{2, 0, 0, 0, 11}));
    }
};

// Builds the application object that the widgets need and runs the private slots in the order they
// are declared. The .moc include follows because a Q_OBJECT class defined in a .cpp needs its
// generated code in the same unit.
QTEST_MAIN(TestInformIcons)
#include "tst_informicons.moc"
