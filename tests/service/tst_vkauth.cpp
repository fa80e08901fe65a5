/*
 * Drives the sign-in of TVKAuth against two local HTTP servers, one for the site and one for the
 * login host, then checks the events raised, the requests sent and the lines logged. Before each
 * test init() points the shared endpoints, data folder, cookie jar and log sink at fresh state and
 * hooks the callbacks so that they record into events. A test swaps a server's handler where it
 * needs another answer and starts the attempt through RunAttempt(). Its handler can hand the
 * remaining steps back to SiteDefault() or LoginDefault(), so one step varies while the others
 * keep their ordinary answers.
 */
#include "FakeHttpServer.h"

#include "core/uEndpoints.h"
#include "core/uLog.h"
#include "core/uPaths.h"
#include "service/uCookies.h"
#include "service/VKAuth.h"

#include <QtTest>

namespace {
// Keeps the text of each log line in arrival order and drops the first argument, so a test
// compares the text alone.
class TLogLines : public ILogSink {
public:
    void AppendLogLine(const QString&, const QString& text) override { lines << text; }
    QStringList lines;
};

TFakeResponse Text(const QByteArray& body, int status = 200) {
    TFakeResponse r;
    r.status = status;
    r.body = body;
    return r;
}
// The location is sent as given, so a test can pass a path on the same server or a file: address
// that must not be followed.
TFakeResponse Relocate(const QByteArray& location) {
    TFakeResponse r;
    r.status = 302;
    r.reason = "Found";
    r.Header("Location", location);
    return r;
}
// Fixed clock handed to the flow through auth->Now. It makes time offsets exact: an expiry of
// 1300086400 is now + 86400 and gives offset 0.
const qint64 now = 1300000000;
} // namespace

// Qt Test runs init() and cleanup() around each test and around each data row, so a handler set in
// one row is gone in the next.
class TstVKAuth : public QObject {
    Q_OBJECT

    std::unique_ptr<TFakeHttpServer> site;
    std::unique_ptr<TFakeHttpServer> login;
    // Its callbacks write into this object and its requests go to both servers, so cleanup()
    // destroys it before them.
    std::unique_ptr<TVKAuth> auth;
    // A new folder for each test, so a captcha picture saved by an earlier test cannot satisfy a
    // check.
    std::unique_ptr<QTemporaryDir> data;
    // SetLogSink() gets a plain pointer to this member, which is why cleanup() takes it out again.
    TLogLines log;
    // One word for each callback in the order raised; an error carries its message after the
    // colon, as in "error:...".
    QStringList events;
    int captchaAsked = 0;
    // Left empty, it plays a user who cancels the captcha question.
    QString captchaAnswer;

    // Serves the ordinary path: probe, credentials with a remixsid cookie on a relocation,
    // an authorization page with an auth hash, and the grant's session.
    TFakeResponse SiteDefault(const TFakeRequest& r) {
        // The probe and the grant are both POSTs to /login.php, so only the body tells them apart.
        if (r.method == "POST" && r.Path() == "/login.php" && r.body.startsWith("op=a_login_attempt"))
            return Text("vklogin");
        // A second quoted variable follows the hash, so reading must stop at the first closing
        // quote for the grant to carry app_hash=h1.
        if (r.method == "GET" && r.Path() == "/login.php")
            return Text("<script>var auth_hash = 'h1';\nvar other = 'x';</script>");
        // The session goes out percent-encoded, so the client has to decode it before it finds the
        // object. The expiry lies 86410 seconds after now, ten more than a day.
        if (r.method == "POST" && r.Path() == "/login.php" && r.body.contains("act=auth_result"))
            return Text(QUrl::toPercentEncoding(
                QStringLiteral("{\"mid\":42,\"sid\":\"S1\",\"secret\":\"X1\",\"expire\":%1}")
                    .arg(now + 86410)));
        // A request that fits no step gets a 404, so it cannot pass for an ordinary answer.
        return Text("?", 404);
    }
    TFakeResponse LoginDefault(const TFakeRequest& r) {
        // Must come before the test on Path() below: the credentials also go to path "/", and only
        // the full target with its query separates them from the fallback.
        if (r.method == "POST" && r.target == "/?act=login") {
            TFakeResponse resp = Relocate("/done");
            // The cookie comes with the relocation and not with /done, so the client has to pick
            // it up before it follows.
            resp.Header("Set-Cookie", "remixsid=abc123; path=/");
            return resp;
        }
        if (r.method == "GET" && r.Path() == "/done")
            return Text("ok");
        // The three fields mix single and double quotes, closed and unclosed tags and an extra
        // attribute, and the fallback has to read each form.
        if (r.method == "POST" && r.Path() == "/")
            return Text("<input name='mid' value='42' /><input name=\"sid\" value=\"S5\">"
                        "<input type=hidden name='secret' value='X5'/>");
        return Text("?", 404);
    }

