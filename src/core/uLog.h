#pragma once
#include <QString>

// The single diagnostic trace. Lines reach the log window when one is open; without it a call
// costs nothing and never blocks. Never pass a secret (password, session secret, cookie) here.
void Log(const QString& text);

// What the log window offers the trace: append one line made of the bold prefix and the text.
class ILogSink {
public:
    virtual ~ILogSink() = default;
    virtual void AppendLogLine(const QString& prefix, const QString& text) = 0;
};

// The process-wide log window slot (empty at start).
void SetLogSink(ILogSink* sink);
ILogSink* LogSink();
