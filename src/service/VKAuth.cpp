/*
 * Signs in as a chain of asynchronous requests, one at a time, held in http_. A step method posts
 * its form through StartStep, and StepDone receives the completion, looks at step_ and hands the
 * text to the matching answer method, which starts the next step or raises the closing event. The
 * usual path is 1, 2, 3 and then 4 when a hash was found, otherwise 5; a captcha repeats step 1.
 * What one step learns (site session, hash, mid, sid, secret) reaches the next through the fields,
 * so the order of the steps matters.
 */
#include "VKAuth.h"

#include "core/uCodePage.h"
#include "core/uEndpoints.h"
#include "core/uLog.h"
#include "core/uPaths.h"
#include "service/uCookies.h"
#include "service/uTextUtils.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {
// The static lives inside the function so that it exists at first use, whatever the initialisation
// order of other files. It starts empty, and callers must test it before calling it.
TCaptchaAsker& DefaultAsker() {
    static TCaptchaAsker asker;
    return asker;
}

QString Encoded(const QString& text) {
    // The sign-in forms carry percent-encoded ANSI bytes, unlike the API calls in uApiRequest.cpp,
    // which encode UTF-8.
    return QString::fromLatin1(UrlEncode(ToAnsi(text)));
}

// A JSON member as text, whether the service sent it as a string or a number.
QString MemberText(const QJsonObject& object, const QString& name) {
    const QJsonValue v = object.value(name);
    if (v.isString())
        return v.toString();
    // The 64-bit conversion keeps long ids whole; a number with a fraction would come out as "0".
    if (v.isDouble())
        return QString::number(v.toInteger());
    return QString();
}

qint32 MemberInt(const QJsonObject& object, const QString& name) {
    const QJsonValue v = object.value(name);
    // Text that is no number gives 0, the same as a missing member below.
    if (v.isString())
        return v.toString().toInt();
    return qint32(v.toInteger());
}
} // namespace

void SetDefaultCaptchaAsker(TCaptchaAsker asker) {
    DefaultAsker() = std::move(asker);
}

TVKAuth::TVKAuth(QObject* parent) : QObject(parent), apiQueue_(std::make_unique<THTTPFileQueue>()) {
    // ParseSession calls the clock without testing it, so a replacement must be callable too.
    Now = [] { return QDateTime::currentSecsSinceEpoch(); };
    apiQueue_->SetStartLimit(1);
    apiQueue_->SetWindowLength(450);
}

TVKAuth::~TVKAuth() {
    // The step in flight goes first, so the disconnect handler already sees IsAttemptRunning() as
    // false. The API queue goes last and can still be reached from that handler.
    http_.reset();
    Disconnect();
    apiQueue_.reset();
}

QString TVKAuth::LoginLine(const QString& what) const {
    // Both values go into one arg() call, so a login that contains "%2" is not taken for a
    // placeholder.
    return QStringLiteral("[ %1 ] %2").arg(Login, what);
}

void TVKAuth::Raise(const TEvent& event) {
    // From a copy: a handler may replace the handlers.
    const TEvent handler = event;
    if (handler)
        handler(this);
}

void TVKAuth::Connect() {
    invalidPassword_ = false;
    // Cookies of both hosts are dropped before step 1, so the attempt does not begin inside an
    // earlier session. A captcha repeats Step1() and not Connect(), which keeps the cookies
    // gathered since and raises OnConnecting once per attempt.
    CookieJar().ClearDomain(CookieDomainKey(Endpoints().login));
    CookieJar().ClearDomain(CookieDomainKey(Endpoints().site));
    Log(LoginLine(QStringLiteral("Connecting")));
    Raise(OnConnecting);
    Step1();
}

void TVKAuth::Disconnect() {
    Log(LoginLine(QStringLiteral("Disconnect")));
    Raise(OnDisconnect);
}

