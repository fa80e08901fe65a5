// The real program started against the local service: its own start-up loads the smiley pack
// the settings name (no test code loads it), before it signs in.
#include "DevServer.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// Runs the taq program against a local TDevServer and judges it by what it writes to its error
// output. The server supplies the addresses and the account, which reach the program through its
// arguments and environment. The test collects output until an API call has ended, stops the
// program, and then looks for the line reporting the loaded smiley pack.
class TestStartupE2E : public QObject {
    Q_OBJECT
private slots:
    void smileyPackLoadedAtStart() {
        TDevServer server;
        QVERIFY(server.Start());
        QVERIFY(!server.accounts.isEmpty());
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        // An account entry is the name, a space and the password. Everything after the first space
        // is the password, so "vera a b" gives the name "vera" and the password "a b".
        env.insert(QStringLiteral("TAQ_PASSWORD"), server.accounts.first().section(u' ', 1));
        // The program's diagnostics and its trace go to the error output.
        env.insert(QStringLiteral("QT_LOGGING_RULES"),
                   QStringLiteral("taq.smiles.info=true\ntaq.trace.debug=true"));
        QProcess taq;
        taq.setProcessEnvironment(env);
        taq.start(qEnvironmentVariable("TAQ_PROGRAM_DIR") + QStringLiteral("/taq"),
                  {QStringLiteral("--data-dir"), home.filePath(QStringLiteral("taqdata")),
                   QStringLiteral("--service-url"), server.site, QStringLiteral("--update-url"),
                   server.update, QStringLiteral("--account"), server.accounts.first().section(u' ', 0, 0)});
        QVERIFY(taq.waitForStarted());
        QByteArray output;
        QElapsedTimer clock;
        clock.start();
        // Output is gathered across reads because the marker may arrive in pieces. The loop also
        // ends after 60 seconds or when the program stops, so the marker is checked again below.
        while (!output.contains("End apiExecute") && clock.elapsed() < 60000 &&
               taq.state() == QProcess::Running) {
            taq.waitForReadyRead(500);
            output += taq.readAllStandardError();
        }
        taq.terminate();
        QVERIFY(taq.waitForFinished(15000));
        // Picks up what was written between the last read and the end of the process, so the
        // checks see the whole output.
        output += taq.readAllStandardError();
        QVERIFY2(output.contains("End apiExecute"), output.right(2000).constData());
        // Any folder may precede the pack's own path; the captured number is the count of
        // pictures, and a pack loaded with 0 of them fails.
        const QRegularExpressionMatch loaded =
            QRegularExpression(QStringLiteral("smiley pack \\S*Smiles/Vuvazev/ loaded: (\\d+) pictures"))
                .match(QString::fromUtf8(output));
        QVERIFY2(loaded.hasMatch(), output.right(2000).constData());
        QVERIFY(loaded.captured(1).toInt() > 0);
        QVERIFY(server.Stop());
    }
};

QTEST_GUILESS_MAIN(TestStartupE2E)
#include "tst_startup_e2e.moc"
