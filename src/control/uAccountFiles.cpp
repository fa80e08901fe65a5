/*
 * Stores JSON objects in per-account files and, apart from them, the id of one account as plain
 * digits. A caller gets a path from AccountFilePath and passes it to the write and read functions.
 * Nothing is cached between calls, so LastAccountId reads the disk anew.
 */
#include "uAccountFiles.h"

#include "core/uLog.h"
#include "core/uPaths.h"
#include "core/uXmlFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAccountFiles, "taq.files")

namespace {
QString LastAccountPath() {
    return DataFolder() + QStringLiteral("LastAccount");
}
} // namespace

QString AccountFilePath(const QString& name, qint32 account) {
    return DataFolder() + name + QString::number(account) + QStringLiteral(".json");
}

bool WriteAccountFile(const QString& path, const QJsonObject& content) {
    return WriteAccountFileBytes(path, QJsonDocument(content).toJson(QJsonDocument::Compact));
}

// False can also mean that the new content is in place but its permissions could not be set, since
// the write runs first.
bool WriteAccountFileBytes(const QString& path, const QByteArray& json) {
    // What the user wrote is in these files: only the user may read them.
    if (!WriteFileAtomically(path, json) ||
        !QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        qCWarning(lcAccountFiles) << "cannot write" << path;
        return false;
    }
    return true;
}

TAccountFileRead ReadAccountFile(const QString& path, QJsonObject& content) {
    // Emptied first, so Missing and Unreadable leave the caller no stale data.
    content = QJsonObject();
    QFile file(path);
    if (!file.exists())
        return TAccountFileRead::Missing;
    QJsonParseError error{};
    QJsonDocument doc;
    // Checked before reading, so an oversized file is never loaded; doc then stays null and fails
    // isObject() below.
    const bool small = file.size() <= kMaxAccountFileBytes;
    if (small && file.open(QIODevice::ReadOnly))
        doc = QJsonDocument::fromJson(file.readAll(), &error);
    // Windows can refuse to rename a file that is still open.
    file.close();
    if (!doc.isObject()) {
        const QString aside = SetFileAside(path);
        Log(QStringLiteral("%1 не прочитан (%2), сохранён как %3")
                .arg(path, small ? error.errorString() : QStringLiteral("too large"), aside));
        return TAccountFileRead::Unreadable;
    }
    content = doc.object();
    return TAccountFileRead::Read;
}

qint32 LastAccountId() {
    QFile file(LastAccountPath());
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    bool ok = false;
    // "42" with a line break gives 42; "abc", "-5" or a number beyond qint32 gives 0.
    const qint32 id = QString::fromLatin1(file.read(16)).trimmed().toInt(&ok);
    return ok && id > 0 ? id : 0;
}

void RememberLastAccount(qint32 account) {
    // An unchanged id costs a read but no write.
    if (account <= 0 || LastAccountId() == account)
        return;
    if (!WriteFileAtomically(LastAccountPath(), QByteArray::number(account)))
        qCWarning(lcAccountFiles) << "cannot write" << LastAccountPath();
}

void ForgetLastAccount() {
    // With the file gone, LastAccountId cannot open it and returns 0.
    QFile::remove(LastAccountPath());
}
