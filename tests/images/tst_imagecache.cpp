// The picture cache: the memory limit spills the least recently used pictures to Cache/N.png,
// a read brings them back, idle pictures go at the tick, a replace deletes the stale file.
#include "images/uImage.h"
#include "images/uImageCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

namespace {
QImage Picture(int n) {
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(qRgba(n % 256, (n / 256) % 256, 7, 255));
    return image;
}

// A cache in a temporary folder with a clock the test moves by hand.
struct TFixture {
    QTemporaryDir dir;
    qint64 now = 1'000'000;
    std::unique_ptr<TCachedImageList> cache;
    TFixture() {
        cache = std::make_unique<TCachedImageList>(dir.filePath(QStringLiteral("Cache")));
        cache->Clock = [this] { return now; };
    }
    bool FileOf(int number) const {
        return QFile::exists(dir.filePath(QStringLiteral("Cache/%1.png").arg(number)));
    }
};
} // namespace

class TestImageCache : public QObject {
    Q_OBJECT
private slots:
    void limitSpillsOldestTenAndReloads() {
        TFixture f;
        std::vector<std::unique_ptr<TCachedImage>> entries;
        for (int i = 0; i < 99; ++i) {
            f.now += 10;
            entries.push_back(std::make_unique<TCachedImage>(*f.cache, Picture(i)));
        }
        QCOMPARE(f.cache->InMemoryCount(), 99);
        // Use entry 0 again: it is no longer among the oldest.
        f.now += 10;
        QVERIFY(!entries[0]->GetPicture().isNull());
        f.now += 10;
        entries.push_back(std::make_unique<TCachedImage>(*f.cache, Picture(99)));
        QCOMPARE(f.cache->InMemoryCount(), 90);
        QVERIFY(entries[0]->InMemory());
        for (int i = 1; i <= 10; ++i) {
            QVERIFY2(!entries[std::size_t(i)]->InMemory(), qPrintable(QString::number(i)));
            QVERIFY(f.FileOf(i));
        }
        QVERIFY(entries[11]->InMemory());
        QVERIFY(!f.FileOf(11));
        // Reading a spilled one loads it back from its file.
        const QImage back = entries[5]->GetPicture();
        QCOMPARE(back.pixel(0, 0), Picture(5).pixel(0, 0));
        QVERIFY(entries[5]->InMemory());
        QCOMPARE(f.cache->InMemoryCount(), 91);
        QCOMPARE(entries[5]->Number(), 5);
    }

    void thousandNeverHoldMoreThanHundred() {
        TFixture f;
        std::vector<std::unique_ptr<TCachedImage>> entries;
        int peak = 0;
        for (int i = 0; i < 1000; ++i) {
            f.now += 1;
            entries.push_back(std::make_unique<TCachedImage>(*f.cache, Picture(i)));
            peak = std::max(peak, f.cache->InMemoryCount());
        }
        QVERIFY(peak <= TCachedImageList::kMemoryLimit);
        QCOMPARE(f.cache->Count(), 1000);
        QCOMPARE(entries[3]->GetPicture().pixel(0, 0), Picture(3).pixel(0, 0));
    }

    void idlePicturesGoAtTick() {
        TFixture f;
        TCachedImage old(*f.cache, Picture(1));
        f.now += 200'000;
        TCachedImage recent(*f.cache, Picture(2));
        f.now += 99'000; // old: 299 s idle
        f.cache->Tick();
        QVERIFY(old.InMemory());
        f.now += 1'000; // old: 300 s
        f.cache->Tick();
        QVERIFY(!old.InMemory());
        QVERIFY(recent.InMemory());
        QVERIFY(f.FileOf(old.Number()));
        QCOMPARE(f.cache->Timer().interval(), 15000);
        QVERIFY(f.cache->Timer().isActive());
    }

    void replaceDeletesFileAndNewPictureIsStored() {
        TFixture f;
        TCachedImage entry(*f.cache, Picture(1));
        entry.WriteOut();
        QVERIFY(f.FileOf(0));
        entry.ReplacePicture(Picture(2));
        QVERIFY(!f.FileOf(0));
        entry.WriteOut();
        QVERIFY(f.FileOf(0));
        QCOMPARE(entry.GetPicture().pixel(0, 0), Picture(2).pixel(0, 0));
        // A second write-out never rewrites the existing file.
        const QDateTime written = QFileInfo(entry.FileName()).lastModified();
        entry.WriteOut();
        QCOMPARE(QFileInfo(entry.FileName()).lastModified(), written);
    }

    // A new run counts from 0 again; creating picture 0 deletes the old 0.png first.
    void numbersRestartAndStaleFilesGo() {
        TFixture f;
        QDir().mkpath(f.dir.filePath(QStringLiteral("Cache")));
        QFile stale(f.dir.filePath(QStringLiteral("Cache/0.png")));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write(BitmapToPng(Picture(77)));
        stale.close();
        TCachedImage fresh(*f.cache, Picture(3));
        QCOMPARE(fresh.Number(), 0);
        QVERIFY(!f.FileOf(0));
        fresh.WriteOut();
        QCOMPARE(fresh.GetPicture().pixel(0, 0), Picture(3).pixel(0, 0));
    }

    void damagedCacheFileGivesNoPicture() {
        TFixture f;
        TCachedImage entry(*f.cache, Picture(1));
        entry.WriteOut();
        QFile file(entry.FileName());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("broken");
        file.close();
        QVERIFY(entry.GetPicture().isNull());
        QCOMPARE(f.cache->InMemoryCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestImageCache)
#include "tst_imagecache.moc"
