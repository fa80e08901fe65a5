#pragma once
#include <QString>

#include <memory>

class Service;

// The four listening sockets on 127.0.0.1: site, login and API hosts (each serving every path
// of the service, so one base URL works too) and the control endpoint.
class HttpServers {
public:
    explicit HttpServers(Service& service);
    ~HttpServers();

    // basePort 0: four free ports; otherwise basePort .. basePort + 3. Returns an error text.
    QString start(int basePort);
    void stop();

    int sitePort() const;
    int loginPort() const;
    int apiPort() const;
    int controlPort() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
