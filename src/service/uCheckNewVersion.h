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
    // How long StopAndWait waits: the check is told to end at once (its request aborted, its
    // wait for the main thread given up), so this only bounds a check that cannot.
    static constexpr int StopWaitMs = 1000;
    // Makes a running check give up and waits for it without running the event loop (at
    // shutdown); a check that ended is released here.
    static void StopAndWait(TCheckNewVersion* check);

    // Shows the notes (on the main thread, modal); the window layer installs the new-version
    // window here.
    static void SetWindowShower(std::function<void(const QString& notes)> shower);

protected:
    void run() override;
};
