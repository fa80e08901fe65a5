// Talks to a running taq-devserver over HTTP the way the client does: the web sign-in steps,
// signed API calls, execute, the long poll and the control endpoint.
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTimer>
#include <QtTest>
#include <QUrlQuery>

#include <algorithm>

namespace {
// Cookies are sent by hand, as the client's own jar does; Qt's jar stays empty.
class NoCookies : public QNetworkCookieJar {
public:
    // False tells Qt that nothing was stored, so the jar adds no Cookie header of its own and the
    // tests decide on each request what is sent.
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

// What send() brings back from one request. The defaults stand for an exchange that got no answer.
struct Answer {
    int status = 0;
    QByteArray body;
    // With redirects followed this is the address of the last page, otherwise the one that was
    // asked for.
    QUrl finalUrl;
    QList<QByteArray> setCookies;
    QByteArray location;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;

    // A body that is not a JSON object gives an empty object, so a test can look for a key without
    // checking first and simply finds it missing.
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// The service's form encoding: letters, digits and a few marks stay, a space is "+".
QByteArray FormEncode(const QByteArray& bytes) {
    // The first argument lists marks to leave alone, the second one to encode although Qt would
    // not. A literal plus is already %2B when the spaces are replaced, so the two cannot be
    // confused.
    return bytes.toPercentEncoding("!$'()*@", "~").replace("%20", "+");
}

// The result of a sign-in: mid and secret go into the signature, sid travels in the request. An
// empty sid means that the sign-in failed.
struct Session {
    int mid = 0;
    QByteArray sid, secret;
    qint64 expire = 0;
};
} // namespace

// One server process serves these tests, apart from the demo test, which starts its own. What one
// test stores there can still be present in the next, so the tests look for their own texts or
// ids, or for the last message.
class tst_devserver : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test calls this before each test function, and for a data-driven one before each row.
    void init();

    void signInStepsGiveASession();
    void wrongPasswordRelocatesWithM1();
    void captchaDemandAndPicture();
    void apiChecksTheSignature_data();
    void apiChecksTheSignature();
    void executeAnswersEveryKey();
    void executeRunsHistoryPages();
    void longPollIsHeldUntilAnUpdate();
    void longPollFailsForUnknownKeys();
    void faultsAimedAtAMethod_data();
    void faultsAimedAtAMethod();
    void demoFriendReadsAndAnswers();
    void mediaLists();

private:
    bool launch(QProcess& process, const QStringList& extra);
    Answer send(const QUrl& url, const QByteArray& body = {}, const QByteArray& cookie = {},
                bool follow = false, int timeoutMs = 20000);
    Answer control(const char* call, const QJsonObject& args);
    QByteArray remixsid(const QString& login, const QString& password);
    Session signIn(const QString& login, const QString& password);
    // sigOut, when given, receives the signature, so that a test can find it in the body and spoil
    // it.
    QByteArray apiBody(const Session& s, const QString& method, const QList<QPair<QString, QString>>& params,
                       QByteArray* sigOut = nullptr);
    QJsonObject api(const Session& s, const QString& method, const QList<QPair<QString, QString>>& params);

    QProcess server;
    QNetworkAccessManager nam;
    // Filled in by launch() from the server's output and read by the helpers below. Whoever
    // launches a second server redirects them all to it.
    QString site, login, apiUrl, update, controlUrl;
    QStringList accounts;
};

// Starts the server and reads the addresses it prints. Gives false when the program is missing,
// does not start, or does not print "ready" within about 20 seconds. The paths come from two
// environment variables, which have to be set for the run.
bool tst_devserver::launch(QProcess& process, const QStringList& extra) {
    const QString program = qEnvironmentVariable("TAQ_PROGRAM_DIR") + "/taq-devserver";
    const QString world = qEnvironmentVariable("TAQ_SOURCE_DIR") + "/tests/devserver/test-world.json";
    if (!QFile::exists(program))
        return false;
    // The server's error output goes straight to the test's own, while its standard output stays
    // with the process object to be read line by line.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, QStringList{"--world", world} + extra);
    if (!process.waitForStarted())
        return false;
    // Read the printed lines up to "ready".
    accounts.clear();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 20000) {
        // Waits at most a second at a time, so the overall limit is looked at again even when the
        // server prints nothing.
        if (!process.canReadLine() && !process.waitForReadyRead(1000))
            continue;
        while (process.canReadLine()) {
            const QString line = QString::fromUtf8(process.readLine()).trimmed();
            // Everything after the first space is the value, so an account line keeps both the
            // address and the password, with the space between them.
            const QString value = line.section(' ', 1);
            if (line.startsWith("site "))
                site = value;
            else if (line.startsWith("login "))
                login = value;
            else if (line.startsWith("api "))
                apiUrl = value;
            else if (line.startsWith("update "))
                update = value;
            else if (line.startsWith("control "))
                controlUrl = value;
            else if (line.startsWith("account "))
                accounts << value;
            else if (line == "ready")
                return true;
        }
    }
    return false;
}

void tst_devserver::initTestCase() {
    // The manager takes ownership of the jar, so nothing here deletes it.
    nam.setCookieJar(new NoCookies);
    QVERIFY(launch(server, {}));
    QVERIFY(site.startsWith("http://127.0.0.1:"));
    // Three hosts on three ports, so the client's cookie keys differ between them.
    QCOMPARE(QSet<QString>({site, login, apiUrl}).size(), 3);
    QVERIFY(!controlUrl.isEmpty() && !update.isEmpty());
    // The order and the exact text matter: these two accounts are the ones the tests sign in with.
    QCOMPARE(accounts,
             QStringList({QStringLiteral("alice@taq.local пароль"), QStringLiteral("bob@taq.local bob")}));
    // The update host answers the version on the first line and the notes, in UTF-8, after a CR
    // LF.
    QCOMPARE(send(QUrl(update + "/taq.ver")).body, QByteArray("1.3\r\nЗаметки"));
}

