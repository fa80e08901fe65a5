/*
 * Sends a trace line to Qt's logging category and, if a sink is registered, to that sink on the
 * main thread.
 */
#include "uLog.h"

#include "uMainThread.h"

#include <QAtomicPointer>
#include <QLocale>
#include <QLoggingCategory>
#include <QTime>

Q_LOGGING_CATEGORY(lcTrace, "taq.trace", QtWarningMsg)

namespace {
QAtomicPointer<ILogSink> logSink;

bool IsBlankOrControl(const QString& text) {
    // Empty text passes through the loop and counts as blank.
    for (QChar c : text) {
        if (!c.isSpace() && c.category() != QChar::Other_Control)
            return false;
    }
    return true;
}
} // namespace

// The release store pairs with the acquire load below, so a thread that sees the pointer also sees
// the sink's construction.
void SetLogSink(ILogSink* sink) { logSink.storeRelease(sink); }
ILogSink* LogSink() { return logSink.loadAcquire(); }

void Log(const QString& text) {
    qCDebug(lcTrace).noquote() << text;
    if (!LogSink())
        return;
    if (IsBlankOrControl(text))
        return;
    // Taken before the switch, since inside the block it would always be true.
    const bool fromMain = IsMainThread();
    // Capturing by reference works because this call does not return while the block can still
    // run.
    RunInMainThread([&] {
        // The slot may have been emptied while this worker waited for the main thread.
        ILogSink* sink = LogSink();
        if (!sink)
            return;
        const QString time = QLocale::system().toString(QTime::currentTime(), QLocale::LongFormat);
        const QString prefix = QStringLiteral("[%1 | %2]: ").arg(time, fromMain ? QStringLiteral("M") : QStringLiteral("S"));
        sink->AppendLogLine(prefix, text);
    });
}
