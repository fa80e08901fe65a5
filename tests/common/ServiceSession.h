#pragma once
// The setting of a test that runs the program's main window against the local service: the
// service started on a world, the program's addresses pointed at it, settings in a scratch
// folder holding one of the world's accounts, and the process-wide lists. Start it from
// initTestCase and stop it from cleanupTestCase.
#include "core/uEndpoints.h"
#include "core/uPaths.h"
#include "DevServer.h"
#include "mainwindow/uMain.h"
#include "ProcessLists.h"
#include "settings/uOptions.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>

struct TServiceSession {
    TDevServer server;
    QTemporaryDir dir;
    std::unique_ptr<TOptions> options;
    std::unique_ptr<TProcessLists> lists;

    // world: a world file; empty for the service's own test world.
    bool Start(const QString& login, const QString& password, const QString& world = QString()) {
        if (!server.Start({}, world))
            return false;
        saved_ = Endpoints();
        Endpoints() = server.ClientEndpoints();
        TfrmMain::StartUpdateCheck = false;
        options = std::make_unique<TOptions>(dir.path());
        options->FixDefaults();
        options->Account.Login = login;
        options->Account.Password = password;
        SetOptions(options.get());
        QDir().mkpath(DataFolder() + QStringLiteral("Image"));
        lists = std::make_unique<TProcessLists>();
        return true;
    }
    bool Stop() {
        lists.reset();
        SetOptions(nullptr);
        Endpoints() = saved_;
        return server.Stop();
    }

private:
    TEndpoints saved_;
};