// The server has to react to the request to terminate by shutting down in order. On Unix a process
// simply killed by the signal would be reported as a crash exit, and the test would fail.
void tst_devserver::cleanupTestCase() {
    server.terminate();
    QVERIFY(server.waitForFinished(10000));
    QCOMPARE(server.exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.exitCode(), 0);
}

// A fault that a failed test has left waiting would otherwise hit the first matching request of
// the next one.
void tst_devserver::init() {
    QCOMPARE(control("/clear-faults", {}).status, 200);
}

// Sends one request and blocks in a local event loop until the answer is there or the time is up.
// Because it blocks, a test that has to act during a held request must use the network manager
// directly.
Answer tst_devserver::send(const QUrl& url, const QByteArray& body, const QByteArray& cookie, bool follow,
                           int timeoutMs) {
    QNetworkRequest request(url);
    // By default a relocation is handed back as it is, so that its status, cookies and target can
    // be looked at. The following mode refuses to go from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         follow ? QNetworkRequest::NoLessSafeRedirectPolicy
                                : QNetworkRequest::ManualRedirectPolicy);
    if (!cookie.isEmpty())
        request.setRawHeader("Cookie", cookie);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    // Null and empty differ here: the default body is null and makes a GET, while any non-null
    // body, even of no length, makes a POST.
    QNetworkReply* reply = body.isNull() ? nam.get(request) : nam.post(request, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The loop is the timer's context object, so a timer that is still running when this function
    // returns is dropped together with the loop.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    Answer a;
    // The timer came first. The request is aborted and the error is set by hand to tell a timeout
    // from other failures.
    if (!reply->isFinished()) {
        reply->abort();
        a.error = QNetworkReply::TimeoutError;
    } else {
        a.error = reply->error();
    }
    // Without an HTTP answer, as with a dropped connection, the attribute is missing and the
    // status becomes 0.
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    a.body = reply->readAll();
    a.finalUrl = reply->url();
    a.location = reply->rawHeader("Location");
    // Qt joins repeated Set-Cookie headers into one value with line breaks in between, so the
    // value is split to get one entry per cookie.
    for (const auto& [name, value] : reply->rawHeaderPairs())
        if (name.compare("set-cookie", Qt::CaseInsensitive) == 0)
            a.setCookies += value.split('\n');
    reply->deleteLater();
    return a;
}

Answer tst_devserver::control(const char* call, const QJsonObject& args) {
    // Even with no arguments the body is "{}", which is not null, so a control call goes out as a
    // POST.
    return send(QUrl(controlUrl + call), QJsonDocument(args).toJson(QJsonDocument::Compact));
}

// Steps 1 and 2: the probe and the credentials, giving the site's session cookie.
QByteArray tst_devserver::remixsid(const QString& user, const QString& password) {
    // Anything but "vklogin", for example a demand for a captcha, ends the attempt, and the caller
    // gets an empty cookie.
    const Answer probe = send(QUrl(site + "/login.php"), "op=a_login_attempt");
    if (probe.body != "vklogin")
        return {};
    // The credentials go out in Windows-1251, one byte per Cyrillic letter: "п" becomes %EF, where
    // UTF-8 would give two encoded bytes.
    QStringEncoder cp1251("windows-1251");
    const QByteArray body =
        "email=" + FormEncode(cp1251(user)) + "&pass=" + FormEncode(cp1251(password)) + "&expire=&vk=";
    const Answer credentials = send(QUrl(login + "/?act=login"), body);
    for (const QByteArray& c : credentials.setCookies) {
        const auto m = QRegularExpression("remixsid=(\\w*)").match(QString::fromLatin1(c));
        if (m.hasMatch())
            return m.captured(1).toLatin1();
    }
    return {};
}

// Goes from the credentials to an API session: cookie, authorization page, hash, grant. A failure
// on the way shows as a session with empty fields, not as a failed check, so the caller has to
// notice it.
Session tst_devserver::signIn(const QString& user, const QString& password) {
    Session s;
    const QByteArray rs = remixsid(user, password);
    const Answer page = send(QUrl(site + "/login.php?app=8&layout=popup&type=browser&settings=8192"),
                             QByteArray(), "remixsid=" + rs + ";");
    // The authorization page carries the hash in a line of script. Without a valid cookie it is
    // not there, and the empty session is returned.
    const auto hash = QRegularExpression("var auth_hash = '(.*?)';").match(QString::fromUtf8(page.body));
    if (!hash.hasMatch())
        return s;
    const Answer grant =
        send(QUrl(site + "/login.php"),
             "s=" + rs + "&act=auth_result&m=4&app=8&app_hash=" + hash.captured(1).toLatin1());
    // Takes the shortest piece between braces, so any text around the JSON is ignored. This works
    // as long as the session object has no object nested in it.
    const auto json = QRegularExpression("\\{.*?\\}").match(QString::fromUtf8(grant.body));
    const QJsonObject o = QJsonDocument::fromJson(json.captured(0).toUtf8()).object();
    s.mid = o.value("mid").toInt();
    s.sid = o.value("sid").toString().toLatin1();
    s.secret = o.value("secret").toString().toLatin1();
    s.expire = o.value("expire").toInteger();
    return s;
}

