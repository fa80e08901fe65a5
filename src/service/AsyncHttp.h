#pragma once
// The program's HTTP client: one request at a time over Qt Network, with the process-wide
// cookie jar (uCookies.h) and proxy record (core/uProxySettings.h). Asynchronous requests
// complete on the thread that started them (the main thread in this program); synchronous
// requests, for worker threads, wait while processing the thread's events and give up after a
// stretch without network activity. Failures are values, never exceptions.
//
// Relocations are followed here, not by Qt, so that the Set-Cookie values of every hop reach
// the cookie handler; Qt's own cookie handling is off and the Cookie header is written from the
// jar. Only http and https are ever requested, relocations included.
//
// Requests advertise gzip and deflate only, and answers are decoded here as they arrive, so a
// body is measured at its decoded size: a body larger than the client's cap fails the request
// without the rest being read.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QFile;
class QNetworkReply;
class QThread;
class QTimer;
class TContentDecoder;

// The outcome of a synchronous request.
struct THttpResult {
    bool ok = false;   // completed with a status below 400 (or 401/407)
    int errorCode = 0; // 0 when an HTTP answer arrived, else the transport error
    int status = 0;    // HTTP status; 404 after a time-out
    QString reason;    // the status line's reason, or "Request aborted on timeout" / "Request aborted"
    QString errorText; // for the log; empty when ok
};

// Caps on answer bodies, by what an answer can sensibly be.
namespace TBodyCap {
constexpr qint64 Api = 32 * 1024 * 1024;     // API and long-poll answers, sign-in pages
constexpr qint64 Picture = 16 * 1024 * 1024; // pictures
constexpr qint64 Small = 64 * 1024;          // the version file, the feed counters
} // namespace TBodyCap

class TAsyncHttp : public QObject {
    Q_OBJECT
public:
    using TCompletion = std::function<void(TAsyncHttp* client, int errorCode)>;
    using TSetCookieHandler = std::function<void(const QString& value, const QString& requestUrl)>;

    // Error codes of failures found here rather than by the network layer.
    static constexpr int FileError = -1;      // the download file could not be opened
    static constexpr int TooLargeError = -2;  // the body grew past the cap
    static constexpr int BadSchemeError = -3; // a URL or relocation other than http or https
    static constexpr int DecodingError = -4;  // a gzip or deflate body that does not decode

    explicit TAsyncHttp(const QString& url = QString(), QObject* parent = nullptr);
    // A request still in flight is aborted without calling its completion, and a partly
    // written download file is deleted.
    ~TAsyncHttp() override;

    void SetUrl(const QString& url) { url_ = url; }
    const QString& Url() const { return url_; }
    // The body of the next request, converted to the Windows-1251 code page; empty means GET.
    void SetBody(const QString& text);
    void SetBodyBytes(const QByteArray& bytes) { body_ = bytes; }
    const QByteArray& Body() const { return body_; }
    // How many relocations are followed (5 by default; 0 makes a relocation the answer).
    void SetMaxRedirects(int count) { maxRedirects_ = count; }
    int MaxRedirects() const { return maxRedirects_; }
    // Inactivity time-out of synchronous requests in milliseconds (30 seconds by default).
    void SetTimeout(int ms) { timeoutMs_ = ms; }
    // The body goes out once: the network layer never sends it again by itself (Qt does when a
    // connection closes before the answer begins), so a request that must not be repeated
    // (a message) fails instead. Off by default.
    void SetSingleDelivery(bool once) { singleDelivery_ = once; }
    // The largest body taken, decoded (TBodyCap::Api by default).
    void SetMaxBodySize(qint64 bytes) { maxBodySize_ = bytes; }
    qint64 MaxBodySize() const { return maxBodySize_; }
    // Who hears each Set-Cookie value (default: the process-wide jar).
    void SetSetCookieHandler(TSetCookieHandler handler) { setCookie_ = std::move(handler); }
    // Whether the Cookie header is written from the jar (default yes).
    void SetSendCookies(bool send) { sendCookies_ = send; }
    // Makes the next asynchronous request write its answer into this file (prepared first:
    // replaced, folder created); empty keeps the answer in memory.
    void SetDownloadFile(const QString& path) { filePath_ = path; }

    // Starts a POST when a body is set, otherwise a GET; returns at once. The completion runs
    // later on this thread with error code 0 when an HTTP answer arrived (look at StatusCode).
    // It may delete the client.
    void StartRequest(TCompletion completion);
    // Synchronous forms. GetText and PostText send the jar's cookies; DownloadToFile does not.
    THttpResult GetText();
    THttpResult PostText();
    THttpResult DownloadToFile(const QString& path);
    // One-shot: POST when the body is non-empty, otherwise GET; text decoded as UTF-8 when the
    // content type says "utf", else from the code page.
    static THttpResult FetchText(const QString& url, const QString& body, QString& text);

    // Aborts a request in flight; its completion runs with a non-zero error code.
    void Abort();
    bool IsRunning() const { return running_; }

    int StatusCode() const { return status_; }
    const QString& Reason() const { return reason_; }
    int ErrorCode() const { return errorCode_; }
    const QString& ErrorText() const { return errorText_; }
    // The URL of the last hop.
    const QString& FinalUrl() const { return finalUrl_; }
    const QString& ContentType() const { return contentType_; }
    // The in-memory answer (empty for a file sink).
    const QByteArray& ResponseBytes() const { return response_; }
    // The in-memory answer decoded from the Windows-1251 code page.
    QString ResponseText() const;

    // Asks a worker thread to end (QThread::requestInterruption) and makes its synchronous
    // request in flight give up at once ("Request aborted"); its later ones fail at the start.
    static void InterruptThread(QThread* thread);

private:
    bool Begin(bool post, bool sendCookies, TCompletion completion);
    void SendHop(const QUrl& url, bool post);
    void TakeHeaders(QNetworkReply* reply);
    // False when the request failed meanwhile (the completion has run: touch nothing).
    bool CheckDeclaredSize();
    bool ReadAvailable();
    void OnFinished();
    // Ends the request in flight with an error found here, without reading the rest.
    void FailNow(int errorCode, const QString& text);
    void Finish(int errorCode);
    THttpResult RunSync(bool post, bool sendCookies);
    bool PrepareFile();
    void CloseFile(bool removePartial);

    QString url_;
    QByteArray body_;
    int maxRedirects_ = 5;
    int timeoutMs_ = 30000;
    qint64 maxBodySize_ = TBodyCap::Api;
    TSetCookieHandler setCookie_;
    bool sendCookies_ = true;
    bool singleDelivery_ = false;
    QString filePath_;

    // State of the request in flight.
    bool running_ = false;
    bool sync_ = false;
    bool sendCookiesNow_ = true;
    bool activity_ = false; // network activity since the last inactivity check
    int redirectsLeft_ = 0;
    QString abortReason_;
    QPointer<QNetworkReply> reply_;
    std::unique_ptr<QFile> file_;
    std::unique_ptr<TContentDecoder> decoder_; // of the current hop, from its first data
    qint64 bodySize_ = 0;                      // decoded bytes of the current hop
    QTimer* idleTimer_ = nullptr;
    TCompletion completion_;

    // Outcome.
    int status_ = 0;
    int errorCode_ = 0;
    QString reason_;
    QString errorText_;
    QString finalUrl_;
    QString contentType_;
    QByteArray response_;
};
