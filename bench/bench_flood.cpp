// A flood of messages into an open chat, through the program's main window signed in to the
// local service: a friend's chat is open and active, and N messages from that friend reach the
// program through the long poll, as the service's control endpoint files them (100, 1,000 and
// 10,000). Printed: the heap per message while the chat shows them, the requests waiting in the
// API queue, and what closing the chat's page gives back. The messages themselves stay in the
// conversation (the model), so "held by the chat" is what closing returns. Offscreen; prints
// figures, asserts nothing. Run a Release build:  bench/bench_flood [MAX]
#include "BenchSetup.h"
#include "conversations/fMessagesList.h"
#include "conversations/uChatsHost.h"
#include "conversations/uMessageForm.h"
#include "conversations/uRichViewAdder.h"
#include "conversations/uUserData.h"
#include "core/uEndpoints.h"
#include "core/uPaths.h"
#include "mainwindow/uMain.h"
#include "service/ApiCore.h"
#include "service/uCallbackHttp.h"
#include "service/VKAuth.h"
#include "ServiceSession.h"
#include "settings/uOptions.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <malloc.h>

namespace {

constexpr qint32 FirstFriend = 10;

double HeapKB() {
    return double(mallinfo2().uordblks) / 1024.0;
}

// Serves the event loop until done (or for ms when done never holds).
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

void Settle(int ms) {
    WaitFor([] { return false; }, ms);
}

// One account with a few friends, each with a short conversation.
QString MakeWorld(const QString& folder, int friends) {
    QJsonArray people{QJsonObject{{"uid", 1}, {"first_name", "Алиса"}, {"last_name", "Тестова"}}};
    QJsonArray ids, dialogs;
    for (int i = 0; i < friends; ++i) {
        people.append(QJsonObject{{"uid", FirstFriend + i},
                                  {"first_name", QStringLiteral("Друг%1").arg(i)},
                                  {"last_name", "Тестов"},
                                  {"online", true}});
        ids.append(FirstFriend + i);
        dialogs.append(QJsonObject{{"with", FirstFriend + i}, {"generate", 20}});
    }
    const QJsonObject world{{"clock_offset", 0},
                            {"update", QJsonObject{{"version", "1.3"}, {"notes", ""}}},
                            {"phrases", QJsonArray{"Привет! Как дела?", "Посмотри www.taq.local/news"}},
                            {"replies", QJsonArray{"Ок"}},
                            {"people", people},
                            {"accounts", QJsonArray{QJsonObject{{"login", "alice@taq.local"},
                                                                {"password", "пароль"},
                                                                {"uid", 1},
                                                                {"friends", ids},
                                                                {"dialogs", dialogs}}}}};
    const QString path = folder + QStringLiteral("/flood-world.json");
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return QString();
    out.write(QJsonDocument(world).toJson(QJsonDocument::Compact));
    return path;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::UseProgramFolderBesideBench();
    const int max = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    std::vector<int> sizes;
    for (int n = 100; n <= max; n *= 10)
        sizes.push_back(n);
    QTemporaryDir scratch;
    TServiceSession session;
    const QString world = MakeWorld(scratch.path(), int(sizes.size()));
    if (world.isEmpty() ||
        !session.Start(QStringLiteral("alice@taq.local"), QStringLiteral("пароль"), world)) {
        std::printf("the local service did not start\n");
        return 1;
    }
    TDevServer& server = session.server;
    TUserList& allUsers = session.lists->allUsers;
    {
        TfrmMain main;
        main.show();
        const bool online = WaitFor(
            [&] {
                TUser* first = FindUser(&allUsers, FirstFriend);
                return main.Api()->State() == TApiCore::StateOnline && first && first->Named();
            },
            60000);
        WaitFor([&] { return main.Api()->Auth().ApiQueue().Requests().isEmpty(); }, 30000);
        if (!online) {
            std::printf("not signed in\n");
            return 1;
        }
        std::printf("messages into an open, active chat (heap in KB per message)\n");
        std::printf("%8s %14s %12s %14s %16s %12s\n", "N", "while shown", "API queue", "page closed",
                    "held by the chat", "drawn");
        for (std::size_t k = 0; k < sizes.size(); ++k) {
            const int n = sizes[k];
            TUser* peer = FindUser(&allUsers, FirstFriend + qint32(k));
            auto* data = static_cast<TUserData*>(peer->ChatData.get());
            data->OpenChat(true);
            Settle(500);
            malloc_trim(0);
            const double before = HeapKB();
            const int had = peer->Messages.Count();
            for (int i = 0; i < n; ++i)
                server.Control(
                    QStringLiteral("/message"),
                    {{"from", FirstFriend + qint32(k)},
                     {"text",
                      QStringLiteral("Сообщение %1: посмотри www.example.org/page/%1 и напиши :)").arg(i)}});
            WaitFor([&] { return peer->Messages.Count() >= had + n; }, 600000);
            Settle(1000);
            malloc_trim(0);
            const double shown = HeapKB();
            const int queued = int(main.Api()->Auth().ApiQueue().Requests().size());
            const int drawn = data->Chat() ? data->Chat()->Renderer()->Infos().Count() : 0;
            main.Chats()->Chats()->ClosePage(data->Chat());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            Settle(500);
            malloc_trim(0);
            const double closed = HeapKB();
            std::printf("%8d %14.2f %12d %14.2f %16.2f %12d\n", n, (shown - before) / n, queued,
                        (closed - before) / n, (shown - closed) / n, drawn);
            std::fflush(stdout);
        }
    }
    session.Stop();
    return 0;
}
