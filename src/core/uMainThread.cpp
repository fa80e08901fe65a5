#include "uMainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QWaitCondition>

#include <memory>

bool IsMainThread() {
    auto* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

namespace {
// One worker's block on its way to the main thread. The worker may abandon it only while it
// waits; once the main thread has taken it up, the worker waits until it is done.
struct TBracketJob {
    enum TState { Waiting, Running, Done, Abandoned };
    QMutex mutex;
    QWaitCondition finished;
    TState state = Waiting;
    const std::function<void()>* block = nullptr;
};

// How often a waiting worker looks whether it was asked to end.
constexpr unsigned long interruptionCheckMs = 20;
} // namespace

bool RunInMainThread(const std::function<void()>& block) {
    auto* app = QCoreApplication::instance();
    if (IsMainThread() || !app) {
        block();
        return true;
    }
    QThread* worker = QThread::currentThread();
    if (worker->isInterruptionRequested())
        return false;
    auto job = std::make_shared<TBracketJob>();
    job->block = &block;
    // The block's exceptions must not cross the event loop, so they are swallowed there.
    QMetaObject::invokeMethod(
        app,
        [job] {
            {
                QMutexLocker lock(&job->mutex);
                if (job->state == TBracketJob::Abandoned)
                    return;
                job->state = TBracketJob::Running;
            }
            try {
                (*job->block)();
            } catch (...) {
            }
            QMutexLocker lock(&job->mutex);
            job->state = TBracketJob::Done;
            job->finished.wakeAll();
        },
        Qt::QueuedConnection);
    QMutexLocker lock(&job->mutex);
    while (job->state != TBracketJob::Done) {
        if (job->state == TBracketJob::Waiting && worker->isInterruptionRequested()) {
            job->state = TBracketJob::Abandoned;
            return false;
        }
        job->finished.wait(&job->mutex, interruptionCheckMs);
    }
    return true;
}

#if !defined(NDEBUG) || defined(TAQ_CHECK_THREADS)
void AssertInMainThread(std::source_location where) {
    if (!IsMainThread())
        qFatal("%s runs outside the main thread; workers reach the model only through RunInMainThread",
               where.function_name());
}
#endif
