// Start-up with a large roster, against the local service with a generated world:
//  - first start (empty data folder): main window shown, roster filed and painted, every
//    userpic downloaded and in, and the longest the main thread was blocked meanwhile;
//  - shutdown (users.xml written);
//  - second start (users.xml and the userpic files from the first): main window shown and the
//    roster filed and painted;
//  - the main thread's longest step (its own CPU time in one event) while the start batch is
//    filed, in the first start and the second.
// The clock starts where the program's module start begins. Goals: no step over 16 ms at
// 5,000 friends, over 50 ms at 50,000; the window shown within 200 ms; the second (warm) start
// never slower than the first. Usage:
//   bench_startup [FRIENDS ...] [--runs N]     (default 500 5000 50000, 3 runs of the second start)
// Prints figures; asserts nothing about time.
#include "BenchSetup.h"
#include "BenchSteps.h"
#include "control/uCoreControl.h"
#include "core/uEndpoints.h"
#include "core/uLog.h"
#include "core/uPaths.h"
#include "core/uStatusCore.h"
#include "core/uUserCore.h"
#include "DevServer.h"
#include "images/uImageCache.h"
#include "images/uUserpic.h"
#include "mainwindow/uMain.h"
#include "platform/tree/uTreeView.h"
#include "service/ApiCore.h"
#include "settings/uOptions.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {
double Ms(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

// Watches the trace for the end of the start batch.
struct TTraceWatch : ILogSink {
    bool startBatchDone = false;
    void AppendLogLine(const QString&, const QString& text) override {
        if (text == QLatin1String("End apiExecute"))
            startBatchDone = true;
    }
};

// Notes when the watched widget paints.
struct TPaintWatch : QObject {
    bool painted = false;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(o, e);
    }
};

using bench::App;
using bench::Median;
using bench::WaitFor;

// The longest gap between ticks of a 1 ms timer: how long the main thread was busy, or not
// given a processor, at a time.
struct TBlockMeter {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    double longest = 0;
    int over16 = 0;
    TBlockMeter() {
        timer.setInterval(1);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            const double gap = double(now - last) / 1e6;
            longest = std::max(longest, gap);
            over16 += gap > 16 ? 1 : 0;
            last = now;
        });
        clock.start();
        timer.start();
    }
};

// What the program's module start makes, for one run in the given data folder.
struct TProgram {
    std::unique_ptr<TCachedImageList> cache;
    std::unique_ptr<TOptions> options;
    TUserList allUsers, unreadUsers;
    TStatusList globalStatuses;
    std::unique_ptr<TfrmMain> main;
    TTraceWatch trace;
    TPaintWatch paint;

    TProgram(const QString& data, const QString& login, const QString& password) {
        SetLogSink(&trace);
        cache = std::make_unique<TCachedImageList>();
        SetPictureCache(cache.get());
        LoadDefaultUserpic();
        options = std::make_unique<TOptions>(data);
        SetOptions(options.get());
        options->Load();
        QDir().mkpath(options->DataPath + QStringLiteral("Cache"));
        QDir().mkpath(options->DataPath + QStringLiteral("Image"));
        allUsers.MakeUserpic = MakeContactUserpic;
        SetAllUsers(&allUsers);
        SetUnreadUsers(&unreadUsers);
        SetGlobalStatusList(&globalStatuses);
        options->Account.Login = login;
        options->Account.Password = password;
    }
    // Creates and shows the main window; true once it has painted.
    bool ShowWindow() {
        main = std::make_unique<TfrmMain>();
        main->show();
        main->TreeView()->viewport()->installEventFilter(&paint);
        return WaitFor([&] { return paint.painted; }, 60000);
    }
    // Signs in; true once the start batch is filed and the tree painted after it.
    bool SignInAndPaint() {
        if (!main->FirstActivationDone())
            main->Api()->SignIn();
        if (!WaitFor([&] { return trace.startBatchDone; }, 600000))
            return false;
        paint.painted = false;
        main->TreeView()->viewport()->update();
        return WaitFor([&] { return paint.painted; }, 60000);
    }
    // The program's exit action, then the window goes (users.xml is written).
    void Exit() {
        if (main)
            main->Exit();
        main.reset();
    }
    ~TProgram() {
        Exit();
        SetGlobalStatusList(nullptr);
        SetUnreadUsers(nullptr);
        SetAllUsers(nullptr);
        SetOptions(nullptr);
        options.reset();
        ReleaseDefaultUserpic();
        SetPictureCache(nullptr);
        cache.reset();
        SetLogSink(nullptr);
    }
};