// The client's composition and signature, written out independently of the server's code.
QByteArray tst_devserver::apiBody(const Session& s, const QString& method,
                                  const QList<QPair<QString, QString>>& params, QByteArray* sigOut) {
    // These are the raw name=value pairs that get signed. The body built beside them holds the
    // same values URL-encoded; sid and sig are sent but are not among the signed pairs.
    QList<QByteArray> entries{"method=" + method.toUtf8(), "api_id=8", "format=json", "v=3.0"};
    QByteArray body = "method=" + method.toUtf8();
    for (const auto& [name, value] : params) {
        entries << name.toUtf8() + "=" + value.toUtf8();
        body += "&" + name.toUtf8() + "=" + FormEncode(value.toUtf8());
    }
    // The pairs are ordered as whole strings without regard to case, so the order in which the
    // caller lists the parameters does not change the signature.
    std::sort(entries.begin(), entries.end(),
              [](const QByteArray& a, const QByteArray& b) { return a.toLower() < b.toLower(); });
    // The pairs are joined without separators between mid and secret. For mid 1 and activity.get
    // without parameters the text is "1api_id=8format=jsonmethod=activity.getv=3.0" followed by
    // the secret, and the signature is its MD5 in hex.
    const QByteArray sig = QCryptographicHash::hash(QByteArray::number(s.mid) + entries.join() + s.secret,
                                                    QCryptographicHash::Md5)
                               .toHex();
    if (sigOut)
        *sigOut = sig;
    // The caller's parameters sit right before "&format=", the spot where the signature test slips
    // in an extra one.
    return "api_id=8&" + body + "&format=json&v=3.0&sid=" + s.sid + "&sig=" + sig;
}

QJsonObject tst_devserver::api(const Session& s, const QString& method,
                               const QList<QPair<QString, QString>>& params) {
    // Returns the whole answer, so callers look for "response" or "error" themselves. A failed
    // transfer gives an empty object, which has neither.
    return send(QUrl(apiUrl + "/api.php"), apiBody(s, method, params)).json();
}

void tst_devserver::signInStepsGiveASession() {
    // Step 1 and 2: the probe passes and the credentials (Windows-1251, URL-encoded) set remixsid
    // on a relocation to the site.
    QCOMPARE(send(QUrl(site + "/login.php"), "op=a_login_attempt").body, QByteArray("vklogin"));
    QStringEncoder cp1251("windows-1251");
    const Answer credentials =
        send(QUrl(login + "/?act=login"),
             "email=alice%40taq.local&pass=" + FormEncode(cp1251(u"пароль"_qs)) + "&expire=&vk=");
    // The relocation is not followed here, because its cookie and target are what the next lines
    // check.
    QCOMPARE(credentials.status, 302);
    QVERIFY(credentials.location.startsWith(site.toLatin1()));
    // One cookie exactly, so taking the first one below cannot pick the wrong one.
    QCOMPARE(credentials.setCookies.size(), 1);
    const QByteArray rs = QRegularExpression("remixsid=(\\w*)")
                              .match(QString::fromLatin1(credentials.setCookies.first()))
                              .captured(1)
                              .toLatin1();
    QVERIFY(!rs.isEmpty());
    // Following the relocation ends on a page of the site with status 200.
    const Answer landed = send(QUrl(QString::fromLatin1(credentials.location)), QByteArray(), {}, true);
    QCOMPARE(landed.status, 200);

    // Step 3: only with the cookie the authorization page carries the hash; without, a relocation.
    const QUrl authPage(site + "/login.php?app=8&layout=popup&type=browser&settings=8192");
    // No cookie is sent with this one, so the page must not be shown.
    QCOMPARE(send(authPage).status, 302);
    const Answer page = send(authPage, QByteArray(), "remixsid=" + rs + ";");
    QCOMPARE(page.status, 200);
    // Goes through every script variable on the page, with or without quotes around the value, and
    // the loop below picks auth_hash. The dot also matches line breaks, so a value may span lines.
    const auto hash =
        QRegularExpression("var (.*?) = '?(.*?)'?;", QRegularExpression::DotMatchesEverythingOption)
            .globalMatch(QString::fromUtf8(page.body));
    QString authHash;
    for (auto it = hash; it.hasNext();) {
        const auto m = it.next();
        if (m.captured(1) == "auth_hash")
            authHash = m.captured(2);
    }
    QVERIFY(!authHash.isEmpty());

    // Step 4: the grant answers the session; the world's clock runs 100 s ahead.
    const Answer grant = send(QUrl(site + "/login.php"),
                              "s=" + rs + "&act=auth_result&m=4&app=8&app_hash=" + authHash.toLatin1());
    const QJsonObject session = QJsonDocument::fromJson(grant.body).object();
    QCOMPARE(session.value("mid").toInt(), 1);
    QVERIFY(!session.value("sid").toString().isEmpty());
    QVERIFY(!session.value("secret").toString().isEmpty());
    // The grant lasts a day by the server's clock, so taking off 86400 and the local time leaves
    // the difference between the clocks. Seconds that pass before this line make it smaller: an
    // answer read two seconds late gives 98. Hence the range runs from 95 to 100 and not beyond.
    const qint64 offset = session.value("expire").toInteger() - 86400 - QDateTime::currentSecsSinceEpoch();
    QVERIFY2(offset >= 95 && offset <= 100, qPrintable(QString::number(offset)));
    // A used hash is not granted twice.
    const Answer again = send(QUrl(site + "/login.php"),
                              "s=" + rs + "&act=auth_result&m=4&app=8&app_hash=" + authHash.toLatin1());
    QVERIFY(!again.body.contains("secret"));

    // Step 5: the fallback form carries mid, sid and secret in the shape the client scans.
    const Answer fallback = send(QUrl(login + "/"), "app=8&sid=&url=%2F%3Fact%3Dauth&from_host=127.0.0.1",
                                 "remixsid=" + rs + ";");
    QCOMPARE(fallback.status, 200);
    QMap<QString, QString> fields;
    // Wants name before value within a tag and accepts both kinds of quotes, so the form must keep
    // that order of attributes.
    auto inputs = QRegularExpression("name=['\"](.*?)['\"][^>]*value=['\"](.*?)['\"][ \\/>]")
                      .globalMatch(QString::fromUtf8(fallback.body));
    while (inputs.hasNext()) {
        const auto m = inputs.next();
        fields[m.captured(1)] = m.captured(2);
    }
    QCOMPARE(fields.value("mid"), QStringLiteral("1"));
    QVERIFY(!fields.value("sid").isEmpty());
    QVERIFY(!fields.value("secret").isEmpty());

    // Both sessions are good for signed calls.
    Session fromGrant{1, session.value("sid").toString().toLatin1(),
                      session.value("secret").toString().toLatin1(), 0};
    Session fromFallback{1, fields.value("sid").toLatin1(), fields.value("secret").toLatin1(), 0};
    // A getProfiles call signed with each session shows that its sid and secret belong together; a
    // mismatch would bring an error and an empty array here.
    for (const Session& s : {fromGrant, fromFallback}) {
        const QJsonArray me = api(s, "getProfiles", {{"uids", "1"}, {"fields", "online,photo_rec"}})
                                  .value("response")
                                  .toArray();
        QCOMPARE(me.size(), 1);
        QCOMPARE(me.at(0).toObject().value("first_name").toString(), QStringLiteral("Алиса"));
        // The picture address points at the site host, not at the API's.
        QVERIFY(me.at(0).toObject().value("photo_rec").toString().startsWith(site));
    }
}

