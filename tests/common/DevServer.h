#pragma once
#include "core/uEndpoints.h"
// A taq-devserver run by a test: started on free ports with a world file, its printed lines
// read up to "ready", stopped with SIGTERM. Control calls are made synchronously while the
// event loop keeps running, so a listener thread waiting on the main thread is served.

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

class TDevServer {
public:
    // The program from TAQ_PROGRAM_DIR and, by default, tests/devserver/test-world.json.
    TDevServer() = default;
    ~TDevServer();

    // Starts the service and reads its lines; false when it did not get to "ready".
    bool Start(const QStringList& extraArguments = {}, const QString& worldFile = QString());
    // Stops it; true when it ended normally with exit code 0.
    bool Stop();

    // POSTs a JSON object to a control call ("/message", "/fault", ...). The HTTP status goes
    // to *status when given; the answer is the JSON object (empty when there is none).
    QJsonObject Control(const QString& call, const QJsonObject& arguments = {}, int* status = nullptr);

    static QString DefaultWorld();

    QString site, login, api, update, control;

    // The client's endpoints pointing at this service.
    TEndpoints ClientEndpoints() const {
        TEndpoints e;
        e.site = site;
        e.login = login;
        e.api = api;
        e.update = update;
        return e;
    }

    QStringList accounts; // "LOGIN PASSWORD"

private:
    QProcess process_;
};
