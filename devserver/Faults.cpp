/*
 * Holds armed faults in the order they were added and hands them out one use at a time, under a
 * mutex. Ordinary requests go through take() and sign-in steps through takeSignin(), so neither
 * uses up the other's faults. The two parse functions turn text names into the enum values a fault
 * is built from.
 */
#include "Faults.h"

void Faults::arm(const Fault& fault) {
    std::lock_guard lock(mutex);
    // The take functions count down after a match, so a count of 0 would still fire once if it
    // were stored.
    if (fault.count > 0)
        armed.push_back(fault);
}

void Faults::clear() {
    std::lock_guard lock(mutex);
    armed.clear();
}

namespace {
bool IsSigninAction(FaultAction a) {
    return a == FaultAction::Captcha || a == FaultAction::Step3Redirect || a == FaultAction::WrongPassword;
}
} // namespace

Fault Faults::take(RequestKind kind, int account, const QString& method) {
    std::lock_guard lock(mutex);
    // The oldest matching fault wins; with count 2 it serves two matching requests before a later
    // one gets its turn.
    for (auto it = armed.begin(); it != armed.end(); ++it) {
        if (IsSigninAction(it->action))
            continue;
        if (it->kind != RequestKind::Any && it->kind != kind)
            continue;
        if (it->account != 0 && it->account != account)
            continue;
        if (!it->method.isEmpty() && it->method != method)
            continue;
        // A Failed fault armed for any kind passes over other requests and stays armed until a
        // poll arrives.
        if (it->action == FaultAction::Failed && kind != RequestKind::Poll)
            continue;
        // Copied before the countdown, because erasing invalidates the iterator. The copy
        // therefore carries the count from before this use.
        Fault f = *it;
        if (--it->count <= 0)
            armed.erase(it);
        return f;
    }
    return {};
}

// Matches on the action alone; the fault's kind, account and method play no part here.
bool Faults::takeSignin(FaultAction action) {
    std::lock_guard lock(mutex);
    for (auto it = armed.begin(); it != armed.end(); ++it) {
        if (it->action != action)
            continue;
        if (--it->count <= 0)
            armed.erase(it);
        return true;
    }
    return false;
}

// The comparison is case-sensitive, and an unknown name leaves action untouched.
bool Faults::parseAction(const QString& name, FaultAction& action) {
    static const std::pair<const char*, FaultAction> names[] = {
        {"http500", FaultAction::Http500},
        {"truncate", FaultAction::Truncate},
        {"delay", FaultAction::Delay},
        {"slow", FaultAction::Delay},
        {"drop", FaultAction::Drop},
        {"failed", FaultAction::Failed},
        {"captcha", FaultAction::Captcha},
        {"step3_redirect", FaultAction::Step3Redirect},
        {"wrong_password", FaultAction::WrongPassword}};
    for (const auto& [text, value] : names)
        if (name == QLatin1String(text)) {
            action = value;
            return true;
        }
    return false;
}

// An empty name means any kind, while an unknown one returns false and leaves kind unchanged.
bool Faults::parseKind(const QString& name, RequestKind& kind) {
    static const std::pair<const char*, RequestKind> names[] = {
        {"signin", RequestKind::Signin}, {"api", RequestKind::Api},       {"poll", RequestKind::Poll},
        {"feed", RequestKind::Feed},     {"update", RequestKind::Update}, {"picture", RequestKind::Picture},
        {"any", RequestKind::Any},       {"", RequestKind::Any}};
    for (const auto& [text, value] : names)
        if (name == QLatin1String(text)) {
            kind = value;
            return true;
        }
    return false;
}