    // Runs the event loop until the attempt ends or ten seconds pass. The short wait afterwards
    // lets a late or surplus event arrive, so that comparing the whole events list would show it.
    void RunAttempt() {
        auth->Connect();
        QTRY_VERIFY_WITH_TIMEOUT(!auth->IsAttemptRunning(), 10000);
        QTest::qWait(20);
    }
    // Copies the POSTs in arrival order, so an index stands for a step: on the site 0 is the probe
    // and 1 the grant, or the repeated probe after a captcha.
    QList<TFakeRequest> Posts(TFakeHttpServer& server) {
        QList<TFakeRequest> out;
        for (const auto& r : server.requests)
            if (r.method == "POST")
                out << r;
        return out;
    }

private slots:
    void init() {
        data = std::make_unique<QTemporaryDir>();
        // The slash is needed because file names are appended directly, as in DataFolder() +
        // "captcha.jpg".
        SetDataFolder(data->path() + "/");
        site = std::make_unique<TFakeHttpServer>([this](const TFakeRequest& r) { return SiteDefault(r); });
        login = std::make_unique<TFakeHttpServer>([this](const TFakeRequest& r) { return LoginDefault(r); });
        // Base() holds the address of a running server, so the endpoints can be set only after
        // both servers are made.
        Endpoints().site = site->Base();
        Endpoints().login = login->Base();
        CookieJar().Clear();
        log.lines.clear();
        SetLogSink(&log);
        events.clear();
        captchaAsked = 0;
        captchaAnswer.clear();
        auth = std::make_unique<TVKAuth>();
        auth->Login = QStringLiteral("user@mail.ru");
        // An ampersand, a space and a Cyrillic letter each need a different encoding in the form
        // body; plainSignIn() checks the outcome.
        auth->Password = QString::fromUtf8("p&ss Я");
        auth->Now = [] { return now; };
        auth->OnConnecting = [this](TVKAuth*) { events << "connecting"; };
        auth->OnConnected = [this](TVKAuth*) { events << "connected"; };
        auth->OnConnectionError = [this](TVKAuth* a) { events << "error:" + a->ErrorText(); };
        auth->OnInvalidPassword = [this](TVKAuth*) { events << "invalid"; };
        auth->OnDisconnect = [this](TVKAuth*) { events << "disconnect"; };
        auth->OnCancelled = [this](TVKAuth*) { events << "cancelled"; };
        // Reads the picture back from disk, so the file must be complete before the question is
        // asked. Other contents count as a cancel, but the call has been counted by then.
        auth->AskCaptcha = [this](const QString& file, QString& typed) {
            ++captchaAsked;
            QFile f(file);
            if (!f.open(QIODevice::ReadOnly) || f.readAll() != "JPEGDATA")
                return false;
            typed = captchaAnswer;
            return !captchaAnswer.isEmpty();
        };
    }
    void cleanup() {
        // Goes first because destroying it can raise a disconnect event and end open requests,
        // while the log sink and the servers are still there.
        auth.reset();
        SetLogSink(nullptr);
        site.reset();
        login.reset();
    }

