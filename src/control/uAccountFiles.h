#pragma once
// Files of the data folder that belong to one account (its outbox, its drafts): JSON objects,
// written atomically and readable by the user only, "<name><uid>.json". And the account that
// signed in last in the folder, so that its files are open before it signs in again (the
// program may start without a connection).

#include <QJsonObject>
#include <QString>

// DataFolder() + name + the account's id + ".json".
QString AccountFilePath(const QString& name, qint32 account);

// Writes the object through a temporary file that replaces the old one only when complete;
// false when it could not be written (logged).
bool WriteAccountFile(const QString& path, const QJsonObject& content);
// The same with the object's text made already.
bool WriteAccountFileBytes(const QString& path, const QByteArray& json);

enum class TAccountFileRead {
    Missing,
    Read,
    Unreadable, // not a JSON object: kept aside as path + ".bad" (".bad.1", ...), logged
};
// Files larger than this are not ours: they count as unreadable.
inline constexpr qint64 kMaxAccountFileBytes = 64 * 1024 * 1024;
TAccountFileRead ReadAccountFile(const QString& path, QJsonObject& content);

// The account that signed in last in the data folder (0: none known).
qint32 LastAccountId();
void RememberLastAccount(qint32 account);
// The account was forgotten (change of account): no account's files open before signing in.
void ForgetLastAccount();
