#pragma once
// A sound output that records the slots it is asked to play.
#include "notifications/uSound.h"

#include <QList>

struct TRecordingOutput : TSoundOutput {
    QList<int>* played;
    explicit TRecordingOutput(QList<int>* log) : played(log) {}
    void Play(int slot) override { *played << slot; }
    bool HasSound(int) const override { return true; }
};
