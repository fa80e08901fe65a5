// The real program signed in to the local service: a shutdown request ends it promptly even
// while its long poll and its update check hang, and the roster is still written; a session
// killed right after signing in keeps the roster of its start batch; a start batch of
// 100,000-character names, statuses and messages is drawn and SIGTERM still ends the program.
#include "../common/TestFiles.h"
#include "core/uTextBound.h"
#include "DevServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

    void longStringsInTheStartBatch_data() {
        QTest::addColumn<bool>("whileDrawing"); // SIGTERM as the batch's messages are filed
        QTest::newRow("after the start batch") << false;
        QTest::newRow("while it is drawn") << true;
    }
    void longStringsInTheStartBatch() {
        // Names, statuses and unread messages of 100,000 characters each (one of them a single
        // word, which Qt breaks into lines slowly): the batch is drawn without holding the
        // program for minutes, names are kept cut, and SIGTERM still ends the program.
        QFETCH(bool, whileDrawing);
        QTemporaryDir home;
        const QString world = home.filePath(QStringLiteral("long-world.json"));
        QVERIFY(WriteLongWorld(world));
        TDevServer server;
        QVERIFY(server.Start({}, world));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("TAQ_PASSWORD"), QStringLiteral("пароль"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("taq.trace.debug=true"));
        const QString data = home.filePath(QStringLiteral("taqdata"));
        QProcess taq;
        taq.setProcessEnvironment(env);
        taq.start(qEnvironmentVariable("TAQ_PROGRAM_DIR") + QStringLiteral("/taq"),
                  {QStringLiteral("--data-dir"), data, QStringLiteral("--service-url"), server.site,
                   QStringLiteral("--update-url"), server.update, QStringLiteral("--account"),
                   QStringLiteral("alice@taq.local")});
        QVERIFY(taq.waitForStarted());
        const QByteArray awaited = whileDrawing ? "response.unread_messages" : "End apiExecute";
        QByteArray trace;
        QElapsedTimer clock;
        clock.start();
        while (!trace.contains(awaited) && clock.elapsed() < 120000 && taq.state() == QProcess::Running) {
            taq.waitForReadyRead(500);
            trace += taq.readAllStandardError();
        }
        QVERIFY2(trace.contains(awaited), trace.right(2000).constData());
        if (!whileDrawing) {
            // The roster is written on a thread of its own once the batch is filed.
            const QString cut = QString(NameBound - 1, QChar(0x412)) + QChar(0x2026);
            QTRY_VERIFY_WITH_TIMEOUT(QString::fromUtf8(ReadAll(data + QStringLiteral("/users.xml"))).contains(cut),
                                     30000);
            const QString roster = QString::fromUtf8(ReadAll(data + QStringLiteral("/users.xml")));
            QVERIFY(!roster.contains(QString(NameBound, QChar(0x412))));
        }
        taq.terminate();
        // The exit action runs, or, when the main thread cannot get to it, the program ends
        // by the signal a few seconds later.
        const bool ended = taq.waitForFinished(30000);
        if (!ended)
            taq.kill();
        QVERIFY(ended);
        if (!whileDrawing) {
            QCOMPARE(taq.exitStatus(), QProcess::NormalExit);
            QCOMPARE(taq.exitCode(), 0);
        }
        QVERIFY(server.Stop());
    }

private:
    static bool WriteLongWorld(const QString& path) {
        const int n = 100000;
        const QString word(n, QChar(0x41C));
        const QString words = QStringLiteral("текст ").repeated(n / 6);
        const QJsonObject world{
            {"clock_offset", 0},
            {"update", QJsonObject{{"version", "1.3"}, {"notes", ""}}},
            {"phrases", QJsonArray{"Привет"}},
            {"replies", QJsonArray{"Ок"}},
            {"people",
             QJsonArray{QJsonObject{{"uid", 1}, {"first_name", "Алиса"}, {"last_name", "Тестова"}},
                        QJsonObject{{"uid", 3},
                                    {"first_name", QString(n, QChar(0x412))},
                                    {"last_name", QString(n, QChar(0x414))},
                                    {"online", true},
                                    {"statuses", QJsonArray{QJsonObject{{"text", words}, {"ago", 600}}}}}}},
            {"accounts",
             QJsonArray{QJsonObject{
                 {"login", "alice@taq.local"},
                 {"password", "пароль"},
                 {"uid", 1},
                 {"friends", QJsonArray{3}},
                 {"dialogs",
                  QJsonArray{QJsonObject{
                      {"with", 3},
                      {"messages",
                       QJsonArray{QJsonObject{{"from", 3}, {"text", word}, {"ago", 60}, {"read", false}},
                                  QJsonObject{{"from", 3}, {"text", words}, {"ago", 50}, {"read", false}},
                                  QJsonObject{{"from", 3},
                                              {"text", QStringLiteral("www.") + word + QStringLiteral(".ru")},
                                              {"ago", 40},
                                              {"read", false}}}}}}}}}}};
        QFile out(path);
        return out.open(QIODevice::WriteOnly) &&
               out.write(QJsonDocument(world).toJson(QJsonDocument::Compact)) > 0;
    }
};

QTEST_GUILESS_MAIN(TestShutdownE2E)
#include "tst_shutdown_e2e.moc"