void tst_devserver::wrongPasswordRelocatesWithM1() {
    QStringEncoder cp1251("windows-1251");
    const QByteArray wrong =
        "email=alice%40taq.local&pass=" + FormEncode(cp1251(u"парол"_qs)) + "&expire=&vk=";
    // The relocation is followed, so the status and the address checked below are those of the
    // page it ends on.
    const Answer a = send(QUrl(login + "/?act=login"), wrong, {}, true);
    QVERIFY(a.setCookies.isEmpty());
    // The page at the end answers with something other than 200, which tells a refusal from the
    // landing page of a successful sign-in.
    QVERIFY(a.status != 200);
    // The captured number is compared as a whole, so m=10 would not pass for m=1.
    QVERIFY2(QRegularExpression("m=(\\d*)").match(a.finalUrl.toString()).captured(1) == "1",
             qPrintable(a.finalUrl.toString()));
    QVERIFY(a.body.contains("id=\"error\""));

    // A fault makes the right password fail the same way once.
    QCOMPARE(control("/fault", {{"fault", "wrong_password"}}).status, 200);
    const QByteArray right =
        "email=alice%40taq.local&pass=" + FormEncode(cp1251(u"пароль"_qs)) + "&expire=&vk=";
    QVERIFY(send(QUrl(login + "/?act=login"), right, {}, true).finalUrl.toString().contains("m=1"));
    QCOMPARE(send(QUrl(login + "/?act=login"), right).status, 302);
}

void tst_devserver::captchaDemandAndPicture() {
    // bob's account requires a captcha: his credentials are turned away (no cookie, no m=1)...
    const Answer turnedAway =
        send(QUrl(login + "/?act=login"), "email=bob%40taq.local&pass=bob&expire=&vk=", {}, true);
    // No cookie, as with a wrong password, but the address must lack m=1, since that would blame
    // the password instead of asking for a captcha.
    QVERIFY(turnedAway.setCookies.isEmpty());
    QVERIFY(turnedAway.status != 200);
    QVERIFY(!turnedAway.finalUrl.toString().contains("m=1"));

    // ...and the next probe asks for a captcha.
    const QJsonObject demand = send(QUrl(site + "/login.php"), "op=a_login_attempt").json();
    QVERIFY(demand.contains("ok"));
    const QString sid = demand.value("captcha_sid").toString();
    QVERIFY(!sid.isEmpty());

    const Answer picture = send(QUrl(site + "/captcha.php?s=1&sid=" + sid));
    QCOMPARE(picture.status, 200);
    QImage image;
    // The bytes have to decode as a JPEG; the size check after it rules out a tiny dummy picture.
    QVERIFY(image.loadFromData(picture.body, "JPEG"));
    QVERIFY(image.width() > 50 && image.height() > 20);

    // A wrong answer gets a fresh captcha; the right one passes, and bob gets in.
    const QJsonObject retry = send(QUrl(site + "/login.php"),
                                   "op=a_login_attempt&captcha_sid=" + sid.toLatin1() + "&captcha_key=zzzzz")
                                  .json();
    const QString sid2 = retry.value("captcha_sid").toString();
    // A new id is needed after a wrong answer, so the first captcha cannot be tried again and the
    // key is asked for the second one.
    QVERIFY(!sid2.isEmpty() && sid2 != sid);
    // The control endpoint tells the text of a captcha by its id, which stands in for a person
    // reading the picture.
    const QByteArray key = control("/captcha", {{"sid", sid2}}).json().value("key").toString().toLatin1();
    QCOMPARE(key.size(), 5);
    QCOMPARE(send(QUrl(site + "/login.php"),
                  "op=a_login_attempt&captcha_sid=" + sid2.toLatin1() + "&captcha_key=" + key)
                 .body,
             QByteArray("vklogin"));
    QCOMPARE(send(QUrl(login + "/?act=login"), "email=bob%40taq.local&pass=bob&expire=&vk=").status, 302);

    // The control endpoint can demand one for anybody.
    QCOMPARE(send(QUrl(site + "/login.php"), "op=a_login_attempt").body, QByteArray("vklogin"));
    QCOMPARE(control("/fault", {{"fault", "captcha"}}).status, 200);
    QVERIFY(send(QUrl(site + "/login.php"), "op=a_login_attempt").json().contains("captcha_sid"));
    // No id is given in these two calls, one for the key and one for the id. Both must describe
    // the same pending captcha, or the pair sent below would not match.
    const QByteArray key3 = control("/captcha", {}).json().value("key").toString().toLatin1();
    const QByteArray sid3 = control("/captcha", {}).json().value("sid").toString().toLatin1();
    QCOMPARE(
        send(QUrl(site + "/login.php"), "op=a_login_attempt&captcha_sid=" + sid3 + "&captcha_key=" + key3)
            .body,
        QByteArray("vklogin"));
}

