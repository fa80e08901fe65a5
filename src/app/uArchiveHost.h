#pragma once
// The local message archive of the signed-in account, kept while the setting "KeepArchive" is
// on: the archive and its recorder on the controller come into being once the account's id is
// known (signed in) and go when the account is forgotten or the setting is turned off.
// Turning it off also deletes the files; "Очистить историю на компьютере" empties them. A lost
// connection keeps the archive open, so the history windows can read it offline; and before the
// first sign-in of a run the archive of the account that signed in last is open (its id is
// remembered in the folder), so they can read it when the program starts without a connection.

#include <QString>

#include <functional>
#include <memory>

class TArchiveRecorder;
class TCoreControl;
class TfrmMain;
class TMessageArchive;
class TOptionsB;

class TArchiveHost {
public:
    // folder: where the archives live (one database per account); keep: the setting, followed
    // from here on (null: always kept). Opens the archive of the account that signed in last.
    TArchiveHost(TCoreControl& control, QString folder, TOptionsB* keep);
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
    // the folder when none is open.
    void ClearAll();

    // The open archive (null: none).
    TMessageArchive* Archive() const { return archive_.get(); }
    qint32 AccountId() const { return accountId_; }
    QString Folder() const { return folder_; }

private:
    void Open();
    void Close();
    void KeepChanged(bool keep);
    // Deletes the archive files of the folder (every account's); none may be open.
    void RemoveAllFiles();
    // The account that signed in last (0: none), kept in the folder.
    qint32 ReadLastAccount() const;
    void WriteLastAccount(qint32 accountId);

    TCoreControl& control_;
    QString folder_;
    TOptionsB* keep_;
    qint32 accountId_ = 0;
    std::unique_ptr<TMessageArchive> archive_;
    std::unique_ptr<TArchiveRecorder> recorder_; // goes before the archive it writes to
};

// Connects the host with the main window: signing in and forgetting the account open and close
// the archive, and the windows (history, search) reach it through the chats' services.
// Unwire before the host goes.
void WireArchive(TArchiveHost& host, TfrmMain& main);
void UnwireArchive(TfrmMain& main);
