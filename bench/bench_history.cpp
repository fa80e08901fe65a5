// The message history window on a conversation of 10,000 messages, offscreen:
//  1. in process: the window opened with the newest 100 messages, then 99 pages of 100 older
//     ones arriving; each answer's RenderHistory up to the repaint, drawing only what the answer
//     added (as the window does) and drawing everything again (the plain algorithm), for
//     comparison; answers of one page each, and of 25 pages each (what one request of several
//     pages brings);
//  2. against the local service: the program signed in, the history opened from the contact
//     menu's action and every page fetched, up to "Загружено 10000 сообщений" painted, with
//     each answer's redraw timed inside. The API queue starts one call per 450 ms (the
//     service's rate limit): one page first, then up to 25 pages per request, so 5 requests
//     and at least 1.8 s; a second run lifts that limit to show what the client and the local
//     service cost by themselves.
// Usage: bench_history [MESSAGES]   (default 10000). Prints figures; asserts nothing.
#include "../tests/control/ControlFixture.h"
#include "conversations/fHistory.h"
#include "conversations/uRichViewUtils.h"
#include "conversations/uUserData.h"
#include "core/uEndpoints.h"
#include "core/uPaths.h"
#include "DevServer.h"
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
    std::vector<double> answers;
    for (int held = Page; held < messages;) {
        t.restart();
        peer->HistoryReplyArrived(peer->HistoryRequest, [&] {
            // Page by page, as the service client files an answer of several pages.
            for (int p = 0; p < pagesPerAnswer && held < messages; ++p, held += Page)
                file(std::max(0, messages - held - Page), messages - held);
        });
        Pump();
        answers.push_back(Ms(t));
    }
    std::printf(
        "in process, %d page(s) per answer, %s: window with %d messages shown %.1f ms; label \"%s\"\n",
        pagesPerAnswer, incremental ? "drawing what the answer adds" : "drawing everything per answer", Page,
        open, qPrintable(window.Label1->text()));
    PrintAnswers(incremental ? "  answer redraw (added only)" : "  answer redraw (everything)", answers);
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

bool WaitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// 2. The program against the local service.
void AgainstService(int messages, const QString& scratch, bool rateLimited) {
    QDir().mkpath(scratch);
    TDevServer server;
    const QString world = MakeWorld(scratch, messages);
    if (world.isEmpty() || !server.Start({}, world)) {
        std::printf("against the service: the local service did not start\n");
        return;
    }
    Endpoints() = server.ClientEndpoints();
    TfrmMain::StartUpdateCheck = false;
    TOptions options(scratch);
    options.FixDefaults();
    options.Account.Login = QStringLiteral("alice@taq.local");
    options.Account.Password = QStringLiteral("пароль");
    SetOptions(&options);
    QDir().mkpath(DataFolder() + QStringLiteral("Image"));
    TUserList allUsers, unreadUsers;
    TStatusList statuses;
    SetAllUsers(&allUsers);
    SetUnreadUsers(&unreadUsers);
    SetGlobalStatusList(&statuses);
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
        if (!online) {
            std::printf("against the service: not signed in\n");
        } else {
            // Each answer's redraw, timed around the program's own handler.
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
            QElapsedTimer t;
            t.start();
            main.OnShowMessageHistory(peer);
            auto* window =
                qobject_cast<TfrmHistory*>(static_cast<TUserData*>(peer->ChatData.get())->MessageHistory());
            const bool complete = window && WaitFor([&] { return window->Label1->text() == done; }, 120000);
            Pump();
            const double all = Ms(t);
            std::printf("against the service (%s): %d messages, opened to \"%s\" painted: %.0f ms%s\n",
                        rateLimited ? "one call per 450 ms" : "no rate limit", messages,
                        window ? qPrintable(window->Label1->text()) : "no window", all,
                        complete ? "" : " (not complete)");
            PrintAnswers("  answer redraw inside", pages);
            UserHooks().HistoryLoaded = handler;
        }
    }
    SetGlobalStatusList(nullptr);
    SetUnreadUsers(nullptr);
    SetAllUsers(nullptr);
    SetOptions(nullptr);
    server.Stop();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int messages = argc > 1 ? std::max(Page * 2, QString::fromLocal8Bit(argv[1]).toInt()) : 10000;
    InProcess(messages, true, 1);
    InProcess(messages, true, TApiCore::MaxExecuteCalls);
    InProcess(messages, false, 1);
    QTemporaryDir scratch;
    AgainstService(messages, scratch.path() + QStringLiteral("/limited"), true);
    AgainstService(messages, scratch.path() + QStringLiteral("/unlimited"), false);
    return 0;
}
