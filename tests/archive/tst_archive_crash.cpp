// A kill -9 of a program that is archiving: the test runs itself as a writer process (storing
// messages steadily, as the long poll and history pages would), kills it at random moments,
// then checks the file: it passes the integrity checks and holds every message queued more than
// a second before the kill.
#include "ArchiveFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <cstring>

using namespace archive_test;

namespace {
const char* const writerArgument = "--archive-writer";

// The writer process: stores 4 messages of contact `contact` every 10 ms with ids from
// `firstId` up, and prints "queued <last id>" after each tick, until it is killed.
int RunWriter(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 5)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const qint32 contact = QByteArray(argv[3]).toInt();
    qint32 next = QByteArray(argv[4]).toInt();
    TMessageArchive archive(folder, 1);
    const QStringList words = {QStringLiteral("дача"),   QStringLiteral("море"),  QStringLiteral("встреча"),
                               QStringLiteral("завтра"), QStringLiteral("hello"), QStringLiteral("meeting"),
                               QStringLiteral("привет"), QStringLiteral("работа")};
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &archive, [&] {
        for (int i = 0; i < 4; ++i, ++next) {
            QString text = QStringLiteral("сообщение %1:").arg(next);
            for (int w = 0; w < 8; ++w)
                text += u' ' + words[(next * 7 + w * 3) % words.size()];
            archive.Store(Message(next, contact, 1'000'000 + next / 10, text, next % 3 == 0, next % 2 == 0));
        }
        std::printf("queued %d\n", next - 1);
        std::fflush(stdout);
    });
    tick.start(10);
    return app.exec();
}

int CountRange(const QString& path, qint32 from, qint32 to) {
    return Query(
               path,
               QStringLiteral("SELECT count(*) FROM messages WHERE mid BETWEEN %1 AND %2").arg(from).arg(to))
        .value(0)
        .toInt();
}
} // namespace

class TestArchiveCrash : public QObject {
    Q_OBJECT
private slots:
    void killedWriterLeavesASoundFile() {
        QTemporaryDir dir;
        const QString path = TMessageArchive::FilePath(dir.path(), 1);
        QRandomGenerator random(QRandomGenerator::global()->generate());
        for (int round = 0; round < 4; ++round) {
            const qint32 firstId = round * 1'000'000 + 1;
            QProcess writer;
            writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            writer.start(QCoreApplication::applicationFilePath(),
                         {QString::fromLatin1(writerArgument), dir.path(), QString::number(100 + round),
                          QString::number(firstId)});
            QVERIFY(writer.waitForStarted());

            // Which id was queued when, by this process's clock. The kill comes at a random
            // moment between 1.2 and 3.5 seconds after the writer began storing.
            QList<std::pair<qint64, qint32>> queued;
            QElapsedTimer clock;
            clock.start();
            qint64 killAt = -1;
            while (killAt < 0 || clock.elapsed() < killAt) {
                writer.waitForReadyRead(20);
                while (writer.canReadLine()) {
                    const QByteArray line = writer.readLine().trimmed();
                    if (line.startsWith("queued "))
                        queued.append({clock.elapsed(), line.mid(7).toInt()});
                }
                if (killAt < 0 && !queued.isEmpty())
                    killAt = clock.elapsed() + 1200 + random.bounded(2300);
                QVERIFY(writer.state() == QProcess::Running);
                QVERIFY2(killAt >= 0 || clock.elapsed() < 60000, "the writer never began");
            }
            writer.kill(); // SIGKILL
            const qint64 killedAt = clock.elapsed();
            QVERIFY(writer.waitForFinished());

            qint32 safe = firstId - 1; // the last id queued a second or more before the kill
            for (const auto& [when, id] : queued) {
                if (when <= killedAt - 1000)
                    safe = id;
            }
            QVERIFY(safe >= firstId);

            QCOMPARE(Query(path, QStringLiteral("PRAGMA integrity_check")), QStringList{"ok"});
            QCOMPARE(Query(path, QStringLiteral(
                                     "INSERT INTO messages_fts(messages_fts) VALUES ('integrity-check')")),
                     QStringList());
            const int kept = CountRange(path, firstId, safe);
            QVERIFY2(kept == safe - firstId + 1,
                     qPrintable(QStringLiteral("round %1: %2 of %3 messages queued a second before the kill")
                                    .arg(round)
                                    .arg(kept)
                                    .arg(safe - firstId + 1)));

            // The program's own opening finds nothing to set aside, and the text index answers.
            TMessageArchive archive(dir.path(), 1);
            QCOMPARE(WaitReady(archive), std::optional<bool>(true));
            QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.bad-*")}, QDir::Files), QStringList());
            QVERIFY(!SearchNow(archive, QStringLiteral("сообщение дача"), 100 + round, 10).isEmpty());
        }
    }
};

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], writerArgument) == 0)
        return RunWriter(argc, argv);
    QCoreApplication app(argc, argv);
    TestArchiveCrash test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_archive_crash.moc"
