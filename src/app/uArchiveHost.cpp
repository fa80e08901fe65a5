#include "app/uArchiveHost.h"

#include "archive/uArchiveRecorder.h"
#include "archive/uMessageArchive.h"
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

TArchiveHost::TArchiveHost(TCoreControl& control, QString folder, TOptionsB* keep)
    : control_(control), folder_(std::move(folder)), keep_(keep) {
    accountId_ = ReadLastAccount();
    // Called at once: with the setting off, files left from before (a crash) go now.
    if (keep_)
        keep_->Subscribe(this, [this](const bool& on) { KeepChanged(on); });
    else
        Open();
}

TArchiveHost::~TArchiveHost() {
    if (keep_)
        keep_->Unsubscribe(this);
    Close();
}

void TArchiveHost::SignedIn(qint32 accountId) {
    if (accountId <= 0)
        return;
    if (accountId != accountId_)
        Close();
    accountId_ = accountId;
    Open();
}

void TArchiveHost::SignedOut() {
    Close();
    accountId_ = 0;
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
    recorder_.reset();
    archive_.reset();
}

void TArchiveHost::KeepChanged(bool keep) {
    if (keep) {
        Open();
        return;
    }
    // Nothing more is written, and what was kept goes.
    Close();
    RemoveAllFiles();
}

void TArchiveHost::ClearAll() {
    if (archive_)
        archive_->Clear();
    else
        RemoveAllFiles();
}

void TArchiveHost::RemoveAllFiles() {
    if (accountId_ > 0)
        TMessageArchive::RemoveFiles(folder_, accountId_);
    // The folder is the archive's alone: what other accounts kept there goes as well.
    QDir folder(folder_);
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
    const qint32 id = QString::fromLatin1(file.read(16)).trimmed().toInt(&ok);
    return ok && id > 0 ? id : 0;
}

void TArchiveHost::WriteLastAccount(qint32 accountId) {
    if (ReadLastAccount() == accountId)
        return;
    QSaveFile file(LastAccountFile(folder_));
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::number(accountId)) < 0 || !file.commit())
        qCWarning(lcArchiveHost) << "the last account could not be written";
}

void WireArchive(TArchiveHost& host, TfrmMain& main) {
    main.OnSignedIn = [&host](qint32 accountId) { host.SignedIn(accountId); };
    main.OnSignedOut = [&host] { host.SignedOut(); };
    main.Chats()->Services().ArchiveSource = [&host] { return host.Archive(); };
}

void UnwireArchive(TfrmMain& main) {
    main.OnSignedIn = nullptr;
    main.OnSignedOut = nullptr;
    if (main.Chats())
        main.Chats()->Services().ArchiveSource = nullptr;
}
