// The message history window on a conversation of 10,000 messages, offscreen:
//  1. in process: the window opened with the newest 100 messages, then 99 pages of 100 older
//     ones arriving; each answer's RenderHistory up to the repaint, drawing only what the answer
//     added (as the window does) and drawing everything again (the plain algorithm), for
//     comparison; answers of one page each, and of 25 pages each (what one request of several
//     pages brings). The window draws older messages a page per event-loop turn: each turn
//     (the answer's own and the later ones) is timed up to its repaint;
//  2. against the local service: the program signed in and settled (its start-up calls
//     answered, one rate-limit window passed), the history opened from the contact
//     menu's action and every page fetched, up to "Загружено 10000 сообщений" painted with
//     nothing left to draw, with the history-loaded handler (once per page filed; the window
//     draws older messages in later turns) and each event-loop turn timed (the longest turn is the longest the window did not
//     respond: reading an answer, filing pages, drawing them), and the API requests counted.
//     The API queue starts one call per 450 ms (the service's rate limit);
//     a second run lifts that limit to show what the client and the local service cost by
//     themselves.
// Usage: bench_history [MESSAGES [service]]   (default 10000; "service": only part 2). Prints
// figures; asserts nothing.
#include "BenchSetup.h"
#include "../tests/control/ControlFixture.h"
#include "conversations/fHistory.h"
#include "conversations/uRichViewUtils.h"
#include "conversations/uUserData.h"
#include "core/uEndpoints.h"
#include "core/uPaths.h"
#include "ServiceSession.h"
#include "mainwindow/uMain.h"
#include "platform/richtext/uRichView.h"
#include "service/ApiCore.h"
#include "service/uCallbackHttp.h"
#include "service/VKAuth.h"
#include "settings/uOptions.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr qint32 PeerId = 3;
constexpr int Page = TfrmHistory::PageSize;

double Ms(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

// Paints what is pending, as the event loop does before the user sees anything.
void Pump() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

void PrintAnswers(const char* what, std::vector<double> ms) {
    if (ms.empty())
        return;
    double total = 0;
    for (double v : ms)
        total += v;
    const double last = ms.back();
    std::sort(ms.begin(), ms.end());
    std::printf(
        "%s: %zu answers, median %.1f ms, 90th %.1f ms, max %.1f ms, last %.1f ms, all answers %.0f ms\n",
        what, ms.size(), ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.back(), last, total);
    std::fflush(stdout);
}

// 1. Pages filed into the model directly; the service is not involved.
void InProcess(int messages, bool incremental, int pagesPerAnswer) {
    TControlFixture f;
    TRVStyle style;
    FillMainStyleSheet(style);
    TUser* peer = f.control->AddOrUpdateFriend(PeerId, QStringLiteral("Вера Друг"), true);
    const TTimeStamp base = 1700000000;
    const QStringList phrases{QStringLiteral("Привет! Как дела?"),
                              QStringLiteral("Посмотри www.taq.local/news"),
                              QStringLiteral("Завтра в кино?\nЯ куплю билеты"),
                              QStringLiteral("Ок, договорились. Встречаемся у входа в семь")};
    const auto file = [&](int first, int last) {
        peer->Messages.BeginUpdate();
        for (int i = first; i < last; ++i) {
            auto m = std::make_unique<TMessage>(base + i * 60, phrases[i % phrases.size()], PeerId);
            m->SetMessageID(i + 1);
            m->SetOutbox(i % 3 == 0);
            f.control->AddMessageTo(std::move(m), peer);
        }
        peer->Messages.EndUpdate();
    };
    file(messages - Page, messages);
    peer->Messages.HistoryCount = messages;
    UserHooks().HistoryRequest = [](TUser*, int, int, int) -> THistoryRequestId { return 1; };

    QElapsedTimer t;
    t.start();
    TfrmHistory window(peer, &style, [] { return QStringLiteral("Я"); });
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.Incremental = incremental;
    window.show();
    Pump();
    const double open = Ms(t);
    UserHooks().HistoryLoaded = [&](TUser*) { window.RenderHistory(); };
    std::vector<double> answers; // the answer's own turn: filing, the first page drawn, the repaint
    std::vector<double> turns;   // every turn that drew, the answer's own included
    for (int held = Page; held < messages;) {
        t.restart();
        peer->HistoryReplyArrived(peer->HistoryRequest, [&] {
            // Page by page, as the service client files an answer of several pages.
            for (int p = 0; p < pagesPerAnswer && held < messages; ++p, held += Page)
                file(std::max(0, messages - held - Page), messages - held);
        });
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        answers.push_back(Ms(t));
        turns.push_back(answers.back());
        while (window.Drawing()) {
            t.restart();
            QCoreApplication::processEvents();
            turns.push_back(Ms(t));
        }
    }
    std::printf(
        "in process, %d page(s) per answer, %s: window with %d messages shown %.1f ms; label \"%s\"\n",
        pagesPerAnswer, incremental ? "drawing what the answer adds" : "drawing everything per answer", Page,
        open, qPrintable(window.Label1->text()));
    PrintAnswers(incremental ? "  answer turn (added only)" : "  answer redraw (everything)", answers);
    if (incremental)
        PrintAnswers("  every drawing turn", turns);
    UserHooks().HistoryLoaded = nullptr;
    UserHooks().HistoryRequest = nullptr;
}

// A world with one friend and a conversation of this many messages.
QString MakeWorld(const QString& folder, int messages) {
    const QJsonObject world{
        {"clock_offset", 0},
        {"update", QJsonObject{{"version", "1.3"}, {"notes", ""}}},
        {"phrases", QJsonArray{"Привет! Как дела?", "Посмотри www.taq.local/news", "Завтра в кино?",
                               "Ок, договорились. Встречаемся у входа в семь"}},
        {"replies", QJsonArray{"Ок"}},
        {"people", QJsonArray{QJsonObject{{"uid", 1}, {"first_name", "Алиса"}, {"last_name", "Тестова"}},
                              QJsonObject{{"uid", PeerId}, {"first_name", "Вера"}, {"last_name", "Друг"}}}},
        {"accounts", QJsonArray{QJsonObject{
                         {"login", "alice@taq.local"},
                         {"password", "пароль"},
                         {"uid", 1},
                         {"friends", QJsonArray{PeerId}},
                         {"dialogs", QJsonArray{QJsonObject{{"with", PeerId}, {"generate", messages}}}}}}}};
    const QString path = folder + QStringLiteral("/history-world.json");
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return QString();
    out.write(QJsonDocument(world).toJson(QJsonDocument::Compact));
    return path;
}

// Serves the event loop until done; each turn's length goes to turns when given.
bool WaitFor(const std::function<bool()>& done, int ms, std::vector<double>* turns = nullptr) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QElapsedTimer turn;
        turn.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (turns)
            turns->push_back(Ms(turn));
    }
    return true;
}

