#include "app/uHistorySync.h"

#include "archive/uArchiveRecorder.h"
#include "core/uLog.h"
#include "core/uMessageCore.h"
#include "core/uUserCore.h"
#include "service/ApiCore.h"
#include "service/uApiRequest.h"
#include "service/uCallbackHttp.h"
#include "service/uJson.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcHistorySync, "taq.archive.sync")

THistorySync::THistorySync(TApiCore& api, TMessageArchive& archive, QObject* parent)
    : QObject(parent), api_(api), archive_(archive), retry_(new QTimer(this)) {
    retry_->setSingleShot(true);
    connect(retry_, &QTimer::timeout, this, &THistorySync::AskNext);
    connect(&archive_, &TMessageArchive::ReachLoaded, this, &THistorySync::ReachLoaded);
    connect(&archive_, &TMessageArchive::Flushed, this, &THistorySync::Flushed);
    // A file that could not be read yet is asked again once it opens.
    connect(&archive_, &TMessageArchive::Ready, this, [this](bool ok) {
        if (ok && !loaded_)
            reachTicket_ = archive_.LoadReach();
    });
    reachTicket_ = archive_.LoadReach();
}

THistorySync::~THistorySync() {
    delete request_.data();
}

bool THistorySync::IsWhole(qint32 contactId) const {
    const auto at = index_.constFind(contactId);
    return at != index_.constEnd() && conversations_[*at].whole;
}

QString THistorySync::ProgressText() const {
    if (!loaded_ || Finished())
        return QString();
    return QStringLiteral("История: загружено %1 из %2 бесед").arg(done_).arg(Total());
}

void THistorySync::Add(qint32 uid, qint32 held, bool whole, qint32 newest) {
    if (uid <= 0 || uid == api_.OwnMemberId())
        return; // no conversation the service pages (a community's, or the user's own)
    const auto at = index_.constFind(uid);
    if (at != index_.constEnd()) {
        conversations_[*at].newest = std::max(conversations_[*at].newest, newest);
        return;
    }
    index_.insert(uid, conversations_.size());
    conversations_.push_back({uid, std::max(0, held), whole, newest});
    if (whole)
        ++done_;
}

void THistorySync::TakeContacts() {
    const int before = Total();
    const auto take = [this](const TUserList* list, bool friendsOnly) {
        if (!list)
            return;
        for (TUser* contact : *list) {
            if (friendsOnly && !contact->Friend() && contact->Messages.Count() == 0)
                continue;
            const qint32 newest =
                contact->Messages.Count() > 0 ? TArchiveRecorder::Copy(*contact->Messages.Last()).Time : 0;
            Add(contact->ID(), 0, false, newest);
        }
    };
    take(AllUsers(), true);
    take(UnreadUsers(), false);
    if (Total() != before)
        emit Progress();
}

void THistorySync::ReachLoaded(int ticket, bool ok, const QList<TConversationReach>& reaches) {
    if (ticket != reachTicket_ || loaded_)
        return;
    reachTicket_ = -1;
    if (!ok)
        return; // asked again when the file opens
    loaded_ = true;
    for (const TConversationReach& r : reaches)
        Add(r.ContactID, r.Held, r.Whole, r.Newest);
    emit Progress();
    AskNext();
}

void THistorySync::AskNext() {
    if (!loaded_ || request_ || flushTicket_ != -1)
        return;
    TakeContacts();
    // The most recently active of those not held whole; the first listed among equals.
    const TConversation* next = nullptr;
    for (const TConversation& c : conversations_) {
        if (!c.whole && (!next || c.newest > next->newest))
            next = &c;
    }
    if (!next) {
        qCInfo(lcHistorySync) << "every conversation is held whole:" << Total();
        return;
    }
    const qint32 uid = next->uid;
    request_ = api_.BackgroundHistoryPages(uid, next->held, PageSize, PagesPerRequest);
    request_->OnComplete = [this, uid](THttpReq* r) { Answered(uid, r->ResponseBytes()); };
}

void THistorySync::Answered(qint32 uid, const QByteArray& body) {
    request_ = nullptr;
    const auto at = index_.constFind(uid);
    if (at == index_.constEnd())
        return;
    TConversation& c = conversations_[*at];
    QJsonDocument doc;
    const QJsonValue response =
        ReadApiAnswer(body, doc) ? JsonPath(doc, QStringLiteral("response")) : QJsonValue();
    const int came = TApiCore::LeadingHistoryPages(response, PagesPerRequest);
    if (came == 0) {
        RetryLater();
        return;
    }
    backoff_.Reset();
    const qint32 own = api_.OwnMemberId();
    const QJsonObject pages = response.toObject();
    qint32 held = c.held;
    bool whole = false;
    for (int i = 0; i < came && !whole; ++i) {
        const QJsonArray page = pages.value(QStringLiteral("page%1").arg(i)).toArray();
        int messages = 0;
        for (const QJsonValue& v : page) {
            if (!v.isObject())
                continue;
            archive_.Store(TArchiveRecorder::Copy(*TApiCore::HistoryMessage(v.toObject(), uid, own)));
            ++messages;
        }
        held += messages;
        const qint64 total = page.isEmpty() || page.first().isObject() ? -1 : JsonInteger(page.first());
        // A short page is the conversation's start.
        whole = messages < PageSize || (total >= 0 && held >= total);
    }
    c.held = held;
    if (whole) {
        c.whole = true;
        ++done_;
        emit Progress();
    }
    archive_.SetReach(uid, c.held, c.whole);
    // The next request waits until this one is in the file: what waits in memory stays small,
    // and a reach is never kept for messages a full disk lost.
    flushTicket_ = archive_.Flush();
}

void THistorySync::Flushed(int ticket) {
    if (ticket != flushTicket_)
        return;
    flushTicket_ = -1;
    AskNext();
}

void THistorySync::RetryLater() {
    const int delay = backoff_.NextDelayMs();
    qCInfo(lcHistorySync) << "a history request failed; again in" << delay << "ms";
    retry_->start(delay);
}
