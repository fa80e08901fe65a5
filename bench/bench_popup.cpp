// Popup card costs: composing one card (a 200-character message with a userpic: filling the
// document, laying it out, stretching the glass, drawing, showing the window), and the
// animation timer's cost per tick with five live cards, as a share of one core at one tick
// every 10 ms. Prints figures, asserts nothing. Runs on whatever platform Qt is given
// (offscreen by default; under xvfb-run with QT_QPA_PLATFORM=xcb the moves reach an X server):
//   bench/bench_popup
#include "core/uPaths.h"
#include "core/uUserCore.h"
#include "images/uUserpic.h"
#include "notifications/uPopup.h"
#include "settings/uOptions.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}
} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    TOptions options(dir.path());
    SetOptions(&options);
    TUserList all;
    SetAllUsers(&all);
    TUser* contact = GetOrCreateUser(7);
    contact->FullName = QStringLiteral("Анна Смирнова");
    LoadPopupBackground();
    std::printf("userpic %dx%d, platform %s\n", DefaultUserpic().width(), DefaultUserpic().height(),
                qPrintable(QGuiApplication::platformName()));

    QString text;
    while (text.size() < 200)
        text += QStringLiteral("Привет, как дела? Встречаемся завтра в шесть у входа. ");
    text = text.left(200);

    // Composing: one card at a time, removed again before the next.
    {
        TPopupCore core;
        core.ForegroundWindowRect = [] { return std::optional<QRect>(); };
        for (int i = 0; i < 20; ++i) // warm up fonts and the glass
            core.Show(core.CreateMessageCard(contact, text));
        while (!core.Live().empty())
            core.Tick();
        std::vector<double> wall, cpu;
        for (int i = 0; i < 300; ++i) {
            QElapsedTimer timer;
            timer.start();
            const double c0 = CpuSeconds();
            core.Show(core.CreateMessageCard(contact, text));
            cpu.push_back((CpuSeconds() - c0) * 1000);
            wall.push_back(double(timer.nsecsElapsed()) / 1e6);
            core.Live().back()->PopupTick = TPopupCore::kLifeTicks - 1;
            core.Tick();
            QCoreApplication::processEvents();
        }
        std::printf("compose and show one card (200 characters, userpic): median %.3f ms wall, %.3f ms CPU\n",
                    Median(wall), Median(cpu));
    }

    // The animation: five cards shown 40 ticks apart, ticked through their whole life.
    {
        TPopupCore core;
        core.ForegroundWindowRect = [] { return std::optional<QRect>(); };
        std::vector<double> perTick;
        // Only the ticks are timed here; showing a card was measured above.
        int ticks = 0;
        double totalCpu = 0;
        for (int card = 0; card < 5; ++card) {
            core.Show(core.CreateMessageCard(contact, text));
            for (int i = 0; i < 40; ++i) {
                const double c0 = CpuSeconds();
                core.Tick();
                totalCpu += CpuSeconds() - c0;
                ++ticks;
            }
        }
        // Five live cards from here until the first expires.
        double fiveCpu = 0;
        int fiveTicks = 0;
        while (core.Live().size() == 5) {
            const double c0 = CpuSeconds();
            core.Tick();
            QCoreApplication::processEvents();
            const double spent = CpuSeconds() - c0;
            fiveCpu += spent;
            perTick.push_back(spent * 1e6);
            ++fiveTicks;
        }
        std::printf("animation with five live cards: %d ticks, median %.1f us CPU per tick (with event "
                    "processing), mean %.1f us = %.3f%% of a core at one tick per 10 ms\n",
                    fiveTicks, Median(perTick), fiveCpu / fiveTicks * 1e6, fiveCpu / fiveTicks / 0.010 * 100);
        // The whole life of the five cards, slides included.
        while (!core.Live().empty()) {
            const double c0 = CpuSeconds();
            core.Tick();
            QCoreApplication::processEvents();
            totalCpu += CpuSeconds() - c0;
            ++ticks;
        }
        std::printf("whole life of five cards: %d ticks, mean %.1f us CPU per tick = %.3f%% of a core; "
                    "timer running afterwards: %s\n",
                    ticks + fiveTicks, (totalCpu + fiveCpu) / (ticks + fiveTicks) * 1e6,
                    (totalCpu + fiveCpu) / (ticks + fiveTicks) / 0.010 * 100,
                    core.TimerActive() ? "yes" : "no");
    }

    all.ReleaseAll();
    SetAllUsers(nullptr);
    SetOptions(nullptr);
    return 0;
}