// Each row names the one thing that is altered in the body after it has been signed.
void tst_devserver::apiChecksTheSignature_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("as signed") << "" << true;
    QTest::newRow("value changed") << "value" << false;
    QTest::newRow("parameter added") << "added" << false;
    QTest::newRow("wrong sig") << "sig" << false;
    QTest::newRow("unknown sid") << "sid" << false;
}

void tst_devserver::apiChecksTheSignature() {
    QFETCH(QString, change);
    QFETCH(bool, accepted);
    const Session s = signIn("alice@taq.local", u"пароль"_qs);
    // Makes sure there is a session at all; otherwise the rows that expect a refusal could pass
    // for the wrong reason.
    QVERIFY(!s.sid.isEmpty());
    QByteArray sig;
    // A Cyrillic value is signed over its UTF-8 bytes and sent URL-encoded from the same bytes.
    QByteArray body = apiBody(s, "activity.getHistory", {{"uid", "3"}, {"note", u"Привет мир"_qs}}, &sig);
    // The changes are made on the finished body, so the signature still belongs to the old
    // content. The replacements for sig and sid have 32 characters, the length of an MD5 in hex.
    if (change == "value")
        body.replace("uid=3", "uid=4");
    else if (change == "added")
        body.replace("&format=", "&extra=1&format=");
    else if (change == "sig")
        body.replace(sig, QByteArray(32, 'a'));
    else if (change == "sid")
        body.replace(s.sid, QByteArray(32, 'f'));
    const QJsonObject answer = send(QUrl(apiUrl + "/api.php"), body).json();
    if (accepted) {
        const QJsonArray history = answer.value("response").toArray();
        QCOMPARE(history.size(), 2); // the count, then the one status
        // Texts come HTML-escaped from the API: the "&" of the status arrives as "&amp;".
        QCOMPARE(history.at(1).toObject().value("text").toString(), QStringLiteral("Дома &amp; счастлива"));
    } else {
        // The four altered rows share this error, the unknown sid included, so a client cannot
        // tell from it which part was wrong.
        QCOMPARE(answer.value("error").toObject().value("error_code").toInt(), 4);
        QCOMPARE(answer.value("error").toObject().value("error_msg").toString(),
                 QStringLiteral("Incorrect signature"));
        QVERIFY(!answer.contains("response"));
    }
}

void tst_devserver::executeAnswersEveryKey() {
    const Session s = signIn("alice@taq.local", u"пароль"_qs);
    const QString code =
        QStringLiteral("return {\"roster\": API.friends.get({\"fields\":\"photo_rec,lists\"}),"
                       "\"sent\": API.messages.send({\"uid\":\"4\",\"message\":\"say \\\"hi\\\" \\\\ "
                       "ok\",\"title\":\"Сообщение из taq\"})};");
    const QJsonObject answer = api(s, "execute", {{"code", code}});
    const QJsonObject response = answer.value("response").toObject();
    // QJsonObject returns its keys sorted, so this compares the set of keys and says nothing about
    // the order in which the calls ran.
    QCOMPARE(response.keys(), QStringList({"roster", "sent"}));
    const QJsonArray roster = response.value("roster").toArray();
    QCOMPARE(roster.size(), 3);
    // Only the friend in a list carries "lists".
    int withLists = 0;
    for (const QJsonValue& f : roster)
        if (f.toObject().contains("lists")) {
            ++withLists;
            QCOMPARE(f.toObject().value("uid").toInt(), 3);
            QCOMPARE(f.toObject().value("lists").toArray(), QJsonArray({1}));
        }
    // The loop checks just the friends that have the field, so this count is needed to catch a
    // roster in which nobody has it.
    QCOMPARE(withLists, 1);
    // Presence comes with any field list, as the service sends it: only Вера is online.
    for (const QJsonValue& f : roster)
        QCOMPARE(f.toObject().value("online").toInt(-1), f.toObject().value("uid").toInt() == 3 ? 1 : 0);
    // The escaped value arrives unescaped.
    const qint64 mid = response.value("sent").toInteger();
    QVERIFY(mid > 0);
    // Reads the conversation through the control endpoint, so the stored text is checked apart
    // from the API's own answer. The message just sent has to be the last one.
    const QJsonArray stored = control("/messages", {{"account", "alice@taq.local"}, {"with", 4}})
                                  .json()
                                  .value("messages")
                                  .toArray();
    QCOMPARE(stored.last().toObject().value("mid").toInteger(), mid);
    QCOMPARE(stored.last().toObject().value("text").toString(), QStringLiteral("say \"hi\" \\ ok"));

    // Code of another shape is refused as a whole.
    QVERIFY(api(s, "execute", {{"code", "return API.friends.get({});"}}).contains("error"));
}

