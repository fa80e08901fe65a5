// The main-thread check of the model: a worker that changes a model list outside the
// enter-main-thread bracket stops the program, naming the operation; inside the bracket the
// main thread serves it and nothing stops.
#include "core/uMainThread.h"
#include "core/uStatusCore.h"

#include <QProcess>
#include <QThread>
#include <QtTest>

namespace {
const QString touchFromWorker = QStringLiteral("--touch-from-worker");

// What a careless worker does: files a status in a list of the main thread's, unbracketed.
void TouchFromWorker() {
    TStatusList list;
    TStatus status(100);
    QThread* worker = QThread::create([&] { list.Add(&status); });
    worker->start();
    worker->wait();
    delete worker;
    list.Clear();
}
} // namespace

class TestThreadCheck : public QObject {
    Q_OBJECT
private slots:
    void workerOutsideTheBracketIsStopped() {
#if defined(NDEBUG) && !defined(TAQ_CHECK_THREADS)
        QSKIP("The check is compiled out of release builds.");
#endif
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {touchFromWorker});
        QVERIFY(child.waitForFinished(30000));
        QVERIFY(child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0);
        const QByteArray errors = child.readAllStandardError();
        QVERIFY2(errors.contains("TObjectIDList::Add") && errors.contains("outside the main thread"),
                 errors.constData());
    }

    void workerInsideTheBracketIsServed() {
        TStatusList list;
        TStatus status(100);
        QThread* worker = QThread::create([&] { RunInMainThread([&] { list.Add(&status); }); });
        worker->start();
        QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 5000);
        delete worker;
        QCOMPARE(list.Count(), 1);
        list.Clear();
    }
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (app.arguments().contains(touchFromWorker)) {
        TouchFromWorker();
        return 0;
    }
    TestThreadCheck test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_threadcheck.moc"
