// Sending and typing across the end of the program, against the local service: a session
// (this test's own executable run as a child: the main window signed in over real HTTP, typing
// into a chat) sends while the service drops requests, or types a draft, and is then killed,
// ended with SIGTERM, or lets the service come back; the next start is the real taq
// executable (for the drafts, another session opening the chat). Each message is held by the
// service exactly once, and the draft comes back.
#include "../common/TestFiles.h"
#include "app/uTermination.h"
#include "control/uDrafts.h"
#include "control/uOutboxFile.h"
#include "conversations/uChatsHost.h"
#include "conversations/uMessageForm.h"
#include "conversations/uRichViewAdder.h"
#include "conversations/uUserData.h"
#include "core/uEndpoints.h"
#include "core/uPaths.h"
#include "DevServer.h"
#include "mainwindow/uMain.h"
#include "platform/richtext/uRichView.h"
#include "ProcessLists.h"
#include "service/ApiCore.h"
#include "service/uOutbox.h"
#include "settings/uOptions.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QKeyEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <optional>

namespace {
const QString alice = QStringLiteral("alice@taq.local");
const QString password = QStringLiteral("пароль");
constexpr qint32 Own = 1;
constexpr qint32 Vera = 3;
constexpr int Wait = 60000;

// --- the child: a session of the main window, driven from here

void Say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Serves events until the condition holds or the time is up.
bool Until(const std::function<bool()>& condition, int ms = Wait) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

void Type(QWidget* box, const QString& text) {
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, c == u' ' ? Qt::Key_Space : 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(box, &press);
    }
}

// The outbox file holds the message with a try made.
bool OutboxHolds(const QString& text) {
    for (const TOutboxRecord& r : LoadOutbox(OutboxFilePath(Own)))
        if (r.Text == text && r.Tries > 0)
            return true;
    return false;
}

// Signs in and says ONLINE; with TAQ_CHILD_GO waits for that file. Then TAQ_CHILD: "send"
// (sends TAQ_CHILD_TEXT; says WAITING with the icon and its hint once the first try failed and
// the outbox file holds it, CONFIRMED with the id and the icon), "draft" (types it;
// says READY once the drafts file holds it, or at once with TAQ_CHILD_HOLD_DRAFT, whose drafts
// are written only when the program ends), "show" (says INPUT and what the input box holds).
// Then it serves events until it is killed or ended (SIGTERM runs the exit action).
int RunChild(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString mode = qEnvironmentVariable("TAQ_CHILD");
    const QString text = qEnvironmentVariable("TAQ_CHILD_TEXT");
    TOptions options(qEnvironmentVariable("TAQ_CHILD_DATA"));
    options.FixDefaults();
    options.Account.Login = alice;
    options.Account.Password = password;
    options.SendMsgByEnter->SetValue(true);
    SetOptions(&options);
    QDir().mkpath(DataFolder() + QStringLiteral("Image"));
    TProcessLists lists;
    const QString service = qEnvironmentVariable("TAQ_CHILD_SERVICE");
    Endpoints().site = Endpoints().login = Endpoints().api = Endpoints().update = service;
    TfrmMain::StartUpdateCheck = false;
    int status = 0;
    {
        TfrmMain main;
        TTerminationSignals termination([&main] { main.Exit(); });
        main.show();
        if (!Until([&] {
                TUser* vera = FindUser(&lists.allUsers, Vera);
                return main.Api()->State() == TApiCore::StateOnline && vera && vera->Named();
            })) {
            Say(QStringLiteral("ERROR not online"));
            return 3;
        }
        if (qEnvironmentVariableIsSet("TAQ_CHILD_HOLD_DRAFT"))
            main.Api()->Drafts()->WriteDelayMs = 600000;
        Say(QStringLiteral("ONLINE"));
        // The test may want to break the service first.
        const QString go = qEnvironmentVariable("TAQ_CHILD_GO");
        if (!go.isEmpty() && !Until([&] { return QFile::exists(go); })) {
            Say(QStringLiteral("ERROR no go"));
            return 3;
        }
        TUser* vera = FindUser(&lists.allUsers, Vera);
        auto* data = static_cast<TUserData*>(vera->ChatData.get());
        data->OpenChat(true);
        TfrmMsg* chat = data->Chat();
        if (mode == QLatin1String("send")) {
            Type(chat->rveSendText, text);
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(chat->rveSendText, &enter);
            TMessage* sent = vera->Messages.Last();
            if (Until([&] { return sent->Sending.State == TSendState::Waiting && OutboxHolds(text); })) {
                const TGUIMessageInfo* info = chat->Renderer()->Infos().Find(sent);
                const TRVItem header = chat->Renderer()->HeaderItem(*info);
                Say(QStringLiteral("WAITING %1 %2")
                        .arg(chat->rveHistory->Document()->BulletIndex(header))
                        .arg(chat->rveHistory->ItemHint(chat->rveHistory, header)));
            }
            if (Until([&] { return sent->MessageID() != -1; }, 600000))
                Say(QStringLiteral("CONFIRMED %1 %2")
                        .arg(sent->MessageID())
                        .arg(chat->rveHistory->Document()->BulletIndex(
                            chat->Renderer()->HeaderItem(*chat->Renderer()->Infos().Find(sent)))));
        } else if (mode == QLatin1String("draft")) {
            Type(chat->rveSendText, text);
            const QString file = main.Api()->Drafts()->FilePath();
            if (qEnvironmentVariableIsSet("TAQ_CHILD_HOLD_DRAFT") ||
                Until([&] { return ReadAll(file).contains(text.toUtf8()); }))
                Say(QStringLiteral("READY"));
        } else if (mode == QLatin1String("show")) {
            Say(QStringLiteral("INPUT ") + chat->CollectInput());
        }
        status = app.exec();
    }
    SetOptions(nullptr);
    return status;
}