// The history window's request: many pages of one conversation in one execute, each page the
// answer a single call gives; more than 25 calls are refused as a whole.
void tst_devserver::executeRunsHistoryPages() {
    const Session s = signIn("alice@taq.local", u"пароль"_qs);
    // Page i asks for two messages from offset i * 2, so consecutive pages neither overlap nor
    // leave a gap: page 0 starts at 0, page 1 at 2, page 24 at 48.
    const auto pagesCode = [](int pages) {
        QStringList commands;
        for (int i = 0; i < pages; ++i)
            commands << QStringLiteral("\"page%1\": API.messages.getHistory({\"uid\":\"3\",\"offset\":\"%2\","
                                       "\"count\":\"2\"})")
                            .arg(i)
                            .arg(i * 2);
        return QStringLiteral("return {") + commands.join(u',') + QStringLiteral("};");
    };
    const QJsonArray whole =
        api(s, "messages.getHistory", {{"uid", "3"}, {"offset", "0"}, {"count", "200"}}).value("response").toArray();
    const int total = whole.first().toInt();
    // Below 50, the 25 pages of two cover the whole conversation and the last one comes back
    // empty; at least 30 means that many pages are full.
    QVERIFY(total >= 30 && total < 50);
    // The first element of the answer is the total, and the messages follow it.
    QCOMPARE(whole.size(), total + 1);

    const QJsonObject response = api(s, "execute", {{"code", pagesCode(25)}}).value("response").toObject();
    QCOMPARE(response.size(), 25);
    // Starts with the total so that the joined pages have the same shape as the single answer they
    // are compared with.
    QJsonArray joined{total};
    for (int i = 0; i < 25; ++i) {
        const QJsonArray page = response.value(QStringLiteral("page%1").arg(i)).toArray();
        QCOMPARE(page.first().toInt(), total);
        // The 1 is the leading total, present even on an empty page. With 31 messages page 15 has
        // 31 - 30 = 1 left and a size of 2, while page 16 would have -1, which the clamp turns
        // into 0, and so a size of 1.
        QCOMPARE(page.size(), 1 + std::clamp(total - i * 2, 0, 2));
        for (qsizetype k = 1; k < page.size(); ++k)
            joined.append(page.at(k));
    }
    // Equality of the whole arrays covers order, content and the absence of duplicates in one
    // check.
    QCOMPARE(joined, whole);

    // One call over the limit: the answer is an error without any response, not the first 25
    // pages.
    const QJsonObject refused = api(s, "execute", {{"code", pagesCode(26)}});
    QVERIFY(!refused.contains("response"));
    QCOMPARE(refused.value("error").toObject().value("error_code").toInt(), 13);
}

void tst_devserver::longPollIsHeldUntilAnUpdate() {
    const Session s = signIn("alice@taq.local", u"пароль"_qs);
    // This local name hides the member holding the server process; here it is the long poll's
    // host, key and starting ts.
    const QJsonObject server = api(s, "messages.getLongPollServer", {}).value("response").toObject();
    const QString key = server.value("key").toString();
    const qint64 ts = server.value("ts").toInteger();
    QVERIFY(!key.isEmpty());
    // The server value comes without a scheme, so it is added here. The request asks to be held
    // for up to 25 seconds.
    const QUrl url(QStringLiteral("http://%1?act=a_check&key=%2&ts=%3&wait=25")
                       .arg(server.value("server").toString(), key)
                       .arg(ts));

    // Goes out without send(), which would block until the answer and leave no chance to cause the
    // update.
    QNetworkReply* reply = nam.get(QNetworkRequest(url));
    // qWait keeps the event loop running, so an answer that came too early would be noticed by the
    // next check.
    QTest::qWait(800);
    QVERIFY(!reply->isFinished()); // held: nothing has happened yet
    const qint64 mid = control("/message", {{"account", "alice@taq.local"}, {"from", 3}, {"text", "a<b\nc"}})
                           .json()
                           .value("mid")
                           .toInteger();
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 20000);
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    // The new ts must be higher, because a client continues from it and would otherwise receive
    // the same update again.
    QVERIFY(answer.value("ts").toInteger() > ts);
    const QJsonArray updates = answer.value("updates").toArray();
    QCOMPARE(updates.size(), 1);
    const QJsonArray update = updates.at(0).toArray();
    // The fields checked below are the code 4 at 0, the message id at 1, the flags at 2, the other
    // person at 3 and the text at 6.
    QCOMPARE(update.size(), 7);
    QCOMPARE(update.at(0).toInt(), 4);
    QCOMPARE(update.at(1).toInteger(), mid);
    QCOMPARE(update.at(2).toInt(), 1); // unread, incoming
    QCOMPARE(update.at(3).toInt(), 3);
    // The text comes ready for HTML: "<" is escaped and the line break turns into <br>.
    QCOMPARE(update.at(6).toString(), QStringLiteral("a&lt;b<br>c"));

    // Reading it sends a code 3 read mark; a client that comes back with the old ts gets both.
    QCOMPARE(api(s, "messages.markAsRead", {{"mids", QString::number(mid)}}).value("response").toInt(), 1);
    // The address still carries the ts from before the message, so both updates are already
    // waiting and come in the order in which they happened.
    const QJsonObject missed = send(url).json();
    const QJsonArray all = missed.value("updates").toArray();
    QCOMPARE(all.size(), 2);
    // The read mark names the message and the flag 1, the unread one the message arrived with.
    QCOMPARE(all.at(1).toArray(), QJsonArray({3, mid, 1}));
}

