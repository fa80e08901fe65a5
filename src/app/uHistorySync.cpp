#include "app/uHistorySync.h"

#include "archive/uArchiveRecorder.h"
#include "core/uLog.h"
#include "core/uMessageCore.h"
#include "core/uUserCore.h"
#include "service/ApiCore.h"
#include "service/uApiRequest.h"
#include "service/uCallbackHttp.h"
#include "service/uJson.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSet>
#include <QTimer>

#include <algorithm>

// How long each answer took on the main thread is told only when asked for (the benchmark does).
Q_LOGGING_CATEGORY(lcHistorySync, "taq.archive.sync", QtInfoMsg)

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
    // The most recently active of those not held whole first; the first listed among equals.
    std::vector<const TConversation*> order;
    for (const TConversation& c : conversations_) {
        if (!c.whole)
            order.push_back(&c);
    }
    if (order.empty()) {
        qCInfo(lcHistorySync) << "every conversation is held whole:" << Total();
        return;
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const TConversation* a, const TConversation* b) { return a->newest > b->newest; });
    asked_.clear();
    TExecuteCommand code;
    for (const TConversation* c : order) {
        const int left = PagesPerRequest - int(asked_.size());
        if (left == 0)
            break;
        const qint64 lacking = c->total < 0 ? PageSize : c->total - c->held;
        const int pages =
            int(std::min<qint64>(left, std::max<qint64>(1, (lacking + PageSize - 1) / PageSize)));
        for (int i = 0; i < pages; ++i) {
            const TPage page{c->uid, c->held + i * PageSize};
            AddCommand(code, QStringLiteral("p%1").arg(asked_.size()), QStringLiteral("messages.getHistory"),
                       {QStringLiteral("uid=%1").arg(page.uid), QStringLiteral("offset=%1").arg(page.offset),
                        QStringLiteral("count=%1").arg(PageSize)});
            asked_.push_back(page);
        }
    }
    ++requests_;
    request_ = api_.BackgroundCall(QStringLiteral("execute"), {FinishCode(code)});
    request_->OnComplete = [this](THttpReq* r) { Answered(r->ResponseBytes()); };
}

void THistorySync::Answered(const QByteArray& body) {
    request_ = nullptr;
    QElapsedTimer turn;
    turn.start();
    QJsonDocument doc;
    const QJsonObject pages =
        (ReadApiAnswer(body, doc) ? JsonPath(doc, QStringLiteral("response")) : QJsonValue()).toObject();
    const qint32 own = api_.OwnMemberId();
    // A conversation's pages are filed in order up to the first that did not come (a call that
    // failed inside the request has no array) or its start: what is held stays one run back from
    // the newest message.
    QSet<qint32> stopped;
    std::vector<qint32> touched;
    for (std::size_t i = 0; i < asked_.size(); ++i) {
        const TPage& asked = asked_[i];
        const auto at = index_.constFind(asked.uid);
        if (at == index_.constEnd() || stopped.contains(asked.uid))
            continue;
        TConversation& c = conversations_[*at];
        const QJsonValue value = pages.value(QStringLiteral("p%1").arg(i));
        if (!value.isArray() || asked.offset != c.held) {
            stopped.insert(asked.uid);
            continue;
        }
        const QJsonArray page = value.toArray();
        int messages = 0;
        for (const QJsonValue& v : page) {
            if (!v.isObject())
                continue;
            archive_.Store(TArchiveRecorder::Copy(*TApiCore::HistoryMessage(v.toObject(), asked.uid, own)));
            ++messages;
        }
        c.held += messages;
        if (!page.isEmpty() && !page.first().isObject())
            c.total = JsonInteger(page.first());
        if (touched.empty() || touched.back() != asked.uid)
            touched.push_back(asked.uid);
        // A short page is the conversation's start.
        if (messages < PageSize || (c.total >= 0 && c.held >= c.total)) {
            c.whole = true;
            ++done_;
            stopped.insert(asked.uid);
        }
    }
    asked_.clear();
    if (touched.empty()) {
        RetryLater();
        return;
    }
    backoff_.Reset();
    for (qint32 uid : touched) {
        const TConversation& c = conversations_[index_.value(uid)];
        archive_.SetReach(uid, c.held, c.whole);
    }
    emit Progress();
    qCDebug(lcHistorySync) << "answer filed in" << turn.elapsed() << "ms";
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
