#include "uMainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

bool IsMainThread() {
    auto* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void RunInMainThread(const std::function<void()>& block) {
    auto* app = QCoreApplication::instance();
    if (IsMainThread() || !app) {
        block();
        return;
    }
    // BlockingQueuedConnection returns only after the main thread ran the functor, and the
    // functor's exceptions must not cross the event loop, so they are swallowed there.
    QMetaObject::invokeMethod(
        app,
        [&block] {
            try {
                block();
            } catch (...) {
            }
        },
        Qt::BlockingQueuedConnection);
}

#if !defined(NDEBUG) || defined(TAQ_CHECK_THREADS)
void AssertInMainThread(std::source_location where) {
    if (!IsMainThread())
        qFatal("%s runs outside the main thread; workers reach the model only through RunInMainThread",
               where.function_name());
}
#endif
