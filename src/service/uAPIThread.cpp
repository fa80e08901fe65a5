#include "uAPIThread.h"

#include "control/uCoreControl.h"
#include "core/uLog.h"
#include "core/uMainThread.h"
#include "service/ApiCore.h"
#include "service/AsyncHttp.h"
#include "service/uApiRequest.h"
#include "service/uJson.h"
#include "core/uRetryBackoff.h"
#include "service/uTextUtils.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QMutexLocker>

#include <limits>

namespace {
QString JsonText(const QJsonArray& update) {
    return QString::fromUtf8(QJsonDocument(update).toJson(QJsonDocument::Compact));
}

const QString spamText = QStringLiteral("Spam! Spam! Spam! >.<");
} // namespace

TAPIThread::TAPIThread(TApiCore* core) : core_(core) {}

TAPIThread::~TAPIThread() {
    Terminate();
    wait();
}

void TAPIThread::Terminate() {
    terminate_ = true;
    TAsyncHttp::InterruptThread(this);
}

bool TAPIThread::Polling() const {
    // The core is not looked at once the thread is to end: it may be going away.
    return !terminate_ && core_->State() == TApiCore::StateOnline;
}

void TAPIThread::Pause(int ms) {
    const QDeadlineTimer until(ms);
    while (!until.hasExpired() && Polling())
        msleep(10);
}

qint64 TAPIThread::Ts() const {
    QMutexLocker lock(&recordLock_);
    return ts_;
}

void TAPIThread::FillServerRecord(const QJsonValue& answer) {
    const QJsonObject o = answer.toObject();
    {
        QMutexLocker lock(&recordLock_);
        key_ = o.value(QStringLiteral("key")).toString();
        server_ = o.value(QStringLiteral("server")).toString();
        // A later server keeps the time stamp already reached, so no update is lost.
        if (ts_ == 0)
            ts_ = JsonInteger(o.value(QStringLiteral("ts")));
    }
    needsServer_ = false;
}

QString TAPIThread::PollUrl() const {
    QMutexLocker lock(&recordLock_);
    // The service names its server without a scheme; a local service may give one.
    const QString base = server_.contains(QStringLiteral("://")) ? server_ : QStringLiteral("http://") + server_;
    return QStringLiteral("%1?act=a_check&key=%2&ts=%3&wait=%4")
        .arg(base, QString::fromLatin1(UrlEncode(key_.toUtf8())))
        .arg(ts_)
        .arg(PollWaitSeconds);
}

void TAPIThread::RequestNewServer() {
    needsServer_ = true;
    TApiCore* core = core_;
    QMetaObject::invokeMethod(core, [core] { core->LongPollServer(); }, Qt::QueuedConnection);
}

void TAPIThread::run() {
    TAsyncHttp http;
    http.SetTimeout((PollWaitSeconds + 5) * 1000);
    TRetryBackoff backoff;
    bool failedBefore = false; // the previous cycle failed too
    while (Polling()) {
        if (needsServer_) {
            msleep(10);
            continue;
        }
        http.SetUrl(PollUrl());
        const THttpResult result = http.GetText();
        if (terminate_)
            break;
        QString error;
        if (!result.ok)
            error = result.errorText.isEmpty() ? QStringLiteral("HTTP %1 %2").arg(result.status).arg(result.reason)
                                               : result.errorText;
        else if (!HandleAnswer(http.ResponseBytes()))
            error = QStringLiteral("Ответ long poll не прочитан");
        if (error.isEmpty() && !needsServer_) {
            failedBefore = false;
            backoff.Reset();
            continue;
        }
        if (!error.isEmpty())
            Log(error);
        // One failure after a working poll asks for a new server at once; failures that go on
        // wait longer and longer, so a broken server is not asked several times a second.
        needsServer_ = true;
        if (failedBefore)
            Pause(backoff.NextDelayMs());
        failedBefore = true;
        if (Polling())
            RequestNewServer();
    }
}

bool TAPIThread::HandleAnswer(const QByteArray& body) {
    QJsonDocument doc;
    if (!ReadApiAnswer(body, doc) || !doc.isObject())
        return false;
    const QJsonObject answer = doc.object();
    if (answer.contains(QStringLiteral("ts"))) {
        QMutexLocker lock(&recordLock_);
        ts_ = JsonInteger(answer.value(QStringLiteral("ts")), ts_);
    }
    for (const QJsonValue& v : answer.value(QStringLiteral("updates")).toArray()) {
        if (!v.isArray())
            continue;
        const QJsonArray update = v.toArray();
        const bool handled = RunInMainThread([&] {
            // An update that lacks an element is skipped; the rest of the answer still counts.
            if (!HandleUpdate(update))
                Log(QStringLiteral("Неполное обновление: ") + JsonText(update));
        });
        if (!handled || terminate_)
            return true; // the thread is ending
    }
    if (answer.contains(QStringLiteral("failed")))
        needsServer_ = true; // the run loop asks for a new one
    if (terminate_)
        return true;
    TApiCore* core = core_;
    QMetaObject::invokeMethod(core, [core] { core->RequestUnknownProfiles(); }, Qt::QueuedConnection);
    return true;
}

bool TAPIThread::HandleUpdate(const QJsonArray& update) {
    if (update.size() < 2)
        return true;
    if (update.size() < 3)
        return false;
    const qint64 code = JsonInteger(update[0]);
    const qint32 id = qint32(JsonInteger(update[1]));
    const qint64 flags = JsonInteger(update[2]);
    TCoreControl* control = core_->Control();
    switch (code) {
    case 1:
    case 2:
        if (flags & FlagUnread)
            control->SetMessageUnreadById(id, true);
        return true;
    case 3:
        if (flags & FlagUnread)
            control->SetMessageUnreadById(id, false);
        return true;
    case 4: {
        if (update.size() < 7)
            return false;
        const qint32 from = qint32(JsonInteger(update[3]));
        const TTimeStamp time = TTimeStamp(JsonInteger(update[4]));
        const QString text = CleanMessageText(update[6].toString());
        if (flags & FlagOutbox) {
            Log(JsonText(update));
            control->ConfirmSent(id, from, text);
        } else {
            auto message = std::make_unique<TMessage>(time, (flags & FlagSpam) ? spamText : text, from);
            message->SetMessageID(id);
            message->SetUnread(true);
            control->AddMessage(std::move(message));
        }
        return true;
    }
    case 8:
    case 9: {
        // The person is named by the negated id; a value whose negation is no person's id (not
        // even representable as one) changes nothing.
        const qint64 negated = JsonInteger(update[1]);
        if (negated < 0 && negated >= -qint64(std::numeric_limits<qint32>::max()))
            control->SetOnlineById(qint32(-negated), code == 8);
        return true;
    }
    default:
        Log(JsonText(update));
        return true;
    }
}
