// Speed of the outbox with many messages waiting while the program is offline: the cost of one
// more message (kept in the outbox file before anything else happens), of a start that reads
// the file and shows its messages, and of deleting them all. Sizes 10, 100 and 1,000 messages
// waiting (texts of 60 and of 4,000 characters). Prints figures; asserts nothing about time.
#include "../tests/control/ControlFixture.h"
#include "control/uAccountFiles.h"
#include "core/uEndpoints.h"
#include "service/ApiCore.h"
#include "service/uOutbox.h"

#include <cstdio>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>

namespace {
constexpr qint32 Own = 1;

double Ms(const QElapsedTimer& t) {
    return t.nsecsElapsed() / 1e6;
}

std::unique_ptr<TApiCore> Start(TControlFixture& f) {
    auto core = std::make_unique<TApiCore>(f.control.get());
    core->ListenerEnabled = false;
    f.control->OwnMemberId = Own;
    return core;
}

void Waiting(int count, int length, bool print = true) {
    TControlFixture f;
    Endpoints().api = QStringLiteral("http://127.0.0.1:9");
    RememberLastAccount(Own);
    f.control->SetWindows(nullptr);
    SetLogSink(nullptr);
    std::vector<TUser*> friends;
    for (int i = 0; i < 3; ++i)
        friends.push_back(f.control->AddOrUpdateFriend(20 + i, QStringLiteral("Друг %1").arg(i), true));
    const QString body = QString(length - 8, QChar(u'ж'));

    auto core = Start(f);
    QElapsedTimer t;
    t.start();
    double last = 0;
    for (int i = 0; i < count; ++i) {
        QElapsedTimer one;
        one.start();
        core->SendMessage(friends[i % friends.size()], QStringLiteral("%1 %2").arg(i, 7).arg(body));
        last = Ms(one);
    }
    const double sendAll = Ms(t);
    QCoreApplication::processEvents();
    const qint64 fileSize = QFileInfo(core->Outbox()->FilePath()).size();

    // The next start: the file read, its messages shown in their conversations.
    core.reset();
    t.restart();
    core = Start(f);
    const double start = Ms(t);
    const int kept = core->Outbox()->Count();

    // The contacts were made again by the start.
    std::vector<TMessage*> shown;
    for (int i = 0; i < 3; ++i)
        if (TUser* c = FindUser(&f.allUsers, 20 + i))
            for (int j = 0; j < c->Outgoing.Count(); ++j)
                shown.push_back(c->Outgoing.At(j));
    t.restart();
    for (TMessage* m : shown)
        core->Outbox()->Remove(m);
    QCoreApplication::processEvents();
    const double removeAll = Ms(t);

    if (!print)
        return;
    std::printf("%5d waiting, %4d chars: send %.3f ms/message (the last %.3f ms), file %lld bytes; "
                "start %.3f ms (%.4f ms/message, %d kept); delete %.4f ms/message (%d left)\n",
                count, length, sendAll / count, last, static_cast<long long>(fileSize), start, start / count,
                kept, removeAll / std::max<std::size_t>(1, shown.size()), core->Outbox()->Count());
}
} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // A first round unprinted: the first file writes and the first contacts cost more.
    Waiting(10, 60, false);
    for (int length : {60, 4000})
        for (int count : {10, 100, 1000})
            Waiting(count, length);
    return 0;
}
