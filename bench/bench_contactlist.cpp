// Speed of the contact list view at 500, 5,000 and 50,000 contacts (a third online, 7 groups):
//  - the filter per keystroke, the offline rule, sorting, painting one screenful of rows, and
//    how many rows a presence change repaints (offline contacts hidden, as by default, and
//    shown) and what it costs up to the repaint (medians of several runs);
//  - the main thread's longest step (its own CPU time in one event, or in the call itself) for
//    a filter keystroke up to the view's relayout and repaint, and for a burst of 100 presence
//    changes delivered one event each, as the long poll delivers them; then whether the order
//    and visibility are those of a full re-sort.
// Goals: no step over 16 ms at 5,000 contacts, none over 50 ms at 50,000. Prints figures;
// asserts nothing. Usage: bench_contactlist [CONTACTS ...]
#include "BenchSteps.h"
#include "control/uCoreControl.h"
#include "core/uGroupCore.h"
#include "core/uObjectID.h"
#include "core/uStatusCore.h"
#include "core/uUserCore.h"
#include "images/uSkins.h"
#include "mainwindow/uBuddyList.h"
#include "platform/tree/uTreeDelegate.h"
#include "platform/tree/uTreeModel.h"
#include "platform/tree/uTreeView.h"
#include "settings/uOptions.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
using bench::App;

double MedianMs(int runs, const std::function<void()>& fn) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        fn();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return bench::Median(ms);
}

const char* const kFirst[] = {"Иван",  "Анна",   "Олег",  "Мария", "Пётр",
                              "Елена", "Сергей", "Ольга", "Павел", "Юлия"};
const char* const kLast[] = {"Петров", "Смирнова", "Кузнецов", "Соколова",
                             "Попов",  "Лебедева", "Козлов",   "Новикова"};

// The tree as it is shown: every node's object, visibility and place, depth first.
QStringList Shown(const TTreeModel& tree) {
    QStringList out;
    tree.ForEachNode([&](TTreeNode* n) {
        out << QStringLiteral("%1:%2:%3").arg(ContactTreeRowText(n->Object())).arg(n->Visible()).arg(n->Row());
    });
    return out;
}

