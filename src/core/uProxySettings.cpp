/*
 * Guards one proxy record with one mutex, both built on first use as function-local statics.
 */
#include "uProxySettings.h"

#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex& RecordLock() {
    static QMutex lock;
    return lock;
}

TProxySettings& Record() {
    static TProxySettings settings;
    return settings;
}
} // namespace

TProxySettings ProxySettings() {
    QMutexLocker lock(&RecordLock());
    return Record();
}

void ChangeProxySettings(const std::function<void(TProxySettings&)>& change) {
    QMutexLocker lock(&RecordLock());
    // Runs under the lock: a change that calls ProxySettings or ChangeProxySettings would
    // deadlock, as the mutex is not recursive.
    change(Record());
}
