// The real program signed in to the local service: a shutdown request ends it promptly even
// while its long poll and its update check hang, and the roster is still written; a session
// killed right after signing in keeps the roster of its start batch.
#include "../common/TestFiles.h"
#include "DevServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestShutdownE2E : public QObject {
    Q_OBJECT
private slots:
    void shutdownWhilePollHangs() {
        TDevServer server;
        QVERIFY(server.Start());
        QVERIFY(!server.accounts.isEmpty());
        const QString login = server.accounts.first().section(u' ', 0, 0);
        const QString password = server.accounts.first().section(u' ', 1);
        // The first poll and the version file are held far longer than a shutdown may take.
        for (const char* what : {"poll", "update"}) {
            int status = 0;
            server.Control(QStringLiteral("/fault"), {{"fault", "delay"}, {"what", what}, {"ms", 60000}},
                           &status);
            QCOMPARE(status, 200);
        }

        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("TAQ_PASSWORD"), password);
        // The trace goes to the error output, where the test follows the connection.
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("taq.trace.debug=true"));
        const QString data = home.filePath(QStringLiteral("taqdata"));
        QProcess taq;
        taq.setProcessEnvironment(env);
        taq.start(qEnvironmentVariable("TAQ_PROGRAM_DIR") + QStringLiteral("/taq"),
                  {QStringLiteral("--data-dir"), data, QStringLiteral("--service-url"), server.site,
                   QStringLiteral("--update-url"), server.update, QStringLiteral("--account"), login});
        QVERIFY(taq.waitForStarted());
        QByteArray trace;
        QElapsedTimer clock;
        clock.start();
        while (!trace.contains("End apiExecute") && clock.elapsed() < 60000 &&
               taq.state() == QProcess::Running) {
            taq.waitForReadyRead(500);
            trace += taq.readAllStandardError();
        }
        QVERIFY2(trace.contains("End apiExecute"), trace.right(2000).constData());
        // The listener has its server and sends the poll that hangs.
        QTest::qWait(1500);

        clock.restart();
        taq.terminate(); // SIGTERM runs the exit action
        QVERIFY(taq.waitForFinished(15000));
        const qint64 took = clock.elapsed();
        QCOMPARE(taq.exitStatus(), QProcess::NormalExit);
        QCOMPARE(taq.exitCode(), 0);
        QVERIFY2(took < 5000, qPrintable(QString::number(took)));
        QVERIFY(QFile::exists(data + QStringLiteral("/users.xml")));
        QVERIFY(server.Stop());
    }

    void killedAfterSignInKeepsTheRoster() {
        TDevServer server;
        QVERIFY(server.Start());
        QVERIFY(!server.accounts.isEmpty());
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("TAQ_PASSWORD"), server.accounts.first().section(u' ', 1));
        const QString data = home.filePath(QStringLiteral("taqdata"));
        QProcess taq;
        taq.setProcessEnvironment(env);
        taq.start(qEnvironmentVariable("TAQ_PROGRAM_DIR") + QStringLiteral("/taq"),
                  {QStringLiteral("--data-dir"), data, QStringLiteral("--service-url"), server.site,
                   QStringLiteral("--update-url"), server.update, QStringLiteral("--account"),
                   server.accounts.first().section(u' ', 0, 0)});
        QVERIFY(taq.waitForStarted());
        // A first session: nothing is on disk until the start batch has been filed.
        const QString roster = data + QStringLiteral("/users.xml");
        QTRY_VERIFY_WITH_TIMEOUT(ReadAll(roster).contains(QStringLiteral("Вера Друг").toUtf8()), 30000);
        taq.kill();
        QVERIFY(taq.waitForFinished(5000));
        const QString text = QString::fromUtf8(ReadAll(roster));
        QVERIFY(text.contains(QStringLiteral("<Group ID=\"1\" Name=\"Семья\"")));
        QVERIFY(text.contains(QStringLiteral("Глеб Друг")));
        QVERIFY(server.Stop());
    }
};

QTEST_GUILESS_MAIN(TestShutdownE2E)
#include "tst_shutdown_e2e.moc"
