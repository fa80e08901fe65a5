#pragma once
// The web sign-in: turns a login and password into an application session (mid, sid, secret,
// expiry) the way a browser would, in up to five steps against the site and login hosts
// (core/uEndpoints.h). Everything runs on the main thread. An attempt ends with exactly one
// event: connected, connection error, invalid password, or cancelled (the user cancelled the
// captcha). An answer the flow cannot use (a first answer that is neither "vklogin" nor a
// captcha demand, such as a captive portal's page, or a captcha picture that does not come) is
// a connection error with UnexpectedAnswerText(), so the caller's retry takes over.

#include "service/AsyncHttp.h"
#include "service/uCallbackHttp.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// The connection error's text when the service answered something the client cannot use.
inline QString UnexpectedAnswerText() {
    return QStringLiteral("Сервис ответил неожиданно");
}

// What the user typed for a captcha and the captcha id the site gave.
struct TCaptcha {
    QString key;
    QString sid;
};

// Shows a captcha picture and asks for its characters; false when the user cancelled.
using TCaptchaAsker = std::function<bool(const QString& pictureFile, QString& typed)>;
// The asker used when an object has none of its own (the window layer installs the captcha
// window here at start-up; without one a captcha counts as cancelled).
void SetDefaultCaptchaAsker(TCaptchaAsker asker);

class TVKAuth : public QObject {
    Q_OBJECT
public:
    using TEvent = std::function<void(TVKAuth* auth)>;

    static constexpr int AppId = 8;
    static constexpr int AccessMask = 8192;

    explicit TVKAuth(QObject* parent = nullptr);
    // Disconnects (log and event), drops the API requests still queued and any step in flight.
    ~TVKAuth() override;

    QString Login;
    QString Password;

    TEvent OnConnecting;
    TEvent OnConnectionError;
    TEvent OnInvalidPassword;
    TEvent OnConnected;
    TEvent OnDisconnect;
    // The user cancelled the captcha; ErrorText() holds "Требуется капча " and its id.
    TEvent OnCancelled;
    // Asks the captcha; empty uses the default asker.
    TCaptchaAsker AskCaptcha;
    // The clock in Unix seconds (replaceable for tests).
    std::function<qint64()> Now;

    // Starts a sign-in attempt.
    void Connect();
    // Logs and raises the disconnect event; sends nothing.
    void Disconnect();

    int Step() const { return step_; }
    qint32 Mid() const { return mid_; }
    const QString& Sid() const { return sid_; }
    const QString& Secret() const { return secret_; }
    qint32 Expire() const { return expire_; }
    qint32 ServerTimeOffset() const { return serverTimeOffset_; }
    bool InvalidPassword() const { return invalidPassword_; }
    const QString& ErrorText() const { return errorText_; }
    const QString& SiteSession() const { return siteSession_; }
    const QString& AuthHash() const { return authHash_; }
    const TCaptcha& Captcha() const { return captcha_; }
    bool IsAttemptRunning() const { return http_ != nullptr; }

    // The API request queue: one start per 450 ms, five at once.
    THTTPFileQueue& ApiQueue() { return *apiQueue_; }

    // Reads a session out of a text: URL-decoded, the first "{...}" as a JSON object with mid,
    // sid, secret and expire. Text that is not URL encoding or holds no object changes nothing.
    void ParseSession(const QString& text);

private:
    void StartStep(int step, const QString& url, const QString& body, int maxRedirects = 5,
                   TAsyncHttp::TSetCookieHandler setCookie = nullptr);
    void StepDone(TAsyncHttp* client, int errorCode);
    void Step1();
    void Step2();
    void Step3();
    void Step4();
    void Step5();
    void Step1Answer(const QString& text);
    void Step3Answer(TAsyncHttp* client);
    void Step4Answer(const QString& text);
    void Step5Answer(const QString& text);
    void ConnectionError(const QString& text);
    void Connected();
    void Raise(const TEvent& event);
    QString LoginLine(const QString& what) const;

    int step_ = 1;
    QString siteSession_;
    QString authHash_;
    TCaptcha captcha_;
    qint32 mid_ = 0;
    QString sid_;
    QString secret_;
    qint32 expire_ = 0;
    qint32 serverTimeOffset_ = 0;
    bool invalidPassword_ = false;
    QString errorText_;
    QString step3Url_;
    std::unique_ptr<TAsyncHttp> http_;
    std::unique_ptr<THTTPFileQueue> apiQueue_;
};
