// Filling the archive with the whole history, through the program's main window signed in to the
// local service: N friends with 2,000 messages each (N = 5, 50, 500: up to 1,000,000 messages),
// a fresh archive, the filling from sign-in until every conversation is held whole. Printed:
// the requests it made and how long it took against what the API queue's rate allows for them
// (one start per 450 ms), the cost per message, the longest the main thread was held once the
// first conversation is whole (measured by a 5 ms timer's lateness; and by the filling's own
// answers, as its log says) and the archive file's size. Offscreen;
// prints figures, asserts nothing. Run a Release build:  bench/bench_sync [MAX_FRIENDS]
#include "app/uArchiveHost.h"
#include "app/uHistorySync.h"
#include "BenchSetup.h"
#include "core/uEndpoints.h"
#include "core/uPaths.h"
#include "core/uStatusCore.h"
#include "core/uUserCore.h"
#include "mainwindow/uMain.h"
#include "service/ApiCore.h"
#include "ServiceSession.h"
#include "settings/uOptions.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int Messages = 2000;
constexpr double RateMs = 450;

bool WaitFor(const std::function<bool()>& done, qint64 ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

QString MakeWorld(const QString& folder, int friends) {
    QJsonArray people{QJsonObject{{"uid", 1}, {"first_name", "Алиса"}, {"last_name", "Тестова"}}};
    QJsonArray ids, dialogs;
    for (int i = 0; i < friends; ++i) {
        const int uid = 10 + i;
        people.append(QJsonObject{{"uid", uid}, {"first_name", "Друг"}, {"last_name", QString::number(uid)}});
        ids.append(uid);
        dialogs.append(QJsonObject{
            {"with", uid},
            {"generate", Messages - 1},
            {"messages", QJsonArray{QJsonObject{{"from", "me"}, {"text", "Последнее"}, {"ago", 60 + i}}}}});
    }
    const QJsonObject world{
        {"phrases", QJsonArray{"Привет!", "Как дела?", "Завтра в кино?", "Созвонимся вечером",
                               "Купила билеты на субботу, места в середине зала"}},
        {"people", people},
        {"accounts", QJsonArray{QJsonObject{{"login", "alice@taq.local"},
                                            {"password", "пароль"},
                                            {"uid", 1},
                                            {"friends", ids},
                                            {"dialogs", dialogs}}}}};
    const QString path = folder + QStringLiteral("/world%1.json").arg(friends);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(world).toJson(QJsonDocument::Compact)) < 0)
        return QString();
    return path;
}

int HistoryAsks(TDevServer& server) {
    return int(
        server.Control(QStringLiteral("/history-asks"), {{"account", "alice@taq.local"}, {"clear", true}})
            .value("asks")
            .toArray()
            .size());
}

// The longest answer of the filling's own (its log says how long each took on the main thread).
qint64 longestAnswer = 0;
QtMessageHandler previousHandler = nullptr;
void Watch(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (context.category && qstrcmp(context.category, "taq.archive.sync") == 0) {
        if (text.startsWith(QStringLiteral("answer filed in")))
            longestAnswer = std::max(longestAnswer, text.section(u' ', 3, 3).toLongLong());
        return;
    }
    if (previousHandler)
        previousHandler(type, context, text);
}

void Run(int friends) {
    longestAnswer = 0;
    QTemporaryDir scratch;
    TServiceSession session;
    const QString world = MakeWorld(scratch.path(), friends);
    if (world.isEmpty() ||
        !session.Start(QStringLiteral("alice@taq.local"), QStringLiteral("пароль"), world)) {
        std::printf("the local service did not start\n");
        return;
    }
    TDevServer& server = session.server;
    TOptions& options = *session.options;
    {
        TfrmMain main;
        const QString folder = DataFolder() + QStringLiteral("Archive");
        TArchiveHost host(*main.Control(), folder, options.KeepArchive, options.LoadWholeHistory);
        WireArchive(host, main);
        main.show();
        qint64 longest = 0;
        QElapsedTimer tick;
        QTimer probe;
        probe.setInterval(5);
        QObject::connect(&probe, &QTimer::timeout, [&] { longest = std::max(longest, tick.restart() - 5); });
        QElapsedTimer clock;
        const bool started = WaitFor([&] { return host.Sync() != nullptr; }, 60000);
        clock.start();
        // The main thread's lateness is watched from the first conversation held whole on, so the
        // start batch's filing (the roster, the pictures) is not counted as the filling's.
        const bool first =
            started && WaitFor([&] { return host.Sync() && host.Sync()->Done() > 0; }, 3600000);
        tick.start();
        probe.start();
        const bool done = first && WaitFor([&] { return host.Sync() && host.Sync()->Finished(); }, 3600000);
        const qint64 ms = clock.elapsed();
        probe.stop();
        const int pages = HistoryAsks(server);
        const int requests = host.Sync() ? host.Sync()->Requests() : 0;
        const double total = double(friends) * Messages;
        std::printf("%4d friends x %d messages: %s in %.1f s, %d requests (%d pages); rate allows %.1f s "
                    "(%.0f%%); %.1f us/message; main thread held at most %lld ms (by an answer of the "
                    "filling's: %lld ms); file %.1f MB\n",
                    friends, Messages, done ? "whole" : "NOT DONE", ms / 1000.0, requests, pages,
                    requests * RateMs / 1000.0, 100.0 * ms / (requests * RateMs), 1000.0 * ms / total,
                    static_cast<long long>(longest), static_cast<long long>(longestAnswer),
                    QFileInfo(TMessageArchive::FilePath(folder, 1)).size() / 1048576.0);
        std::fflush(stdout);
        main.Exit();
        UnwireArchive(main);
    }
    session.Stop();
}
} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::UseProgramFolderBesideBench();
    QLoggingCategory::setFilterRules(QStringLiteral("taq.archive.sync.debug=true"));
    previousHandler = qInstallMessageHandler(Watch);
    const int max = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 500;
    for (int friends = 5; friends <= max; friends *= 10)
        Run(friends);
    return 0;
}