void tst_devserver::longPollFailsForUnknownKeys() {
    const Session s = signIn("alice@taq.local", u"пароль"_qs);
    const QJsonObject server = api(s, "messages.getLongPollServer", {}).value("response").toObject();
    const QString host = server.value("server").toString();
    // The wait of 25 seconds is longer than the 20 seconds send() allows, so a poll held despite
    // the unknown key would fail this check.
    const Answer unknown =
        send(QUrl(QStringLiteral("http://%1?act=a_check&key=nokey&ts=1&wait=25").arg(host)));
    QCOMPARE(unknown.json(), QJsonObject({{"failed", 2}}));

    // The "failed" fault answers failed once and retires the key.
    QCOMPARE(control("/fault", {{"fault", "failed"}, {"what", "poll"}}).status, 200);
    // The key and ts are the genuine ones, so a failure can come from nothing but the fault.
    const QUrl url(QStringLiteral("http://%1?act=a_check&key=%2&ts=%3&wait=1")
                       .arg(host, server.value("key").toString())
                       .arg(server.value("ts").toInteger()));
    QCOMPARE(send(url).json(), QJsonObject({{"failed", 2}}));
    // The second failure comes from the retired key, as the fault itself is used up by the first.
    QCOMPARE(send(url).json(), QJsonObject({{"failed", 2}}));
}

// A fault aimed at messages.send leaves other calls alone; one on the answer only ("after")
// stores the message although the client hears nothing, an error or its answer too late.
void tst_devserver::faultsAimedAtAMethod_data() {
    // The fault is what goes wrong and "after" is whether the call is carried out first. "stored"
    // is what the server then has, and "answered" is what the client gets to hear.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("after");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("answered");
    QTest::newRow("drop") << "drop" << false << false << false;
    QTest::newRow("drop after") << "drop" << true << true << false;
    QTest::newRow("http500") << "http500" << false << false << false;
    QTest::newRow("http500 after") << "http500" << true << true << false;
    // The answer is held for 3000 ms while the test gives up after 1000, so the client sees a
    // timeout for a message that did go through.
    QTest::newRow("delay after, past the client's wait") << "delay" << true << true << false;
}

void tst_devserver::faultsAimedAtAMethod() {
    QFETCH(QString, fault);
    QFETCH(bool, after);
    QFETCH(bool, stored);
    QFETCH(bool, answered);
    const Session s = signIn("alice@taq.local", u"пароль"_qs);
    // Asks the control endpoint for alice's conversation with 4, so what the server holds can be
    // seen even when the client got no answer.
    const auto storedTexts = [this] {
        QStringList texts;
        const QJsonArray messages = control("/messages", {{"account", "alice@taq.local"}, {"with", 4}})
                                        .json()
                                        .value("messages")
                                        .toArray();
        for (const QJsonValue& m : messages)
            texts << m.toObject().value("text").toString();
        return texts;
    };
    // The ms value goes along with every row, though it is meant for the delay.
    QCOMPARE(
        control("/fault", {{"fault", fault}, {"method", "messages.send"}, {"after", after}, {"ms", 3000}})
            .status,
        200);
    // Another method passes while the fault waits for its request.
    QVERIFY(api(s, "activity.get", {}).contains("response"));
    // The text differs from row to row, so a message stored by an earlier row cannot be taken for
    // this one.
    const QString text = QStringLiteral("fault %1 %2").arg(fault).arg(after);
    const Answer sent = send(QUrl(apiUrl + "/api.php"),
                             apiBody(s, "messages.send", {{"uid", "4"}, {"message", text}, {"title", "t"}}),
                             QByteArray(), false, 1000);
    // A dropped connection, an error page and a timeout each leave no JSON to read, so the value
    // is 0 and counts as not answered.
    QCOMPARE(sent.json().value("response").toInteger() > 0, answered);
    QCOMPARE(storedTexts().contains(text), stored);
    // The fault is used up: the next send is stored and answered.
    const QString next = text + QStringLiteral(" again");
    QVERIFY(api(s, "messages.send", {{"uid", "4"}, {"message", next}, {"title", "t"}})
                .value("response")
                .toInteger() > 0);
    // Exactly one copy: the retry must be neither lost nor stored twice.
    QCOMPARE(storedTexts().count(next), 1);
    // A method fault for a request kind other than the API is refused.
    QCOMPARE(control("/fault", {{"fault", "drop"}, {"what", "poll"}, {"method", "messages.send"}}).status,
             400);
}

