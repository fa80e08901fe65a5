#pragma once
#include <QObject>

#include <functional>

// Turns SIGTERM and SIGINT into a call on the main thread, so ending the program from outside
// runs the same exit action as the "Выход" command (settings and roster are written). A program
// that has not ended GraceSeconds after the signal (its main thread busy or stuck), or that gets
// a second signal, ends at once as the signal ends a program.
class TTerminationSignals : public QObject {
    Q_OBJECT
public:
    static constexpr unsigned GraceSeconds = 4;

    explicit TTerminationSignals(std::function<void()> onSignal, QObject* parent = nullptr);
    ~TTerminationSignals() override;

private:
    std::function<void()> onSignal_;
};
