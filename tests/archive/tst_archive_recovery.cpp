// The archive when its file is in trouble: another program holds the write lock (changes wait
// and are filed once it lets go, searches answer meanwhile, closing does not wait for it), the
// file is locked when the archive opens (it opens later and takes what waited), and the
// full-text index is damaged inside (it is built anew from the messages at the open).
#include "archive/uArchiveWorkers.h"
#include "ArchiveFixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

using namespace archive_test;

namespace {
QList<int> Ids(const QList<TArchiveHit>& hits) {
    QList<int> ids;
    for (const TArchiveHit& h : hits)
        ids << h.Message.MessageID;
    return ids;
}

QString IndexCheck(const QString& path) {
    return Query(path, QStringLiteral("INSERT INTO messages_fts(messages_fts) VALUES ('integrity-check')"))
        .join(u' ');
}

const QString WriteFailed = QStringLiteral("запись не удалась");
} // namespace

class TestArchiveRecovery : public QObject {
    Q_OBJECT
private slots:
    void lockedFileKeepsWhatWaits() {
        QTemporaryDir dir;
        TTraceCatcher trace;
        TMessageArchive archive(dir.path(), 1);
        archive.Store(Message(1, 5, 1000, QStringLiteral("до блокировки")));
        QVERIFY(Settle(archive));

        TFileHolder lock(archive.FilePath(), {QStringLiteral("BEGIN IMMEDIATE")});
        QVERIFY2(lock.IsHolding(), qPrintable(lock.Error()));
        for (int i = 0; i < 2000; ++i)
            archive.Store(Message(100 + i, 5, 2000 + i, QStringLiteral("во время блокировки %1").arg(i)));
        QVERIFY(WaitFor([&] { return trace.Has(WriteFailed); }));
        // Searches and readers answer from the file as it is, while the lock goes on.
        QCOMPARE(Ids(SearchNow(archive, QStringLiteral("блокировки"))), QList<int>{1});
        QCOMPARE(LoadNow(archive, 5).size(), 1);
        archive.Store(Message(3000, 5, 5000, QStringLiteral("ещё во время блокировки")));
        QCOMPARE(Ids(SearchNow(archive, QStringLiteral("блокировки"))), QList<int>{1});

        lock.Release();
        QVERIFY(Settle(archive));
        QCOMPARE(CountRows(archive.FilePath()), 2002);
        const QList<TArchiveHit> hits = SearchNow(archive, QStringLiteral("блокировки"), -1, 3000);
        QCOMPARE(hits.size(), 2002);
        QCOMPARE(hits.first().Message.MessageID, 3000); // newest first
        QVERIFY(trace.Has(QStringLiteral("запись снова идёт")));
    }

    // While the file stays locked, what waits is bounded: beyond it the oldest changes go
    // (the service's history brings them again), the newest are filed once the lock goes.
    void whatWaitsIsBounded() {
        QTemporaryDir dir;
        TTraceCatcher trace;
        TMessageArchive archive(dir.path(), 1);
        QCOMPARE(WaitReady(archive), std::optional<bool>(true));
        TFileHolder lock(archive.FilePath(), {QStringLiteral("BEGIN IMMEDIATE")});
        QVERIFY(lock.IsHolding());
        archive.Store(Message(1, 5, 1000, QStringLiteral("первое")));
        QVERIFY(WaitFor([&] { return trace.Has(WriteFailed); }));
        const int more = int(TArchiveWorkers::MaxUnwritten) + 500;
        for (int i = 0; i < more; ++i)
            archive.Store(Message(10 + i, 5, 2000 + i, QStringLiteral("м")));
        QVERIFY(WaitFor([&] { return trace.Has(QStringLiteral("отброшены")); }));
        lock.Release();
        QVERIFY(Settle(archive, 120000));
        QCOMPARE(CountRows(archive.FilePath()), int(TArchiveWorkers::MaxUnwritten));
        QCOMPARE(CountRows(archive.FilePath(), QStringLiteral("mid = %1").arg(10 + more - 1)),
                 1);                                                           // the newest
        QCOMPARE(CountRows(archive.FilePath(), QStringLiteral("mid = 1")), 0); // the oldest went
    }