    void plainSignIn() {
        RunAttempt();
        QCOMPARE(events, QStringList({"connecting", "connected"}));
        QCOMPARE(auth->Mid(), 42);
        QCOMPARE(auth->Sid(), QStringLiteral("S1"));
        QCOMPARE(auth->Secret(), QStringLiteral("X1"));
        // The session's expiry less the clock and a day: 1300086410 - 1300000000 - 86400 = 10.
        QCOMPARE(auth->ServerTimeOffset(), 10);

        const auto sitePosts = Posts(*site);
        QCOMPARE(sitePosts.size(), 2);
        QCOMPARE(sitePosts[0].body, QByteArray("op=a_login_attempt"));
        // Brings together two earlier answers: s is the remixsid value set by the login host, and
        // app_hash is the hash found in the authorization page.
        QCOMPARE(sitePosts[1].body, QByteArray("s=abc123&act=auth_result&m=4&app=8&app_hash=h1"));
        // Credentials form-encoded from the code page's bytes (Я is 0xdf there).
        const auto loginPosts = Posts(*login);
        QCOMPARE(loginPosts.size(), 1);
        QCOMPARE(loginPosts[0].target, QByteArray("/?act=login"));
        // The ampersand in the password becomes %26 and the space a plus, while the @ of the login
        // stays as it is.
        QCOMPARE(loginPosts[0].body, QByteArray("email=user@mail.ru&pass=p%26ss+%df&expire=&vk="));
        // The authorization page is asked with the site session cookie, relocations not followed.
        TFakeRequest page;
        // Picks out the site's GET. If none was made, page stays empty and the comparison of its
        // target fails.
        for (const auto& r : site->requests)
            if (r.method == "GET")
                page = r;
        QCOMPARE(page.target, QByteArray("/login.php?app=8&layout=popup&type=browser&settings=8192"));
        QCOMPARE(page.headers.value("cookie"), QByteArray("remixsid=abc123;"));
        // The login host's own cookies did not go to the jar.
        QCOMPARE(CookieJar().CookieHeader(login->Base()), QString());

        QVERIFY(log.lines.contains("[ user@mail.ru ] Connecting"));
        QVERIFY(log.lines.contains("[ user@mail.ru ] Connected"));
        // Neither the password, the grant's secret nor the site's session cookie may appear in a
        // log line; a failure prints the line concerned.
        for (const QString& line : log.lines) {
            QVERIFY2(!line.contains("p&ss") && !line.contains("X1") && !line.contains("abc123"),
                     qPrintable(line));
        }
    }

    void captchaTyped() {
        int probes = 0;
        site->SetHandler([&](const TFakeRequest& r) {
            // The counter stands last in the condition, so it moves only for probes. The first
            // probe gets the captcha demand, the second falls through to the ordinary answer.
            if (r.method == "POST" && r.body.startsWith("op=a_login_attempt") && probes++ == 0)
                return Text("{\"ok\":-2,\"captcha_sid\":123}");
            if (r.Path() == "/captcha.php")
                return Text("JPEGDATA");
            return SiteDefault(r);
        });
        // The space and the ampersand show that the typed text is form-encoded: it is sent as
        // a+b%26c.
        captchaAnswer = "a b&c";
        RunAttempt();
        QCOMPARE(captchaAsked, 1);
        QCOMPARE(events, QStringList({"connecting", "connected"}));
        TFakeRequest captcha;
        for (const auto& r : site->requests)
            if (r.Path() == "/captcha.php")
                captcha = r;
        QCOMPARE(captcha.target, QByteArray("/captcha.php?s=1&sid=123"));
        QVERIFY(!captcha.headers.contains("cookie"));
        QVERIFY(QFile::exists(DataFolder() + "captcha.jpg"));
        const auto posts = Posts(*site);
        // After the captcha the probe is sent again with the captcha's number and the typed key,
        // so the grant moves to index 2.
        QCOMPARE(posts[1].body, QByteArray("op=a_login_attempt&captcha_sid=123&captcha_key=a+b%26c"));
    }

    void captchaCancelled() {
        site->SetHandler([&](const TFakeRequest& r) {
            if (r.Path() == "/captcha.php")
                return Text("JPEGDATA");
            // The captcha number is a string here and a plain number in captchaTyped(); the flow
            // has to take both.
            return Text("{\"ok\":-2,\"captcha_sid\":\"77\"}");
        });
        RunAttempt();
        QCOMPARE(captchaAsked, 1);
        // A refused captcha ends in its own event and not in an error, although ErrorText() still
        // names the captcha. No credentials are sent.
        QCOMPARE(events, QStringList({"connecting", "cancelled"}));
        QCOMPARE(auth->ErrorText(), QString::fromUtf8("Требуется капча 77"));
        QVERIFY(Posts(*login).isEmpty());
    }

