// Work done in short turns of the event loop: steps resumed turn after turn with what came in
// between delivered, at least one item per turn however short, finishing everything at once,
// and cancelling what is left.
#include "core/uSteppedWork.h"

#include <QCoreApplication>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {
// A step of count items that logs each as "name<i>" and sees the deadline after each.
TSteppedWork::TStep Items(QStringList* log, const QString& name, int count) {
    auto next = std::make_shared<int>(0);
    return [log, name, count, next](const QDeadlineTimer& deadline) {
        while (*next < count) {
            *log << name + QString::number((*next)++);
            if (deadline.hasExpired())
                break;
        }
        return *next >= count;
    };
}
} // namespace

class TestSteppedWork : public QObject {
    Q_OBJECT
private slots:
    // With no time a turn does one item; what was posted meanwhile is delivered between turns,
    // and the finished action runs once, after the last item.
    void turnsLetEventsIn() {
        QStringList log;
        TSteppedWork work;
        work.SetTurnMs(0);
        work.Add(Items(&log, QStringLiteral("a"), 3));
        work.Add(Items(&log, QStringLiteral("b"), 2));
        int finished = 0;
        work.Start([&] {
            ++finished;
            log << QStringLiteral("done");
        });
        QCOMPARE(log, QStringList{"a0"}); // the first turn runs at once
        QVERIFY(work.Busy());
        QTimer::singleShot(0, [&] { log << QStringLiteral("event"); });
        QTRY_VERIFY(!work.Busy());
        QCOMPARE(finished, 1);
        QCOMPARE(log.last(), QStringLiteral("done"));
        QVERIFY(log.indexOf(QStringLiteral("event")) > 0);
        QVERIFY(log.indexOf(QStringLiteral("event")) < log.indexOf(QStringLiteral("b1")));
        log.removeAll(QStringLiteral("event"));
        QCOMPARE(log, (QStringList{"a0", "a1", "a2", "b0", "b1", "done"}));
        QCoreApplication::processEvents();
        QCOMPARE(finished, 1);
    }

    // A turn of its normal length does many quick items at once.
    void aTurnDoesWhatFitsInIt() {
        QStringList log;
        TSteppedWork work;
        work.Add(Items(&log, QStringLiteral("x"), 50));
        work.Start();
        QCOMPARE(log.size(), 50);
        QVERIFY(!work.Busy());
    }

    void finishDoesTheRestNow() {
        QStringList log;
        TSteppedWork work;
        work.SetTurnMs(0);
        work.Add(Items(&log, QStringLiteral("a"), 4));
        int finished = 0;
        work.Start([&] { ++finished; });
        work.Finish();
        QCOMPARE(log, (QStringList{"a0", "a1", "a2", "a3"}));
        QCOMPARE(finished, 1);
        QVERIFY(!work.Busy());
        QCoreApplication::processEvents(); // the planned turn finds nothing to do
        QCOMPARE(log.size(), 4);
        QCOMPARE(finished, 1);
    }

    void cancelDropsTheRest() {
        QStringList log;
        TSteppedWork work;
        work.SetTurnMs(0);
        work.Add(Items(&log, QStringLiteral("a"), 4));
        bool finished = false;
        work.Start([&] { finished = true; });
        work.Cancel();
        QVERIFY(!work.Busy());
        QTest::qWait(20);
        QCOMPARE(log, QStringList{"a0"});
        QVERIFY(!finished);
    }

    // A step that drops the work and plans new steps (as signing out and in again does) leaves
    // the new steps in place, and the new work runs from its own start.
    void aStepThatStartsOverKeepsTheNewSteps() {
        QStringList log;
        TSteppedWork work;
        work.SetTurnMs(0);
        bool oldFinished = false, newFinished = false;
        work.Add([&](const QDeadlineTimer&) {
            log << QStringLiteral("a0");
            work.Cancel();
            work.Add(Items(&log, QStringLiteral("b"), 2));
            return true;
        });
        work.Add(Items(&log, QStringLiteral("c"), 1));
        work.Start([&] { oldFinished = true; });
        QVERIFY(work.Busy());
        work.Start([&] { newFinished = true; });
        QTRY_VERIFY(!work.Busy());
        QCOMPARE(log, (QStringList{"a0", "b0", "b1"}));
        QVERIFY(!oldFinished);
        QVERIFY(newFinished);
    }
};

QTEST_GUILESS_MAIN(TestSteppedWork)
#include "tst_steppedwork.moc"
