/*
 * Works through a queue of steps in short turns of the event loop. Start takes the first turn at
 * once; each turn gives RunUntil a deadline and, when steps remain, plans the next with a zero
 * timer. The generation number ties a planned turn to the queue it was planned for, so Cancel and
 * Finish void it by counting up.
 */
#include "uSteppedWork.h"

#include "core/uMainThread.h"

#include <QTimer>

void TSteppedWork::Start(std::function<void()> finished) {
    AssertInMainThread();
    finished_ = std::move(finished);
    Turn();
}

bool TSteppedWork::RunUntil(const QDeadlineTimer& deadline) {
    while (!steps_.empty()) {
        const quint64 generation = generation_;
        running_ = true;
        const bool done = steps_.front()(deadline);
        running_ = false;
        // A step that cancelled the work (and maybe planned new steps) leaves them alone.
        if (generation != generation_)
            return steps_.empty();
        if (done)
            steps_.pop_front();
        // An unfinished step ends the turn even with time left. When the last step finishes after
        // the deadline, the work still counts as done.
        if (!done || (deadline.hasExpired() && !steps_.empty()))
            return false;
    }
    return true;
}

void TSteppedWork::Turn() {
    scheduled_ = false;
    if (RunUntil(QDeadlineTimer(turnMs_, Qt::PreciseTimer))) {
        Done();
        return;
    }
    // A step that cancelled and called Start again has already planned a turn, so a second one is
    // not added.
    if (scheduled_ || steps_.empty())
        return;
    scheduled_ = true;
    QTimer::singleShot(0, this, [this, generation = generation_] {
        if (generation == generation_ && scheduled_)
            Turn();
    });
}

void TSteppedWork::Finish() {
    AssertInMainThread();
    if (running_ || steps_.empty())
        return;
    ++generation_;
    scheduled_ = false;
    RunUntil(QDeadlineTimer(QDeadlineTimer::Forever));
    Done();
}

void TSteppedWork::Cancel() {
    ++generation_;
    scheduled_ = false;
    steps_.clear();
    finished_ = nullptr;
}

void TSteppedWork::Done() {
    if (!steps_.empty())
        return;
    // The exchange empties finished_ before the call, so a callback that starts new work can set
    // its own without losing it.
    if (auto finished = std::exchange(finished_, nullptr))
        finished();
}
