// Chat view costs: appending one message at several conversation lengths, opening a long
// conversation, full renders, marks, animated smileys' CPU use and memory per 10,000 messages.
// Offscreen; prints figures, asserts nothing. Each cost is the median over many repetitions,
// as wall time and as the process's CPU time (the fairer figure on a busy machine). Run a
// Release build several times and quote medians:  bench/bench_richtext [--quick]
#include "BenchSetup.h"
#include "conversations/uRichViewAdder.h"
#include "conversations/uRichViewUtils.h"
#include "core/uPaths.h"
#include "core/uUserCore.h"
#include "images/uSkins.h"
#include "settings/uOptions.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <malloc.h>
#include <memory>
#include <vector>

namespace {

constexpr TTimeStamp T0 = 1700000000;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double HeapMB() {
    return double(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

double RssMB() {
    long pages = 0, resident = 0;
    if (FILE* f = fopen("/proc/self/statm", "r")) {
        if (fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Wall and CPU milliseconds of one operation.
struct TCost {
    double wall = 0;
    double cpu = 0;
};
template <typename Fn> TCost Measure(Fn fn) {
    QElapsedTimer t;
    const double cpu = CpuSeconds();
    t.start();
    fn();
    return {double(t.nsecsElapsed()) / 1e6, (CpuSeconds() - cpu) * 1000.0};
}
TCost MedianCost(const std::vector<TCost>& costs) {
    std::vector<double> wall, cpu;
    for (const TCost& c : costs) {
        wall.push_back(c.wall);
        cpu.push_back(c.cpu);
    }
    return {Median(wall), Median(cpu)};
}

void Pump(QApplication& app) {
    for (int i = 0; i < 3; ++i)
        app.processEvents();
}

// A conversation: messages alternate in and out; every body has a link and a smiley.
struct TConversation {
    TUser contact{7};
    std::vector<std::unique_ptr<TTimedObject>> objects;
    TTimeStamp next = T0;

    TMessage* Add(bool outgoing) {
        const int n = int(objects.size());
        auto m = std::make_unique<TMessage>(next++,
                                            QStringLiteral("Сообщение %1: посмотри www.example.org/page/%1 "
                                                           "и напиши :) если что")
                                                .arg(n),
                                            contact.ID());
        m->SetOutbox(outgoing);
        m->SetMessageID(n + 1);
        objects.push_back(std::move(m));
        return static_cast<TMessage*>(objects.back().get());
    }
    TMessage* At(int i) const { return static_cast<TMessage*>(objects[std::size_t(i)].get()); }
};

struct TChat {
    TRichView view;
    TRichViewAdder adder;
    TChat(TRVStyle* sheet, TUser* contact) : view(sheet), adder(&view, contact) {
        adder.OwnName = [] { return QStringLiteral("Я"); };
        view.resize(500, 600);
        view.show();
    }
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool quick = app.arguments().contains(QStringLiteral("--quick"));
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
    std::printf("smileys in the pack: %zu\n\n", Smileys().size());

    // --- appending one message to a view holding N messages: the object is filed, rendered,
    // and the event loop paints what changed.
    std::printf(
        "append one message (header, body with a link and a smiley; passes, layout, scroll, repaint)\n");
    std::printf("%8s %24s %24s\n", "N", "newest drawn: wall/cpu ms", "all N drawn: wall/cpu ms");
    std::vector<int> sizes = {100, 1000, 10000, 50000};
    if (quick)
        sizes = {100, 1000};
    double at100 = 0, at10000 = 0;
    for (int n : sizes) {
        TCost figures[2];
        for (int allDrawn = 0; allDrawn < 2; ++allDrawn) {
            TConversation c;
            TChat chat(&sheet, &c.contact);
            for (int i = 0; i < n; ++i)
                chat.adder.AddObject(c.Add(i % 2 == 0));
            chat.adder.RenderAll();
            if (allDrawn)
                chat.adder.DrawAllPending();
            Pump(app);
            std::vector<TCost> costs;
            // The first 60 fill the smiley limit (and settle what was drawn); from then on every
            // message also turns the earliest smiley back into its code.
            for (int i = 0; i < 160; ++i) {
                TMessage* m = c.Add(i % 2 == 0);
                const TCost cost = Measure([&] {
                    chat.adder.AddObject(m);
                    chat.adder.Render();
                    app.processEvents();
                });
                if (i >= 60)
                    costs.push_back(cost);
            }
            figures[allDrawn] = MedianCost(costs);
        }
        std::printf("%8d %15.3f / %6.3f %15.3f / %6.3f\n", n, figures[0].wall, figures[0].cpu,
                    figures[1].wall, figures[1].cpu);
        std::fflush(stdout);
        if (n == 100)
            at100 = figures[1].cpu;
        if (n == 10000)
            at10000 = figures[1].cpu;
    }
    if (at10000 > 0)
        std::printf("ratio 10,000 / 100 (all drawn, cpu): %.2f\n", at10000 / at100);

    if (quick)
        return 0;

    // --- opening a chat on 10,000 messages: construction adds everything, renders, and the
    // settings subscription renders fully once more; then the first paint.
    std::printf("\nopening a view on 10,000 messages (wall / cpu ms)\n");
    {
        std::vector<TCost> opens, fulls, everything, marksNew, marksOld;
        for (int run = 0; run < 5; ++run) {
            TConversation c;
            for (int i = 0; i < 10000; ++i)
                c.Add(i % 2 == 0);
            std::unique_ptr<TChat> chat;
            // What a chat window does when it opens: file everything, render, render fully once
            // more (its settings subscription); then the first paint.
            opens.push_back(Measure([&] {
                chat = std::make_unique<TChat>(&sheet, &c.contact);
                for (auto& o : c.objects)
                    chat->adder.AddObject(o.get());
                chat->adder.Render();
                chat->adder.RenderAll();
                Pump(app);
            }));
            // An older message arrives: full render.
            TMessage older(T0 - 10, QStringLiteral("старое www.old.org"), c.contact.ID());
            chat->adder.AddObject(&older);
            fulls.push_back(Measure([&] {
                chat->adder.Render();
                Pump(app);
            }));
            const TCost rest = Measure([&] {
                chat->adder.DrawAllPending();
                Pump(app);
            });
            everything.push_back({fulls.back().wall + rest.wall, fulls.back().cpu + rest.cpu});

            // Marks of one of the newest 100 messages and of the oldest one (body colour and icon).
            for (int k = 0; k < 2; ++k) {
                TMessage* m = c.At(k == 0 ? 10000 - 50 : 0);
                for (int flip = 0; flip < 8; ++flip) {
                    m->SetUnread(!m->IsUnread());
                    (k == 0 ? marksNew : marksOld).push_back(Measure([&] {
                        chat->adder.UpdateMessageMarks(m);
                        Pump(app);
                    }));
                }
            }
            chat.reset();
        }
        const auto line = [](const char* what, const std::vector<TCost>& costs, const char* note) {
            const TCost m = MedianCost(costs);
            std::printf("  %-36s %8.2f / %8.2f%s\n", what, m.wall, m.cpu, note);
        };
        line("open, newest shown:", opens, "");
        line("RenderAll after an older message:", fulls, "  (newest drawn, older ones on scrolling)");
        line("full render with all 10,000 drawn:", everything, "");
        line("UpdateMessageMarks, newest 100:", marksNew, "");
        line("UpdateMessageMarks, oldest message:", marksOld, "");
    }

    // --- animated smileys
    std::printf("\nanimated smileys (40 visible, 5 s each)\n");
    {
        TConversation c;
        TChat chat(&sheet, &c.contact);
        TRVWriter w = chat.view.Document()->Writer();
        for (int line = 0; line < 8; ++line) {
            w.AddText(QStringLiteral("Строка %1 ").arg(line), MainMessageText, true);
            for (int k = 0; k < 5; ++k)
                w.AddPicture(Smileys()[std::size_t((line * 5 + k) * 2 % Smileys().size())].Picture,
                             QStringLiteral(":)"), TRVVAlign::Middle, false);
        }
        for (int line = 0; line < 400; ++line)
            w.AddText(QStringLiteral("текст %1").arg(line), MainMessageText, true);
        chat.view.Format();
        chat.view.SetVScrollPos(0);
        Pump(app);
        auto measure = [&](const char* what) {
            Pump(app);
            QElapsedTimer wall;
            wall.start();
            const double cpu = CpuSeconds();
            QEventLoop loop;
            QTimer::singleShot(5000, &loop, &QEventLoop::quit);
            loop.exec();
            const double used = CpuSeconds() - cpu;
            std::printf("  %-28s %6.2f %% of one core (watched animations: %d)\n", what,
                        100.0 * used / (double(wall.elapsed()) / 1000.0), chat.view.WatchedAnimations());
            std::fflush(stdout);
        };
        measure("visible:");
        chat.view.SetVScrollPos(chat.view.VScrollMax());
        Pump(app);
        measure("scrolled away:");
        chat.view.SetVScrollPos(0);
        Pump(app);
        chat.view.hide();
        measure("view hidden:");
    }

    // --- memory
    std::printf("\nmemory for 10,000 messages shown (all drawn)\n");
    {
        malloc_trim(0);
        const double heap0 = HeapMB(), rss0 = RssMB();
        TConversation c;
        for (int i = 0; i < 10000; ++i)
            c.Add(i % 2 == 0);
        const double heapObjects = HeapMB();
        auto chat = std::make_unique<TChat>(&sheet, &c.contact);
        for (auto& o : c.objects)
            chat->adder.AddObject(o.get());
        chat->adder.Render();
        chat->adder.DrawAllPending();
        chat->view.SetVScrollPos(0);
        chat->view.viewport()->repaint();
        chat->view.SetVScrollPos(chat->view.VScrollMax());
        chat->view.viewport()->repaint();
        Pump(app);
        std::printf("  heap in use by the view: %6.1f MB (messages themselves %.1f MB more)\n",
                    HeapMB() - heapObjects, heapObjects - heap0);
        std::printf("  resident set growth:     %6.1f MB\n", RssMB() - rss0);
    }
    SetSkin(nullptr);
    SetOptions(nullptr);
    ReleaseSmileyPack();
    return 0;
}
