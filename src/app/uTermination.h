#pragma once
#include <QObject>

#include <functional>

// Turns SIGTERM and SIGINT into a call on the main thread, so ending the program from outside
// runs the same exit action as the "Выход" command (settings and roster are written).
class TTerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TTerminationSignals(std::function<void()> onSignal, QObject* parent = nullptr);
    ~TTerminationSignals() override;

private:
    std::function<void()> onSignal_;
};
