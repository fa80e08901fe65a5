/*
 * Decides when one account's message archive is open, and runs the recorder and the history sync
 * that work on it. The account id comes from the folder at construction or from SignedIn, and Open
 * does nothing without it or with the keep setting off. RestartSync is the one place that creates
 * a sync and checks every condition itself, so callers just call it after a change. WireArchive
 * feeds sign-in events from the main window to the host and passes the sync's progress to the
 * search window.
 */
#include "app/uArchiveHost.h"

#include "app/uHistorySync.h"
#include "archive/uArchiveRecorder.h"
#include "archive/uMessageArchive.h"
#include "conversations/fArchiveSearch.h"
#include "conversations/uChatsHost.h"
#include "core/uOptionsBase.h"
#include "core/uPaths.h"
#include "mainwindow/uMain.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcArchiveHost, "taq.archive.host")

namespace {
QString LastAccountFile(const QString& folder) { return folder + QStringLiteral("/account"); }
} // namespace

TArchiveHost::TArchiveHost(TCoreControl& control, QString folder, TOptionsB* keep, TOptionsB* wholeHistory)
    : control_(control), folder_(std::move(folder)), keep_(keep), wholeHistory_(wholeHistory) {
    // Read before subscribing, because the immediate KeepChanged call needs the id to open the
    // archive or delete its files.
    accountId_ = ReadLastAccount();
    // Called at once: with the setting off, files left from before (a crash) go now.
    if (keep_)
        keep_->Subscribe(this, [this](const bool& on) { KeepChanged(on); });
    else
        Open();
    if (wholeHistory_)
        wholeHistory_->Subscribe(this, [this](const bool& on) {
            // A change of this setting lifts the hold that ClearAll set.
            syncHeld_ = false;
            on ? RestartSync() : StopSync();
        });
}

TArchiveHost::~TArchiveHost() {
    if (wholeHistory_)
        wholeHistory_->Unsubscribe(this);
    if (keep_)
        keep_->Unsubscribe(this);
    Close();
}

void TArchiveHost::RestartSync() {
    StopSync();
    if (!api_ || !archive_ || !signedIn_ || syncHeld_ || (wholeHistory_ && !wholeHistory_->Value()))
        return;
    sync_ = std::make_unique<THistorySync>(*api_, *archive_);
    QObject::connect(sync_.get(), &THistorySync::Progress, [this] {
        if (OnSyncProgress)
            OnSyncProgress();
    });
    if (OnSyncProgress)
        OnSyncProgress();
}

void TArchiveHost::StopSync() {
    if (!sync_)
        return;
    // Reset before the callback, so that Sync() already returns null when the listener asks.
    sync_.reset();
    if (OnSyncProgress)
        OnSyncProgress();
}

void TArchiveHost::SignedIn(qint32 accountId) {
    if (accountId <= 0)
        return;
    // Coming online again with the same id leaves the archive open, and Open then returns early.
    if (accountId != accountId_)
        Close();
    accountId_ = accountId;
    signedIn_ = true;
    Open();
    // Each time online: a request the lost connection dropped is asked again.
    RestartSync();
}

void TArchiveHost::SignedOut() {
    signedIn_ = false;
    Close();
    accountId_ = 0;
    // Without this file ReadLastAccount gives 0 at the next start, so nothing opens before a
    // sign-in.
    QFile::remove(LastAccountFile(folder_));
}

void TArchiveHost::Open() {
    if (archive_ || accountId_ <= 0 || (keep_ && !keep_->Value()))
        return;
    MakePrivateFolder(folder_);
    WriteLastAccount(accountId_);
    archive_ = std::make_unique<TMessageArchive>(folder_, accountId_);
    recorder_ = std::make_unique<TArchiveRecorder>(control_, *archive_);
}

void TArchiveHost::Close() {
    // The sync and the recorder hold references to the archive, so both go before it.
    StopSync();
    recorder_.reset();
    archive_.reset();
}

void TArchiveHost::KeepChanged(bool keep) {
    if (keep) {
        Open();
        RestartSync();
        return;
    }
    // Nothing more is written, and what was kept goes.
    Close();
    RemoveAllFiles();
}

void TArchiveHost::ClearAll() {
    if (archive_) {
        // The archive stays open here, and so does its recorder: new messages are still kept.
        archive_->Clear();
        // The person wants the history off this computer: it is not fetched again behind their
        // back, until they turn the filling on again.
        StopSync();
        syncHeld_ = true;
    } else
        RemoveAllFiles();
}

void TArchiveHost::RemoveAllFiles() {
    if (accountId_ > 0)
        TMessageArchive::RemoveFiles(folder_, accountId_);
    // The folder is the archive's alone: what other accounts kept there goes as well.
    QDir folder(folder_);
    // An empty path means the current directory to QDir, which must not be deleted.
    if (folder_.isEmpty() || !folder.exists())
        return;
    if (!folder.removeRecursively())
        qCWarning(lcArchiveHost) << "the archive folder could not be removed completely";
}

qint32 TArchiveHost::ReadLastAccount() const {
    QFile file(LastAccountFile(folder_));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    bool ok = false;
    // "42" with a line break after it gives 42; text, a negative number or one too large for an
    // int gives 0.
    const qint32 id = QString::fromLatin1(file.read(16)).trimmed().toInt(&ok);
    return ok && id > 0 ? id : 0;
}

void TArchiveHost::WriteLastAccount(qint32 accountId) {
    if (ReadLastAccount() == accountId)
        return;
    // QSaveFile replaces the old file only on commit, so a failed write leaves the earlier id in
    // place.
    QSaveFile file(LastAccountFile(folder_));
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::number(accountId)) < 0 || !file.commit())
        qCWarning(lcArchiveHost) << "the last account could not be written";
}

void WireArchive(TArchiveHost& host, TfrmMain& main) {
    main.OnSignedIn = [&host](qint32 accountId) { host.SignedIn(accountId); };
    main.OnSignedOut = [&host] { host.SignedOut(); };
    main.Chats()->Services().ArchiveSource = [&host] { return host.Archive(); };
    host.SetApi(main.Api());
    host.OnSyncProgress = [&host, &main] {
        const THistorySync* sync = host.Sync();
        main.ArchiveSearch()->SetCoverage(sync ? sync->ProgressText() : QString(), [&host](qint32 contactId) {
            // Asked anew on each call, since RestartSync may have replaced the sync.
            const THistorySync* s = host.Sync();
            if (!s)
                return -1;
            // For one contact the answer is 1 while its history is incomplete or the reach is not
            // loaded, and 0 once whole; otherwise it is the number of unfinished conversations.
            if (contactId > 0)
                return s->Pending() < 0 ? 1 : int(!s->IsWhole(contactId));
            return s->Pending();
        });
    };
}

void UnwireArchive(TfrmMain& main) {
    main.OnSignedIn = nullptr;
    main.OnSignedOut = nullptr;
    main.ArchiveSearch()->SetCoverage(QString(), nullptr);
    if (main.Chats())
        main.Chats()->Services().ArchiveSource = nullptr;
}
