#pragma once
// What the benchmarks share for the main thread's steps: an application that measures the main
// thread's own CPU time in each event it delivers (the outermost delivery only: one piece of
// work the thread did before it could look at the next event), medians, and running the event
// loop until a state holds. CPU time of the thread itself counts, so other programs on a shared
// machine do not.
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace bench {

inline double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

inline double Median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

class TStepApp : public QApplication {
public:
    using QApplication::QApplication;
    double longestEventMs = 0;
    long long delivered = 0; // events delivered, but those to the quiet timer
    QObject* quietTimer = nullptr;
    int eventsOver16 = 0;
    int eventsOver50 = 0;
    void ResetEvents() {
        longestEventMs = 0;
        eventsOver16 = 0;
        eventsOver50 = 0;
    }
    // A step run directly (not from an event) counts like an event.
    void Step(const std::function<void()>& work) {
        const double start = ThreadCpuMs();
        ++depth_;
        work();
        --depth_;
        const double spent = ThreadCpuMs() - start;
        Count(spent);
        if (traceOverMs > 0 && spent > traceOverMs)
            std::printf("    [step %.1f ms: a direct call]\n", spent);
    }
    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_++ > 0 || QThread::currentThread() != thread()) {
            const bool r = QApplication::notify(receiver, event);
            --depth_;
            return r;
        }
        if (receiver != quietTimer)
            ++delivered;
        const double start = ThreadCpuMs();
        const bool r = QApplication::notify(receiver, event);
        --depth_;
        const double spent = ThreadCpuMs() - start;
        Count(spent);
        if (traceOverMs > 0 && spent > traceOverMs)
            std::printf("    [step %.1f ms: event %d to %s]\n", spent, int(event->type()),
                        receiver->metaObject()->className());
        return r;
    }
    // Steps longer than this are printed (BENCH_TRACE_MS in the environment).
    double traceOverMs = qEnvironmentVariableIntValue("BENCH_TRACE_MS");

private:
    void Count(double spent) {
        longestEventMs = std::max(longestEventMs, spent);
        eventsOver16 += spent > 16 ? 1 : 0;
        eventsOver50 += spent > 50 ? 1 : 0;
    }
    thread_local static inline int depth_ = 0;
};

inline TStepApp* App() {
    return static_cast<TStepApp*>(QCoreApplication::instance());
}

// Runs the event loop until done() holds, asking it at most every 20 ms (so that the asking
// takes next to nothing from the main thread it measures).
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer t, asked;
    t.start();
    asked.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        do {
            QTimer wake; // wakes the loop when nothing else does
            wake.start(20);
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        } while (asked.elapsed() < 20);
        asked.restart();
    }
    return true;
}

// Runs the event loop until nothing has been delivered for quietMs (or timeoutMs passed).
inline void Settle(int quietMs = 100, int timeoutMs = 60000) {
    QElapsedTimer quiet, total;
    quiet.start();
    total.start();
    QTimer wake;
    App()->quietTimer = &wake;
    while (quiet.elapsed() < quietMs && total.elapsed() < timeoutMs) {
        const long long before = App()->delivered;
        wake.start(5);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (App()->delivered != before)
            quiet.restart();
    }
    App()->quietTimer = nullptr;
}

// "met" or "NOT met" for a longest step against its budget.
inline const char* Verdict(double longestMs, double budgetMs) {
    return longestMs <= budgetMs ? "met" : "NOT met";
}

} // namespace bench
