// Start-up and shutdown: the language table, the single running copy (in-process and with two
// real processes), SIGTERM running the exit action, both files written first at exit, the data
// folder readable by the user alone, and the log window.
#include "app/fFullLog.h"
#include "app/uLanguage.h"
#include "app/uSingleInstance.h"
#include "app/uStartup.h"
#include "control/uCoreControl.h"
#include "core/uEndpoints.h"
#include "core/uLog.h"
#include "core/uStatusCore.h"
#include "core/uUserCore.h"
#include "mainwindow/uMain.h"
#include "settings/fAccount.h"
#include "settings/fOptions.h"
#include "settings/uOptions.h"

#include "../common/ProcessLists.h"
#include "../common/TestFiles.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QToolButton>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QThread>
#include <QtTest>

#include <atomic>

namespace {
// Checks start-up and shutdown at two levels: some tests use the classes inside the test process,
// others launch the taq program found under TAQ_PROGRAM_DIR. A launched copy gets a temporary
// home, and the test polls its data folder until the copy answers; only then does it start a
// second copy or send a signal. The tests that build the main or settings window register their
// own options and lists through process-wide setters, and clear those pointers at the end, because
// the objects behind them are locals.
QString TaqExecutable() { return qEnvironmentVariable("TAQ_PROGRAM_DIR") + QStringLiteral("/taq"); }

// Starts from the test's own environment and overrides three values: offscreen lets the program
// run without a display, and the two XDG folders under `home` keep it away from the real user's
// configuration and data.
QProcessEnvironment ChildEnvironment(const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    return env;
}

// True once a running copy answers on its socket.
bool WaitUntilServing(const QString& dataDir, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        // Each try uses a fresh probe that never calls TryBecomeFirst, so waiting here does not
        // compete with the starting copy for the folder.
        TSingleInstance probe(dataDir);
        std::atomic<bool> answered{false};
        // A successful try is a real show request to the running copy, not a passive check. The
        // limit is tested only between tries, so one that begins just under timeoutMs still runs
        // to its end and the call can last longer than asked.
        QThread* asker = QThread::create([&] { answered = probe.AskRunningCopyToShow(500); });
        asker->start();
        asker->wait();
        delete asker;
        if (answered)
            return true;
        QThread::msleep(100);
    }
    return false;
}
} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void languageTable() {
        TLanguageTable empty;
        QCOMPARE(empty.Value(QStringLiteral("popup0")), QStringLiteral("Unknown"));
        TLanguageTable table;
        // One text covers four cases. The mark in front must not become part of the first key: "a"
        // would then be found only in the last line and give 2. "b=x=y" splits at the first equals
        // sign, a line without one defines nothing, and of two equal keys the first wins, so "a"
        // gives 1.
        table.LoadFromText(QChar(0xFEFF) + QStringLiteral("a=1\r\nb=x=y\r\nnoequals\r\na=2\r\n"));
        QCOMPARE(table.Value(QStringLiteral("a")), QStringLiteral("1"));
        QCOMPARE(table.Value(QStringLiteral("b")), QStringLiteral("x=y"));
        QCOMPARE(table.Value(QStringLiteral("noequals")), QStringLiteral("Unknown"));

        TLanguageTable shipped;
        QVERIFY(shipped.LoadFromFile(qEnvironmentVariable("TAQ_PROGRAM_DIR") + QStringLiteral("/Language/ru.lng")));
        // A missing key reads as "Unknown", so that value here means the shipped file lacks an
        // entry; the key doubles as the failure message.
        for (const char* key : {"popup0", "popup1", "popup2", "popup3", "sound0", "sound1", "sound2"})
            QVERIFY2(shipped.Value(QLatin1String(key)) != QLatin1String("Unknown"), key);
        QCOMPARE(shipped.Value(QStringLiteral("popup0")), QStringLiteral("Новое сообщение"));
    }

    void commandLine() {
        const TCommandLine cl = ParseCommandLine({"taq", "--data-dir", "/tmp/x", "--log"});
        QCOMPARE(cl.dataDir, QStringLiteral("/tmp/x"));
        QVERIFY(cl.openLog);
        // An option that ends the line without its value must be reported as an error, not taken
        // as an empty folder.
        QVERIFY(!ParseCommandLine({"taq", "--data-dir"}).error.isEmpty());
    }

    void secondInstanceInProcessAsksFirst() {
        QTemporaryDir dir;
        TSingleInstance first(dir.path());
        QVERIFY(first.TryBecomeFirst());
        int shown = 0;
        first.onShowRequested = [&] { ++shown; };

        TSingleInstance second(dir.path());
        QVERIFY(!second.TryBecomeFirst());
        std::atomic<bool> answered{false};
        // The question blocks its caller, so it is asked from another thread while the first copy
        // stays on this one.
        QThread* asker = QThread::create([&] { answered = second.AskRunningCopyToShow(3000); });
        asker->start();
        // The retrying check keeps this thread's event loop turning, which lets `first` answer.
        // Its 5000 ms leave room for the 3000 ms the question may take, and the thread object is
        // deleted only once it has finished.
        QTRY_VERIFY_WITH_TIMEOUT(asker->isFinished(), 5000);
        delete asker;
        QVERIFY(answered);
        QCOMPARE(shown, 1);

        // Release must give up the folder while `first` still exists; otherwise the third copy
        // could not take the role until the object was destroyed.
        first.Release();
        TSingleInstance third(dir.path());
        QVERIFY(third.TryBecomeFirst());
    }

    void twoProcessesAndTermination() {
        QTemporaryDir home;
        const QString data = home.filePath(QStringLiteral("taqdata"));
        QProcess first;
        first.setProcessEnvironment(ChildEnvironment(home.path()));
        first.start(TaqExecutable(), {QStringLiteral("--data-dir"), data});
        QVERIFY(first.waitForStarted());
        // The second copy may start only when the first one answers; started earlier, the two
        // would race and either could become the first.
        QVERIFY(WaitUntilServing(data, 15000));

        QProcess second;
        second.setProcessEnvironment(ChildEnvironment(home.path()));
        second.start(TaqExecutable(), {QStringLiteral("--data-dir"), data});
        // The second copy has to end by itself and with code 0: finding another copy running
        // counts as success, and the first must still be running afterwards.
        QVERIFY(second.waitForFinished(15000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);
        QVERIFY(!QFile::exists(data + QStringLiteral("/Options.xml"))); // nothing written yet

        first.terminate(); // SIGTERM runs the exit action
        QVERIFY(first.waitForFinished(15000));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
        // The file was absent while the copy ran, so finding it now shows that the termination
        // path wrote it.
        QFile options(data + QStringLiteral("/Options.xml"));
        QVERIFY(options.open(QIODevice::ReadOnly));
        const QByteArray text = options.readAll();
        // Fixes the exact beginning of the file, including the CR LF line ends, the two-space
        // indent and CloseToTray as the first element.
        QVERIFY(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Options>\r\n  <CloseToTray>"));
        QVERIFY(!text.contains("<Password>"));
        QVERIFY(QFile::exists(data + QStringLiteral("/Cache")));
        QVERIFY(QFile::exists(data + QStringLiteral("/Image")));
    }

    // The real program makes its data folder the user's alone, and tightens one an earlier
    // version left readable by everyone.
    void dataFolderIsTheUsersAlone_data() {
        QTest::addColumn<bool>("earlier");
        QTest::newRow("a new folder") << false;
        QTest::newRow("an earlier version's folder") << true;
    }

    void dataFolderIsTheUsersAlone() {
        QFETCH(bool, earlier);
        QTemporaryDir home;
        // Neither "new" nor "taqdata" exists yet, so in the first row the program has to create
        // both levels.
        const QString data = home.filePath(QStringLiteral("new/taqdata"));
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther;
        if (earlier) {
            QVERIFY(QDir().mkpath(data));
            QFile options(data + QStringLiteral("/Options.xml"));
            QVERIFY(options.open(QIODevice::WriteOnly));
            options.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Options>\r\n</Options>\r\n");
            options.close();
            // Sets the mode outright to rwxr-xr-x, so the starting point does not depend on the
            // umask under which the folder was made.
            QVERIFY(QFile::setPermissions(data, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                    QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                    QFileDevice::ExeOther));
        }
        QProcess taq;
        taq.setProcessEnvironment(ChildEnvironment(home.path()));
        taq.start(TaqExecutable(), {QStringLiteral("--data-dir"), data});
        QVERIFY(WaitUntilServing(data, 15000));
        taq.terminate();
        QVERIFY(taq.waitForFinished(15000));
        QVERIFY(QFile::exists(data + QStringLiteral("/Options.xml")));
        // Keeps only the group and other bits and expects none: rwxr-xr-x would leave r-x twice
        // and fail, rwx------ leaves nothing.
        QCOMPARE(QFileInfo(data).permissions() & others, QFileDevice::Permissions());
        // A folder that reported no permissions at all would pass the line above; this one also
        // demands that the owner can still enter it.
        QVERIFY(QFileInfo(data).permissions() & QFileDevice::ExeOwner);
    }

    void lockOfCrashedCopyIsTakenOver() {
        QTemporaryDir home;
        const QString data = home.filePath(QStringLiteral("taqdata"));
        QProcess crashed;
        crashed.setProcessEnvironment(ChildEnvironment(home.path()));
        crashed.start(TaqExecutable(), {QStringLiteral("--data-dir"), data});
        QVERIFY(WaitUntilServing(data, 15000));
        // SIGKILL cannot be handled, so none of the program's exit code runs and whatever marks
        // the folder as taken stays behind. Waiting for the end matters: while the process lives,
        // its claim is still good.
        crashed.kill();
        QVERIFY(crashed.waitForFinished(5000));
        TSingleInstance next(data);
        QVERIFY(next.TryBecomeFirst());
    }

    // The exit action writes both files before it disconnects and waits for the listener, so
    // a kill during the slow end of a shutdown keeps the session's settings and roster.
    void exitWritesFilesFirst() {
        QTemporaryDir dir;
        // Points all three endpoints at the local machine before the window exists, so the test
        // does not reach the real service.
        Endpoints().site = Endpoints().login = Endpoints().api = QStringLiteral("http://127.0.0.1:9");
        TfrmMain::StartUpdateCheck = false;
        TOptions options(dir.path());
        options.Load();
        SetOptions(&options);
        TUserList all, unread;
        TStatusList statuses;
        SetAllUsers(&all);
        SetUnreadUsers(&unread);
        SetGlobalStatusList(&statuses);
        {
            TfrmMain window;
            window.Control()->AddOrUpdateFriend(11, QStringLiteral("Иван Петров"), true);
            // A recognisable value set only in memory; it can reach the options file only if the
            // exit saves the current settings.
            options.UserpicSize->SetValue(48);
            window.Exit();
            // Both files are read as soon as Exit returns, with the window still alive, so they
            // cannot be the work of its destructor.
            QVERIFY(ReadAll(options.OptionsFile()).contains("<UserpicSize>48</UserpicSize>"));
            QVERIFY(ReadAll(dir.filePath(QStringLiteral("users.xml")))
                        .contains(QStringLiteral("Иван Петров").toUtf8()));
        }
        // Cleared only after the inner block has destroyed the window, which may use these lists
        // until then; left set, they would point at dead locals.
        SetGlobalStatusList(nullptr);
        SetUnreadUsers(nullptr);
        SetAllUsers(nullptr);
        SetOptions(nullptr);
    }

    // The settings window as the program wires it: the main window's settings button shows it
    // on "Оповещение" the first time and on the page last shown later; the sign-in window's
    // proxy button shows "Подключение".
    void settingsWindowPages() {
        QTemporaryDir dir;
        Endpoints().site = Endpoints().login = Endpoints().api = QStringLiteral("http://127.0.0.1:9");
        TfrmMain::StartUpdateCheck = false;
        TOptions options(dir.path());
        SetOptions(&options);
        {
            TProcessLists lists;
            TfrmMain window;
            TfrmOptions settings;
            ConnectSettingsWindow(window, settings);
            QTest::mouseClick(window.btnSettings, Qt::LeftButton);
            QVERIFY(settings.isVisible());
            QCOMPARE(settings.CurrentPage(), 2);
            QCOMPARE(TfrmOptions::PageCaption(settings.CurrentPage()), QStringLiteral("Оповещение"));
            // Leaves the window on another page before hiding it, so the next opening shows
            // whether the page is remembered: 3 is expected, not the 2 of the first opening. That
            // opening goes through the action instead of the button.
            settings.lstPages->setCurrentRow(3);
            settings.hide();
            window.actSettings->trigger();
            QVERIFY(settings.isVisible());
            QCOMPARE(settings.CurrentPage(), 3);
            settings.hide();
            // Queued before AskCredentials because that call holds this function until the sign-in
            // is over; the timer fires in the event loop inside it, when the sign-in window is
            // there to be clicked.
            QTimer::singleShot(0, this, [] {
                if (auto* account = OpenWindow<TfrmAccount>())
                    QTest::mouseClick(account->btnProxy, Qt::LeftButton);
            });
            QVERIFY(AskCredentials());
            QCOMPARE(settings.CurrentPage(), 4);
            // The opener is static and outlives this block, while the settings window it leads to
            // does not.
            TfrmAccount::SetOptionsPageOpener(nullptr);
        }
        SetOptions(nullptr);
    }

    void logWindowShowsBoldPrefix() {
        TfrmFullLog window;
        QCOMPARE(window.windowTitle(), QStringLiteral("frmFullLog"));
        SetLogSink(&window);
        Log(QStringLiteral("Connected"));
        // A line of blanks must add nothing to the window.
        Log(QStringLiteral("  "));
        SetLogSink(nullptr);
        const QTextDocument* doc = window.View()->document();
        // An empty document also has one block, so this count only rules out a second line; the
        // text check below proves that "Connected" arrived.
        QCOMPARE(doc->blockCount(), 1);
        const QTextBlock block = doc->firstBlock();
        QVERIFY(block.text().endsWith(QStringLiteral(" | M]: Connected")));
        const auto formats = block.textFormats();
        // Two runs of formatting are expected in the line: the bold blue prefix, then the message
        // in normal weight.
        QCOMPARE(formats.size(), 2);
        QCOMPARE(formats[0].format.fontWeight(), int(QFont::Bold));
        QCOMPARE(formats[0].format.foreground().color(), QColor(Qt::blue));
        QCOMPARE(formats[1].format.fontWeight(), int(QFont::Normal));
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