int PicturesIn(const TUserList& users) {
    int n = 0;
    for (const TUser* u : users)
        n += UserpicOf(u) && UserpicOf(u)->State() == TUserpic::StateLoaded ? 1 : 0;
    return n;
}
int PicturesAsked(const TUserList& users) {
    int n = 0;
    for (const TUser* u : users)
        n += UserpicOf(u) && UserpicOf(u)->State() != TUserpic::StateNothing ? 1 : 0;
    return n;
}

// A generated world of this many friends, with short histories (the roster is measured here,
// not conversations).
QString MakeWorld(const QString& folder, int friends) {
    const QString file = folder + QStringLiteral("/world-%1.json").arg(friends);
    QProcess gen;
    gen.start(qEnvironmentVariable("TAQ_PROGRAM_DIR") + QStringLiteral("/taq-devserver"),
              {QStringLiteral("--generate-world"), QString::number(friends), QStringLiteral("--out"), file});
    gen.waitForFinished(600000);
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QJsonObject world = QJsonDocument::fromJson(f.readAll()).object();
    f.close();
    QJsonArray accounts = world.value("accounts").toArray();
    QJsonObject demo = accounts.at(0).toObject();
    demo["generate_dialogs"] = QJsonObject{{"min", 1}, {"max", 2}, {"unread_every", 50}};
    accounts[0] = demo;
    world["accounts"] = accounts;
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(QJsonDocument(world).toJson(QJsonDocument::Compact));
    return file;
}

// Userpic files for every friend that has none yet (as a first start that ran to the end
// would leave them): 50x50 JPEGs of a colour each.
void FillUserpics(const QString& data, const TUserList& users) {
    QDir().mkpath(data + QStringLiteral("/Image"));
    for (const TUser* u : users) {
        const QString path = data + QStringLiteral("/Image/q_%1.jpg").arg(u->ID());
        if (QFile::exists(path))
            continue;
        QImage image(50, 50, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(u->ID() % 360, 160, 200));
        image.save(path, "JPEG", 85);
    }
}

