#pragma once
// The program's HTTP client: one request at a time over Qt Network, with the process-wide
// cookie jar (uCookies.h) and proxy record (core/uProxySettings.h). Asynchronous requests
// complete on the thread that started them (the main thread in this program); synchronous
// requests, for worker threads, wait while processing the thread's events and give up after a
// stretch without network activity. Failures are values, never exceptions.
//
// Relocations are followed here, not by Qt, so that the Set-Cookie values of every hop reach
// the cookie handler; Qt's own cookie handling is off and the Cookie header is written from the
// jar. Answers compressed with gzip or deflate are decoded by Qt.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QFile;
class QNetworkReply;
class QTimer;

// The outcome of a synchronous request.
struct THttpResult {
    bool ok = false;   // completed with a status below 400 (or 401/407)
    int errorCode = 0; // 0 when an HTTP answer arrived, else the transport error
    int status = 0;    // HTTP status; 404 after a time-out
    QString reason;    // the status line's reason, or "Request aborted on timeout" / "Request aborted"
    QString errorText; // for the log; empty when ok
};

class TAsyncHttp : public QObject {
    Q_OBJECT
public:
    using TCompletion = std::function<void(TAsyncHttp* client, int errorCode)>;
    using TSetCookieHandler = std::function<void(const QString& value, const QString& requestUrl)>;

    // Error code of a download file that could not be opened.
    static constexpr int FileError = -1;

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

    // Makes every synchronous request of the process give up ("Request aborted") at its next
    // check, once a second; set when the program terminates.
    static void SetTerminating(bool terminating);

private:
    bool Begin(bool post, bool sendCookies, TCompletion completion);
    void SendHop(const QUrl& url, bool post);
    void ReadAvailable();
    void OnFinished();
    void Finish(int errorCode);
    THttpResult RunSync(bool post, bool sendCookies);
    bool PrepareFile();
    void CloseFile(bool removePartial);

    QString url_;
    QByteArray body_;
    int maxRedirects_ = 5;
    int timeoutMs_ = 30000;
    TSetCookieHandler setCookie_;
    bool sendCookies_ = true;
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
