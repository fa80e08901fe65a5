/*
 * Drives an HTTP request from its first hop to a single completion. StartRequest and the
 * synchronous forms meet in Begin, which resets the previous outcome and calls SendHop; the
 * signals of the reply then bring the body through ReadAvailable, and OnFinished either sends the
 * next hop or settles the error code for Finish. The synchronous forms wrap this same path in a
 * nested event loop with an inactivity timer. A locked table of waiting clients, keyed by thread,
 * lets another thread cut such a wait short. A completion may delete the client, so the code that
 * leads to Finish returns without touching members afterwards.
 */
#include "AsyncHttp.h"

#include "core/uCodePage.h"
#include "core/uMainThread.h"
#include "core/uProxySettings.h"
#include "service/uContentDecoder.h"
#include "service/uCookies.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstring>

namespace {
QNetworkProxy ProxyFromSettings() {
    const TProxySettings p = ProxySettings();
    // NoProxy is given explicitly, so a disabled proxy or one without a host means a direct
    // connection and not the application-wide default proxy.
    if (!p.enabled || p.host.isEmpty())
        return QNetworkProxy(QNetworkProxy::NoProxy);
    QNetworkProxy proxy(QNetworkProxy::HttpProxy, p.host, quint16(p.port));
    if (p.authenticate) {
        proxy.setUser(p.user);
        proxy.setPassword(p.password);
    }
    return proxy;
}

// One manager per thread: the main thread's lives as long as the application, a worker's
// until its thread finishes.
QNetworkAccessManager* ThreadManager() {
    // The QPointer turns null when the manager is deleted, so a later call on the same thread
    // builds a new one instead of returning a dangling pointer.
    static thread_local QPointer<QNetworkAccessManager> manager;
    if (manager)
        return manager;
    auto* nam = new QNetworkAccessManager;
    nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QObject::connect(nam, &QNetworkAccessManager::proxyAuthenticationRequired, nam,
                     [](const QNetworkProxy&, QAuthenticator* authenticator) {
                         // Qt answers the scheme the proxy offers (Basic or NTLM); NTLM takes
                         // "DOMAIN\user" as the user name.
                         const TProxySettings p = ProxySettings();
                         // Leaving the authenticator untouched gives Qt no credentials to try, and
                         // the request ends with the proxy's authentication error.
                         if (!p.authenticate)
                             return;
                         authenticator->setUser(p.user);
                         authenticator->setPassword(p.password);
                     });
    if (IsMainThread() && QCoreApplication::instance()) {
        nam->setParent(QCoreApplication::instance());
    } else if (QThread* thread = QThread::currentThread()) {
        // A direct connection runs the deletion inside the ending thread. A queued one would wait
        // for an event loop that has already stopped.
        QObject::connect(
            thread, &QThread::finished, nam, [nam] { delete nam; }, Qt::DirectConnection);
    }
    manager = nam;
    return nam;
}

bool IsRelocation(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Qt reports an HTTP error status as a reply error too; for us an answer that arrived is a
// success of the transport, and the status tells the rest.
bool IsHttpLevelError(QNetworkReply::NetworkError error) {
    // Qt numbers content errors 201 to 299 and server errors 401 to 499: status 404 comes as error
    // 203, status 500 as error 401. ContentReSendError (205) falls in the same range although no
    // answer came, so OnFinished must test for a missing status as well.
    const int e = int(error);
    return e == 0 || error == QNetworkReply::ProxyAuthenticationRequiredError || (e >= 201 && e <= 299) ||
           (e >= 401 && e <= 499);
}

// An address without a scheme, such as a bare host name, is refused too, because its scheme is
// empty.
bool IsWebScheme(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// The synchronous request each worker thread is waiting for, so that a thread asked to end
// can have it aborted at once.
QMutex& SyncLock() {
    static QMutex lock;
    return lock;
}
// Read or change this table only while holding SyncLock: RunSync adds and removes its own entry,
// and InterruptThread looks entries up from other threads.
QHash<QThread*, TAsyncHttp*>& SyncClients() {
    static QHash<QThread*, TAsyncHttp*> clients;
    return clients;
}

// A request body that can be read once only. Qt resends a request whose connection closed
// before the answer began, but only when it can read the body again: this one says it cannot,
// so the request fails (ContentReSendError) instead of going out twice.
class TOnceBody : public QIODevice {
public:
    explicit TOnceBody(QByteArray bytes) : bytes_(std::move(bytes)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    // The base class counts bytes it has already taken through readData into its own buffer.
    // Without that term they would seem to be gone before the reader got them.
    qint64 bytesAvailable() const override { return bytes_.size() - position_ + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 n = std::min(maxSize, qint64(bytes_.size()) - position_);
        if (n <= 0)
            return -1; // all of it was read
        std::memcpy(data, bytes_.constData() + position_, size_t(n));
        position_ += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray bytes_;
    qint64 position_ = 0;
};

constexpr int checkIntervalMs = 1000;
const QString abortedText = QStringLiteral("Request aborted");

QString TooLargeText(qint64 cap) {
    return QStringLiteral("Answer larger than %1 bytes").arg(cap);
}
} // namespace

TAsyncHttp::TAsyncHttp(const QString& url, QObject* parent) : QObject(parent), url_(url) {
    setCookie_ = [](const QString& value, const QString& requestUrl) {
        CookieJar().ReceiveSetCookie(value, requestUrl);
    };
}

TAsyncHttp::~TAsyncHttp() {
    // Dropped first, so nothing below can call back into the owner while the client is being
    // destroyed.
    completion_ = nullptr;
    if (reply_) {
        // abort() can emit finished() during the call, so the reply is disconnected first to keep
        // OnFinished from running on a dying object.
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
    CloseFile(running_);
}

void TAsyncHttp::SetBody(const QString& text) {
    body_ = ToAnsi(text);
}

QString TAsyncHttp::ResponseText() const {
    return FromAnsi(response_);
}

void TAsyncHttp::InterruptThread(QThread* thread) {
    if (!thread)
        return;
    // The flag is raised before the table is searched, and RunSync registers before it reads the
    // flag. Whichever thread comes first, the request is either found here or refused there.
    thread->requestInterruption();
    QMutexLocker lock(&SyncLock());
    if (TAsyncHttp* client = SyncClients().value(thread)) {
        // The abort is queued to the thread the client lives in, since a reply must not be touched
        // from another one. The lock is held while posting, so RunSync cannot unregister and
        // return, letting the client go, in between.
        QMetaObject::invokeMethod(
            client,
            [client] {
                // The request may have ended between the posting and this call.
                if (!client->running_ || !client->sync_)
                    return;
                client->abortReason_ = abortedText;
                client->Abort();
            },
            Qt::QueuedConnection);
    }
}

bool TAsyncHttp::PrepareFile() {
    CloseFile(false);
    QFileInfo info(filePath_);
    // exists() follows links and is false for a link whose target is missing, hence the separate
    // link test. Removing the entry makes the open below create a new file instead of writing
    // through a link into its target.
    if (info.isSymLink() || info.exists())
        QFile::remove(filePath_);
    QDir().mkpath(info.absolutePath());
    file_ = std::make_unique<QFile>(filePath_);
    if (!file_->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file_.reset();
        return false;
    }
    return true;
}

// Does nothing when no file is open. Finish keeps the file whatever the outcome, so callers must
// judge a download by its error code and not by the file being there.
void TAsyncHttp::CloseFile(bool removePartial) {
    if (!file_)
        return;
    file_->close();
    if (removePartial)
        file_->remove();
    file_.reset();
}

// False means that no hop was sent and that a failure is scheduled through a zero timer. The
// completion still runs, and the client counts as running until then.
bool TAsyncHttp::Begin(bool post, bool sendCookies, TCompletion completion) {
    if (running_) {
        // A new request replaces the one in flight, whose completion is dropped.
        completion_ = nullptr;
        if (reply_) {
            // Disconnected before the abort, or the old reply's finished() could run OnFinished in
            // the middle of this reset.
            reply_->disconnect(this);
            reply_->abort();
            reply_->deleteLater();
        }
        CloseFile(true);
        running_ = false;
    }
    completion_ = std::move(completion);
    status_ = 0;
    errorCode_ = 0;
    reason_.clear();
    errorText_.clear();
    contentType_.clear();
    response_.clear();
    abortReason_.clear();
    finalUrl_ = url_;
    // Kept for the whole request, because relocated hops must follow the same choice.
    sendCookiesNow_ = sendCookies;
    // With the default of 5, five relocations are followed and a sixth is handed to the caller as
    // the answer, with error code 0.
    redirectsLeft_ = maxRedirects_;
    running_ = true;
    // Completions never run inside the call that starts the request.
    const QUrl url(url_);
    // The address is checked before the file is prepared, so a refused address leaves an existing
    // file at that path untouched.
    if (!IsWebScheme(url)) {
        errorText_ = QStringLiteral("Not an http or https address: %1").arg(url.scheme());
        QTimer::singleShot(0, this, [this] { Finish(BadSchemeError); });
        return false;
    }
    if (!filePath_.isEmpty() && !PrepareFile()) {
        errorText_ = QStringLiteral("Cannot write %1").arg(filePath_);
        QTimer::singleShot(0, this, [this] { Finish(FileError); });
        return false;
    }
    SendHop(url, post);
    return true;
}

// Sends one hop, the first or a relocated one. The decoder and the size count start afresh,
// because each answer has its own coding and is measured against the cap by itself.
void TAsyncHttp::SendHop(const QUrl& url, bool post) {
    finalUrl_ = url.toString();
    decoder_.reset();
    bodySize_ = 0;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Mozilla/5.0 (compatible; Taq)"));
    // Set by hand, Qt neither adds its other codings nor decodes: ReadAvailable does.
    request.setRawHeader("Accept-Encoding", "gzip, deflate");
    if (sendCookiesNow_) {
        // Built anew for each hop from that hop's address. OnFinished has already handed over the
        // previous answer's cookies, so a cookie set by a relocation can go out with the very next
        // request.
        const QString cookies = CookieJar().CookieHeader(finalUrl_);
        if (!cookies.isEmpty())
            request.setRawHeader("Cookie", cookies.toUtf8());
    }
    QNetworkAccessManager* nam = ThreadManager();
    // Set on each hop because the manager is shared by the thread's clients and outlives them;
    // changed proxy settings thus apply from the next hop on.
    nam->setProxy(ProxyFromSettings());
    QNetworkReply* reply;
    if (post) {
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QStringLiteral("application/x-www-form-urlencoded"));
        if (singleDelivery_) {
            // Not buffered by Qt (which could then send it again): read from the device as it goes.
            request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
            // A sequential device cannot tell its size, and Qt needs the length stated to send
            // such a body unbuffered.
            request.setHeader(QNetworkRequest::ContentLengthHeader, body_.size());
            auto* once = new TOnceBody(body_);
            reply = nam->post(request, once);
            once->setParent(reply); // read until the reply is finished, and goes with it
        } else {
            reply = nam->post(request, body_);
        }
    } else {
        reply = nam->get(request);
    }
    reply_ = reply;
    connect(reply, &QNetworkReply::metaDataChanged, this, &TAsyncHttp::CheckDeclaredSize);
    connect(reply, &QNetworkReply::readyRead, this, &TAsyncHttp::ReadAvailable);
    connect(reply, &QNetworkReply::finished, this, &TAsyncHttp::OnFinished);
    // Records the method of this hop, not of the first one. A POST answered with 303 goes on as a
    // GET, and a 307 after that must stay a GET.
    reply->setProperty("taqPost", post);
    // Only RunSync has an inactivity limit. Upload progress counts as activity too, so a long
    // upload does not time out while it moves.
    if (sync_) {
        connect(reply, &QNetworkReply::downloadProgress, this, [this] { activity_ = true; });
        connect(reply, &QNetworkReply::uploadProgress, this, [this] { activity_ = true; });
    }
}

void TAsyncHttp::TakeHeaders(QNetworkReply* reply) {
    // Without an HTTP answer the attribute is empty and the status becomes 0, which OnFinished
    // takes as a transport failure.
    status_ = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reason_ = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    contentType_ = reply->header(QNetworkRequest::ContentTypeHeader).toString();
}

// Refuses a body by its declared length as soon as the headers arrive: with the 32 MB cap, a
// declared 40 MB fails before the body is read. The declared length is the encoded size, so a
// small or missing one proves nothing and ReadAvailable still counts the decoded bytes.
bool TAsyncHttp::CheckDeclaredSize() {
    if (!reply_)
        return true;
    bool known = false;
    const qint64 declared = reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (!known || declared <= maxBodySize_)
        return true;
    TakeHeaders(reply_);
    FailNow(TooLargeError, TooLargeText(maxBodySize_));
    return false;
}

bool TAsyncHttp::ReadAvailable() {
    // An aborted reply is closed: there is nothing more to read.
    if (!reply_ || !reply_->isOpen())
        return true;
    const QByteArray chunk = reply_->readAll();
    if (chunk.isEmpty())
        return true;
    // Created with the first data, when the headers are known. An answer without a body has no
    // decoder, so OnFinished tests the pointer before asking it anything.
    if (!decoder_)
        decoder_ = std::make_unique<TContentDecoder>(reply_->rawHeader("Content-Encoding"));
    QByteArray decoded;
    if (!decoder_->Feed(chunk, decoded)) {
        TakeHeaders(reply_);
        FailNow(DecodingError, QStringLiteral("Answer does not decode"));
        return false;
    }
    bodySize_ += decoded.size();
    // Tested before the chunk is stored, so no more than the cap reaches memory or the file. With
    // a cap of 65536, chunks of 60000 and 6000 decoded bytes fail at the second.
    if (bodySize_ > maxBodySize_) {
        TakeHeaders(reply_);
        FailNow(TooLargeError, TooLargeText(maxBodySize_));
        return false;
    }
    if (file_)
        file_->write(decoded);
    else
        response_.append(decoded);
    return true;
}

// Callers run TakeHeaders first, since the reply is given up here, and return at once afterwards,
// since the completion may have deleted the client.
void TAsyncHttp::FailNow(int errorCode, const QString& text) {
    if (QNetworkReply* reply = reply_) {
        // Cleared and disconnected before the abort, so that its finished() cannot lead to a
        // second completion through OnFinished.
        reply_ = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    // Nothing of a refused body is kept.
    response_.clear();
    if (file_)
        file_->resize(0);
    errorText_ = text;
    Finish(errorCode);
}

void TAsyncHttp::OnFinished() {
    QNetworkReply* reply = reply_;
    if (!reply)
        return;
    // Takes the data still waiting in the reply. On false the completion has already run, so no
    // member may be touched.
    if (!ReadAvailable())
        return;
    reply_ = nullptr;
    reply->disconnect(this);
    // The deletion waits for the event loop, so the headers and properties of the reply can still
    // be read below.
    reply->deleteLater();

    TakeHeaders(reply);

    // Every Set-Cookie value counts, relocation answers included (Qt joins repeated headers
    // with line feeds).
    if (setCookie_) {
        // finalUrl_ still names the hop that sent these cookies; SendHop replaces it further down.
        const QByteArray raw = reply->rawHeader("Set-Cookie");
        if (!raw.isEmpty())
            for (const QByteArray& value : raw.split('\n'))
                if (!value.isEmpty())
                    setCookie_(QString::fromUtf8(value), finalUrl_);
    }

    // An aborted request is not followed any further. A relocation status without a Location
    // header falls through and counts as the answer.
    if (abortReason_.isEmpty() && IsRelocation(status_) && redirectsLeft_ > 0) {
        const QByteArray location = reply->rawHeader("Location");
        if (!location.isEmpty()) {
            --redirectsLeft_;
            // A relative Location is resolved against the current hop: "/c" received from "/a/b"
            // leads to "/c" on the same host.
            const QUrl next = QUrl(finalUrl_).resolved(QUrl::fromEncoded(location));
            if (!IsWebScheme(next)) {
                // file:, data: and the like are never followed: the request fails.
                response_.clear();
                if (file_)
                    file_->resize(0);
                errorText_ = QStringLiteral("Relocation to a non-web address: %1").arg(next.scheme());
                Finish(BadSchemeError);
                return;
            }
            // Browsers turn a relocated POST into a GET except for 307 and 308.
            const bool post = reply->property("taqPost").toBool() && (status_ == 307 || status_ == 308);
            // The body of the relocation answer is dropped, so the next hop's data starts at the
            // beginning of an empty buffer or file.
            response_.clear();
            if (file_) {
                file_->resize(0);
                file_->seek(0);
            }
            SendHop(next, post);
            return;
        }
    }

    int errorCode = 0;
    // The order matters: an abort also leaves an error in the reply, and its own reason must win.
    // Next come transport failures, including a connection lost midway, where the status may
    // already be 200. A plain 404 passes all the tests and keeps error code 0.
    if (!abortReason_.isEmpty()) {
        errorCode = int(QNetworkReply::OperationCanceledError);
        status_ = 404;
        reason_ = abortReason_;
        errorText_ = abortReason_;
    } else if (status_ <= 0 || !IsHttpLevelError(reply->error())) {
        // A reply without a status but also without an error still needs a non-zero code, or it
        // would look like an answer.
        errorCode = reply->error() == QNetworkReply::NoError ? int(QNetworkReply::UnknownNetworkError)
                                                             : int(reply->error());
        errorText_ = reply->errorString();
    } else if (decoder_ && decoder_->Incomplete()) {
        errorCode = DecodingError;
        errorText_ = QStringLiteral("Compressed answer cut short");
        response_.clear();
    }
    Finish(errorCode);
}

void TAsyncHttp::Finish(int errorCode) {
    errorCode_ = errorCode;
    // Cleared before the completion runs, so the completion can start a new request on the same
    // client. Moving the callback out beforehand keeps that new request's completion from being
    // overwritten.
    running_ = false;
    CloseFile(false);
    if (idleTimer_)
        idleTimer_->stop();
    // The completion may delete this client: nothing touches it afterwards.
    TCompletion completion = std::move(completion_);
    completion_ = nullptr;
    if (completion)
        completion(this, errorCode);
}

void TAsyncHttp::Abort() {
    if (!running_)
        return;
    // The first reason stands, so a time-out set by RunSync keeps its text.
    if (abortReason_.isEmpty())
        abortReason_ = abortedText;
    // Stays the last statement: OnFinished and the completion can run inside this call, and the
    // completion may delete the client.
    if (reply_)
        reply_->abort(); // finishes through OnFinished
}

void TAsyncHttp::StartRequest(TCompletion completion) {
    sync_ = false;
    Begin(!body_.isEmpty(), sendCookies_, std::move(completion));
}

// Waits in a nested event loop, so other events of this thread are handled meanwhile. The outcome
// is copied from the members once the completion has ended the loop.
THttpResult TAsyncHttp::RunSync(bool post, bool sendCookies) {
    // Registered before the thread's end is looked at: InterruptThread either finds this
    // request or has already asked the thread to end.
    QThread* thread = QThread::currentThread();
    {
        QMutexLocker lock(&SyncLock());
        SyncClients().insert(thread, this);
    }
    if (thread->isInterruptionRequested()) {
        // The thread is ending: nothing new starts.
        QMutexLocker lock(&SyncLock());
        SyncClients().remove(thread);
        THttpResult result;
        result.errorCode = int(QNetworkReply::OperationCanceledError);
        result.status = 404;
        result.reason = abortedText;
        result.errorText = abortedText;
        return result;
    }
    sync_ = true;
    if (!idleTimer_) {
        idleTimer_ = new QTimer(this);
        // The timer ticks once a second, or faster for shorter limits: 30000 ms gives 1000, 300
        // gives 300, and 0 gives 1. The interval is fixed at the client's first synchronous
        // request, while the limit itself is read at each tick.
        idleTimer_->setInterval(qMin(checkIntervalMs, qMax(1, timeoutMs_)));
    }
    QEventLoop loop;
    bool done = false;
    QElapsedTimer quiet;
    quiet.start();
    QMetaObject::Connection tick = connect(idleTimer_, &QTimer::timeout, this, [&] {
        // Activity is noticed only at a tick, so the limit is approximate: with 30 seconds, data
        // arriving at 4.2 s restarts the count at about 5 s, and the abort comes at about 35 s.
        if (activity_) {
            activity_ = false;
            quiet.restart();
        }
        // Polled as well, so a thread asked to end without InterruptThread also gives up, at the
        // next tick.
        if (QThread::currentThread()->isInterruptionRequested()) {
            abortReason_ = abortedText;
            Abort();
        } else if (quiet.elapsed() >= timeoutMs_) {
            abortReason_ = QStringLiteral("Request aborted on timeout");
            Abort();
        }
    });
    activity_ = false;
    idleTimer_->start();
    Begin(post, sendCookies, [&](TAsyncHttp*, int) {
        done = true;
        loop.quit();
    });
    // A quit() that comes before exec() is lost, and the loop would then wait forever.
    if (!done)
        loop.exec();
    idleTimer_->stop();
    // The handler refers to local variables of this call, so it must be gone before they are.
    disconnect(tick);
    sync_ = false;
    {
        // Unregistered under the lock before returning, since the caller may destroy the client
        // right away.
        QMutexLocker lock(&SyncLock());
        SyncClients().remove(thread);
    }

    THttpResult result;
    result.errorCode = errorCode_;
    result.status = status_;
    result.reason = reason_;
    // A 404 gives error code 0, ok false and a text with the status and reason. 401 and 407 count
    // as ok, and so does a relocation that was not followed.
    if (errorCode_ != 0) {
        result.errorText = errorText_;
    } else if (status_ >= 400 && status_ != 401 && status_ != 407) {
        result.errorText = QStringLiteral("HTTP error %1 %2").arg(status_).arg(reason_);
    } else {
        result.ok = true;
    }
    return result;
}

THttpResult TAsyncHttp::GetText() {
    // Forgets a path left by SetDownloadFile, which would otherwise send the answer into that
    // file.
    filePath_.clear();
    return RunSync(false, true);
}

THttpResult TAsyncHttp::PostText() {
    filePath_.clear();
    // Posts even when the body is empty, unlike StartRequest and FetchText, which choose GET then.
    return RunSync(true, true);
}

THttpResult TAsyncHttp::DownloadToFile(const QString& path) {
    filePath_ = path;
    THttpResult result = RunSync(false, false);
    // Cleared so that a later StartRequest on this client keeps its answer in memory.
    filePath_.clear();
    return result;
}

THttpResult TAsyncHttp::FetchText(const QString& url, const QString& body, QString& text) {
    TAsyncHttp http(url);
    http.SetBody(body);
    const THttpResult result = body.isEmpty() ? http.GetText() : http.PostText();
    // "text/html; charset=UTF-8" matches, while a type without a charset goes through the code
    // page. The text is assigned after a failure too, so callers should look at the result first.
    if (http.ContentType().contains(QLatin1String("utf"), Qt::CaseInsensitive))
        text = QString::fromUtf8(http.ResponseBytes());
    else
        text = http.ResponseText();
    return result;
}