void tst_devserver::demoFriendReadsAndAnswers() {
    // A second service with the demo life; the first one's addresses come back afterwards.
    const QStringList saved{site, login, apiUrl, update, controlUrl};
    QProcess demo;
    const bool started = launch(demo, {"--demo", "--seed", "7"});
    // The guard runs on every way out of the function, including a failed QVERIFY. That is why the
    // result of the launch is checked only after the guard is in place.
    auto restore = qScopeGuard([&] {
        site = saved[0], login = saved[1], apiUrl = saved[2], update = saved[3], controlUrl = saved[4];
        demo.terminate();
        demo.waitForFinished(10000);
    });
    QVERIFY(started);
    const Session s = signIn("alice@taq.local", u"пароль"_qs);
    const QJsonObject server = api(s, "messages.getLongPollServer", {}).value("response").toObject();
    // Not constant: each round polls from the ts of the answer before it, so an update is seen
    // once and none is skipped.
    qint64 ts = server.value("ts").toInteger();
    const qint64 mid =
        api(s, "messages.send", {{"uid", "4"}, {"message", "Привет"}, {"title", "Сообщение из taq"}})
            .value("response")
            .toInteger();
    QVERIFY(mid > 0);
    // Poll until the friend has read it and answered (or the polls run out).
    bool outboxSeen = false, readSeen = false, answerSeen = false;
    // At most six polls of up to 10 seconds each; the loop ends early once the answer has been
    // seen.
    for (int round = 0; round < 6 && !answerSeen; ++round) {
        const QJsonObject answer =
            send(QUrl(QStringLiteral("http://%1?act=a_check&key=%2&ts=%3&wait=10")
                          .arg(server.value("server").toString(), server.value("key").toString())
                          .arg(ts)))
                .json();
        ts = answer.value("ts").toInteger();
        for (const QJsonValue& v : answer.value("updates").toArray()) {
            const QJsonArray u = v.toArray();
            // The client's own message comes back as an update too, with flags 3 where an incoming
            // unread one has 1, and with the receiver 4 as the other person.
            if (u.at(0).toInt() == 4 && u.at(1).toInteger() == mid)
                outboxSeen = u.at(2).toInt() == 3 && u.at(3).toInt() == 4;
            // Compares the whole array, so the mark must name this very message and the unread
            // flag.
            if (u == QJsonArray({3, mid, 1}))
                readSeen = true;
            // The answer: incoming, unread, one of the world's replies.
            if (u.at(0).toInt() == 4 && u.at(3).toInt() == 4 && u.at(1).toInteger() > mid &&
                u.at(2).toInt() == 1 && u.at(6).toString() == u"Ок"_qs)
                answerSeen = true;
        }
    }
    // Three separate flags, so a failure tells which step of the friend's reaction did not come.
    QVERIFY(outboxSeen);
    QVERIFY(readSeen);
    QVERIFY(answerSeen);
}

// No GUI application is needed: QImage decodes the captcha without one. The slot defined after
// this point runs as well, since moc works from its declaration in the class.
QTEST_GUILESS_MAIN(tst_devserver)
#include "tst_devserver.moc"

// The media pickers' methods: audio without a count, video and photos headed by the total,
// photos by pages of at most 100.
void tst_devserver::mediaLists() {
    const Session s = signIn("alice@taq.local", u"пароль"_qs);
    const QJsonArray audio = api(s, "audio.get", {}).value("response").toArray();
    // Two tracks and two elements: there is no total in front, so index 1 is the second track.
    QCOMPARE(audio.size(), 2);
    QCOMPARE(audio.at(1).toObject().value("artist").toString(), QStringLiteral("Сплин"));
    QCOMPARE(audio.at(1).toObject().value("aid").toInt(), 501);
    QCOMPARE(audio.at(1).toObject().value("owner_id").toInt(), 1);

    const QJsonArray video = api(s, "video.get", {}).value("response").toArray();
    // Three elements for two videos, because the total comes first; the second video is therefore
    // at index 2.
    QCOMPARE(video.size(), 3);
    QCOMPARE(video.at(0).toInt(), 2);
    QCOMPARE(video.at(2).toObject().value("title").toString(), QStringLiteral("Концерт в парке"));
    QVERIFY(video.at(2).toObject().value("image").toString().startsWith(site + "/pic/v/701"));

    struct Page {
        int count, offset, items, firstPid;
    };
    // With 150 photos, offset 100 leaves 50 of the 100 asked for, a count of 500 is cut to 100,
    // and offset 145 leaves 5. The pids run from 1, so the first one on a page is the offset plus
    // one.
    for (const Page& page : {Page{100, 0, 100, 1}, Page{100, 100, 50, 101}, Page{500, 0, 100, 1}, Page{10, 145, 5, 146}}) {
        const QJsonArray photos = api(s, "photos.getAll", {{"count", QString::number(page.count)},
                                                           {"offset", QString::number(page.offset)}})
                                      .value("response")
                                      .toArray();
        // The head is the total of the whole album list and stays 150 whatever part is asked for.
        QCOMPARE(photos.at(0).toInt(), 150);
        QCOMPARE(photos.size() - 1, page.items);
        const QJsonObject first = photos.at(1).toObject();
        QCOMPARE(first.value("pid").toInt(), page.firstPid);
        // The number in the preview's address is the pid, so each photo has an address of its own.
        QVERIFY(first.value("src_small").toString().endsWith(QStringLiteral("/pic/p/%1_s.jpg").arg(page.firstPid)));
    }
    // The preview pictures are there.
    const Answer still = send(QUrl(site + "/pic/p/146_s.jpg"));
    QCOMPARE(still.status, 200);
    // FF D8 are the two bytes every JPEG starts with, so an error page sent with status 200 would
    // not pass.
    QVERIFY(still.body.startsWith("\xFF\xD8"));
}
