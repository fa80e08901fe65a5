/*
 * Routes a signal chosen at run time by its signature string to a stored callable, through a child
 * object whose slots call it.
 */
#include "uControlHook.h"

TControlHook::TControlHook(QObject* control, const void* key, std::function<void()> fn)
    : QObject(control), key_(key), fn_(std::move(fn)) {}

void TControlHook::Hook(QObject* control, const char* signal, const void* key, std::function<void()> fn) {
    for (QObject* child : control->children()) {
        auto* hook = qobject_cast<TControlHook*>(child);
        // The first callable stays in place; the new one is dropped.
        if (hook && hook->key_ == key)
            return;
    }
    auto* hook = new TControlHook(control, key, std::move(fn));
    // The text "(int)" in the signature selects the slot that accepts and discards the argument.
    const bool hasInt = QByteArray(signal).contains("(int)");
    if (hasInt)
        QObject::connect(control, signal, hook, SLOT(FireInt(int)));
    else
        QObject::connect(control, signal, hook, SLOT(Fire()));
}

void TControlHook::Fire() { fn_(); }
void TControlHook::FireInt(int) { fn_(); }
