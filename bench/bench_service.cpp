// Speed of the service client on large answers:
//  - a long-poll answer with 1,000 updates (new messages and presence) decoded and applied,
//    with the longest single block of the main thread;
//  - a start batch answer with 5,000 friends read and filed, contact tree included.
// Prints figures; asserts nothing about time.
#include "../tests/control/ControlFixture.h"
#include "core/uEndpoints.h"
#include "service/ApiCore.h"
#include "service/uAPIThread.h"

#include <cstdio>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
// Keeps the fraction: 250,000 ns gives 0.25, where whole milliseconds would show 0 for a short
// update.
double Ms(const QElapsedTimer& t) {
    return t.nsecsElapsed() / 1e6;
}

// Times the same listener twice: the whole answer first, then 1,000 further updates one by one, on
// top of what the first pass left behind.
void LongPollAnswer() {
    TControlFixture f;
    Endpoints().api = QStringLiteral("http://127.0.0.1:9");
    TApiCore core(f.control.get());
    f.control->AttachGroups();
    for (int i = 0; i < 200; ++i) {
        TUser* c = f.control->AddOrUpdateFriend(100 + i, QStringLiteral("Friend %1").arg(i), true);
        f.Picture(c);
        c->ChatData.reset();
    }
    f.control->SetWindows(nullptr);
    SetLogSink(nullptr);
    QJsonArray updates;
    for (int i = 0; i < 1000; ++i) {
        // Every four entries hold three messages and one presence update, 750 and 250 in all: i =
        // 3 gives code 8 for friend 103, i = 7 gives code 9 for friend 107. The i % 200 keeps the
        // numbers among the friends 100 to 299 added above.
        if (i % 4 == 3)
            updates.append(QJsonArray{i % 8 == 3 ? 8 : 9, -(100 + i % 200), 0});
        else
            updates.append(QJsonArray{4, 5000 + i, 1, 100 + i % 200, 1000 + i, QString(),
                                      QStringLiteral("сообщение &amp; текст<br>%1").arg(i)});
    }
    const QByteArray body =
        QJsonDocument(QJsonObject{{"ts", 1234}, {"updates", updates}}).toJson(QJsonDocument::Compact);
    TAPIThread listener(&core);
    QElapsedTimer t;
    t.start();
    // The answer is handed over as ready bytes, so building it and any network wait stay outside
    // the figure.
    listener.HandleAnswer(body);
    const double all = Ms(t);
    // The main thread's longest block is one update: time the slowest one alone.
    double longest = 0;
    for (int i = 0; i < 1000; ++i) {
        QElapsedTimer one;
        one.start();
        // Numbers from 90000 up do not repeat the 5000 to 5999 of the first pass. Building this
        // small array is inside the clock too.
        listener.HandleUpdate(
            QJsonArray{4, 90000 + i, 1, 100 + i % 200, 3000 + i, QString(), QStringLiteral("x")});
        longest = std::max(longest, Ms(one));
    }
    std::printf(
        "long-poll answer with 1000 updates: %.1f ms decoded and applied; longest single update %.3f ms\n",
        all, longest);
}

void StartBatch() {
    TControlFixture f;
    Endpoints().api = QStringLiteral("http://127.0.0.1:9");
    TApiCore core(f.control.get());
    f.control->SetWindows(nullptr);
    SetLogSink(nullptr);
    QJsonArray roster;
    // Uids run from 10 to 5009; every third friend is online, 1,667 in all, and each of the ten
    // lists gets 500.
    for (int i = 0; i < 5000; ++i)
        roster.append(QJsonObject{{"uid", 10 + i},
                                  {"first_name", QStringLiteral("Имя%1").arg(i)},
                                  {"last_name", QStringLiteral("Фамилия")},
                                  {"online", i % 3 == 0 ? 1 : 0},
                                  {"lists", QJsonArray{1 + i % 10}}});
    QJsonArray lists;
    for (int g = 1; g <= 10; ++g)
        lists.append(QJsonObject{{"lid", g}, {"name", QStringLiteral("Список %1").arg(g)}});
    const QByteArray body =
        QJsonDocument(QJsonObject{{"response", QJsonObject{{"roster_groups", lists}, {"roster", roster}}}})
            .toJson(QJsonDocument::Compact);
    QElapsedTimer t;
    t.start();
    core.ReadStartBatch(body);
    std::printf("start batch with 5000 friends read and filed: %.1f ms (%d contacts)\n", Ms(t),
                f.allUsers.Count());
}
} // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin while QGuiApplication is constructed, so this has to be set
    // before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    LongPollAnswer();
    StartBatch();
    return 0;
}
