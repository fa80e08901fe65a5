// The program's local archive as the start-up keeps it: opened for the signed-in account while
// "KeepArchive" is on, recording what the controller files; closed on sign-out and for another
// account (the files stay); turning the setting off stops the recording and deletes every
// archive file; "Очистить историю на компьютере" empties it.
#include "../control/ControlFixture.h"

#include "app/uArchiveHost.h"
#include "archive/uMessageArchive.h"

#include <QDir>
#include <QtTest>

namespace {
constexpr int Wait = 10000;
constexpr TTimeStamp Base = 1700000000;

// The files of the folder, recursively (empty when the folder is gone).
QStringList Files(const QString& folder) {
    QStringList out;
    QDir dir(folder);
    if (!dir.exists())
        return out;
    for (const QFileInfo& f : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
        out << (f.isDir() ? Files(f.filePath()) : QStringList{f.fileName()});
    return out;
}
} // namespace

class TestArchiveHost : public QObject {
    Q_OBJECT
    std::unique_ptr<TControlFixture> f;
    QString folder;
    int nextId = 1;

    void Receive(const QString& text) {
        const int id = nextId++;
        f->control->AddMessage(TControlFixture::Incoming(id, 3, Base + id, text));
    }
    // How many messages the archive finds for a word, once its answer comes (-1: none came).
    int Count(TMessageArchive* archive, const QString& word) {
        int found = -1;
        const int ticket = archive->Search(word);
        auto c = connect(archive, &TMessageArchive::Found, this, [&](int t, const QList<TArchiveHit>& hits) {
            if (t == ticket)
                found = int(hits.size());
        });
        QElapsedTimer clock;
        clock.start();
        while (found < 0 && clock.elapsed() < Wait)
            QTest::qWait(10);
        disconnect(c);
        return found;
    }
    // Waits until the archive finds count messages for a word (writes are batched).
    bool Holds(TMessageArchive* archive, const QString& word, int count) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < Wait)
            if (Count(archive, word) == count)
                return true;
        return false;
    }

