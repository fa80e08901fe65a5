/*
 * Turns outbox records into one JSON object, a version and an array of messages, and back again.
 * SaveOutbox makes each record's text with OutboxEntryJson and hands the texts to
 * SaveOutboxEntries, which joins them without parsing. LoadOutbox judges each entry by itself, so
 * an unusable one is left out while the others keep their order.
 */
#include "uOutboxFile.h"

#include "control/uAccountFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <limits>

namespace {
constexpr int FileVersion = 1;

// A whole number of the file within min..max; nothing for anything else.
bool ReadNumber(const QJsonValue& v, qint64 min, qint64 max, qint64& out) {
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    // The limits come first because casting a double outside qint64 is undefined. The round trip
    // then rejects fractions: 2.5 becomes 2, which differs. On failure out keeps the caller's
    // value.
    if (d < double(min) || d > double(max) || d != double(qint64(d)))
        return false;
    out = qint64(d);
    return true;
}
} // namespace

QString OutboxFilePath(qint32 account) {
    return AccountFilePath(QStringLiteral("Outbox"), account);
}

QByteArray OutboxEntryJson(const TOutboxRecord& r) {
    // LoadOutbox looks the values up by these same key names, so a renamed key must change in both
    // places.
    return QJsonDocument(QJsonObject{{"key", r.Key},
                                     {"contact", r.Contact},
                                     {"time", r.Time},
                                     {"text", r.Text},
                                     {"tried_since", r.TriedSince},
                                     {"tries", r.Tries},
                                     {"failed", r.Failed}})
        .toJson(QJsonDocument::Compact);
}

bool SaveOutboxEntries(const QString& path, const std::vector<QByteArray>& entries) {
    // The entries go in verbatim, so each must already be a complete JSON object. With no entries
    // the result is {"version":1,"messages":[]}.
    QByteArray json = "{\"version\":" + QByteArray::number(FileVersion) + ",\"messages\":[";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0)
            json += ',';
        json += entries[i];
    }
    json += "]}";
    return WriteAccountFileBytes(path, json);
}

bool SaveOutbox(const QString& path, const std::vector<TOutboxRecord>& records) {
    std::vector<QByteArray> entries;
    entries.reserve(records.size());
    for (const TOutboxRecord& r : records)
        entries.push_back(OutboxEntryJson(r));
    return SaveOutboxEntries(path, entries);
}

std::vector<TOutboxRecord> LoadOutbox(const QString& path) {
    std::vector<TOutboxRecord> records;
    QJsonObject content;
    if (ReadAccountFile(path, content) != TAccountFileRead::Read)
        return records;
    constexpr qint64 minInt = std::numeric_limits<qint32>::min();
    constexpr qint64 maxInt = std::numeric_limits<qint32>::max();
    for (const QJsonValue& v : content.value(QStringLiteral("messages")).toArray()) {
        const QJsonObject o = v.toObject();
        TOutboxRecord r;
        qint64 contact = 0, time = 0, triedSince = 0, tries = 0;
        r.Key = o.value(QStringLiteral("key")).toString();
        // A contact id may be negative but not 0. The text must be present as a string, though an
        // empty one passes.
        if (r.Key.isEmpty() || !o.value(QStringLiteral("text")).isString() ||
            !ReadNumber(o.value(QStringLiteral("contact")), minInt, maxInt, contact) || contact == 0 ||
            !ReadNumber(o.value(QStringLiteral("time")), 0, maxInt, time))
            continue;
        // A try whose start cannot be read may have reached the service any time since the
        // message was written: it is looked for before the message goes again.
        if (!ReadNumber(o.value(QStringLiteral("tried_since")), 0, maxInt, triedSince))
            triedSince = time;
        // The result is ignored on purpose: an unreadable count leaves tries at 0 and does not
        // cost the entry.
        ReadNumber(o.value(QStringLiteral("tries")), 0, maxInt, tries);
        r.Contact = qint32(contact);
        r.Time = TTimeStamp(time);
        r.Text = o.value(QStringLiteral("text")).toString();
        r.TriedSince = TTimeStamp(triedSince);
        r.Tries = int(tries);
        // A missing or non-boolean value reads as false, so the message does not count as refused
        // for good.
        r.Failed = o.value(QStringLiteral("failed")).toBool(false);
        records.push_back(std::move(r));
    }
    return records;
}
