// Screenshots of the history search window over an archive filled with the demo world's people
// and phrases (devserver/worlds/demo.json), rendered offscreen into <build>/gallery/:
// search_all.png (a word in every conversation), search_conversation.png (one conversation)
// and search_nothing.png (no hit).
#include "Gallery.h"
#include "../control/ControlFixture.h"
#include "archive/uArchiveRecorder.h"
#include "archive/uMessageArchive.h"
#include "conversations/fArchiveSearch.h"
#include "core/uPaths.h"
#include "images/uImageCache.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLayout>
#include <QLineEdit>
#include <QtTest>

namespace {
// Feeds a month of messages through the fixture's control, has a recorder write them to an archive
// on disk, and drives the search window against that archive. initTestCase sets up the shared
// fixture, picture cache, archive and recorder, adds 240 messages and polls with a throwaway
// window until a hit comes back. searchWindow then goes through Query, which waits for the answer,
// and Shot, which checks and saves the picture. The recorder is in place before the first message
// is added, and cleanupTestCase takes things down in dependency order.
constexpr int Wait = 10000;

// A file that can't be read gives an empty object, so the failure shows up later, at the phrase
// count check in initTestCase.
QJsonObject DemoWorld() {
    QFile file(qEnvironmentVariable("TAQ_SOURCE_DIR") + QStringLiteral("/devserver/worlds/demo.json"));
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}
} // namespace

class TestGallerySearch : public QObject {
    Q_OBJECT
    std::unique_ptr<TControlFixture> f;
    // SetPictureCache is given a raw pointer to this, so the global has to be cleared before the
    // cache is freed.
    std::unique_ptr<TCachedImageList> pictures;
    std::unique_ptr<TMessageArchive> archive;
    std::unique_ptr<TArchiveRecorder> recorder;
    QList<TUser*> friends;

    void Shot(QWidget* window, const QString& name) {
        window->ensurePolished();
        if (window->layout())
            window->layout()->activate();
        const QImage image = window->grab().toImage();
        QVERIFY2(!image.isNull(), qPrintable(name));
        QCOMPARE(image.size(), window->size());
        QVERIFY2(HasContent(image), qPrintable(name + " is one flat colour"));
        QVERIFY(image.save(GalleryFolder() + QStringLiteral("/%1.png").arg(name)));
    }
    // Types a query and waits for the window's answer.
    void Query(TfrmArchiveSearch& window, const QString& text) {
        window.edtQuery->setText(text);
        window.Search();
        // -1 stands for no outstanding search; the macro keeps the event loop running meanwhile,
        // so the answer can be delivered.
        QTRY_VERIFY_WITH_TIMEOUT(window.PendingTicket() == -1, Wait);
    }

private slots:
    void initTestCase() {
        const QDir fonts(ProgramFolder() + QStringLiteral("Fonts"));
        for (const QString& file : fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files))
            QFontDatabase::addApplicationFont(fonts.filePath(file));
        QVERIFY(QDir().mkpath(GalleryFolder()));
        const QJsonObject world = DemoWorld();
        QStringList phrases;
        for (const QJsonValue& v : world.value("phrases").toArray())
            phrases << v.toString();
        QVERIFY(phrases.size() > 10);

