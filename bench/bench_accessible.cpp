// What a screen reader costs a chat view: making the view's text for it (pictures as words,
// no object characters) for conversations of 100, 1,000 and 10,000 messages, and a question
// after one new message (the text is made again then). Offscreen; prints figures, asserts
// nothing; each figure is the median of several runs, wall and CPU time. Run a Release build:
// bench/bench_accessible
#include "BenchSetup.h"
#include "conversations/uRichViewAdder.h"
#include "conversations/uRichViewUtils.h"
#include "core/uPaths.h"
#include "core/uUserCore.h"
#include "images/uSkins.h"
#include "platform/richtext/uRVAccessible.h"
#include "settings/uOptions.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

constexpr TTimeStamp T0 = 1700000000;

double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

struct TCost {
    double wall = 0;
    double cpu = 0;
};

template <typename Fn> TCost MedianOf(int runs, Fn fn) {
    std::vector<double> wall, cpu;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        const double c = CpuSeconds();
        t.start();
        fn();
        wall.push_back(double(t.nsecsElapsed()) / 1e6);
        cpu.push_back((CpuSeconds() - c) * 1000.0);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    return {wall[wall.size() / 2], cpu[cpu.size() / 2]};
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::UseProgramFolderBesideBench();
    QTemporaryDir dir;
    TOptions options(dir.path());
    SetOptions(&options);
    TSkin skin;
    skin.LoadIcons();
    SetSkin(&skin);
    LoadSmileyPackFolder(ProgramFolder() + QStringLiteral("Smiles/Vuvazev"));
    TRVStyle sheet;
    FillMainStyleSheet(sheet);

    std::printf("%10s %12s %14s %14s %16s %22s\n", "messages", "text chars", "make ms wall", "make ms cpu",
                "us per message", "after one new ms cpu");
    for (const int count : {100, 1000, 10000}) {
        TUser contact(7);
        contact.FullName = QStringLiteral("Анна Смирнова");
        std::vector<std::unique_ptr<TMessage>> messages;
        TRichView view(&sheet);
        view.resize(500, 600);
        TRichViewAdder adder(&view, &contact);
        adder.OwnName = [] { return QStringLiteral("Я"); };
        adder.Incremental = false; // everything drawn: the text covers the whole conversation
        auto add = [&](int n) {
            auto m = std::make_unique<TMessage>(T0 + n,
                                                QStringLiteral("Сообщение %1: посмотри "
                                                               "www.example.org/page/%1 и напиши :) если что")
                                                    .arg(n),
                                                contact.ID());
            m->SetOutbox(n % 2 == 0);
            m->SetMessageID(n + 1);
            adder.AddObject(m.get());
            messages.push_back(std::move(m));
        };
        for (int i = 0; i < count; ++i)
            add(i);
        adder.Render();

        int chars = 0;
        const TCost make = MedianOf(count >= 10000 ? 5 : 15, [&] {
            const TRVAccessibleText text(*view.Document());
            chars = int(text.Text().size());
        });
        // Through the view's interface as a screen reader asks: a new message, then its text.
        QAccessibleTextInterface* reader = QAccessible::queryAccessibleInterface(&view)->textInterface();
        // New messages are appended as a chat appends them (the view is not drawn again).
        adder.Incremental = true;
        int next = count;
        add(next++);
        adder.Render();
        reader->characterCount(); // made once before
        std::vector<double> afterNew;
        for (int i = 0; i < 5; ++i) {
            add(next++);
            adder.Render(); // drawing the message is not the screen reader's cost
            afterNew.push_back(MedianOf(1, [&] {
                                   const int n = reader->characterCount();
                                   reader->text(std::max(0, n - 200), n);
                               }).cpu);
        }
        std::sort(afterNew.begin(), afterNew.end());
        std::printf("%10d %12d %14.2f %14.2f %16.2f %22.2f\n", count, chars, make.wall, make.cpu,
                    make.cpu * 1000.0 / count, afterNew[afterNew.size() / 2]);
    }
    ReleaseSmileyPack();
    SetSkin(nullptr);
    SetOptions(nullptr);
    return 0;
}
