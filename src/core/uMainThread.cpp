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
