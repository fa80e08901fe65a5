#pragma once
// The pause before retrying something that keeps failing: the step starts at 1 s and doubles
// with each failure up to 30 s, each pause drawn from the upper half of its step (jitter, so
// that many clients do not come back at the same moment); a success starts over.

class TRetryBackoff {
public:
    static constexpr int FirstStepMs = 1000;
    static constexpr int LastStepMs = 30000;

    TRetryBackoff() = default;
    // Other steps (tests that cannot wait half a minute).
    TRetryBackoff(int firstStepMs, int lastStepMs) : first_(firstStepMs), last_(lastStepMs) {}

    // The pause before the next attempt, after one more failure.
    int NextDelayMs();
    void Reset() { step_ = 0; }
    // The step the last pause was drawn from (0 after a success).
    int StepMs() const { return step_; }

private:
    int first_ = FirstStepMs;
    int last_ = LastStepMs;
    int step_ = 0;
};