void TVKAuth::StartStep(int step, const QString& url, const QString& body, int maxRedirects,
                        TAsyncHttp::TSetCookieHandler setCookie) {
    // Set before the request starts, because StepDone chooses its branch by this number.
    step_ = step;
    // A step still in flight (a new attempt over an old one) is dropped without its completion.
    http_ = std::make_unique<TAsyncHttp>(url);
    http_->SetBody(body);
    http_->SetMaxRedirects(maxRedirects);
    if (setCookie)
        http_->SetSetCookieHandler(std::move(setCookie));
    http_->StartRequest([this](TAsyncHttp* client, int errorCode) { StepDone(client, errorCode); });
}

void TVKAuth::Step1() {
    QString body = QStringLiteral("op=a_login_attempt");
    // The captcha pair is form-encoded like every other value.
    if (!captcha_.sid.isEmpty())
        body += QStringLiteral("&captcha_sid=") + Encoded(captcha_.sid) + QStringLiteral("&captcha_key=") +
                Encoded(captcha_.key);
    StartStep(1, Endpoints().site + QStringLiteral("/login.php"), body);
}

void TVKAuth::Step2() {
    // This step's cookies go nowhere but here: only the site session value is kept.
    auto remixsid = [this](const QString& value, const QString&) {
        QString group;
        if (TryFirstGroup(value, QStringLiteral("remixsid=(\\w*)"), group))
            siteSession_ = group;
    };
    // Encoded values contain percent signs, for example "a@b" becomes "a%40b". Filling both places
    // in one arg() call keeps such text from being read as a placeholder by a second call.
    const QString body =
        QStringLiteral("email=%1&pass=%2&expire=&vk=").arg(Encoded(Login), Encoded(Password));
    StartStep(2, Endpoints().login + QStringLiteral("/?act=login"), body, 5, remixsid);
}

void TVKAuth::Step3() {
    // Kept in a field because Step3Answer compares it with the final address to tell a redirect
    // from a page. With the constants it ends in "app=8&layout=popup&type=browser&settings=8192".
    step3Url_ =
        Endpoints().site +
        QStringLiteral("/login.php?app=%1&layout=popup&type=browser&settings=%2").arg(AppId).arg(AccessMask);
    StartStep(3, step3Url_, QString(), 0);
}

void TVKAuth::Step4() {
    const QString body = QStringLiteral("s=%1&act=auth_result&m=4&app=%2&app_hash=%3")
                             .arg(Encoded(siteSession_))
                             .arg(AppId)
                             .arg(Encoded(authHash_));
    StartStep(4, Endpoints().site + QStringLiteral("/login.php"), body);
}

void TVKAuth::Step5() {
    const QString siteHost = QUrl(Endpoints().site).authority();
    // A single arg() replaces only the lowest placeholder, %1, so the encoded "%2F%3Fact%3Dauth"
    // survives. A second arg() would overwrite the "%2" in it, which is why the host is appended
    // with "+".
    const QString body =
        QStringLiteral("app=%1&sid=&url=%2F%3Fact%3Dauth&from_host=").arg(AppId) + Encoded(siteHost);
    StartStep(5, Endpoints().login + QStringLiteral("/"), body);
}