// --- the test

struct TChild {
    QProcess process;
    QByteArray out;

    void Start(const QString& mode, const QString& data, const QString& service, const QString& text,
               bool holdDraft = false, const QString& go = QString()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TAQ_CHILD"), mode);
        env.insert(QStringLiteral("TAQ_CHILD_DATA"), data);
        env.insert(QStringLiteral("TAQ_CHILD_SERVICE"), service);
        env.insert(QStringLiteral("TAQ_CHILD_TEXT"), text);
        if (holdDraft)
            env.insert(QStringLiteral("TAQ_CHILD_HOLD_DRAFT"), QStringLiteral("1"));
        if (!go.isEmpty())
            env.insert(QStringLiteral("TAQ_CHILD_GO"), go);
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QCoreApplication::applicationFilePath(), {});
        process.waitForStarted();
    }
    // What the child says after the word on the line that starts with it; nothing when it does
    // not say it in time.
    std::optional<QString> Said(const QString& word, int ms = Wait) {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            for (const QByteArray& line : out.split('\n'))
                if (line == word.toUtf8() || line.startsWith(word.toUtf8() + ' '))
                    return QString::fromUtf8(line.mid(word.size())).trimmed();
            if (clock.elapsed() > ms || (process.state() != QProcess::Running && !process.bytesAvailable()))
                return std::nullopt;
            process.waitForReadyRead(200);
            out += process.readAllStandardOutput();
        }
    }
    bool End() {
        process.terminate();
        return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }
};

// The real program, signed in to the service as alice in the data folder; its trace on the
// error output.
struct TTaq {
    QProcess process;
    QByteArray trace;
    QTemporaryDir home;

    void Start(const QString& data, const TDevServer& server) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("TAQ_PASSWORD"), password);
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("taq.trace.debug=true"));
        process.setProcessEnvironment(env);
        process.start(qEnvironmentVariable("TAQ_PROGRAM_DIR") + QStringLiteral("/taq"),
                      {QStringLiteral("--data-dir"), data, QStringLiteral("--service-url"), server.site,
                       QStringLiteral("--update-url"), server.update, QStringLiteral("--account"), alice});
        process.waitForStarted();
    }
    bool Traced(const QByteArray& what) {
        QElapsedTimer clock;
        clock.start();
        while (!trace.contains(what) && clock.elapsed() < Wait && process.state() == QProcess::Running) {
            process.waitForReadyRead(200);
            trace += process.readAllStandardError();
        }
        return trace.contains(what);
    }
    bool End() {
        process.terminate();
        return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }
};
} // namespace

class TestOutboxRestartE2E : public QObject {
    Q_OBJECT
    TDevServer server;
    int round = 0;

    // How many times the service holds the text among alice's messages to Вера.
    int Held(const QString& text) {
        const QJsonArray messages =
            server.Control(QStringLiteral("/messages"), {{"account", alice}, {"with", Vera}, {"count", 200}})
                .value("messages")
                .toArray();
        int n = 0;
        for (const QJsonValue& m : messages)
            n += m.toObject().value("text").toString() == text ? 1 : 0;
        return n;
    }
    bool OutboxEmpty(const QString& data) {
        return LoadOutbox(data + QStringLiteral("/Outbox%1.json").arg(Own)).empty();
    }
    void Fault(const QJsonObject& fault) {
        int status = 0;
        server.Control(QStringLiteral("/fault"), fault, &status);
        QCOMPARE(status, 200);
    }

private slots:
    void initTestCase() { QVERIFY(server.Start()); }
    void init() { server.Control(QStringLiteral("/clear-faults")); }
    void cleanupTestCase() { QVERIFY(server.Stop()); }

