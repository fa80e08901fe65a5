// The enter-main-thread bracket: a worker's block runs on the main thread, and a worker asked to
// end never waits for a main thread that does not serve it.
#include "core/uMainThread.h"

#include <QThread>
#include <QtTest>

#include <atomic>

class TestMainThread : public QObject {
    Q_OBJECT
private slots:
    void servedBlockRunsOnTheMainThread() {
        std::atomic<bool> ran{false};
        std::atomic<bool> onMain{false};
        std::atomic<bool> result{false};
        QThread* worker = QThread::create([&] {
            result = RunInMainThread([&] {
                ran = true;
                onMain = IsMainThread();
            });
        });
        worker->start();
        QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 5000);
        delete worker;
        QVERIFY(result);
        QVERIFY(ran);
        QVERIFY(onMain);
    }

    // The main thread stops the worker and waits for it without running its event loop, as a
    // destructor does: the worker gives up its block, which then never runs.
    void endingWorkerGivesUpTheBracket_data() {
        QTest::addColumn<bool>("askedBeforeEntering");
        QTest::newRow("asked while waiting") << false;
        QTest::newRow("asked before entering") << true;
    }
    void endingWorkerGivesUpTheBracket() {
        QFETCH(bool, askedBeforeEntering);
        std::atomic<bool> ran{false};
        std::atomic<bool> entering{false};
        std::atomic<int> result{-1};
        QThread* worker = QThread::create([&] {
            while (askedBeforeEntering && !QThread::currentThread()->isInterruptionRequested())
                QThread::msleep(1);
            entering = true;
            result = RunInMainThread([&] { ran = true; }) ? 1 : 0;
        });
        worker->start();
        if (!askedBeforeEntering) {
            while (!entering)
                QThread::msleep(1);
            QThread::msleep(100); // the worker now waits for the main thread
        }
        worker->requestInterruption();
        QVERIFY(worker->wait(3000));
        delete worker;
        QCOMPARE(result.load(), 0);
        QCoreApplication::processEvents();
        QVERIFY(!ran);
    }
};

QTEST_GUILESS_MAIN(TestMainThread)
#include "tst_mainthread.moc"
