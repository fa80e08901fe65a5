/*
 * Doubles the step up to its limit and draws the pause from it: a step of 1000 gives 500 to 1000
 * ms.
 */
#include "uRetryBackoff.h"

#include <QRandomGenerator>

#include <algorithm>

int TRetryBackoff::NextDelayMs() {
    step_ = step_ == 0 ? first_ : std::min(step_ * 2, last_);
    return step_ / 2 + int(QRandomGenerator::global()->bounded(step_ / 2 + 1));
}