// 2. The program against the local service.
void AgainstService(int messages, const QString& scratch, bool rateLimited) {
    QDir().mkpath(scratch);
    TServiceSession session;
    const QString world = MakeWorld(scratch, messages);
    if (world.isEmpty() ||
        !session.Start(QStringLiteral("alice@taq.local"), QStringLiteral("пароль"), world)) {
        std::printf("against the service: the local service did not start\n");
        return;
    }
    TUserList& allUsers = session.lists->allUsers;
    {
        TfrmMain main;
        main.show();
        TUser* peer = nullptr;
        const bool online = WaitFor(
            [&] {
                peer = FindUser(&allUsers, PeerId);
                return main.Api()->State() == TApiCore::StateOnline && peer && peer->Named();
            },
            60000);
        // As a user would, the window is opened once the program has settled after signing in:
        // the start-up's own calls are answered and the rate limit's window has passed.
        const bool settled = online &&
                             WaitFor([&] { return main.Api()->Auth().ApiQueue().Requests().isEmpty(); }, 30000) &&
                             !WaitFor([] { return false; }, 500);
        if (!online) {
            std::printf("against the service: not signed in\n");
        } else {
            if (!settled)
                std::printf("against the service: the API queue did not settle; opened anyway\n");
            // Each page's redraw, timed around the program's own handler.
            std::vector<double> pages;
            auto handler = UserHooks().HistoryLoaded;
            UserHooks().HistoryLoaded = [&](TUser* c) {
                QElapsedTimer t;
                t.start();
                handler(c);
                pages.push_back(Ms(t));
            };
            if (!rateLimited)
                main.Api()->Auth().ApiQueue().SetStartLimit(0);
            const QString done = QStringLiteral("Загружено %1 сообщений").arg(messages);
            // API requests, as they appear in the API queue from one turn to the next (those
            // queued before opening do not count).
            int requests = 0;
            QList<THttpReq*> queued;
            const auto countRequests = [&] {
                const QList<THttpReq*>& now = main.Api()->Auth().ApiQueue().Requests();
                for (THttpReq* r : now)
                    requests += !queued.contains(r);
                queued = now;
            };
            countRequests();
            requests = 0;
            QElapsedTimer t;
            t.start();
            main.OnShowMessageHistory(peer);
            auto* window =
                qobject_cast<TfrmHistory*>(static_cast<TUserData*>(peer->ChatData.get())->MessageHistory());
            std::vector<double> turns;
            const bool complete = window && WaitFor(
                                                [&] {
                                                    countRequests();
                                                    return window->Label1->text() == done && !window->Drawing();
                                                },
                                                120000, &turns);
            Pump();
            const double all = Ms(t);
            std::printf("against the service (%s): %d messages, opened to \"%s\" painted: %.0f ms%s; "
                        "%d API requests after opening\n",
                        rateLimited ? "one call per 450 ms" : "no rate limit", messages,
                        window ? qPrintable(window->Label1->text()) : "no window", all,
                        complete ? "" : " (not complete)", requests);
            PrintAnswers("  history-loaded handler (the window's label, request and newer messages)", pages);
            // Turns that did something (an idle turn waits up to 5 ms for events).
            std::erase_if(turns, [](double ms) { return ms < 1.0; });
            PrintAnswers("  busy event-loop turns", turns);
            UserHooks().HistoryLoaded = handler;
        }
    }
    session.Stop();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::UseProgramFolderBesideBench();
    const int messages = argc > 1 ? std::max(Page * 2, QString::fromLocal8Bit(argv[1]).toInt()) : 10000;
    // "service" as the second argument: only the runs against the local service (for profiling).
    if (argc <= 2 || QString::fromLocal8Bit(argv[2]) != QStringLiteral("service")) {
        InProcess(messages, true, 1);
        InProcess(messages, true, TApiCore::MaxExecuteCalls);
        InProcess(messages, false, 1);
    }
    QTemporaryDir scratch;
    AgainstService(messages, scratch.path() + QStringLiteral("/limited"), true);
    AgainstService(messages, scratch.path() + QStringLiteral("/unlimited"), false);
    return 0;
}
