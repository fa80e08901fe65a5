#pragma once
// Waiting for the archive's answers, and reading its file directly, for the archive's tests.

#include "archive/uMessageArchive.h"
#include "core/uLog.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <optional>

namespace archive_test {

// Runs the event loop until `done` or the timeout; whether `done` came true.
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 20000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Whether the file opened (Ready's value), or nothing when it did not answer in time.
inline std::optional<bool> WaitReady(TMessageArchive& archive) {
    std::optional<bool> ready;
    QObject::connect(&archive, &TMessageArchive::Ready, &archive, [&](bool ok) { ready = ok; });
    WaitFor([&] { return ready.has_value(); });
    return ready;
}

// Everything queued so far is committed.
inline bool Settle(TMessageArchive& archive, int timeoutMs = 20000) {
    bool done = false;
    QMetaObject::Connection c =
        QObject::connect(&archive, &TMessageArchive::Flushed, &archive, [&](int) { done = true; });
    archive.Flush();
    const bool ok = WaitFor([&] { return done; }, timeoutMs);
    QObject::disconnect(c);
    return ok;
}

inline QList<TArchiveHit> SearchNow(TMessageArchive& archive, const QString& query, qint32 contactId = -1,
                                    int limit = 100) {
    std::optional<QList<TArchiveHit>> answer;
    int ticket = -1;
    QMetaObject::Connection c = QObject::connect(&archive, &TMessageArchive::Found, &archive,
                                                 [&](int t, const QList<TArchiveHit>& hits) {
                                                     if (t == ticket)
                                                         answer = hits;
                                                 });
    ticket = archive.Search(query, contactId, limit);
    WaitFor([&] { return answer.has_value(); });
    QObject::disconnect(c);
    return answer.value_or(QList<TArchiveHit>());
}

inline QList<TArchivedMessage> LoadNow(TMessageArchive& archive, qint32 contactId, int limit = 1000) {
    std::optional<QList<TArchivedMessage>> answer;
    int ticket = -1;
    QMetaObject::Connection c = QObject::connect(&archive, &TMessageArchive::ConversationLoaded, &archive,
                                                 [&](int t, const QList<TArchivedMessage>& messages) {
                                                     if (t == ticket)
                                                         answer = messages;
                                                 });
    ticket = archive.LoadConversation(contactId, limit);
    WaitFor([&] { return answer.has_value(); });
    QObject::disconnect(c);
    return answer.value_or(QList<TArchivedMessage>());
}

inline TArchivedMessage Message(qint32 id, qint32 contact, qint32 time, const QString& text,
                                bool outbox = false, bool unread = false) {
    TArchivedMessage m;
    m.MessageID = id;
    m.ContactID = contact;
    m.Time = time;
    m.Text = text;
    m.Outbox = outbox;
    m.Unread = unread;
    return m;
}

// "id contact time in|out read|unread text", one line per message: easy to compare in a table.
inline QString Line(const TArchivedMessage& m) {
    return QStringLiteral("%1 %2 %3 %4 %5 %6")
        .arg(m.MessageID)
        .arg(m.ContactID)
        .arg(m.Time)
        .arg(m.Outbox ? QStringLiteral("out") : QStringLiteral("in"),
             m.Unread ? QStringLiteral("unread") : QStringLiteral("read"), m.Text);
}

inline QStringList Lines(const QList<TArchivedMessage>& messages) {
    QStringList lines;
    for (const TArchivedMessage& m : messages)
        lines << Line(m);
    return lines;
}

// Runs one statement on the file through a connection of the test's own; the first column of
// every answer row.
inline QStringList Query(const QString& path, const QString& sql) {
    QStringList rows;
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql)) {
                while (q.next())
                    rows << q.value(0).toString();
            } else {
                rows << QStringLiteral("error: ") + q.lastError().text();
            }
        } else {
            rows << QStringLiteral("error: ") + db.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

// A connection of the test's own that holds the file the way another program would: `statements`
// run at once (for example "BEGIN IMMEDIATE" for the write lock), and the hold ends with Release
// or when it goes.
class TFileHolder {
public:
    TFileHolder(const QString& path, const QStringList& statements) : name_(QUuid::createUuid().toString()) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        ok_ = db.open();
        for (const QString& sql : statements) {
            QSqlQuery q(db);
            ok_ = ok_ && q.exec(sql);
            if (!ok_)
                error_ = sql + QStringLiteral(": ") + q.lastError().text();
            while (q.next()) {
            }
        }
    }
    ~TFileHolder() { Release(); }
    TFileHolder(const TFileHolder&) = delete;
    TFileHolder& operator=(const TFileHolder&) = delete;
    bool IsHolding() const { return ok_; }
    QString Error() const { return error_; }
    void Release() {
        if (name_.isEmpty())
            return;
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
        name_.clear();
    }

private:
    QString name_;
    bool ok_ = false;
    QString error_;
};

inline int CountRows(const QString& path, const QString& where = QStringLiteral("1")) {
    return Query(path, QStringLiteral("SELECT count(*) FROM messages WHERE ") + where).value(0).toInt();
}

// The trace's lines while it lives.
struct TTraceCatcher : ILogSink {
    QStringList lines;
    TTraceCatcher() { SetLogSink(this); }
    ~TTraceCatcher() override { SetLogSink(nullptr); }
    void AppendLogLine(const QString&, const QString& text) override { lines << text; }
    bool Has(const QString& part) const { return lines.join(u'\n').contains(part); }
};

} // namespace archive_test