    // A first answer the flow cannot use ends the attempt with a connection error, so the
    // caller tries again: a captive portal's page, a relocation that is not followed, a captcha
    // picture that does not come.
    void unusableProbeAnswer_data() {
        QTest::addColumn<QByteArray>("probe");   // the log-in probe's answer, or where it relocates
        QTest::addColumn<QByteArray>("captcha"); // the captcha picture's answer: a status or "file:"
        QTest::addColumn<QString>("error");
        // Text that must occur within one log line; left empty, the check is skipped.
        QTest::addColumn<QString>("logged");
        const QString unexpected = UnexpectedAnswerText();
        const QString unknown = QString::fromUtf8("Неизвестная ошибка капчи \r\n");
        QTest::newRow("text") << QByteArray("garbage") << QByteArray() << unexpected << unknown + "garbage";
        QTest::newRow("object without ok") << QByteArray("{\"captcha_sid\":1}") << QByteArray() << unexpected
                                           << unknown + "{\"captcha_sid\":1}";
        // The arrow tells the handler to relocate to the address after it. The logged "hello"
        // proves that an ordinary relocation was followed to the portal's page.
        QTest::newRow("captive portal")
            << QByteArray("->/portal") << QByteArray() << unexpected << unknown + "hello";
        // This relocation is refused, so the message ends in -3/302, where the second number is
        // the HTTP status of the answer.
        QTest::newRow("relocation to a file")
            << QByteArray("->file:///etc/hostname") << QByteArray()
            << QString::fromUtf8("Ошибка подключения. Шаг 1. Ошибка -3/302") << QString();
        // When the picture fails, the caller gets the general message, the log gets the cause, and
        // the user is not asked.
        QTest::newRow("captcha picture missing")
            << QByteArray("captcha") << QByteArray("404") << unexpected << QString("Captcha: HTTP error 404");
        QTest::newRow("captcha picture relocated to a file")
            << QByteArray("captcha") << QByteArray("file:") << unexpected << QString("Captcha: Relocation");
    }
    void unusableProbeAnswer() {
        QFETCH(QByteArray, probe);
        QFETCH(QByteArray, captcha);
        QFETCH(QString, error);
        QFETCH(QString, logged);
        site->SetHandler([&](const TFakeRequest& r) {
            if (r.Path() == "/portal")
                return Text("hello");
            if (r.Path() == "/captcha.php")
                return captcha == "file:" ? Relocate("file:///etc/hostname") : Text("none", captcha.toInt());
            // The word "captcha" in the probe column is a marker and is not sent; it is turned
            // into a real captcha demand here.
            if (probe == "captcha")
                return Text("{\"ok\":-2,\"captcha_sid\":\"77\"}");
            if (probe.startsWith("->"))
                return Relocate(probe.mid(2));
            return Text(probe);
        });
        RunAttempt();
        QCOMPARE(captchaAsked, 0);
        QCOMPARE(events, QStringList({"connecting", "error:" + error}));
        QVERIFY(log.lines.contains("Connection Error \"" + error + "\""));
        if (!logged.isEmpty())
            QVERIFY2(!log.lines.filter(logged).isEmpty(), qPrintable(log.lines.join('\n')));
        // Credentials must not leave the client after a probe it could not use.
        QVERIFY(Posts(*login).isEmpty());
    }

    void wrongPassword() {
        // The POST is relocated to an address with m=1, and the page there is a 403 with an error
        // element. The outcome must still be the invalid password event, without a connection
        // error in the log.
        login->SetHandler([&](const TFakeRequest& r) {
            if (r.method == "POST")
                return Relocate("/login?m=1&email=x");
            return Text("<div id='error'>nope</div>", 403);
        });
        RunAttempt();
        QCOMPARE(events, QStringList({"connecting", "invalid"}));
        QVERIFY(auth->InvalidPassword());
        QVERIFY(log.lines.contains("[ user@mail.ru ] Invalid Password"));
        QVERIFY(!log.lines.join('\n').contains("Connection Error"));
    }

