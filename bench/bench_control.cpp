// Speed of the controller and the roster file at the sizes of a large account:
//  - users.xml with 5,000 named contacts, 20 groups and a status each: load and save;
//  - 100,000 incoming messages over 1,000 contacts through add message (cost per message as
//    conversations grow);
//  - placing 5,000 friends in the contact tree and sorting it.
// Prints figures; asserts nothing about time.
#include "../tests/control/ControlFixture.h"
#include "control/uRosterFile.h"

#include <QGuiApplication>
#include <QElapsedTimer>
#include <cstdio>

namespace {
double Ms(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

void RosterFile() {
    TControlFixture f;
    f.control->AttachGroups();
    for (int g = 1; g <= 20; ++g)
        f.control->Groups.Ensure(g, QStringLiteral("Группа %1").arg(g));
    for (int i = 0; i < 5000; ++i) {
        const qint32 id = 1000 + i;
        TUser* c = f.control->AddOrUpdateFriend(id, QStringLiteral("Имя%1 Фамилия%1").arg(i), true);
        c->SetGroup(1 + i % 20);
        c->ShortName = QStringLiteral("nick%1").arg(i);
        c->Messages.HistoryCount = i;
        f.control->FindOrCreateStatus(id, QStringLiteral("статус номер %1").arg(i), 1000000 + i);
    }
    QElapsedTimer t;
    t.start();
    SaveRoster(*f.control, RosterFilePath());
    const double save = Ms(t);
    f.control->ClearStatuses();
    f.control->ReleaseContacts();
    f.RestartControl();
    t.restart();
    LoadRoster(*f.control, RosterFilePath());
    const double load = Ms(t);
    std::printf("users.xml 5000 contacts: save %.1f ms (%.1f us/contact), load %.1f ms (%.1f us/contact)\n", save,
                save * 1000 / 5000, load, load * 1000 / 5000);
}

void IncomingMessages() {
    TControlFixture f;
    f.control->AttachGroups();
    for (int i = 0; i < 1000; ++i) {
        TUser* c = f.control->AddOrUpdateFriend(10 + i, QStringLiteral("Contact %1").arg(i), true);
        f.Picture(c);
        c->ChatData.reset();
    }
    SetLogSink(nullptr);
    f.control->SetWindows(nullptr);
    QElapsedTimer t;
    t.start();
    const int total = 100000;
    double firstTenth = 0;
    double beforeLastTenth = 0;
    for (int i = 0; i < total; ++i) {
        f.control->AddMessage(TControlFixture::Incoming(i + 1, 10 + i % 1000, 1000 + i, QStringLiteral("message")));
        if (i + 1 == total / 10)
            firstTenth = Ms(t);
        if (i + 1 == total - total / 10)
            beforeLastTenth = Ms(t);
    }
    const double all = Ms(t);
    const double lastTenth = all - beforeLastTenth;
    std::printf("100000 incoming messages over 1000 contacts: %.1f ms in all; first 10000 %.1f ms, "
                "last 10000 %.1f ms (ratio %.2f)\n",
                all, firstTenth, lastTenth, lastTenth / firstTenth);
}

void PlaceAndSort() {
    TControlFixture f;
    f.control->AttachGroups();
    QElapsedTimer t;
    t.start();
    f.tree.BeginUpdate();
    for (int i = 0; i < 5000; ++i) {
        TUser* c = f.control->AddOrUpdateFriend(10 + i, QStringLiteral("Contact %1").arg(4999 - i), true);
        c->Messages.HistoryCount = (i * 7919) % 1000;
        if (i % 3 == 0)
            f.control->SetOnline(c, true);
    }
    f.tree.EndUpdate();
    const double place = Ms(t);
    t.restart();
    f.tree.Sort([](TTreeNode* a, TTreeNode* b) {
        auto* ua = dynamic_cast<TUser*>(a->Object());
        auto* ub = dynamic_cast<TUser*>(b->Object());
        if (!ua || !ub)
            return 0;
        if (ua->Online() != ub->Online())
            return ua->Online() ? 1 : -1;
        return ua->Messages.HistoryCount - ub->Messages.HistoryCount;
    });
    std::printf("placing 5000 friends: %.1f ms; sorting the tree: %.1f ms\n", place, Ms(t));
}
} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    RosterFile();
    IncomingMessages();
    PlaceAndSort();
    return 0;
}
