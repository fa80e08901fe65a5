#pragma once
#include <QString>

// The process-wide proxy record. Only the settings object's proxy options write it (on the
// main thread); every HTTP client reads it when it is created, on any thread.
struct TProxySettings {
    bool enabled = false;
    QString host;
    int port = 0;
    bool authenticate = false;
    bool ntlm = false;
    QString user;
    QString password;
};

TProxySettings& ProxySettings();
