// The photo picker with 1,000 photos against the local service (a generated world whose
// account has 1,000 photos), signed in through the program's main window. Per run:
//  - first screenful: the grid paints with at least the 24 photos it can show, and how many
//    previews were in at that moment;
//  - every page listed (10 pages of 100), the previews of the first screen in, every preview in;
//  - the longest single event the main thread delivered meanwhile.
// The first run starts without preview files (all are downloaded), the second finds them on
// disk. Pages come at the API queue's pace (one request started per 450 ms). Usage: bench_media [PHOTOS]
// (default 1000). Prints figures; asserts nothing about time.
#include "BenchSetup.h"
#include "conversations/fPhotoList.h"
#include "core/uEndpoints.h"
#include "core/uPaths.h"
#include "DevServer.h"
#include "images/uImageCache.h"
#include "images/uUserpic.h"
#include "mainwindow/uMain.h"
#include "ProcessLists.h"
#include "service/ApiCore.h"
#include "service/VKAuth.h"
#include "settings/uOptions.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

namespace {
double Ms(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

// Times every outermost event delivery: the longest is how long the window froze at worst.
class TBenchApp : public QApplication {
public:
    using QApplication::QApplication;
    double longestEventMs = 0;
    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_++ > 0) {
            const bool r = QApplication::notify(receiver, event);
            --depth_;
            return r;
        }
        QElapsedTimer t;
        t.start();
        const bool r = QApplication::notify(receiver, event);
        longestEventMs = std::max(longestEventMs, Ms(t));
        --depth_;
        return r;
    }

private:
    int depth_ = 0;
};

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QTimer wake;
        wake.start(5);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// A generated world whose first account has this many photos.
QString MakeWorld(const QString& folder, int photos) {
    const QString file = folder + QStringLiteral("/world.json");
    QProcess gen;
    gen.start(qEnvironmentVariable("TAQ_PROGRAM_DIR") + QStringLiteral("/taq-devserver"),
              {QStringLiteral("--generate-world"), QStringLiteral("5"), QStringLiteral("--out"), file});
    gen.waitForFinished(60000);
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QJsonObject world = QJsonDocument::fromJson(f.readAll()).object();
    f.close();
    QJsonArray accounts = world.value("accounts").toArray();
    QJsonObject account = accounts.at(0).toObject();
    account["photo_count"] = photos;
    accounts[0] = account;
    world["accounts"] = accounts;
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(QJsonDocument(world).toJson(QJsonDocument::Compact));
    return file;
}

int PreviewsIn(const TfrmPhotoList& picker, int upTo) {
    int n = 0;
    for (int i = 0; i < std::min(upTo, picker.Records().Count()); ++i) {
        // In: decoded, or its file there to be decoded when the cell is drawn.
        const auto* photo = static_cast<const TPhotoFile*>(picker.Records().At(i));
        n += !photo->Preview.isNull() || photo->PreviewOnDisk ? 1 : 0;
    }
    return n;
}

// Notes the first paint of the grid that shows a full screen of photos.
struct TFirstScreen : QObject {
    const TfrmPhotoList* picker = nullptr;
    QElapsedTimer* clock = nullptr;
    int screen = 24;
    double at = -1;
    int previews = 0;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && at < 0 && picker->Records().Count() >= screen) {
            at = Ms(*clock);
            previews = PreviewsIn(*picker, picker->Records().Count());
        }
        return QObject::eventFilter(o, e);
    }
};

void RunPicker(TBenchApp& app, TMediaRequests& requests, int photos, const char* label) {
    QElapsedTimer clock;
    app.longestEventMs = 0;
    clock.start();
    auto picker = std::make_unique<TfrmPhotoList>(&requests);
    TFirstScreen first;
    first.picker = picker.get();
    first.clock = &clock;
    first.screen = std::min(photos, 24);
    picker->Grid()->viewport()->installEventFilter(&first);
    picker->PlaceAt(QPoint(0, 0));
    picker->show();
    // Each moment is taken as it happens: the pages and the previews come in together.
    double listedAt = -1, screenAt = -1, allAt = -1;
    WaitFor(
        [&] {
            const double now = Ms(clock);
            if (listedAt < 0 && picker->Records().Count() >= photos && !picker->PendingRequest())
                listedAt = now;
            if (screenAt < 0 && first.at >= 0 && PreviewsIn(*picker, first.screen) == first.screen)
                screenAt = now;
            if (allAt < 0 && listedAt >= 0 && PreviewsIn(*picker, photos) == photos)
                allAt = now;
            return listedAt >= 0 && screenAt >= 0 && allAt >= 0;
        },
        300000);
    const bool listed = listedAt >= 0, screenIn = screenAt >= 0, allIn = allAt >= 0;
    std::printf("%s, %d photos:\n", label, photos);
    std::printf("  first screenful painted   %8.1f ms (%d of %d previews in then)\n", first.at,
                first.previews, photos);
    std::printf("  all pages listed          %8.1f ms%s (%d held)\n", listedAt, listed ? "" : " (timed out)",
                picker->Records().Count());
    std::printf("  first screen's previews   %8.1f ms%s\n", screenAt, screenIn ? "" : " (timed out)");
    std::printf("  every preview in          %8.1f ms%s\n", allAt, allIn ? "" : " (timed out)");
    std::printf("  longest main-thread event %8.1f ms\n", app.longestEventMs);
    picker.reset();
}
} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TBenchApp app(argc, argv);
    bench::UseProgramFolderBesideBench();
    const int photos = argc > 1 ? QByteArray(argv[1]).toInt() : 1000;
    TfrmMain::StartUpdateCheck = false;
    QTemporaryDir scratch;
    qputenv("XDG_CONFIG_HOME", scratch.filePath(QStringLiteral("config")).toUtf8());

    const QString world = MakeWorld(scratch.path(), photos);
    TDevServer server;
    if (world.isEmpty() || !server.Start({}, world)) {
        std::printf("the local service did not start\n");
        return 1;
    }
    Endpoints() = server.ClientEndpoints();
    TCachedImageList cache;
    SetPictureCache(&cache);
    {
        TOptions options(scratch.filePath(QStringLiteral("data")));
        options.FixDefaults();
        options.Account.Login = QStringLiteral("demo@taq.local");
        options.Account.Password = QStringLiteral("demo");
        SetOptions(&options);
        QDir().mkpath(DataFolder() + QStringLiteral("Image"));
        TProcessLists lists;
        lists.allUsers.MakeUserpic = MakeContactUserpic;
        {
            TfrmMain main;
            main.show();
            if (!WaitFor([&] { return main.Api()->State() == TApiCore::StateOnline; }, 60000)) {
                std::printf("signing in to the local service failed\n");
                return 1;
            }
            // The start batch and what follows it first: the API queue starts one request
            // per 450 ms, and the picker's pages queue behind whatever is waiting.
            THTTPFileQueue& api = main.Api()->Auth().ApiQueue();
            WaitFor([&] { return false; }, 2000);
            WaitFor([&] { return api.Requests().isEmpty(); }, 60000);
            TApiMediaRequests requests;
            requests.SetApi(main.Api());
            RunPicker(app, requests, photos, "first open (previews downloaded)");
            RunPicker(app, requests, photos, "second open (previews from their files)");
            main.Exit();
        }
        SetOptions(nullptr);
    }
    SetPictureCache(nullptr);
    server.Stop();
    return 0;
}