        f = std::make_unique<TControlFixture>();
        pictures = std::make_unique<TCachedImageList>(DataFolder() + QStringLiteral("Cache"));
        SetPictureCache(pictures.get());
        archive = std::make_unique<TMessageArchive>(f->dir.filePath(QStringLiteral("Archive")), 1);
        // Built on the control and the archive, so it is made after both and freed before them.
        recorder = std::make_unique<TArchiveRecorder>(*f->control, *archive);
        int hue = 20;
        for (const QJsonValue& v : world.value("people").toArray()) {
            const QJsonObject person = v.toObject();
            const qint32 id = person.value("uid").toInt();
            if (id < 100 || friends.size() == 8)
                continue;
            const QString name = person.value("first_name").toString() + u' ' + person.value("last_name").toString();
            // Stepping by 47 degrees keeps the eight colours apart: 67, 114, 161 and so on up to
            // 349, then 396 wraps to 36.
            WriteUserpic(id, Initials(name), (hue += 47) % 360);
            friends << f->control->AddOrUpdateFriend(id, name, true);
        }
        QCOMPARE(friends.size(), 8);
        // Longer messages as people write them, among the demo phrases.
        phrases << QStringLiteral("Спасибо за вчерашний вечер! Было очень здорово, давно так не смеялась. "
                                  "Передавай привет Диме, и пусть вернёт мою книжку :)")
                << QStringLiteral("Слушай, я тут подумал насчёт субботы: можно сначала в кино на дневной сеанс, "
                                  "а потом к Маше на дачу. Как тебе?")
                << QStringLiteral("Нашла фотографии с прошлого лета, там мы все на даче.\nСкину вечером, "
                                  "спасибо что напомнил!");
        // A month of conversations, a few hours apart, the newest an hour ago.
        const TTimeStamp end = CurrentTimeStamp() - 3600;
        for (int i = 0; i < 240; ++i) {
            // 5 and 8 share no factor, so the index visits every friend before repeating (0, 5, 2,
            // 7, 4, 1, 6, 3) and each ends up with 30 messages.
            TUser* contact = friends[(i * 5) % friends.size()];
            // Slots are three hours apart and the offset stays under one hour, so times strictly
            // rise. Message 0 lies 30 days before end; message 239 lies 10800 - 3103 = 7697
            // seconds before it.
            auto m = std::make_unique<TMessage>(end - (240 - i) * 10800 + (i * 977) % 3600,
                                                phrases[(i * 11) % phrases.size()], contact->ID());
            m->SetMessageID(i + 1);
            m->SetOutbox(i % 3 == 1);
            f->control->AddMessageTo(std::move(m), contact);
        }
        // Wait until the archive has written them.
        TfrmArchiveSearch probe([this] { return archive.get(); });
        // One query may come too early, so the search is repeated until something is found or ten
        // seconds have gone by.
        QElapsedTimer clock;
        clock.start();
        do
            Query(probe, QStringLiteral("привет"));
        while (probe.Hits().isEmpty() && clock.elapsed() < Wait);
        QVERIFY(!probe.Hits().isEmpty());
    }
    void cleanupTestCase() {
        // The recorder goes first because it uses the archive and the control; the archive goes
        // before the fixture, whose folder holds its files.
        recorder.reset();
        archive.reset();
        f.reset();
        SetPictureCache(nullptr);
        pictures.reset();
    }

    void searchWindow() {
        TfrmArchiveSearch window([this] { return archive.get(); });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        Query(window, QStringLiteral("спасибо"));
        QVERIFY(window.Hits().size() > 5);
        Shot(&window, QStringLiteral("search_all"));

        // The conversation of the newest hit for "дач".
        Query(window, QStringLiteral("дач"));
        QVERIFY(!window.Hits().isEmpty());
        // Copied out before SetContact, because the new search replaces the hit list.
        const qint32 contact = window.Hits().first().Message.ContactID;
        window.SetContact(contact);
        QTRY_VERIFY_WITH_TIMEOUT(window.PendingTicket() == -1, Wait);
        QVERIFY(!window.Hits().isEmpty());
        for (const TArchiveHit& h : window.Hits())
            QCOMPARE(h.Message.ContactID, contact);
        Shot(&window, QStringLiteral("search_conversation"));

        window.SetContact(0);
        Query(window, QStringLiteral("жираф"));
        QCOMPARE(window.InfoText(), TfrmArchiveSearch::NoHitText());
        Shot(&window, QStringLiteral("search_nothing"));
    }
};

QTEST_MAIN(TestGallerySearch)
#include "tst_gallery_search.moc"
