#pragma once
#include <QObject>

#include <functional>

// Connects a control's change signal, named by its signature, to a callable. The hook is a
// child of the control, so it goes away with it. One hook per (control, key): hooking again
// under the same key does nothing, like assigning the same event handler twice.
class TControlHook : public QObject {
    Q_OBJECT
public:
    static void Hook(QObject* control, const char* signal, const void* key, std::function<void()> fn);

private:
    TControlHook(QObject* control, const void* key, std::function<void()> fn);
    const void* key_;
    std::function<void()> fn_;
private slots:
    void Fire();
    void FireInt(int);
};
