#pragma once
#include <QLocalServer>
#include <QLockFile>
#include <QObject>

#include <functional>
#include <memory>

// One running copy per user and data folder. The first copy holds a lock file in the data
// folder (a lock left by a crashed copy is taken over) and listens on a local socket; a second
// copy asks it to bring its main window forward and then ends.
class TSingleInstance : public QObject {
    Q_OBJECT
public:
    explicit TSingleInstance(const QString& dataFolder);
    ~TSingleInstance() override;

    // True when this is the first copy (the lock is ours and the socket listens).
    bool TryBecomeFirst();
    // Asks the running copy to show its window; true when it answered.
    bool AskRunningCopyToShow(int timeoutMs = 3000);
    // Called in the first copy when a later copy asks it to show its window.
    std::function<void()> onShowRequested;
    void Release();

    QString ServerName() const { return serverName_; }

private:
    void OnNewConnection();
    QString serverName_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
};