    // Killed (-9) right after sending (its first try failed) while the service drops every
    // send: the next start of the real program sends it once, whether or not the service had
    // kept the dropped one.
    void killedRightAfterSending_data() {
        QTest::addColumn<bool>("after");
        QTest::newRow("dropped before the service") << false;
        QTest::newRow("dropped after the service stored it") << true;
    }
    void killedRightAfterSending() {
        QFETCH(bool, after);
        QTemporaryDir data;
        const QString text = QStringLiteral("перед kill -9 %1").arg(++round);
        Fault({{"fault", "drop"}, {"method", "messages.send"}, {"after", after}, {"count", 1000}});
        // The long poll's copy of a stored message would confirm it before the kill.
        Fault({{"fault", "delay"}, {"what", "poll"}, {"ms", 30000}, {"count", 1000}});
        TChild child;
        child.Start(QStringLiteral("send"), data.path(), server.site, text);
        QVERIFY(child.Said(QStringLiteral("WAITING")));
        child.process.kill();
        QVERIFY(child.process.waitForFinished(10000));
        QVERIFY(!OutboxEmpty(data.path()));
        QCOMPARE(Held(text), after ? 1 : 0);
        server.Control(QStringLiteral("/clear-faults"));

        TTaq taq;
        taq.Start(data.path(), server);
        QVERIFY(taq.Traced("End apiExecute"));
        QTRY_COMPARE_WITH_TIMEOUT(Held(text), 1, Wait);
        QTRY_VERIFY_WITH_TIMEOUT(OutboxEmpty(data.path()), Wait);
        QVERIFY(taq.End());
        QCOMPARE(Held(text), 1);
    }

    // In the running program a message sent while the service drops every API request shows
    // that it waits (its icon and hint), and arrives exactly once when the service is back; it
    // is not sent again at the next start of the real program.
    void waitsWhileTheServiceIsDownAndArrivesOnce() {
        QTemporaryDir data;
        const QString text = QStringLiteral("test lost %1").arg(++round);
        const QString go = data.filePath(QStringLiteral("go"));
        TChild child;
        child.Start(QStringLiteral("send"), data.path(), server.site, text, false, go);
        QVERIFY(child.Said(QStringLiteral("ONLINE")));
        // Every API request from here on: the sends and the looks at the conversation alike.
        Fault({{"fault", "drop"}, {"what", "api"}, {"account", alice}, {"count", 100000}});
        WriteAll(go, "go");
        const std::optional<QString> waiting = child.Said(QStringLiteral("WAITING"));
        QVERIFY(waiting);
        QVERIFY2(QRegularExpression(
                     QStringLiteral("^%1 Не отправлено, повтор через \\d+ с$").arg(ciMessageWaiting))
                     .match(*waiting)
                     .hasMatch(),
                 qPrintable(*waiting));
        QCOMPARE(Held(text), 0);
        server.Control(QStringLiteral("/clear-faults"));
        const std::optional<QString> confirmed = child.Said(QStringLiteral("CONFIRMED"));
        QVERIFY(confirmed);
        QCOMPARE(confirmed->section(u' ', 1), QString::number(siMessageBlue));
        QCOMPARE(Held(text), 1);
        QVERIFY(child.End());
        QVERIFY(OutboxEmpty(data.path()));

        TTaq taq;
        taq.Start(data.path(), server);
        QVERIFY(taq.Traced("End apiExecute"));
        QTest::qWait(2000); // a wrong second send would go out now
        QVERIFY(taq.End());
        QCOMPARE(Held(text), 1);
    }

    // A draft survives the program's end: a SIGTERM (which writes it) and a kill -9 after the
    // short write delay. The next session's chat shows it again.
    void draftSurvivesTheEnd_data() {
        QTest::addColumn<bool>("kill");
        QTest::newRow("kill -9 after the write delay") << true;
        QTest::newRow("SIGTERM") << false;
    }
    void draftSurvivesTheEnd() {
        QFETCH(bool, kill);
        QTemporaryDir data;
        const QString text = QStringLiteral("черновик %1").arg(++round);
        const QString drafts = data.filePath(QStringLiteral("Drafts%1.json").arg(Own));
        TChild typing;
        typing.Start(QStringLiteral("draft"), data.path(), server.site, text, !kill);
        QVERIFY(typing.Said(QStringLiteral("READY")));
        if (kill) {
            typing.process.kill();
            QVERIFY(typing.process.waitForFinished(10000));
        } else {
            QVERIFY(!ReadAll(drafts).contains(text.toUtf8())); // only the end writes it here
            QVERIFY(typing.End());
        }
        QVERIFY(ReadAll(drafts).contains(text.toUtf8()));
        TChild showing;
        showing.Start(QStringLiteral("show"), data.path(), server.site, QString());
        QCOMPARE(showing.Said(QStringLiteral("INPUT")), std::optional<QString>(text));
        QVERIFY(showing.End());
    }
};

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet("TAQ_CHILD"))
        return RunChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestOutboxRestartE2E test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_outbox_restart_e2e.moc"
