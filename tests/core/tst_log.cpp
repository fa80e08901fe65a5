// The trace: silent without a window, blank texts skipped, worker threads served by the main thread.
#include "core/uLog.h"
#include "core/uMainThread.h"

#include <QThread>
#include <QtTest>

#include <atomic>

namespace {
struct RecordingSink : ILogSink {
    QStringList prefixes;
    QStringList texts;
    QList<bool> onMainThread;
    void AppendLogLine(const QString& prefix, const QString& text) override {
        prefixes << prefix;
        texts << text;
        onMainThread << IsMainThread();
    }
};
} // namespace

class TestLog : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { SetLogSink(nullptr); }

    void withoutWindowWorkerNeverBlocks() {
        // The main thread is busy in this test and never serves the bracket: a blocking call would hang.
        std::atomic<bool> done{false};
        QThread* worker = QThread::create([&] {
            Log(QStringLiteral("nobody listens"));
            done = true;
        });
        worker->start();
        QVERIFY(worker->wait(5000));
        QVERIFY(done);
        delete worker;
    }

    void blankTextWritesNothing() {
        RecordingSink sink;
        SetLogSink(&sink);
        Log(QStringLiteral("   \t\r\n"));
        Log(QString());
        QVERIFY(sink.texts.isEmpty());
        Log(QStringLiteral("  kept as is  "));
        QCOMPARE(sink.texts, QStringList{QStringLiteral("  kept as is  ")});
        QVERIFY(sink.prefixes[0].startsWith(u'['));
        QVERIFY(sink.prefixes[0].endsWith(QStringLiteral(" | M]: ")));
    }

    void workerLineIsServedByMainThread() {
        RecordingSink sink;
        SetLogSink(&sink);
        std::atomic<bool> returned{false};
        QThread* worker = QThread::create([&] {
            Log(QStringLiteral("from worker"));
            returned = true;
        });
        worker->start();
        // Until the main thread runs its event loop, the worker stays blocked inside Log.
        QThread::msleep(200);
        QVERIFY(!returned);
        QVERIFY(sink.texts.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(returned.load(), 5000);
        QVERIFY(worker->wait(5000));
        delete worker;
        QCOMPARE(sink.texts, QStringList{QStringLiteral("from worker")});
        QVERIFY(sink.prefixes[0].endsWith(QStringLiteral(" | S]: ")));
        QCOMPARE(sink.onMainThread, QList<bool>{true});
    }
};

QTEST_GUILESS_MAIN(TestLog)
#include "tst_log.moc"
