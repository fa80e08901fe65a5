// Userpics: file name and freshness, loading with rounded corners, damaged files, the default
// picture, the change callback, and the 32x32 image list.
#include "core/uPaths.h"
#include "core/uUserCore.h"
#include "images/uImageCache.h"
#include "images/uUserpic.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

namespace {
// Sets up the process-wide state that userpics read: data and program folders, picture cache and
// contact list. The constructor registers them and the destructor withdraws them, so only one
// fixture may live at a time. Each test declares it first, which makes it outlive the userpics
// declared below it.
struct TFixture {
    QTemporaryDir data;
    QTemporaryDir program;
    std::unique_ptr<TCachedImageList> cache;
    TUserList all;
    TFixture() {
        SetDataFolder(data.path());
        SetProgramFolder(program.path());
        // QImage::save and QFile do not create missing folders, so without this WritePicture would
        // fail.
        QDir().mkpath(data.filePath(QStringLiteral("Image")));
        cache = std::make_unique<TCachedImageList>(data.filePath(QStringLiteral("Cache")));
        SetPictureCache(cache.get());
        all.MakeUserpic = MakeContactUserpic;
        SetAllUsers(&all);
        // The default picture is shared by the whole process. Dropping it here and in the
        // destructor keeps one loaded under another test's program folder from being carried over.
        ReleaseDefaultUserpic();
    }
    ~TFixture() {
        // Contacts are released while the cache is still registered, and the globals are cleared
        // before the members they point to are destroyed.
        all.ReleaseAll();
        SetAllUsers(nullptr);
        SetPictureCache(nullptr);
        ReleaseDefaultUserpic();
    }
    QString ImagePath(const QString& name) const { return data.filePath(QStringLiteral("Image/") + name); }
    // Saves a 40x40 PNG whatever the name says, so the .jpg names in these tests hold PNG data. A
    // failed QVERIFY here marks the test as failed but returns only from this helper.
    void WritePicture(const QString& name, QRgb colour, int days = 0, int hours = 0) const {
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(colour);
        QVERIFY(image.save(ImagePath(name), "PNG"));
        if (days || hours) {
            QFile f(ImagePath(name));
            QVERIFY(f.open(QIODevice::ReadWrite));
            // Set after saving, since saving stamps the file with the present time. One day and 23
            // hours give a file 47 hours old; a negative day count dates it in the future.
            QVERIFY(f.setFileTime(QDateTime::currentDateTime().addDays(-days).addSecs(-3600 * hours),
                                  QFileDevice::FileModificationTime));
        }
    }
};
} // namespace

class TestUserpic : public QObject {
    Q_OBJECT
private slots:
    void freshness_data() {
        QTest::addColumn<int>("ageDays");
        QTest::addColumn<int>("ageHours");
        QTest::addColumn<bool>("loaded");
        QTest::newRow("today") << 0 << 0 << true;
        QTest::newRow("yesterday") << 1 << 0 << true;
        // This row and the next stand at 47 and 49 hours, on either side of the two-day limit. The
        // hour to spare keeps the test's own running time from mattering.
        QTest::newRow("two days less an hour") << 1 << 23 << true;
        QTest::newRow("two days and an hour") << 2 << 1 << false;
        QTest::newRow("three days ago") << 3 << 0 << false;
        QTest::newRow("a day ahead (a clock put back)") << -1 << 0 << true;
    }
    void freshness() {
        QFETCH(int, ageDays);
        QFETCH(int, ageHours);
        QFETCH(bool, loaded);
        TFixture f;
        // The file has to be there before SetFileName, because that call is expected to settle
        // everything checked below: picture, state and the removal of a stale file.
        f.WritePicture(QStringLiteral("q_12345.jpg"), qRgb(0, 200, 0), ageDays, ageHours);
        TUserpic pic;
        pic.SetFileName(QStringLiteral("q_12345.jpg"));
        QCOMPARE(pic.HasPicture(), loaded);
        QCOMPARE(QFile::exists(f.ImagePath(QStringLiteral("q_12345.jpg"))), loaded); // stale is deleted
        QCOMPARE(int(pic.State()), loaded ? int(TUserpic::StateLoaded) : int(TUserpic::StateNothing));
        if (loaded) {
            const QImage image = pic.GetPicture();
            QCOMPARE(image.size(), QSize(40, 40));
            // The saved image has no alpha channel, so a transparent corner can only come from the
            // loading; the centre must stay opaque.
            QCOMPARE(qAlpha(image.pixel(0, 0)), 0); // rounded
            QCOMPARE(image.pixel(20, 20), qRgba(0, 200, 0, 255));
        }
    }