void Run(int friends, int runs, const QString& scratch) {
    const QString world = MakeWorld(scratch, friends);
    TDevServer server;
    if (world.isEmpty() || !server.Start({}, world)) {
        std::printf("%d friends: the local service did not start\n", friends);
        return;
    }
    Endpoints() = server.ClientEndpoints();
    const QString login = QStringLiteral("demo@taq.local"), password = QStringLiteral("demo");
    const QString data = scratch + QStringLiteral("/data-%1").arg(friends);
    QDir(data).removeRecursively();

    const double budget = friends >= 50000 ? 50 : 16;
    // First starts, from an empty data folder each (the first one also waits for the userpics).
    std::vector<double> coldWindows, coldRosters, coldSteps;
    for (int run = 0; run < runs; ++run) {
        const QString folder = run == 0 ? data : data + QStringLiteral("-cold%1").arg(run);
        QDir(folder).removeRecursively();
        QElapsedTimer t;
        t.start();
        TProgram p(folder, login, password);
        const bool shown = p.ShowWindow();
        const double window = Ms(t);
        std::unique_ptr<TBlockMeter> meter = std::make_unique<TBlockMeter>();
        App()->ResetEvents();
        const bool filed = p.SignInAndPaint();
        const double roster = Ms(t);
        const double batchBlock = meter->longest;
        const double batchEvent = App()->longestEventMs;
        coldWindows.push_back(window);
        coldRosters.push_back(roster);
        coldSteps.push_back(batchEvent);
        if (run > 0) {
            p.Exit();
            QDir(folder).removeRecursively();
            continue;
        }
        meter = std::make_unique<TBlockMeter>(); // from here: while the userpics come in
        App()->ResetEvents();
        double pictures = -1;
        int in = 0;
        if (friends <= 5000) {
            // Every asked-for picture in, or nothing new for 20 s.
            int last = -1;
            QElapsedTimer still;
            still.start();
            WaitFor(
                [&] {
                    in = PicturesIn(p.allUsers);
                    if (in != last) {
                        last = in;
                        still.restart();
                    }
                    return in >= PicturesAsked(p.allUsers) || still.elapsed() > 20000;
                },
                600000);
            pictures = Ms(t);
        }
        std::printf(
            "%d friends, first start: window %.0f ms%s, roster painted %.0f ms%s (longest main-thread "
            "block %.1f ms wall, %.1f ms CPU), userpics in (%d of %d) %.0f ms (meanwhile longest block "
            "%.1f ms wall, %d over 16 ms; longest event %.1f ms CPU, %d over 16 ms)\n",
            friends, window, shown ? "" : " (no paint)", roster, filed ? "" : " (not filed)", batchBlock,
            batchEvent, in, PicturesAsked(p.allUsers), pictures, meter->longest, meter->over16,
            App()->longestEventMs, App()->eventsOver16);
        std::fflush(stdout);
        FillUserpics(data, p.allUsers);
        t.restart();
        p.Exit();
        std::printf("%d friends, shutdown with users.xml written: %.0f ms\n", friends, Ms(t));
        std::fflush(stdout);
    }

    // Second starts (users.xml and the userpic files from the first).
    std::vector<double> windows, rosters, steps;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer t;
        t.start();
        TProgram p(data, login, password);
        p.ShowWindow();
        windows.push_back(Ms(t));
        App()->ResetEvents();
        p.SignInAndPaint();
        rosters.push_back(Ms(t));
        steps.push_back(App()->longestEventMs);
    }
    const double coldStep = *std::max_element(coldSteps.begin(), coldSteps.end());
    const double warmStep = *std::max_element(steps.begin(), steps.end());
    const double coldWindow = Median(coldWindows), warmWindow = Median(windows);
    const double coldRoster = Median(coldRosters), warmRoster = Median(rosters);
    std::printf("%d friends, first start (median of %d): window %.0f ms, roster painted %.0f ms (%.3f ms per "
                "friend); longest main-thread step %.1f ms CPU\n",
                friends, runs, coldWindow, coldRoster, coldRoster / friends, coldStep);
    std::printf("%d friends, second start (median of %d): window %.0f ms, roster painted %.0f ms (%.3f ms per "
                "friend); longest main-thread step %.1f ms CPU\n",
                friends, runs, warmWindow, warmRoster, warmRoster / friends, warmStep);
    std::printf("%d friends, goals: no step over %.0f ms (%s), window within 200 ms (%s), the second start "
                "no slower than the first (%s)\n",
                friends, budget, bench::Verdict(std::max(coldStep, warmStep), budget),
                bench::Verdict(std::max(coldWindow, warmWindow), 200), bench::Verdict(warmRoster, coldRoster));
    std::fflush(stdout);
    server.Stop();
}
} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::TStepApp app(argc, argv);
    bench::UseProgramFolderBesideBench();
    TfrmMain::StartUpdateCheck = false;
    std::vector<int> sizes;
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--runs" && i + 1 < argc)
            runs = QByteArray(argv[++i]).toInt();
        else
            sizes.push_back(QByteArray(argv[i]).toInt());
    }
    if (sizes.empty())
        sizes = {500, 5000, 50000};
    QTemporaryDir scratch;
    qputenv("XDG_CONFIG_HOME", scratch.filePath(QStringLiteral("config")).toUtf8());
    for (int friends : sizes)
        Run(friends, runs, scratch.path());
    return 0;
}
