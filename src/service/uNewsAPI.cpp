/*
 * Builds the feed requests, and files their answers in the core control. Each request's completion
 * handler passes the response bytes to its own answer method, which digs out the JSON part it
 * needs and hands arrays to ReadStatuses. Three values are shared by all paths: the offset for the
 * next page, the newest timestamp seen, and the flag that ends paging. A poll moves the offset by
 * what it read, a page by a fixed step.
 */
#include "uNewsAPI.h"

#include "control/uCoreControl.h"
#include "service/ApiCore.h"
#include "service/uApiRequest.h"
#include "service/uCallbackHttp.h"
#include "service/uJson.h"
#include "service/uTextUtils.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

TNewsAPI::~TNewsAPI() = default;

THttpReq* TNewsAPI::PollNewer() {
    if (core_->State() != TApiCore::StateOnline)
        return nullptr;
    // With a newest time of 1000 the call carries timestamp=1001; before anything was read it
    // carries 1.
    THttpReq* request = core_->Call(QStringLiteral("activity.getNews"),
                                    {QStringLiteral("timestamp=%1").arg(newestTime_ + 1)});
    request->OnComplete = [this](THttpReq* r) { PollAnswer(r->ResponseBytes()); };
    return request;
}

THttpReq* TNewsAPI::Refresh() {
    if (core_->State() != TApiCore::StateOnline)
        return nullptr;
    TExecuteCommand code;
    // RefreshAnswer looks the results up by these names, so a renamed command must be renamed
    // there too.
    AddCommand(code, QStringLiteral("news"), QStringLiteral("activity.getNews"),
               {QStringLiteral("count=%1").arg(PageSize), QStringLiteral("offset=%1").arg(offset_)});
    AddCommand(code, QStringLiteral("selfnews"), QStringLiteral("activity.get"), {});
    AddCommand(code, QStringLiteral("status"), QStringLiteral("status.get"), {});
    THttpReq* request = core_->Call(QStringLiteral("execute"), {FinishCode(code)});
    request->OnComplete = [this](THttpReq* r) { RefreshAnswer(r->ResponseBytes()); };
    return request;
}

THttpReq* TNewsAPI::OlderPage() {
    if (pending_ || endReached_)
        return nullptr;
    pending_ = core_->Call(QStringLiteral("activity.getNews"),
                           {QStringLiteral("count=%1").arg(PageSize), QStringLiteral("offset=%1").arg(offset_)});
    pending_->OnComplete = [this](THttpReq* r) { OlderAnswer(r->ResponseBytes()); };
    return pending_;
}

// Every answer, whatever it asked for, clears the pending older-page request first.
void TNewsAPI::PollAnswer(const QByteArray& body) {
    pending_ = nullptr;
    QJsonDocument doc;
    if (!ReadApiAnswer(body, doc))
        return;
    // Newer statuses push the older ones further back: at offset 20, three new ones make it 23, so
    // the next older page does not repeat entries.
    offset_ += ReadStatuses(JsonPath(doc, QStringLiteral("response")));
}

void TNewsAPI::RefreshAnswer(const QByteArray& body) {
    pending_ = nullptr;
    QJsonDocument doc;
    if (!ReadApiAnswer(body, doc))
        return;
    ReadOwnStatus(JsonPath(doc, QStringLiteral("response.selfnews")));
    const QJsonValue news = JsonPath(doc, QStringLiteral("response.news"));
    ReadPage(JsonPresent(news) ? news : JsonPath(doc, QStringLiteral("response")));
}

void TNewsAPI::OlderAnswer(const QByteArray& body) {
    pending_ = nullptr;
    QJsonDocument doc;
    if (!ReadApiAnswer(body, doc))
        return;
    ReadPage(JsonPath(doc, QStringLiteral("response")));
}

void TNewsAPI::ReadPage(const QJsonValue& value) {
    if (!JsonPresent(value))
        return;
    // Entries without text are not counted, so a page made up only of those ends the paging as
    // well. Nothing in the class clears the flag again.
    if (ReadStatuses(value) == 0)
        endReached_ = true;
    offset_ += PageSize;
}

int TNewsAPI::ReadStatuses(const QJsonValue& value) {
    if (!value.isArray())
        return 0;
    TCoreControl* control = core_->Control();
    int count = 0;
    for (const QJsonValue& v : value.toArray()) {
        if (!v.isObject())
            continue;
        const QJsonObject o = v.toObject();
        const QString text = o.value(QStringLiteral("text")).toString();
        if (text.isEmpty())
            continue;
        const qint64 time = JsonInteger(o.value(QStringLiteral("timestamp")));
        control->AddFeedStatus(qint32(JsonInteger(o.value(QStringLiteral("uid")))), DecodeEntities(text),
                               TTimeStamp(time));
        // Older pages pass through here too; the maximum keeps them, and a missing timestamp read
        // as 0, from moving the poll's starting point back.
        newestTime_ = std::max(newestTime_, time);
        ++count;
    }
    // Called once after the whole array is filed, and not at all when nothing was read.
    if (count > 0 && control->OnStatusesAdded)
        control->OnStatusesAdded();
    return count;
}

void TNewsAPI::ReadOwnStatus(const QJsonValue& value) {
    if (!value.isObject())
        return;
    const QJsonObject o = value.toObject();
    // A missing id or an id of -1 files no own status.
    if (!o.contains(QStringLiteral("id")) || JsonInteger(o.value(QStringLiteral("id"))) == -1)
        return;
    core_->Control()->FindOrCreateStatus(core_->OwnMemberId(),
                                         DecodeEntities(o.value(QStringLiteral("activity")).toString()),
                                         TTimeStamp(JsonInteger(o.value(QStringLiteral("time")))));
}
