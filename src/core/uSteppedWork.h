#pragma once
// Work on the main thread that is too large for one event: it is done in steps, a few
// milliseconds of them per turn of the event loop, so the windows keep answering meanwhile.
// Each step does a part of its work before the turn's deadline (always at least one item) and
// tells whether it is done; the next turn goes on with the same step, or the next one.

#include <QDeadlineTimer>
#include <QObject>

#include <deque>
#include <functional>

class TSteppedWork : public QObject {
    Q_OBJECT
public:
    // Does work until the deadline has passed (at least one item); true once it is all done.
    using TStep = std::function<bool(const QDeadlineTimer& deadline)>;
    // How long one turn works at most, before the event loop delivers what came meanwhile.
    static constexpr int TurnMs = 8;

    explicit TSteppedWork(QObject* parent = nullptr) : QObject(parent) {}

    void Add(TStep step) { steps_.push_back(std::move(step)); }
    // The length of a turn (tests make it 0: each turn then does one item).
    void SetTurnMs(int ms) { turnMs_ = ms; }
    // Starts the steps, a turn now and the rest in later turns; finished runs after the last.
    void Start(std::function<void()> finished = nullptr);
    // Does everything that is left at once (and runs finished).
    void Finish();
    // Drops what is left; finished does not run.
    void Cancel();
    bool Busy() const { return !steps_.empty(); }

private:
    void Turn();
    // Runs steps until the deadline; true when none is left.
    bool RunUntil(const QDeadlineTimer& deadline);
    void Done();

    std::deque<TStep> steps_;
    int turnMs_ = TurnMs;
    std::function<void()> finished_;
    bool scheduled_ = false;
    bool running_ = false; // inside a step (Finish from a step would run the step twice)
    quint64 generation_ = 0; // a turn planned before Cancel or Finish finds it changed
};