    void credentialsFailOtherwise_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        // The error element opens with a nested tag, and the message expected for it is empty.
        QTest::newRow("error element") << QByteArray("<div id=\"error\"><b>Too many</b></div>") << "";
        // Rows are built before init() starts the servers, so the address is not known yet; "URL"
        // is replaced by it in the test.
        QTest::newRow("no element: final URL") << QByteArray("plain") << "URL";
    }
    void credentialsFailOtherwise() {
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        login->SetHandler([&](const TFakeRequest&) { return Text(body, 500); });
        RunAttempt();
        const QString expected = error == "URL" ? login->Base() + "/?act=login" : QString();
        QCOMPARE(events, QStringList({"connecting", "error:" + expected}));
    }

    void noSiteSession() {
        // A plain 200 without a remixsid cookie. init() has emptied the jar, so no earlier session
        // can fill the gap.
        login->SetHandler([&](const TFakeRequest&) { return Text("fine"); });
        RunAttempt();
        QCOMPARE(events, QStringList({"connecting", QString::fromUtf8("error:Ошибка получения SID.\r\n0")}));
        QVERIFY(log.lines.contains(QString::fromUtf8("Connection Error \"Ошибка получения SID.\r\n0\"")));
    }

    // A relocating authorization page leads to the fallback, never to the grant.
    void pageRelocatesToFallback() {
        site->SetHandler([&](const TFakeRequest& r) {
            if (r.method == "GET")
                return Relocate("/somewhere#{\"sid\":\"no\"}");
            return SiteDefault(r);
        });
        RunAttempt();
        QCOMPARE(events, QStringList({"connecting", "connected"}));
        QCOMPARE(Posts(*site).size(), 1); // only the probe
        const auto posts = Posts(*login);
        QCOMPARE(posts.size(), 2);
        // The colon is escaped in lower case as %3a, while the url field beside it uses upper
        // case, and the comparison is exact.
        const QByteArray host = "127.0.0.1%3a" + QByteArray::number(site->Port());
        QCOMPARE(posts[1].body, "app=8&sid=&url=%2F%3Fact%3Dauth&from_host=" + host);
        QCOMPARE(auth->Mid(), 42);
        QCOMPARE(auth->Sid(), QStringLiteral("S5"));
        QCOMPARE(auth->Secret(), QStringLiteral("X5"));
    }

    void pageWithSessionNoHash() {
        site->SetHandler([&](const TFakeRequest& r) {
            // The page carries a whole encoded session but no auth_hash. Its expiry is exactly now
            // + 86400, so nothing but the absent hash sends the flow to the fallback.
            if (r.method == "GET")
                return Text("var app_session = "
                            "'%7B%22mid%22%3A7%2C%22sid%22%3A%22PS%22%2C%22secret%22%3A%22PX%22%2C%22"
                            "expire%22%3A1300086400%7D';");
            return SiteDefault(r);
        });
        RunAttempt();
        // No auth hash: the fallback runs and its answer wins.
        QCOMPARE(Posts(*login).size(), 2);
        QCOMPARE(events.last(), QStringLiteral("connected"));
    }

    void fallbackFails_data() {
        QTest::addColumn<QByteArray>("body");
        // The fields are all there, but x1 does not convert to a number, so the answer is refused
        // as a whole.
        QTest::newRow("mid not a number")
            << QByteArray("<input name='mid' value='x1' /><input name='sid' value='S' />"
                          "<input name='secret' value='X' />");
        QTest::newRow("no secret") << QByteArray(
            "<input name='mid' value='3' /><input name='sid' value='S' />");
    }
    void fallbackFails() {
        QFETCH(QByteArray, body);
        site->SetHandler([&](const TFakeRequest& r) {
            // A 500 on the authorization page does not end the attempt; the flow goes on to the
            // fallback, unlike a failed grant in grantHttpFailure().
            if (r.method == "GET")
                return Text("no hash here", 500);
            return SiteDefault(r);
        });
        login->SetHandler([&](const TFakeRequest& r) {
            // Lets the credentials through to the ordinary answer, since they share the path "/"
            // with the fallback.
            if (r.method == "POST" && r.Path() == "/" && r.target != "/?act=login")
                return Text(body);
            return LoginDefault(r);
        });
        RunAttempt();
        QCOMPARE(events,
                 QStringList({"connecting", QString::fromUtf8("error:Ошибка авторизации App2: ") + body}));
    }

    void grantWithoutSecret() {
        site->SetHandler([&](const TFakeRequest& r) {
            // The object is sent unencoded, with mid and sid but no secret. The attempt must fail
            // and quote the raw answer in its message.
            if (r.method == "POST" && r.body.contains("act=auth_result"))
                return Text("{\"mid\":1,\"sid\":\"only\"}");
            return SiteDefault(r);
        });
        RunAttempt();
        QCOMPARE(events.last(),
                 QString::fromUtf8(
                     "error:Неизвестная ошибка авторизации. Не удается получить AppSid/AppSecert.\r\n"
                     "{\"mid\":1,\"sid\":\"only\"}"));
    }

    void grantHttpFailure() {
        site->SetHandler([&](const TFakeRequest& r) {
            if (r.method == "POST" && r.body.contains("act=auth_result"))
                return Text("down", 503);
            return SiteDefault(r);
        });
        RunAttempt();
        // The message gives two numbers, the network error and the HTTP status. Here the request
        // itself went through, hence 0/503.
        QCOMPARE(events.last(), QString::fromUtf8("error:Ошибка подключения. Шаг 4. Ошибка 0/503"));
    }

    void networkError() {
        // The port is read before the server is destroyed, so the endpoint then names a port where
        // it no longer listens.
        const quint16 port = site->Port();
        site.reset();
        Endpoints().site = QStringLiteral("http://127.0.0.1:%1").arg(port);
        RunAttempt();
        QCOMPARE(events.size(), 2);
        QVERIFY2(events[1].startsWith(QString::fromUtf8("error:Ошибка подключения. Шаг 1. Ошибка ")),
                 qPrintable(events[1]));
        // Without an answer the status is 0, and the first number must not be. Its exact value is
        // left open.
        QVERIFY(events[1].endsWith("/0"));
        QVERIFY(!events[1].contains(" 0/0"));
    }

    void sessionParsing_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("sid");
        QTest::newRow("exactly a day")
            << QString("{\"sid\":\"a\",\"expire\":%1}").arg(now + 86400) << 0 << "a";
        // Text before and after the braces is skipped; the offset is 86410 - 86400 = 10.
        QTest::newRow("ten more") << QString("x={\"sid\":\"b\",\"expire\":%1}&y").arg(now + 86410) << 10
                                  << "b";
        // The whole object is percent-encoded and its expiry is a string, not a number.
        QTest::newRow("encoded") << QString("%7B%22sid%22%3A%22c%22%2C%22expire%22%3A%221300086400%22%7D")
                                 << 0 << "c";
        // Refused although a well-formed object follows the broken escape; "keep" and -1 belong to
        // the session parsed before.
        QTest::newRow("bad encoding unchanged") << QString("%zz{\"sid\":\"d\"}") << -1 << "keep";
        QTest::newRow("no object unchanged") << QString("nothing") << -1 << "keep";
        QTest::newRow("not json unchanged") << QString("{sid}") << -1 << "keep";
    }
    void sessionParsing() {
        QFETCH(QString, text);
        QFETCH(int, offset);
        QFETCH(QString, sid);
        // Sets a known session first. Its offset of 86399 - 86400 = -1 differs from that of each
        // row that parses, so a refused text shows by leaving it in place.
        auth->ParseSession(QString("{\"sid\":\"keep\",\"expire\":%1}").arg(now + 86399));
        auth->ParseSession(text);
        QCOMPARE(auth->Sid(), sid);
        QCOMPARE(auth->ServerTimeOffset(), offset);
    }

    void disconnectAndQueue() {
        QCOMPARE(auth->ApiQueue().StartLimit(), 1);
        QCOMPARE(auth->ApiQueue().WindowLength(), 450);
        // No attempt has been made yet, but the event and the log line are still expected.
        auth->Disconnect();
        QCOMPARE(events, QStringList({"disconnect"}));
        QVERIFY(log.lines.contains("[ user@mail.ru ] Disconnect"));
        // Destroying mid-attempt: disconnect raised, no later event.
        site->SetHandler([](const TFakeRequest&) {
            TFakeResponse r = Text("vklogin");
            r.delayMs = 300;
            return r;
        });
        auth->Connect();
        auth.reset();
        // Waits past the server's 300 ms delay, so an answer that still reached a callback would
        // show up in events.
        QTest::qWait(500);
        QCOMPARE(events, QStringList({"disconnect", "connecting", "disconnect"}));
    }
};

// The flow needs an event loop but no windows, so a core application is enough. The class is
// declared in a source file, so its moc output has to be included after it.
QTEST_GUILESS_MAIN(TstVKAuth)
#include "tst_vkauth.moc"