private slots:
    void init() {
        f = std::make_unique<TControlFixture>();
        f->control->AddOrUpdateFriend(3, QStringLiteral("Вера Друг"), true);
        folder = f->dir.filePath(QStringLiteral("Archive"));
    }
    void cleanup() { f.reset(); }

    void recordsWhileSignedIn() {
        TArchiveHost host(*f->control, folder, f->options->KeepArchive);
        QVERIFY(!host.Archive());
        Receive(QStringLiteral("до входа"));
        host.SignedIn(0); // no account: nothing opens
        QVERIFY(!host.Archive());
        host.SignedIn(7);
        TMessageArchive* archive = host.Archive();
        QVERIFY(archive);
        QCOMPARE(host.AccountId(), 7);
        Receive(QStringLiteral("после входа"));
        QVERIFY(Holds(archive, QStringLiteral("входа"), 1));
        // Coming online again keeps the same archive.
        host.SignedIn(7);
        QCOMPARE(host.Archive(), archive);
        QVERIFY(!Files(folder).isEmpty());
    }

    // Another account gets an archive of its own; signing out closes it and keeps the files.
    void accountsAndSignOut() {
        TArchiveHost host(*f->control, folder, f->options->KeepArchive);
        host.SignedIn(7);
        Receive(QStringLiteral("седьмой"));
        QVERIFY(Holds(host.Archive(), QStringLiteral("седьмой"), 1));
        host.SignedIn(8);
        QCOMPARE(host.AccountId(), 8);
        QCOMPARE(Count(host.Archive(), QStringLiteral("седьмой")), 0);
        host.SignedOut();
        QVERIFY(!host.Archive());
        QCOMPARE(host.AccountId(), 0);
        Receive(QStringLiteral("седьмой снова"));
        host.SignedIn(7);
        QVERIFY(Holds(host.Archive(), QStringLiteral("седьмой"), 1));
    }

    // A start without a connection opens the archive of the account that signed in last, so
    // its history can be read; signing in as another switches, forgetting the account ends it.
    void lastAccountOpensBeforeSignIn() {
        {
            TArchiveHost host(*f->control, folder, f->options->KeepArchive);
            host.SignedIn(7);
            Receive(QStringLiteral("вчерашнее"));
            QVERIFY(Holds(host.Archive(), QStringLiteral("вчерашнее"), 1));
        }
        {
            TArchiveHost host(*f->control, folder, f->options->KeepArchive);
            QVERIFY(host.Archive());
            QCOMPARE(host.AccountId(), 7);
            QCOMPARE(Count(host.Archive(), QStringLiteral("вчерашнее")), 1);
            host.SignedIn(8);
        }
        {
            TArchiveHost host(*f->control, folder, f->options->KeepArchive);
            QCOMPARE(host.AccountId(), 8);
            host.SignedOut();
        }
        TArchiveHost host(*f->control, folder, f->options->KeepArchive);
        QVERIFY(!host.Archive());
        QCOMPARE(host.AccountId(), 0);
    }

    // Off: the archive closes, nothing more is written and every file goes; on again: a new,
    // empty archive for the same account.
    void turningOffDeletesTheFiles() {
        TArchiveHost host(*f->control, folder, f->options->KeepArchive);
        host.SignedIn(7);
        Receive(QStringLiteral("секрет"));
        QVERIFY(Holds(host.Archive(), QStringLiteral("секрет"), 1));
        // Another account's files in the same folder go as well.
        {
            TMessageArchive other(folder, 8);
        }
        QVERIFY(Files(folder).size() >= 2);
        f->options->KeepArchive->SetValue(false);
        QVERIFY(!host.Archive());
        QCOMPARE(Files(folder), QStringList());
        Receive(QStringLiteral("секрет второй"));
        host.SignedIn(7);
        QVERIFY(!host.Archive());
        QCOMPARE(Files(folder), QStringList());

        f->options->KeepArchive->SetValue(true);
        QVERIFY(host.Archive());
        QCOMPARE(Count(host.Archive(), QStringLiteral("секрет")), 0);
        Receive(QStringLiteral("секрет третий"));
        QVERIFY(Holds(host.Archive(), QStringLiteral("секрет"), 1));
    }

    // Files left while the setting is off (a crash) go at start.
    void startWithTheSettingOff() {
        {
            TMessageArchive left(folder, 7);
        }
        QVERIFY(!Files(folder).isEmpty());
        f->options->KeepArchive->SetValue(false);
        TArchiveHost host(*f->control, folder, f->options->KeepArchive);
        QCOMPARE(Files(folder), QStringList());
        host.SignedIn(7);
        QVERIFY(!host.Archive());
    }

    // "Очистить историю на компьютере": the open archive is emptied and keeps recording;
    // without an open one, the files go.
    void clearing() {
        TArchiveHost host(*f->control, folder, f->options->KeepArchive);
        host.SignedIn(7);
        Receive(QStringLiteral("черновик"));
        QVERIFY(Holds(host.Archive(), QStringLiteral("черновик"), 1));
        host.ClearAll();
        QCOMPARE(Count(host.Archive(), QStringLiteral("черновик")), 0);
        Receive(QStringLiteral("черновик новый"));
        QVERIFY(Holds(host.Archive(), QStringLiteral("черновик"), 1));

        host.SignedOut();
        QVERIFY(!Files(folder).isEmpty());
        host.ClearAll();
        QCOMPARE(Files(folder), QStringList());
    }

    // "Очистить историю на компьютере" leaves no history on the computer: other accounts'
    // archives and the set-aside copies of damaged ones go too; the open one is emptied and
    // keeps recording.
    void clearingDeletesEveryArchiveFile() {
        {
            TMessageArchive other(folder, 8);
            other.Store(TArchivedMessage{1, 3, int(Base), QStringLiteral("чужой секрет"), false, false});
        }
        for (const QString& name : {QStringLiteral("Archive7.db.bad-20260101-000000"),
                                    QStringLiteral("Archive8.db.bad-20260102-000000-wal")}) {
            QFile file(folder + u'/' + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("старые сообщения");
        }
        TArchiveHost host(*f->control, folder, f->options->KeepArchive);
        host.SignedIn(7);
        Receive(QStringLiteral("свой секрет"));
        QVERIFY(Holds(host.Archive(), QStringLiteral("секрет"), 1));
        host.ClearAll();
        QStringList left = Files(folder).filter(QStringLiteral("Archive"));
        left.removeAll(QStringLiteral("Archive7.db-wal"));
        left.removeAll(QStringLiteral("Archive7.db-shm"));
        QCOMPARE(left, QStringList{"Archive7.db"});
        QCOMPARE(Count(host.Archive(), QStringLiteral("секрет")), 0);
        Receive(QStringLiteral("новый секрет"));
        QVERIFY(Holds(host.Archive(), QStringLiteral("секрет"), 1));
    }
};

QTEST_MAIN(TestArchiveHost)
#include "tst_archive_host.moc"
