// Speed of the controller and the roster file at the sizes of a large account:
//  - users.xml with 5,000, 50,000 and 100,000 named contacts, 20 groups and a status each:
//    load and save (per contact, which stays flat when both are linear);
//  - 100,000 incoming messages over 1,000 contacts through add message (cost per message as
//    conversations grow: the last 10,000 against the first, wall and CPU time, page faults);
//  - placing 5,000 friends in the contact tree and sorting it.
// Prints figures; asserts nothing about time.
#include "../tests/control/ControlFixture.h"
#include "control/uRosterFile.h"
#include "images/uImageCache.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <sys/resource.h>
#include <vector>

namespace {
double Ms(const QElapsedTimer& t) {
    return t.nsecsElapsed() / 1e6;
}

// The thread's own CPU time (other processes on a shared machine do not count) and its minor
// page faults so far.
struct TCpu {
    double ms;
    long faults;
    long switches; // voluntary and involuntary context switches
};
TCpu CpuNow() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return {ts.tv_sec * 1e3 + ts.tv_nsec / 1e6, usage.ru_minflt, usage.ru_nvcsw + usage.ru_nivcsw};
}

// users.xml of n named contacts in 20 groups, each with a status at a scattered time, every
// tenth one unread: save and load, the median of three rounds each.
void RosterFile(int n, int rounds = 3) {
    std::vector<double> saves, loads, saveCpu, loadCpu;
    for (int round = 0; round < rounds; ++round) {
        TControlFixture f;
        f.control->AttachGroups();
        for (int g = 1; g <= 20; ++g)
            f.control->Groups.Ensure(g, QStringLiteral("Группа %1").arg(g));
        for (int i = 0; i < n; ++i) {
            const qint32 id = 1000 + i;
            TUser* c = f.control->AddOrUpdateFriend(id, QStringLiteral("Имя%1 Фамилия%1").arg(i), true);
            c->SetGroup(1 + i % 20);
            c->ShortName = QStringLiteral("nick%1").arg(i);
            c->Messages.HistoryCount = i;
            if (i % 10 == 0)
                f.unreadUsers.Add(c);
            f.control->FindOrCreateStatus(id, QStringLiteral("статус номер %1").arg(i),
                                          1000000 + int((qint64(i) * 7919) % n));
        }
        QElapsedTimer t;
        t.start();
        double cpu = CpuNow().ms;
        SaveRoster(*f.control, RosterFilePath());
        saves.push_back(Ms(t));
        saveCpu.push_back(CpuNow().ms - cpu);
        f.control->ClearStatuses();
        f.control->ReleaseContacts();
        f.RestartControl();
        t.restart();
        cpu = CpuNow().ms;
        LoadRoster(*f.control, RosterFilePath());
        loads.push_back(Ms(t));
        loadCpu.push_back(CpuNow().ms - cpu);
    }
    std::sort(saveCpu.begin(), saveCpu.end());
    std::sort(loadCpu.begin(), loadCpu.end());
    std::sort(saves.begin(), saves.end());
    std::sort(loads.begin(), loads.end());
    const double save = saves[saves.size() / 2], load = loads[loads.size() / 2];
    const double saveC = saveCpu[saveCpu.size() / 2], loadC = loadCpu[loadCpu.size() / 2];
    std::printf(
        "users.xml %d contacts (median of %d): save %.1f ms (%.2f us/contact; CPU %.1f ms), load %.1f ms "
        "(%.2f us/contact; CPU %.1f ms)\n",
        n, rounds, save, save * 1000 / n, saveC, load, load * 1000 / n, loadC);
    std::fflush(stdout);
}

// Returns the ratio of the last tenth's CPU time to the first tenth's.
double IncomingMessages(int round) {
    TControlFixture f;
    // The contacts get their pictures (a cache to hold them), so no message queues a profile.
    TCachedImageList cache(f.dir.filePath(QStringLiteral("Cache")));
    SetPictureCache(&cache);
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
    const TCpu start = CpuNow();
    TCpu firstEnd{}, lastStart{};
    for (int i = 0; i < total; ++i) {
        f.control->AddMessage(
            TControlFixture::Incoming(i + 1, 10 + i % 1000, 1000 + i, QStringLiteral("message")));
        if (i + 1 == total / 10) {
            firstTenth = Ms(t);
            firstEnd = CpuNow();
        }
        if (i + 1 == total - total / 10) {
            beforeLastTenth = Ms(t);
            lastStart = CpuNow();
        }
    }
    const double all = Ms(t);
    const TCpu end = CpuNow();
    const double lastTenth = all - beforeLastTenth;
    const double cpuFirst = firstEnd.ms - start.ms, cpuLast = end.ms - lastStart.ms;
    std::printf("100000 incoming messages over 1000 contacts, round %d: %.1f ms in all; first 10000 %.1f ms, "
                "last 10000 %.1f ms (ratio %.2f); CPU time %.1f / %.1f ms (ratio %.2f), minor page faults "
                "%ld / %ld, context switches %ld / %ld\n",
                round, all, firstTenth, lastTenth, lastTenth / firstTenth, cpuFirst, cpuLast,
                cpuLast / cpuFirst, firstEnd.faults - start.faults, end.faults - lastStart.faults,
                firstEnd.switches - start.switches, end.switches - lastStart.switches);
    std::fflush(stdout);
    f.control->ClearStatuses();
    f.control->ReleaseContacts();
    SetPictureCache(nullptr);
    return cpuLast / cpuFirst;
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
    // "roster N [ROUNDS]" or "messages" runs only that part (for a profiler); nothing runs all.
    const QByteArray only = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (only.isEmpty() || only == "roster") {
        if (argc > 2)
            RosterFile(QByteArray(argv[2]).toInt(), argc > 3 ? std::max(1, QByteArray(argv[3]).toInt()) : 3);
        else
            for (int n : {5000, 50000, 100000})
                RosterFile(n);
    }
    if (only.isEmpty() || only == "messages") {
        std::vector<double> ratios;
        for (int round = 1; round <= 5; ++round)
            ratios.push_back(IncomingMessages(round));
        std::sort(ratios.begin(), ratios.end());
        std::printf("incoming messages: median CPU-time ratio last/first 10000 of 5 rounds: %.2f\n",
                    ratios[2]);
    }
    if (only.isEmpty())
        PlaceAndSort();
    return 0;
}
