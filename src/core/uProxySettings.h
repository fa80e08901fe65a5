#pragma once
#include <QString>

#include <functional>

// The process-wide proxy record. Only the settings object's proxy options write it (on the
// main thread); every HTTP client reads it, on any thread, so readers get a copy taken under
// the record's lock and never see a half-written value.
struct TProxySettings {
    bool enabled = false;
    QString host;
    int port = 0;
    bool authenticate = false;
    bool ntlm = false;
    QString user;
    QString password;
};

// A consistent copy of the record.
TProxySettings ProxySettings();
// Changes the record in one step.
void ChangeProxySettings(const std::function<void(TProxySettings&)>& change);
