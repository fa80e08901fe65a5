#include "uCallbackHttp.h"

#include "core/uCodePage.h"

#include <QFile>
#include <QTimer>

#include <utility>

THttpReq::THttpReq(THTTPFileQueue* queue, TKind kind, const QString& url, const QString& fileName)
    : MaxBodySize(kind == File ? TBodyCap::Picture : TBodyCap::Api), queue_(queue), kind_(kind), url_(url),
      fileName_(fileName) {}

THttpReq::~THttpReq() {
    // Detach first: destroying the client aborts its transfer without a completion.
    client_.reset();
    if (queue_)
        queue_->Forget(this);
}

QString THttpReq::ResponseText() const {
    return client_ ? client_->ResponseText() : QString();
}

QByteArray THttpReq::ResponseBytes() const {
    return client_ ? client_->ResponseBytes() : QByteArray();
}

// The callbacks run from copies: a callback may destroy this request, or its queue, and with
// them the stored callback it is running from.
void THttpReq::Complete() {
    const THttpReqCallback callback =
        OnComplete ? OnComplete : (queue_ ? queue_->DefaultCompletion : nullptr);
    if (callback)
        callback(this);
}

void THttpReq::Fail() {
    const THttpReqCallback callback = OnFail;
    if (callback)
        callback(this);
}

THTTPFileQueue::THTTPFileQueue(QObject* parent) : QObject(parent) {}

THTTPFileQueue::~THTTPFileQueue() {
    maxRunning_ = 0;
    destroying_ = true;
    delete windowTimer_;
    windowTimer_ = nullptr;
    const QSet<THttpReq*> owned = std::exchange(owned_, {});
    for (THttpReq* request : owned)
        delete request;
}

void THTTPFileQueue::SetMaxRunning(int count) {
    maxRunning_ = count;
    Pump();
}

void THTTPFileQueue::SetStartLimit(int n) {
    startLimit_ = qMax(0, n);
    // Starts made under another limit (or none) would otherwise count against this one, with no
    // window running to forget them: the queue would stall for good.
    startedInWindow_ = 0;
    if (startLimit_ == 0) {
        delete windowTimer_;
        windowTimer_ = nullptr;
        Pump();
        return;
    }
    if (!windowTimer_) {
        windowTimer_ = new QTimer(this);
        windowTimer_->setSingleShot(false);
        windowTimer_->setInterval(windowMs_);
        connect(windowTimer_, &QTimer::timeout, this, &THTTPFileQueue::WindowTick);
    }
}

void THTTPFileQueue::SetWindowLength(int ms) {
    windowMs_ = ms;
    if (windowTimer_)
        windowTimer_->setInterval(ms);
}

THttpReq* THTTPFileQueue::NewFileRequest(const QString& url, const QString& fileName,
                                         THttpReqCallback completion) {
    if (const auto queued = queuedFiles_.constFind(fileName); queued != queuedFiles_.cend())
        return queued->first();
    auto* request = new THttpReq(this, THttpReq::File, url, fileName);
    request->OnComplete = std::move(completion);
    owned_.insert(request);
    return request;
}

THttpReq* THTTPFileQueue::NewMemoryRequest(const QString& url) {
    auto* request = new THttpReq(this, THttpReq::Memory, url, QString());
    owned_.insert(request);
    return request;
}

void THTTPFileQueue::Queue(THttpReq* request) {
    if (!request || request->IsRunning())
        return;
    // File requests are found by name rather than by walking the whole queue.
    const bool queued = request->kind_ == THttpReq::File
                            ? queuedFiles_.value(request->fileName_).contains(request)
                            : queue_.contains(request);
    if (queued)
        return;
    queue_.append(request);
    if (request->kind_ == THttpReq::File)
        queuedFiles_[request->fileName_].append(request);
    Pump();
}

THttpReq* THTTPFileQueue::NewFileRequestAndQueue(const QString& url, const QString& fileName,
                                                 THttpReqCallback completion) {
    THttpReq* request = NewFileRequest(url, fileName, std::move(completion));
    Queue(request);
    return request;
}

THttpReq* THTTPFileQueue::NewMemoryRequestAndQueue(const QString& url) {
    THttpReq* request = NewMemoryRequest(url);
    Queue(request);
    return request;
}

void THTTPFileQueue::Pump() {
    // A start may not re-enter here, but a guard keeps a nested call from starting twice.
    if (pumping_)
        return;
    pumping_ = true;
    for (;;) {
        // The first waiting request, or the first background one when nothing else waits.
        THttpReq* next = nullptr;
        THttpReq* background = nullptr;
        for (THttpReq* r : queue_) {
            if (r->IsRunning())
                continue;
            if (!r->Background) {
                next = r;
                break;
            }
            if (!background)
                background = r;
        }
        if (!next)
            next = background;
        if (!next || running_.size() >= maxRunning_ || (startLimit_ > 0 && startedInWindow_ >= startLimit_))
            break;
        running_.append(next);
        Start(next);
        ++startedInWindow_;
        if (windowTimer_ && !windowTimer_->isActive())
            windowTimer_->start();
    }
    pumping_ = false;
}

void THTTPFileQueue::WindowTick() {
    startedInWindow_ = 0;
    if (windowTimer_)
        windowTimer_->stop();
    Pump();
}

void THTTPFileQueue::Start(THttpReq* request) {
    request->client_ = std::make_unique<TAsyncHttp>(request->url_);
    TAsyncHttp* client = request->client_.get();
    if (request->kind_ == THttpReq::File)
        client->SetDownloadFile(Folder + request->fileName_ + u'~');
    client->SetBody(request->Body);
    client->SetSingleDelivery(request->SingleDelivery);
    client->SetMaxBodySize(request->MaxBodySize);
    client->StartRequest([this, request](TAsyncHttp*, int errorCode) { RequestDone(request, errorCode); });
    // From a copy, after the start: the callback may destroy the request.
    if (const THttpReqCallback started = request->OnStart)
        started(request);
}

void THTTPFileQueue::RequestDone(THttpReq* request, int errorCode) {
    QPointer<THttpReq> alive(request);
    if (request->kind_ == THttpReq::File) {
        const QString target = Folder + request->fileName_;
        const QString temporary = target + u'~';
        const int status = request->client_->StatusCode();
        if (errorCode != 0 || (status != 200 && status != 206)) {
            QFile::remove(temporary);
            request->Fail();
        } else {
            QFile::remove(target);
            if (QFile::rename(temporary, target)) {
                request->Complete();
            } else {
                QFile::remove(temporary);
                request->Fail();
            }
        }
    } else {
        request->Complete();
    }
    // A callback may have destroyed the request, or the queue with it.
    delete alive.data();
}

void THTTPFileQueue::Forget(THttpReq* request) {
    if (destroying_)
        return;
    owned_.remove(request);
    // A finished request is among the first few queued (they start in queue order), so this
    // search ends early; only a waiting request destroyed unstarted is looked for further.
    if (queue_.removeOne(request) && request->kind_ == THttpReq::File) {
        const auto same = queuedFiles_.find(request->fileName_);
        if (same != queuedFiles_.end() && same->removeOne(request) && same->isEmpty())
            queuedFiles_.erase(same);
    }
    const bool wasRunning = running_.removeOne(request);
    Q_UNUSED(wasRunning);
    if (maxRunning_ > 0)
        Pump();
}
