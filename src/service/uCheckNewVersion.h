#pragma once
// The update check: once per start a worker thread asks the maker's update endpoint for the
// latest version ("/taq.ver": the version on the first line, release notes after it) and, when
// it differs from ours, shows the new-version window on the main thread. Every failure is
// silent; nothing else of the program depends on it.

#include "core/uVersion.h"

#include <QPointer>
#include <QString>
#include <QThread>

#include <functional>
#include <optional>

class TCheckNewVersion : public QThread {
    Q_OBJECT
public:
    // The version this program compares with.
    static QString OwnVersion() { return ProgramVersion(); }

    // The release notes to show, or nothing when the file names our version (or "3") or is empty.
    static std::optional<QString> NotesToShow(const QString& versionFile);

    // Starts a check that frees itself when done.
    static TCheckNewVersion* Start();
    // Makes a running check give up and waits for it (at shutdown).
    static void StopAndWait(TCheckNewVersion* check);

    // Shows the notes (on the main thread, modal); the window layer installs the new-version
    // window here.
    static void SetWindowShower(std::function<void(const QString& notes)> shower);

protected:
    void run() override;
};
