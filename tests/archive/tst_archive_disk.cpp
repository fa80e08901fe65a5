// The archive on a disk that fills up and frees up again: the test runs itself as an archiving
// process whose files may not grow past a limit (RLIMIT_FSIZE: every write beyond it fails, as
// on a full disk), hands it messages, lifts the limit once the archive has reported failed
// writes, and then checks the file: every message is in it and it passes the integrity checks.
// The same with the disk full before the archive's file was ever written.
#include "ArchiveFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>

using namespace archive_test;

namespace {
const char* const writerArgument = "--full-disk-writer";

bool LimitFileSize(rlim_t bytes) {
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return false;
    limit.rlim_cur = std::min(bytes, limit.rlim_max);
    return setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

bool LiftFileSizeLimit() {
    return LimitFileSize(RLIM_INFINITY);
}

// The archiving process: `filed` messages stored while the disk has room (none: it is full from
// the start), then `more` while it is full; the disk frees up once the archive has said that
// writing (or opening) failed. Exit code 0 when everything was committed in the end.
int RunWriter(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 5)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const int filed = QByteArray(argv[3]).toInt();
    const int more = QByteArray(argv[4]).toInt();
    std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead of ending the process
    TTraceCatcher trace;
    if (filed == 0 && !LimitFileSize(0))
        return 3;
    TMessageArchive archive(folder, 1);
    const auto store = [&](int from, int count) {
        for (int i = from; i < from + count; ++i) {
            archive.Store(
                Message(i, 5 + i % 3, 1'700'000'000 + i, QStringLiteral("сообщение %1 про дачу").arg(i)));
            if (i % 200 == 0)
                QCoreApplication::processEvents();
        }
    };
    if (filed > 0) {
        store(1, filed);
        if (!Settle(archive) || !LimitFileSize(64 * 1024))
            return 4;
    }
    store(filed + 1, more);
    const QString failed = filed > 0 ? QStringLiteral("запись не удалась") : QStringLiteral("не открывается");
    if (!WaitFor([&] { return trace.Has(failed); }, 60000)) {
        std::fprintf(stderr, "no failure was reported:\n%s\n", qPrintable(trace.lines.join(u'\n')));
        return 5;
    }
    store(filed + more + 1, 100); // while the disk is still full
    if (!LiftFileSizeLimit())
        return 6;
    // The next attempt comes after a pause (at most a few seconds this early).
    if (!WaitFor(
            [&] { return trace.Has(QStringLiteral("снова идёт")) || trace.Has(QStringLiteral("открыт:")); },
            60000) ||
        !Settle(archive)) {
        std::fprintf(stderr, "the archive never wrote again:\n%s\n", qPrintable(trace.lines.join(u'\n')));
        return 7;
    }
    std::printf("%s\n", qPrintable(trace.lines.join(u'\n')));
    return 0;
}

QString IndexCheck(const QString& path) {
    return Query(path, QStringLiteral("INSERT INTO messages_fts(messages_fts) VALUES ('integrity-check')"))
        .join(u' ');
}
} // namespace

class TestArchiveDisk : public QObject {
    Q_OBJECT
private slots:
    void fullDiskThatFreesUp_data() {
        QTest::addColumn<int>("filed"); // before the disk is full
        QTest::addColumn<int>("more");  // while it is full
        QTest::newRow("full while archiving") << 500 << 6000;
        QTest::newRow("full before the first write") << 0 << 300;
    }

    void fullDiskThatFreesUp() {
        QFETCH(int, filed);
        QFETCH(int, more);
        QTemporaryDir dir;
        QProcess writer;
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer.start(
            QCoreApplication::applicationFilePath(),
            {QString::fromLatin1(writerArgument), dir.path(), QString::number(filed), QString::number(more)});
        QVERIFY(writer.waitForFinished(180000));
        QCOMPARE(writer.exitStatus(), QProcess::NormalExit);
        QCOMPARE(writer.exitCode(), 0);

        const QString path = TMessageArchive::FilePath(dir.path(), 1);
        const int total = filed + more + 100;
        QCOMPARE(CountRows(path), total);
        QCOMPARE(CountRows(path, QStringLiteral("mid BETWEEN 1 AND %1").arg(total)), total);
        QCOMPARE(Query(path, QStringLiteral("PRAGMA integrity_check")), QStringList{"ok"});
        QCOMPARE(IndexCheck(path), QString());
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.bad-*")}, QDir::Files), QStringList());
        TMessageArchive archive(dir.path(), 1);
        QCOMPARE(SearchNow(archive, QStringLiteral("сообщение дачу"), -1, 20000).size(), total);
        QCOMPARE(LoadNow(archive, 5, 20000).size(), total / 3);
    }
};

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], writerArgument) == 0)
        return RunWriter(argc, argv);
    QCoreApplication app(argc, argv);
    TestArchiveDisk test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_archive_disk.moc"