void TVKAuth::StepDone(TAsyncHttp* client, int errorCode) {
    // The client is released whatever happens; it is still read below, so only later.
    std::unique_ptr<TAsyncHttp> done = std::move(http_);
    Q_ASSERT(done.get() == client);
    const QString text = client->ResponseText();
    const int status = client->StatusCode();
    // Deletion is deferred because this code runs inside the client's own callback. Each path
    // calls it exactly once, before the next step or event; a second call would dereference null.
    auto release = [&done] { done.release()->deleteLater(); };

    if (errorCode != 0 || status != 200) {
        if (step_ == 2) {
            bool isNumber = false;
            // A refused password is recognised by the address where step 2 ended: "m=1" means
            // invalid password. Another number, an empty "m=" or no "m" at all is a connection
            // error.
            const int m = FirstGroup(client->FinalUrl(), QStringLiteral("m=(\\d*)"), QStringLiteral("-1"))
                              .toInt(&isNumber);
            if (isNumber && m == 1) {
                invalidPassword_ = true;
            } else {
                // Takes the text of the page's error element, so id="error">Text< gives "Text";
                // without one the final address serves as the message.
                const QString error =
                    FirstGroup(text, QStringLiteral("id=.error.*?>(.*?)<"), client->FinalUrl());
                release();
                ConnectionError(error);
                return;
            }
        } else if (step_ == 3) {
            // A failed step 3 does not end the attempt, since step 5 can obtain the session by
            // another form.
            release();
            Step5();
            return;
        } else {
            release();
            ConnectionError(QStringLiteral("Ошибка подключения. Шаг %1. Ошибка %2/%3")
                                .arg(step_)
                                .arg(errorCode)
                                .arg(status));
            return;
        }
    } else {
        switch (step_) {
        case 1:
            release();
            Step1Answer(text);
            return;
        case 2:
            release();
            if (!siteSession_.isEmpty()) {
                // The value came from the login host, but steps 3 and 4 go to the site host, so it
                // is stored under that domain before step 3 starts.
                CookieJar().PutCookie(CookieDomainKey(Endpoints().site),
                                      QStringLiteral("remixsid=") + siteSession_);
                Step3();
            } else {
                ConnectionError(QStringLiteral("Ошибка получения SID.\r\n") + QStringLiteral("0"));
            }
            return;
        case 3:
            // Runs before the release because it still reads the client. It raises no event even
            // when it finds a session: success is reported only from step 4 or 5.
            Step3Answer(client);
            release();
            if (!authHash_.isEmpty())
                Step4();
            else
                Step5();
            return;
        case 4:
            release();
            Step4Answer(text);
            return;
        default:
            release();
            Step5Answer(text);
            return;
        }
    }
    release();
    // Only the "m=1" branch of step 2 gets this far; the other paths have returned.
    if (invalidPassword_) {
        Log(LoginLine(QStringLiteral("Invalid Password")));
        Raise(OnInvalidPassword);
    }
}

void TVKAuth::Step1Answer(const QString& text) {
    // This bare word means that no captcha is wanted. Otherwise the answer must be a JSON object
    // with an "ok" member, which is handled as a captcha demand.
    if (text == QLatin1String("vklogin")) {
        Step2();
        return;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject() || !doc.object().contains(QLatin1String("ok"))) {
        // The whole page stays out of the log: it may be large.
        Log(QStringLiteral("Неизвестная ошибка капчи \r\n") + text.left(200));
        ConnectionError(UnexpectedAnswerText());
        return;
    }
    captcha_.sid = MemberText(doc.object(), QStringLiteral("captcha_sid"));
    const QString picture = DataFolder() + QStringLiteral("captcha.jpg");
    TAsyncHttp download(Endpoints().site + QStringLiteral("/captcha.php?s=1&sid=") + Encoded(captcha_.sid));
    download.SetMaxBodySize(TBodyCap::Picture);
    // This download blocks until the picture is on disk, because the asker is given the file's
    // path.
    const THttpResult result = download.DownloadToFile(picture);
    if (!result.ok) {
        Log(QStringLiteral("Captcha: %1").arg(result.errorText));
        ConnectionError(UnexpectedAnswerText());
        return;
    }
    QString typed;
    // The object's own asker wins over the default one. Either may be empty, so it is tested
    // before the call.
    const TCaptchaAsker& ask = AskCaptcha ? AskCaptcha : DefaultAsker();
    if (ask && ask(picture, typed)) {
        captcha_.key = typed;
        // Step 1 is sent again with the id and the typed characters. If the site demands another
        // captcha, the new id replaces this one and the user is asked again.
        Step1();
    } else {
        errorText_ = QStringLiteral("Требуется капча ") + captcha_.sid;
        Log(LoginLine(QStringLiteral("Cancelled")));
        Raise(OnCancelled);
    }
}

