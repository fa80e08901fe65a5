// Speed of the contact list view with 5,000 contacts: the filter per keystroke, the offline
// rule, sorting, painting one screenful of rows, and how many rows a presence change repaints
// (offline contacts hidden, as by default, and shown) and what it costs up to the repaint.
// Prints medians of several runs (the machine is shared); asserts nothing.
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

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

double MedianMs(int runs, const std::function<void()>& fn) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        fn();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

const char* const kFirst[] = {"Иван",  "Анна",   "Олег",  "Мария", "Пётр",
                              "Елена", "Сергей", "Ольга", "Павел", "Юлия"};
const char* const kLast[] = {"Петров", "Смирнова", "Кузнецов", "Соколова",
                             "Попов",  "Лебедева", "Козлов",   "Новикова"};
} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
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

    constexpr int contacts = 5000;
    const TTimeStamp now = CurrentTimeStamp();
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
    list.RefreshVisibility();
    view.show();
    QApplication::processEvents();

    const QStringList keystrokes = {QStringLiteral("и"),    QStringLiteral("ив"),     QStringLiteral("ива"),
                                    QStringLiteral("иван"), QStringLiteral("иван п"), QStringLiteral("1000")};
    std::printf("contacts: %d (a third online), 7 groups\n", contacts);
    for (const QString& k : keystrokes)
        std::printf("ApplyFilter \"%s\": %.2f ms\n", qPrintable(k),
                    MedianMs(9, [&] { list.ApplyFilter(k); }));
    std::printf("RefreshVisibility: %.2f ms\n", MedianMs(9, [&] { list.RefreshVisibility(); }));
    std::printf("SortContactTree: %.2f ms\n", MedianMs(9, [&] { list.SortContactTree(); }));
    std::printf("UpdateNodeHeights: %.2f ms\n", MedianMs(9, [&] { list.UpdateNodeHeights(); }));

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
    std::printf("paint one screenful (%dx%d, %d rows): %.2f ms\n", screen.width(), screen.height(),
                painted / 15, screenMs);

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
            std::printf("presence change: no online contact in the first group\n");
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
        std::printf("presence change, offline contacts %s: rows painted %d going offline, %d coming online; "
                    "%.2f ms up to the repaint\n",
                    offlineShown ? "shown" : "hidden (default)", goingOffline, comingOnline, changeMs);
    }
    if (qEnvironmentVariableIsSet("BENCH_TRACE")) {
        painted = 0;
        view.viewport()->update(QRect(0, 0, 10, 10));
        settle();
        std::printf("rows painted after a 10x10 update: %d\n", painted);
    }

    control.ClearStatuses();
    control.ReleaseContacts();
    tree.Clear(); // the groups go with the controller before the tree
    SetContactTree(nullptr);
    SetGlobalStatusList(nullptr);
    SetAllUsers(nullptr);
    SetSkin(nullptr);
    SetOptions(nullptr);
    return 0;
}