    // Closing makes one more attempt and lets go: what the lock kept out is told in the trace,
    // the file stays sound.
    void closingDoesNotWaitForALock() {
        QTemporaryDir dir;
        const QString path = TMessageArchive::FilePath(dir.path(), 1);
        TTraceCatcher trace;
        {
            std::optional<TFileHolder> lock; // goes after the archive
            TMessageArchive archive(dir.path(), 1);
            archive.Store(Message(1, 5, 1000, QStringLiteral("записано")));
            QVERIFY(Settle(archive));
            lock.emplace(path, QStringList{QStringLiteral("BEGIN IMMEDIATE")});
            QVERIFY(lock->IsHolding());
            for (int i = 0; i < 100; ++i)
                archive.Store(Message(100 + i, 5, 2000 + i, QStringLiteral("не записано %1").arg(i)));
            QVERIFY(WaitFor([&] { return trace.Has(WriteFailed); }));
            archive.Store(Message(300, 5, 3000, QStringLiteral("последнее")));
        } // the archive goes while the lock is held; then the lock
        QVERIFY(WaitFor([&] { return trace.Has(QStringLiteral("не записаны при закрытии")); }));
        QCOMPARE(Query(path, QStringLiteral("PRAGMA integrity_check")), QStringList{"ok"});
        QCOMPARE(IndexCheck(path), QString());
        TMessageArchive archive(dir.path(), 1);
        QCOMPARE(Lines(LoadNow(archive, 5)), QStringList{"1 5 1000 in read записано"});
    }

    // Another program holds the file when the archive opens: it says so, keeps what it is given,
    // and opens once the file is free.
    void fileLockedAtTheOpenOpensLater() {
        QTemporaryDir dir;
        const QString path = TMessageArchive::FilePath(dir.path(), 1);
        {
            TMessageArchive archive(dir.path(), 1);
            archive.Store(Message(1, 5, 1000, QStringLiteral("раньше")));
        }
        TFileHolder lock(path,
                         {QStringLiteral("PRAGMA locking_mode=EXCLUSIVE"), QStringLiteral("BEGIN EXCLUSIVE"),
                          QStringLiteral("SELECT count(*) FROM messages")});
        QVERIFY2(lock.IsHolding(), qPrintable(lock.Error()));
        TTraceCatcher trace;
        TMessageArchive archive(dir.path(), 1);
        QList<bool> ready;
        connect(&archive, &TMessageArchive::Ready, this, [&](bool ok) { ready << ok; });
        QVERIFY(WaitFor([&] { return !ready.isEmpty(); }));
        QCOMPARE(ready, QList<bool>{false});
        for (int i = 0; i < 50; ++i)
            archive.Store(Message(10 + i, 5, 1001 + i, QStringLiteral("позже %1").arg(i)));
        QCOMPARE(LoadNow(archive, 5).size(), 0); // answered at once, from no file
        QVERIFY(trace.Has(QStringLiteral("не открывается")));

        lock.Release();
        QVERIFY(WaitFor([&] { return ready.size() == 2; }));
        QCOMPARE(ready, (QList<bool>{false, true}));
        QVERIFY(Settle(archive));
        const QList<TArchivedMessage> all = LoadNow(archive, 5);
        QCOMPARE(all.size(), 51);
        QCOMPARE(Line(all.last()), QStringLiteral("59 5 1050 in read позже 49"));
        QCOMPARE(SearchNow(archive, QStringLiteral("позже")).size(), 50);
    }

    // Rows gone from inside the full-text index pass the file's own check; the archive's check
    // finds them and builds the index anew from the messages, which are sound.
    void damagedIndexIsBuiltAnew() {
        QTemporaryDir dir;
        const QString path = TMessageArchive::FilePath(dir.path(), 1);
        {
            TMessageArchive archive(dir.path(), 1);
            for (int i = 0; i < 3000; ++i)
                archive.Store(Message(i, i % 7, 1000 + i, QStringLiteral("сообщение %1 про дачу").arg(i)));
        }
        Query(path, QStringLiteral(
                        "DELETE FROM messages_fts_data WHERE id IN "
                        "(SELECT id FROM messages_fts_data WHERE id > 10 ORDER BY id LIMIT 3 OFFSET 2)"));
        QCOMPARE(Query(path, QStringLiteral("PRAGMA quick_check")), QStringList{"ok"});
        QVERIFY(IndexCheck(path).contains(QStringLiteral("malformed")));

        TTraceCatcher trace;
        TMessageArchive archive(dir.path(), 1);
        QCOMPARE(WaitReady(archive), std::optional<bool>(true));
        QCOMPARE(SearchNow(archive, QStringLiteral("дачу"), -1, 5000).size(), 3000);
        QCOMPARE(SearchNow(archive, QStringLiteral("сообщение 2999")).size(), 1);
        QCOMPARE(LoadNow(archive, 3, 5000).size(), 3000 / 7 + (3000 % 7 > 3 ? 1 : 0));
        QVERIFY2(!trace.Has(QStringLiteral("поиск не удался")) &&
                     !trace.Has(QStringLiteral("чтение не удалось")),
                 qPrintable(trace.lines.join(u'\n')));
        QVERIFY2(trace.Has(QStringLiteral("построен заново")), qPrintable(trace.lines.join(u'\n')));
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.bad-*")}, QDir::Files), QStringList());
        QCOMPARE(IndexCheck(path), QString());
    }
};

QTEST_GUILESS_MAIN(TestArchiveRecovery)
#include "tst_archive_recovery.moc"