void TVKAuth::Step3Answer(TAsyncHttp* client) {
    // A different final address means a redirect, and the session is then looked for after its
    // "#". Without a "#" the empty text leaves the session fields as they were.
    if (client->FinalUrl() != step3Url_) {
        const QString url = client->FinalUrl();
        const qsizetype hash = url.indexOf(u'#');
        ParseSession(hash < 0 ? QString() : url.mid(hash + 1));
        return;
    }
    // The quotes are optional: "var auth_hash = 'a1b2';" gives a1b2 and "var n = 8;" gives 8. A
    // value ends at the first semicolon.
    TMatcher matcher(client->ResponseText(), QStringLiteral("var (.*?) = '?(.*?)'?;"));
    while (matcher.NextMatch()) {
        const QString name = matcher.Group(1);
        if (name == QLatin1String("auth_hash"))
            authHash_ = matcher.Group(2);
        else if (name == QLatin1String("app_session"))
            ParseSession(matcher.Group(2));
    }
}

void TVKAuth::Step4Answer(const QString& text) {
    ParseSession(text);
    // ParseSession keeps the fields when the text holds no object, so a session already read in
    // step 3 also passes.
    if (!sid_.isEmpty() && !secret_.isEmpty())
        Connected();
    else
        ConnectionError(
            QStringLiteral("Неизвестная ошибка авторизации. Не удается получить AppSid/AppSecert.\r\n") +
            text);
}

void TVKAuth::Step5Answer(const QString& text) {
    // Reads form fields whose name comes before the value within one tag, so name="sid"
    // value="abc"> gives sid and abc. This path leaves expire_ and serverTimeOffset_ untouched.
    TMatcher matcher(text, QStringLiteral("name=[''\"](.*?)[''\"][^>]*value=[''\"](.*?)[''\"][ \\/>]"));
    while (matcher.NextMatch()) {
        const QString name = matcher.Group(1);
        if (name == QLatin1String("mid")) {
            bool ok = false;
            mid_ = matcher.Group(2).toInt(&ok);
            if (!ok)
                mid_ = 0;
        } else if (name == QLatin1String("sid")) {
            sid_ = matcher.Group(2);
        } else if (name == QLatin1String("secret")) {
            secret_ = matcher.Group(2);
        }
    }
    if (mid_ > 0 && !sid_.isEmpty() && !secret_.isEmpty())
        Connected();
    else
        ConnectionError(QStringLiteral("Ошибка авторизации App2: ") + text);
}

void TVKAuth::ParseSession(const QString& text) {
    QByteArray decoded;
    if (!UrlDecode(ToAnsi(text), decoded))
        return;
    QString plain = Utf8TextFromBytes(decoded);
    // An empty result is taken as "not UTF-8" and the bytes are read as ANSI instead.
    if (plain.isEmpty())
        plain = FromAnsi(decoded);
    QString object;
    // The match stops at the first "}", so the session object must be flat; a nested one would be
    // cut short, fail to parse and change nothing.
    if (!TryFirstGroup(plain, QStringLiteral("(\\{.*?\\})"), object))
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(object.toUtf8());
    if (!doc.isObject())
        return;
    const QJsonObject session = doc.object();
    // Once an object is read all the fields are replaced, and a missing member becomes 0 or empty.
    mid_ = MemberInt(session, QStringLiteral("mid"));
    sid_ = MemberText(session, QStringLiteral("sid"));
    secret_ = MemberText(session, QStringLiteral("secret"));
    expire_ = MemberInt(session, QStringLiteral("expire"));
    // Takes the session to last 86400 seconds from the server's present time. With expire
    // 1000086460 and a local clock of 1000000000 the offset is 60: the server is a minute ahead.
    serverTimeOffset_ = qint32(qint64(expire_) - Now() - 86400);
}

void TVKAuth::ConnectionError(const QString& text) {
    // Stored before the event so that the handler can read ErrorText().
    errorText_ = text;
    Log(QStringLiteral("%1 \"%2\"").arg(QStringLiteral("Connection Error"), text));
    Raise(OnConnectionError);
}

void TVKAuth::Connected() {
    Log(LoginLine(QStringLiteral("Connected")));
    Raise(OnConnected);
}
