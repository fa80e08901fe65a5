// taq-devserver: the local service for Taq's tests and demo. See devserver/README.md.
#include "Demo.h"
#include "HttpServer.h"
#include "Service.h"
#include "WorldFile.h"
#include "WorldGenerator.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QSaveFile>

#include <csignal>
#include <cstdio>
#include <memory>
#include <pthread.h>

namespace {
// One set of options for both modes. A generate value of -1 means that mode was not asked for,
// since 0 is a valid count of friends.
struct Options {
    QString world;
    int port = 0;
    bool demo = false;
    quint32 seed = 0;
    // Kept apart from the value so that an explicit --seed 0 is not taken for a missing one.
    bool seedGiven = false;
    int generate = -1;
    bool longHistories = false;
    QString out;
};

// Flushes after each line because stdout is block-buffered when it goes to a pipe; a launcher
// reading it would otherwise wait for lines that are still in the buffer.
void Print(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Returns the exit code, so a caller can report and leave in one statement.
int Fail(const QString& text) {
    std::fputs(("taq-devserver: " + text + '\n').toUtf8().constData(), stderr);
    return 2;
}

const char kUsage[] = "usage: taq-devserver --world FILE [--port N] [--demo] [--seed N]\n"
                      "       taq-devserver --generate-world N [--long-histories] --out FILE\n";

// Stops at the first bad argument with the reason in error; o may then be partly filled. A
// repeated option keeps its last value.
bool ParseArguments(const QStringList& args, Options& o, QString& error) {
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        // Takes the next argument as it stands, even if it begins with dashes, and moves i past it
        // so the loop does not read it as an option.
        auto value = [&](QString& into) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            into = args[++i];
            return true;
        };
        QString v;
        bool ok = true;
        if (a == QLatin1String("--world")) {
            if (!value(o.world))
                return false;
        } else if (a == QLatin1String("--port")) {
            if (!value(v))
                return false;
            o.port = v.toInt(&ok);
            // 65532 leaves three port numbers above the given one, up to 65535, the highest there
            // is.
            if (!ok || o.port < 0 || o.port > 65532) {
                error = "--port needs a number from 0 to 65532";
                return false;
            }
        } else if (a == QLatin1String("--demo")) {
            o.demo = true;
        } else if (a == QLatin1String("--seed")) {
            if (!value(v))
                return false;
            o.seed = v.toUInt(&ok);
            o.seedGiven = true;
            if (!ok) {
                error = "--seed needs a number";
                return false;
            }
        } else if (a == QLatin1String("--generate-world")) {
            if (!value(v))
                return false;
            o.generate = v.toInt(&ok);
            if (!ok || o.generate < 0) {
                error = "--generate-world needs a count of friends";
                return false;
            }
        } else if (a == QLatin1String("--long-histories")) {
            o.longHistories = true;
        } else if (a == QLatin1String("--out")) {
            if (!value(o.out))
                return false;
        } else {
            error = "unknown argument " + a;
            return false;
        }
    }
    // The mode decides which file is required: --out when generating, --world when serving.
    if (o.generate >= 0 ? o.out.isEmpty() : o.world.isEmpty()) {
        error = o.generate >= 0 ? "--generate-world needs --out FILE" : "--world FILE is required";
        return false;
    }
    return true;
}

int GenerateWorldFile(const Options& o) {
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failure
    // leaves an existing world intact. A failed write also makes commit() fail, so checking there
    // is enough.
    QSaveFile file(o.out);
    if (!file.open(QIODevice::WriteOnly))
        return Fail("cannot write " + o.out + ": " + file.errorString());
    file.write(QJsonDocument(GenerateWorld(o.generate, o.longHistories)).toJson(QJsonDocument::Indented));
    if (!file.commit())
        return Fail("cannot write " + o.out + ": " + file.errorString());
    return 0;
}
} // namespace

int main(int argc, char** argv) {
    // SIGINT and SIGTERM are taken by sigwait below; block them before any thread starts.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Threads inherit this mask. One started earlier could receive the signal with its default
    // action, ending the process without the stop calls below.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Pictures are drawn with QPainter; no window is ever shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    Options options;
    QString error;
    if (!ParseArguments(app.arguments(), options, error)) {
        std::fputs(kUsage, stderr);
        return Fail(error);
    }
    if (options.generate >= 0)
        return GenerateWorldFile(options);

    // Declared before the servers and the demo, which are given references to it, so it is
    // destroyed after them.
    auto service = std::make_unique<Service>();
    error = LoadWorld(service->world, options.world);
    if (!error.isEmpty())
        return Fail(error);

    HttpServers servers(*service);
    error = servers.start(options.port);
    if (!error.isEmpty())
        return Fail(error);
    const QString base = QStringLiteral("http://127.0.0.1:%1");
    // The ports are read back from the servers, so this has to follow a successful start().
    service->urls.site = base.arg(servers.sitePort());
    service->urls.login = base.arg(servers.loginPort());
    service->urls.api = base.arg(servers.apiPort());
    service->urls.update = service->urls.site;
    service->urls.control = base.arg(servers.controlPort());
    service->urls.pollServer = QStringLiteral("127.0.0.1:%1/im").arg(servers.apiPort());

    std::unique_ptr<Demo> demo;
    if (options.demo) {
        demo =
            std::make_unique<Demo>(*service, options.seedGiven ? options.seed : quint32(std::time(nullptr)));
        demo->start();
    }

    Print("site " + service->urls.site);
    Print("login " + service->urls.login);
    Print("api " + service->urls.api);
    Print("update " + service->urls.update);
    Print("control " + service->urls.control);
    {
        // The servers are already running, so the accounts are read under the world's mutex. The
        // block ends the lock before sigwait, which would otherwise hold it until shutdown.
        std::lock_guard lock(service->world.mutex);
        for (const Account& a : service->world.accounts)
            Print("account " + a.login + ' ' + a.password);
    }
    // Printed last, so whoever reads the output has the addresses and accounts by then.
    Print(QStringLiteral("ready"));

    int signal = 0;
    // The main thread sleeps here instead of running a Qt event loop.
    sigwait(&stopSignals, &signal);
    // The demo works on the service, so it is stopped first.
    if (demo)
        demo->stop();
    service->stop();
    servers.stop();
    return 0;
}