    void defaultPictureAndDamagedFile() {
        TFixture f;
        // No Images/user.png in this program folder: a plain grey square, never null.
        const QImage def = DefaultUserpic();
        QVERIFY(!def.isNull());
        // A download that brought a damaged file (one found at start: fileOnDiskDecodedAtFirstUse).
        TUserpic pic;
        int changes = 0;
        pic.SetChangeCallback([&] { ++changes; });
        // Named while no such file exists, so the damaged bytes are first met by LoadFromFile.
        // With the file written first, SetFileName would already count it as a picture.
        pic.SetFileName(QStringLiteral("q_1.jpg"));
        QFile damaged(f.ImagePath(QStringLiteral("q_1.jpg")));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray("\xFF\xD8\xFF\xE0 this is no jpeg at all"));
        // Closing flushes QFile's buffer; the load opens the file on its own and could otherwise
        // find it empty.
        damaged.close();
        pic.LoadFromFile();
        QVERIFY(!pic.HasPicture());
        // A failed load is not a change: the callback runs neither when it is set, with no picture
        // there, nor after the load.
        QCOMPARE(changes, 0);
        QCOMPARE(pic.GetPicture(), def);
    }

    void defaultFromProgramFolder() {
        TFixture f;
        QDir().mkpath(f.program.filePath(QStringLiteral("Images")));
        QImage user(50, 50, QImage::Format_ARGB32);
        // The three channels differ, so the grey square used without a file cannot pass for this
        // picture.
        user.fill(qRgba(1, 2, 3, 255));
        QVERIFY(user.save(f.program.filePath(QStringLiteral("Images/user.png"))));
        LoadDefaultUserpic();
        QCOMPARE(DefaultUserpic().pixel(10, 10), qRgba(1, 2, 3, 255));
    }

    void downloadedLaterRunsCallback() {
        TFixture f;
        TUserpic pic;
        pic.SetFileName(QStringLiteral("q_5.jpg"));
        int changes = 0;
        pic.SetChangeCallback([&] { ++changes; });
        pic.MarkRequested();
        QCOMPARE(int(pic.State()), int(TUserpic::StateRequested));
        f.WritePicture(QStringLiteral("q_5.jpg"), qRgb(9, 9, 9));
        // Writing the file tells the userpic nothing; this call is what moves it from requested to
        // loaded and runs the callback.
        pic.LoadFromFile();
        QCOMPARE(changes, 1);
        QCOMPARE(int(pic.State()), int(TUserpic::StateLoaded));
        // A callback set later runs at once, the picture being there.
        int late = 0;
        pic.SetChangeCallback([&] { ++late; });
        QCOMPARE(late, 1);
        // Loading again replaces the cached picture.
        f.WritePicture(QStringLiteral("q_5.jpg"), qRgb(200, 9, 9));
        pic.LoadFromFile();
        QCOMPARE(pic.GetPicture().pixel(20, 20), qRgba(200, 9, 9, 255));
    }

    void spilledPictureComesBack() {
        TFixture f;
        f.WritePicture(QStringLiteral("q_8.jpg"), qRgb(50, 60, 70));
        TUserpic pic;
        pic.SetFileName(QStringLiteral("q_8.jpg"));
        QVERIFY(!pic.GetPicture().isNull());
        QCOMPARE(f.cache->InMemoryCount(), 1);
        // The cache reads time through this replaceable function, so a jump to 2^50 ages the
        // picture without any waiting.
        f.cache->Clock = [] { return qint64(1) << 50; }; // everything is idle now
        f.cache->Tick();
        QCOMPARE(f.cache->InMemoryCount(), 0);
        // Nothing is held in memory at this point, so the picture has to be brought back, with its
        // exact colour.
        QCOMPARE(pic.GetPicture().pixel(20, 20), qRgba(50, 60, 70, 255));
    }

    // A fresh file found at start is the picture at once, but decoded only at its first use;
    // a damaged one then gives the default picture, logged, and no picture from then on.
    void fileOnDiskDecodedAtFirstUse_data() {
        QTest::addColumn<bool>("damaged");
        QTest::newRow("picture") << false;
        QTest::newRow("damaged") << true;
    }
    void fileOnDiskDecodedAtFirstUse() {
        QFETCH(bool, damaged);
        TFixture f;
        f.WritePicture(QStringLiteral("q_3.jpg"), qRgb(10, 20, 30));
        if (damaged) {
            QFile file(f.ImagePath(QStringLiteral("q_3.jpg")));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("\x89PNG broken");
        }
        TUserpic pic;
        int changes = 0;
        // Set before the name, so the one change counted below comes from SetFileName finding the
        // file, not from a late callback.
        pic.SetChangeCallback([&] { ++changes; });
        pic.SetFileName(QStringLiteral("q_3.jpg"));
        QVERIFY(pic.HasPicture());
        QCOMPARE(int(pic.State()), int(TUserpic::StateLoaded));
        QCOMPARE(changes, 1);
        QCOMPARE(f.cache->Count(), 0); // nothing decoded yet
        // The first use decodes. A good file adds one cache entry; a damaged one adds none and
        // turns HasPicture to false.
        const QImage image = pic.GetPicture();
        QCOMPARE(f.cache->Count(), damaged ? 0 : 1);
        QCOMPARE(pic.HasPicture(), !damaged);
        if (damaged)
            QCOMPARE(image, DefaultUserpic());
        else
            QCOMPARE(image.pixel(20, 20), qRgba(10, 20, 30, 255));
    }

    // Downloads are decoded on a worker thread; only the newest load counts, and a userpic
    // released before its picture is ready is left alone.
    void backgroundLoads() {
        TFixture f;
        f.WritePicture(QStringLiteral("q_7.jpg"), qRgb(70, 0, 0));
        {
            // Named before its file is written, so the background load is the only one. The
            // userpic dies at the closing brace, while the worker may still be busy.
            auto doomed = std::make_unique<TUserpic>();
            doomed->SetFileName(QStringLiteral("q_6.jpg"));
            f.WritePicture(QStringLiteral("q_6.jpg"), qRgb(60, 0, 0));
            doomed->LoadFromFileInBackground();
        }
        TUserpic pic;
        int changes = 0;
        pic.SetChangeCallback([&] { ++changes; });
        pic.SetFileName(QStringLiteral("q_7.jpg"));
        // SetFileName found the file and already ran the callback; from here on only the
        // background loads are counted.
        changes = 0;
        pic.LoadFromFileInBackground();
        f.WritePicture(QStringLiteral("q_7.jpg"), qRgb(0, 0, 80));
        pic.LoadFromFileInBackground();
        // This waits for the workers alone. Their result may still be queued for this thread,
        // whose event loop QTRY_VERIFY runs.
        QThreadPool::globalInstance()->waitForDone();
        QTRY_VERIFY(changes > 0);
        // Another round of events gives a callback from the superseded load the chance to show up
        // before the count is compared with 1.
        QCoreApplication::processEvents();
        QCOMPARE(changes, 1);
        QCOMPARE(pic.GetPicture().pixel(20, 20), qRgba(0, 0, 80, 255));
        QCOMPARE(qAlpha(pic.GetPicture().pixel(0, 0)), 0); // rounded on the worker
        // One entry: the released userpic's picture must not have reached the cache.
        QCOMPARE(f.cache->Count(), 1);
    }

    void imageListKeepsFirstPicture() {
        TFixture f;
        TUserImageList list;
        QCOMPARE(list.ImageIndexOf(nullptr), -1);
        TUser* a = GetOrCreateUser(1);
        TUser* b = GetOrCreateUser(2);
        QCOMPARE(list.ImageIndexOf(a), 0);
        QCOMPARE(list.ImageIndexOf(b), 1);
        QCOMPARE(list.ImageIndexOf(a), 0);
        QCOMPARE(list.Image(0).size(), QSize(32, 32));
        // Taken before contact 1 gets a magenta picture, to show below that the entry made at
        // first request stays as it was.
        const QRgb before = list.Image(0).pixel(16, 16);
        f.WritePicture(QStringLiteral("q_1.jpg"), qRgb(255, 0, 255));
        a->Userpic()->LoadFromFile();
        QCOMPARE(list.ImageIndexOf(a), 0);
        QCOMPARE(list.Image(0).pixel(16, 16), before); // never replaced
        QCOMPARE(list.Count(), 2);
    }
};

QTEST_GUILESS_MAIN(TestUserpic)
#include "tst_userpic.moc"
