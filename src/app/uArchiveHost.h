#pragma once
// The local message archive of the signed-in account, kept while the setting "KeepArchive" is
// on: the archive and its recorder on the controller come into being once the account's id is
// known (signed in) and go when the account is forgotten or the setting is turned off.
// Turning it off also deletes the files; "Очистить историю на компьютере" empties them. A lost
// connection keeps the archive open, so the history windows can read it offline; and before the
// first sign-in of a run the archive of the account that signed in last is open (its id is
// remembered in the folder), so they can read it when the program starts without a connection.
// While signed in and the setting "LoadWholeHistory" is on, a THistorySync fills the archive
// with the whole history of every conversation (started anew at each sign-in; off stops it;
// so does clearing the history, until the setting is turned on again).

#include <QString>

#include <functional>
#include <memory>

class TApiCore;
class TArchiveRecorder;
class TCoreControl;
class THistorySync;
class TfrmMain;
class TMessageArchive;
class TOptionsB;

class TArchiveHost {
public:
    // folder: where the archives live (one database per account); keep: the setting, followed
    // from here on (null: always kept). Opens the archive of the account that signed in last.
    // wholeHistory: the setting of filling the archive (null: always on).
    TArchiveHost(TCoreControl& control, QString folder, TOptionsB* keep, TOptionsB* wholeHistory = nullptr);
    // Closes the archive (what is queued is written first); the files stay.
    ~TArchiveHost();
    TArchiveHost(const TArchiveHost&) = delete;
    TArchiveHost& operator=(const TArchiveHost&) = delete;

    // The signed-in account (each time the connection comes online): opens its archive while
    // the setting is on; another account's archive is closed first.
    void SignedIn(qint32 accountId);
    // The account was forgotten (change of account): its archive closes, its files stay, and
    // it is no longer opened before signing in.
    void SignedOut();
    // Empties the history kept on this computer: the open archive, and every archive file of
    // the folder when none is open. The filling stops until the setting is turned on again.
    void ClearAll();

    // The service client the whole history is fetched through (null: it is not fetched).
    void SetApi(TApiCore* api) { api_ = api; }

    // The open archive (null: none).
    TMessageArchive* Archive() const { return archive_.get(); }
    // The filling of the archive while it runs (null: none).
    THistorySync* Sync() const { return sync_.get(); }
    // Runs whenever the filling's progress changes, or it starts or stops.
    std::function<void()> OnSyncProgress;
    qint32 AccountId() const { return accountId_; }
    QString Folder() const { return folder_; }

private:
    void Open();
    void Close();
    void KeepChanged(bool keep);
    // Starts the filling anew when it may run (signed in, archive open, setting on), or stops it.
    void RestartSync();
    void StopSync();
    // Deletes the archive files of the folder (every account's); none may be open.
    void RemoveAllFiles();
    // The account that signed in last (0: none), kept in the folder.
    qint32 ReadLastAccount() const;
    void WriteLastAccount(qint32 accountId);

    TCoreControl& control_;
    QString folder_;
    TOptionsB* keep_;
    TOptionsB* wholeHistory_;
    TApiCore* api_ = nullptr;
    qint32 accountId_ = 0;
    bool signedIn_ = false; // signed in this run (the archive may be open before)
    bool syncHeld_ = false; // the history was cleared: not filled again until the setting is turned on
    std::unique_ptr<TMessageArchive> archive_;
    std::unique_ptr<TArchiveRecorder> recorder_; // goes before the archive it writes to
    std::unique_ptr<THistorySync> sync_;         // so does this
};

// Connects the host with the main window: signing in and forgetting the account open and close
// the archive, and the windows (history, search) reach it through the chats' services.
// Unwire before the host goes.
void WireArchive(TArchiveHost& host, TfrmMain& main);
void UnwireArchive(TfrmMain& main);
