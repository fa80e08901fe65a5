#pragma once
// The outbox file of one account ("Outbox<uid>.json" in the data folder): the messages the
// user sent that the service has not confirmed, in the order they were written, with what is
// known of their tries. The outbox writes it after every change and reads it at start.

#include "core/uObjectID.h"

#include <QString>

#include <vector>

struct TOutboxRecord {
    QString Key;         // names the entry for as long as it is kept
    qint32 Contact = 0;  // the recipient
    TTimeStamp Time = 0; // the message's stamp as shown
    QString Text;
    // When (by the service's clock) the earliest try began whose outcome is not known: the
    // service may hold the message since then. 0: no such try.
    TTimeStamp TriedSince = 0;
    int Tries = 0;
    bool Failed = false; // refused for good: not tried again

    bool operator==(const TOutboxRecord&) const = default;
};

QString OutboxFilePath(qint32 account);
bool SaveOutbox(const QString& path, const std::vector<TOutboxRecord>& records);
// One entry's text in the file, and a file made of such texts in order: a writer that keeps
// many entries makes the text of an entry again only when the entry changed.
QByteArray OutboxEntryJson(const TOutboxRecord& record);
bool SaveOutboxEntries(const QString& path, const std::vector<QByteArray>& entries);
// Entries that lack a recipient or a key, or hold values out of range, are skipped; an
// unreadable file is kept aside (see ReadAccountFile) and nothing is read.
std::vector<TOutboxRecord> LoadOutbox(const QString& path);