void Run(int contacts) {
    QTemporaryDir dir;
    TOptions options(dir.path());
    SetOptions(&options);
    TSkin skin;
    skin.LoadIcons();
    SetSkin(&skin);
    TUserList all;
    SetAllUsers(&all);
    TStatusList global;
    SetGlobalStatusList(&global);

    TTreeModel tree;
    SetContactTree(&tree);
    TTreeView view(&tree);
    view.resize(436, 800);
    TCoreControl control;
    control.AttachGroups();
    for (int g = 1; g <= 6; ++g)
        control.Groups.Ensure(g, QStringLiteral("Группа %1").arg(g));
    control.AttachGroups();
    TBuddyList list(&tree, &view, &control);
    list.BindOptions(&options);

    const TTimeStamp now = CurrentTimeStamp();
    tree.BeginUpdate();
    for (int i = 0; i < contacts; ++i) {
        const QString name =
            QString::fromUtf8(kFirst[i % 10]) + QLatin1Char(' ') + QString::fromUtf8(kLast[(i / 10) % 8]);
        TUser* c = control.AddOrUpdateFriend(100000 + i, name, i % 50 != 0);
        control.SetOnline(c, i % 3 == 0);
        if (i % 50 != 0)
            control.MoveToGroup(c, i % 7);
        c->Messages.HistoryCount = (i * 37) % 500;
        if (i % 4 == 0)
            control.AddFeedStatus(c->ID(), QStringLiteral("Статус номер %1").arg(i), now - i);
    }
    tree.EndUpdate();
    list.RefreshVisibility();
    view.show();
    bench::Settle();

    const int runs = contacts > 10000 ? 3 : 9;
    const QStringList keystrokes = {QStringLiteral("и"),    QStringLiteral("ив"),     QStringLiteral("ива"),
                                    QStringLiteral("иван"), QStringLiteral("иван п"), QStringLiteral("1000")};
    std::printf("%d contacts (a third online), 7 groups\n", contacts);
    for (const QString& k : keystrokes) {
        const double ms = MedianMs(runs, [&] { list.ApplyFilter(k); });
        std::printf("  ApplyFilter \"%s\": %.2f ms (%.3f us per contact)\n", qPrintable(k), ms, ms * 1e3 / contacts);
    }
    const double refresh = MedianMs(runs, [&] { list.RefreshVisibility(); });
    std::printf("  RefreshVisibility: %.2f ms (%.3f us per contact)\n", refresh, refresh * 1e3 / contacts);
    const double sort = MedianMs(runs, [&] { list.SortContactTree(); });
    std::printf("  SortContactTree: %.2f ms (%.3f us per contact)\n", sort, sort * 1e3 / contacts);
    const double heights = MedianMs(runs, [&] { list.UpdateNodeHeights(); });
    std::printf("  UpdateNodeHeights: %.2f ms (%.3f us per contact)\n", heights, heights * 1e3 / contacts);
    bench::Settle();

    // One screenful: render the view's viewport into an image.
    QImage screen(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    int painted = 0;
    auto paint = view.Delegate()->CustomPaint;
    view.Delegate()->CustomPaint = [&](QPainter* p, const QStyleOptionViewItem& o, TTreeNode* n) {
        ++painted;
        return paint(p, o, n);
    };
    const double screenMs = MedianMs(15, [&] {
        QPainter p(&screen);
        view.viewport()->render(&p);
    });
    std::printf("  paint one screenful (%dx%d, %d rows): %.2f ms\n", screen.width(), screen.height(), painted / 15,
                screenMs);

    // Typing into the filter, as the filter edit hands each text to the list: the keystroke's
    // own step and the view's relayout and repaint after it.
    const double budget = contacts >= 50000 ? 50 : 16;
    std::vector<double> keySteps;
    for (int run = 0; run < 3; ++run) {
        for (const QString& k : keystrokes) {
            App()->ResetEvents();
            App()->Step([&] { list.SetFilterText(k); });
            view.viewport()->update();
            bench::Settle();
            keySteps.push_back(App()->longestEventMs);
        }
        App()->ResetEvents();
        App()->Step([&] { list.SetFilterText(QString()); });
        bench::Settle();
        keySteps.push_back(App()->longestEventMs);
    }
    const double keyLongest = *std::max_element(keySteps.begin(), keySteps.end());
    std::printf("  filter keystroke up to the repaint: median step %.2f ms, longest %.2f ms (goal <= %.0f ms: %s)\n",
                bench::Median(keySteps), keyLongest, budget, bench::Verdict(keyLongest, budget));

    // A presence change of an online contact on the first screen, going offline and coming back:
    // with offline contacts hidden (the default: its row leaves the list and comes back) and
    // shown (its row stays, its icon changes). Rows repainted by the first change, and the
    // median of the change up to its repaint.
    if (qEnvironmentVariableIsSet("BENCH_TRACE")) {
        QObject::connect(&tree, &QAbstractItemModel::dataChanged,
                         [](auto a, auto) { std::printf("dataChanged %d\n", a.row()); });
        QObject::connect(&tree, &QAbstractItemModel::layoutChanged, [] { std::printf("layoutChanged\n"); });
        QObject::connect(&tree, &TTreeModel::UpdateEnded, [] { std::printf("UpdateEnded\n"); });
        QObject::connect(&tree, &TTreeModel::NodeVisibilityChanged, [](TTreeNode*) { std::printf("vis\n"); });
        QObject::connect(&tree, &QAbstractItemModel::modelReset, [] { std::printf("reset\n"); });
    }
    const auto settle = [&] {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 20); // paints what was asked to repaint
    };
    for (const bool offlineShown : {false, true}) {
        options.ShowOffline->SetValue(!offlineShown);
        // Let the relayout and repaint of the offline switch finish first.
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            view.viewport()->repaint();
        }
        TTreeNode* group = tree.Root()->Child(0);
        TUser* contact = nullptr;
        for (int i = 0; i < group->ChildCount() && !contact; ++i)
            if (auto* user = dynamic_cast<TUser*>(group->Child(i)->Object()); user && user->Online())
                contact = user;
        if (!contact) {
            std::printf("  presence change: no online contact in the first group\n");
            break;
        }
        painted = 0;
        control.SetOnline(contact, false);
        settle();
        const int goingOffline = painted;
        painted = 0;
        control.SetOnline(contact, true);
        settle();
        const int comingOnline = painted;
        const double changeMs = MedianMs(10, [&] {
            control.SetOnline(contact, !contact->Online());
            settle();
        });
        std::printf("  presence change, offline contacts %s: rows painted %d going offline, %d coming online; "
                    "%.2f ms up to the repaint\n",
                    offlineShown ? "shown" : "hidden (default)", goingOffline, comingOnline, changeMs);
    }
    if (qEnvironmentVariableIsSet("BENCH_TRACE")) {
        painted = 0;
        view.viewport()->update(QRect(0, 0, 10, 10));
        settle();
        std::printf("  rows painted after a 10x10 update: %d\n", painted);
    }

    options.ShowOffline->SetValue(true);
    bench::Settle();

    // 100 presence changes in a burst, one event each: friends across the list come and go.
    std::vector<double> burstLongest, burstTotal;
    for (int run = 0; run < 3; ++run) {
        App()->ResetEvents();
        const double cpuBefore = bench::ThreadCpuMs();
        for (int k = 0; k < 100; ++k) {
            const qint32 id = 100000 + (k * 7919 + run * 31) % contacts;
            const bool online = (k + run) % 2 == 0;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [&control, id, online] { control.SetOnlineById(id, online); }, Qt::QueuedConnection);
        }
        bench::Settle();
        burstTotal.push_back(bench::ThreadCpuMs() - cpuBefore);
        burstLongest.push_back(App()->longestEventMs);
    }
    const double burstMax = *std::max_element(burstLongest.begin(), burstLongest.end());
    std::printf("  100 presence changes, one event each, up to the repaint: %.1f ms of the main thread "
                "(%.3f ms per change), longest step %.2f ms (goal <= %.0f ms: %s)\n",
                bench::Median(burstTotal), bench::Median(burstTotal) / 100, burstMax, budget,
                bench::Verdict(burstMax, budget));

    // What shows after the bursts and a filter typed and cleared is what a full re-sort shows.
    list.SetFilterText(QStringLiteral("ив"));
    list.SetFilterText(QString());
    bench::Settle();
    const QStringList shown = Shown(tree);
    list.SortContactTree();
    list.RefreshVisibility();
    std::printf("  order and visibility after the bursts and a filter equal a full re-sort: %s\n",
                Shown(tree) == shown ? "yes" : "NO");

    view.Delegate()->CustomPaint = paint;
    control.ClearStatuses();
    control.ReleaseContacts();
    tree.Clear(); // the groups go with the controller before the tree
    SetContactTree(nullptr);
    SetGlobalStatusList(nullptr);
    SetAllUsers(nullptr);
    SetSkin(nullptr);
    SetOptions(nullptr);
}
} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::TStepApp app(argc, argv);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(QByteArray(argv[i]).toInt());
    if (sizes.empty())
        sizes = {500, 5000, 50000};
    for (int contacts : sizes)
        Run(contacts);
    return 0;
}
