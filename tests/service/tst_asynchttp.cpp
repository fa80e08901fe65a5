#include "FakeHttpServer.h"

#include "core/uCodePage.h"
#include "service/AsyncHttp.h"
#include "service/uCookies.h"

#include <QThread>
#include <QtTest>

namespace {
// Runs an asynchronous request to its completion.
int RunAsync(TAsyncHttp& http) {
    int code = -100;
    bool done = false;
    http.StartRequest([&](TAsyncHttp*, int errorCode) {
        code = errorCode;
        done = true;
    });
    QElapsedTimer clock;
    clock.start();
    while (!done && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return code;
}
} // namespace

class TstAsyncHttp : public QObject {
    Q_OBJECT
private slots:
    void init() { CookieJar().Clear(); }

    void domainKey_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("key");
        QTest::newRow("login host") << "http://login.site.tld/?act=login"
                                    << "site.tld";
        QTest::newRow("https stripped") << "https://login.site.tld/x"
                                        << "site.tld";
        QTest::newRow("scheme any case") << "HTTPS://a.b.site.tld"
                                         << "site.tld";
        QTest::newRow("domain attribute") << ".site.tld"
                                          << "site.tld";
        QTest::newRow("no dot") << "http://intranet/"
                                << ".intranet";
        QTest::newRow("letter case kept") << "SITE.tld"
                                          << "SITE.tld";
        QTest::newRow("port kept") << "http://127.0.0.1:8001/api.php"
                                   << "0.1:8001";
        QTest::newRow("dot only") << "."
                                  << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void domainKey() {
        QFETCH(QString, input);
        QFETCH(QString, key);
        QCOMPARE(CookieDomainKey(input), key);
    }

    void receiveCookie_data() {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("requestUrl");
        QTest::addColumn<QString>("headerFor");
        QTest::addColumn<QString>("header");
        QTest::newRow("domain first attribute")
            << QStringList{"a=1; domain=.site.tld; path=/"} << "http://login.site.tld/"
            << "http://site.tld/"
            << "a=1;";
        QTest::newRow("domain later ignored")
            << QStringList{"a=1; path=/; domain=.other.tld"} << "http://login.site.tld/"
            << "http://x.site.tld/"
            << "a=1;";
        QTest::newRow("foreign domain refused")
            << QStringList{"a=1; domain=.other.tld"} << "http://login.site.tld/"
            << "http://other.tld/"
            << "";
        QTest::newRow("foreign domain goes to own key")
            << QStringList{"a=1; domain=.other.tld"} << "http://login.site.tld/"
            << "http://site.tld/"
            << "a=1;";
        QTest::newRow("host only sharing the domain's ending is outside it")
            << QStringList{"a=1; domain=site.tld"} << "http://evilsite.tld/"
            << "http://site.tld/"
            << "";
        QTest::newRow("host ending in dot and domain is inside it")
            << QStringList{"a=1; domain=site.tld"} << "http://login.site.tld/"
            << "http://site.tld/"
            << "a=1;";
        QTest::newRow("no attributes ignored") << QStringList{"a=1"} << "http://site.tld/"
                                               << "http://site.tld/"
                                               << "";
        QTest::newRow("replace in place ignoring case")
            << QStringList{"a=1; path=/", "b=2; path=/", "A=2; path=/"} << "http://site.tld/"
            << "http://site.tld/"
            << "A=2; b=2;";
        QTest::newRow("key letter case") << QStringList{"a=1;"} << "http://site.tld/"
                                         << "http://SITE.tld/"
                                         << "";
        QTest::newRow("value kept raw") << QStringList{"s=%41=b; path=/"} << "http://site.tld/"
                                        << "http://site.tld/"
                                        << "s=%41=b;";
        QTest::newRow("local service port")
            << QStringList{"r=1; domain=127.0.0.1"} << "http://127.0.0.1:8001/"
            << "http://127.0.0.1:8001/x"
            << "r=1;";
    }
    void receiveCookie() {
        QFETCH(QStringList, values);
        QFETCH(QString, requestUrl);
        QFETCH(QString, headerFor);
        QFETCH(QString, header);
        for (const QString& v : values)
            CookieJar().ReceiveSetCookie(v, requestUrl);
        QCOMPARE(CookieJar().CookieHeader(headerFor), header);
    }

    void putAndClear() {
        CookieJar().PutCookie("site.tld", "remixsid=abc");
        CookieJar().PutCookie("site.tld", "x");
        QCOMPARE(CookieJar().CookieHeader("https://site.tld/login.php"), QStringLiteral("remixsid=abc; x;"));
        CookieJar().ClearDomain("site.tld");
        QCOMPARE(CookieJar().CookieHeader("https://site.tld/"), QString());
        QCOMPARE(CookieJar().Cookies().size(), 1); // the key stays
    }

    // A request sends the jar's cookies, sends a POST body in the code page, and every
    // Set-Cookie of every relocation hop reaches the jar.
    void cookiesOverRelocations() {
        TFakeHttpServer server([](const TFakeRequest& r) {
            TFakeResponse resp;
            if (r.Path() == "/start") {
                resp.status = 302;
                resp.reason = "Found";
                resp.Header("Location", "/next")
                    .Header("Set-Cookie", "hop=1; path=/")
                    .Header("Set-Cookie", "two=2; path=/");
            } else {
                resp.Header("Set-Cookie", "end=3; path=/");
                resp.body = "cookie:" + r.headers.value("cookie");
            }
            return resp;
        });
        CookieJar().PutCookie(CookieDomainKey(server.Base()), "pre=0");
        TAsyncHttp http(server.Base() + "/start");
        http.SetBody(QString::fromUtf8("имя=Я"));
        QCOMPARE(RunAsync(http), 0);
        QCOMPARE(http.StatusCode(), 200);
        QCOMPARE(http.FinalUrl(), server.Base() + "/next");
        QCOMPARE(server.requests.size(), 2);
        QCOMPARE(server.requests[0].method, QByteArray("POST"));
        QCOMPARE(server.requests[0].body, ToAnsi(QString::fromUtf8("имя=Я")));
        QCOMPARE(server.requests[0].headers.value("cookie"), QByteArray("pre=0;"));
        // A 302 turns the POST into a GET carrying the cookie set on the hop.
        QCOMPARE(server.requests[1].method, QByteArray("GET"));
        QCOMPARE(http.ResponseText(), QStringLiteral("cookie:pre=0; hop=1; two=2;"));
        QCOMPARE(CookieJar().CookieHeader(server.Base()), QStringLiteral("pre=0; hop=1; two=2; end=3;"));
    }

    void noCookieHeaderWhenEmpty() {
        TFakeHttpServer server;
        TAsyncHttp http(server.Base() + "/");
        QCOMPARE(RunAsync(http), 0);
        QVERIFY(!server.requests[0].headers.contains("cookie"));
        QCOMPARE(server.requests[0].method, QByteArray("GET"));
    }

    void relocationLimit() {
        TFakeHttpServer server([](const TFakeRequest& r) {
            TFakeResponse resp;
            const int n = r.Path().mid(1).toInt();
            resp.status = 302;
            resp.Header("Location", "/" + QByteArray::number(n + 1));
            return resp;
        });
        TAsyncHttp none(server.Base() + "/0");
        none.SetMaxRedirects(0);
        QCOMPARE(RunAsync(none), 0);
        QCOMPARE(none.StatusCode(), 302);
        QCOMPARE(none.FinalUrl(), server.Base() + "/0");

        TAsyncHttp five(server.Base() + "/0");
        QCOMPARE(RunAsync(five), 0);
        QCOMPARE(five.StatusCode(), 302);
        QCOMPARE(five.FinalUrl(), server.Base() + "/5");
        QCOMPARE(server.requests.size(), 1 + 6);
    }

    void gzipDecoded() {
        const QByteArray text = QByteArray("compressed answer ").repeated(50);
        TFakeHttpServer server([&](const TFakeRequest&) {
            TFakeResponse resp;
            resp.body = text;
            resp.gzip = true;
            resp.Header("Content-Type", "text/plain; charset=utf-8");
            return resp;
        });
        TAsyncHttp http(server.Base() + "/");
        QCOMPARE(RunAsync(http), 0);
        QCOMPARE(http.ResponseBytes(), text);
        QVERIFY(server.requests[0].headers.value("accept-encoding").contains("gzip"));
        QVERIFY(http.ContentType().contains("utf-8"));
    }

    void statusIsNotTransportError() {
        TFakeHttpServer server([](const TFakeRequest&) {
            TFakeResponse resp;
            resp.status = 404;
            resp.reason = "Not Found";
            resp.body = "missing";
            return resp;
        });
        TAsyncHttp http(server.Base() + "/");
        QCOMPARE(RunAsync(http), 0);
        QCOMPARE(http.StatusCode(), 404);
        QCOMPARE(http.ResponseText(), QStringLiteral("missing"));

        const THttpResult sync = http.GetText();
        QVERIFY(!sync.ok);
        QCOMPARE(sync.status, 404);
        QCOMPARE(sync.errorCode, 0);
    }

    void syncStatusRules_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("ok");
        QTest::newRow("200") << 200 << true;
        QTest::newRow("401") << 401 << true;
        QTest::newRow("407") << 407 << true;
        QTest::newRow("400") << 400 << false;
        QTest::newRow("500") << 500 << false;
    }
    void syncStatusRules() {
        QFETCH(int, status);
        QFETCH(bool, ok);
        TFakeHttpServer server([&](const TFakeRequest&) {
            TFakeResponse resp;
            resp.status = status;
            resp.Header("WWW-Authenticate", "Basic realm=\"x\"")
                .Header("Proxy-Authenticate", "Basic realm=\"x\"");
            return resp;
        });
        TAsyncHttp http(server.Base() + "/");
        const THttpResult result = http.GetText();
        QCOMPARE(result.status, status);
        QCOMPARE(result.ok, ok);
    }

    void networkErrorIsValue() {
        quint16 port;
        {
            TFakeHttpServer closed;
            port = closed.Port();
        }
        TAsyncHttp http(QStringLiteral("http://127.0.0.1:%1/").arg(port));
        QVERIFY(RunAsync(http) != 0);
        const THttpResult result = http.GetText();
        QVERIFY(!result.ok);
        QVERIFY(result.errorCode != 0);
        QVERIFY(!result.errorText.isEmpty());
    }

    void inactivityTimeout() {
        TFakeHttpServer server([](const TFakeRequest&) {
            TFakeResponse resp;
            resp.delayMs = 3000;
            return resp;
        });
        TAsyncHttp http(server.Base() + "/");
        http.SetTimeout(300);
        const THttpResult result = http.GetText();
        QVERIFY(!result.ok);
        QCOMPARE(result.status, 404);
        QCOMPARE(result.reason, QStringLiteral("Request aborted on timeout"));
    }

    // A worker thread's synchronous requests use that thread's own manager and event loop.
    void syncFromWorkerThread() {
        TFakeHttpServer server([](const TFakeRequest& r) {
            TFakeResponse resp;
            resp.body = "echo:" + r.body;
            return resp;
        });
        CookieJar().PutCookie(CookieDomainKey(server.Base()), "sess=1");
        THttpResult result;
        QString text;
        QThread* worker = QThread::create([&] {
            TAsyncHttp http(server.Base() + "/poll");
            http.SetBody("x=1");
            result = http.PostText();
            text = http.ResponseText();
        });
        worker->start();
        QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 10000);
        delete worker;
        QVERIFY(result.ok);
        QCOMPARE(text, QStringLiteral("echo:x=1"));
        QCOMPARE(server.requests[0].headers.value("cookie"), QByteArray("sess=1;"));
    }

    void interruptedWorker() {
        TFakeHttpServer server([](const TFakeRequest&) {
            TFakeResponse resp;
            resp.delayMs = 5000;
            return resp;
        });
        THttpResult result;
        QThread* worker = QThread::create([&] {
            TAsyncHttp http(server.Base() + "/");
            result = http.GetText();
        });
        worker->start();
        QTRY_VERIFY_WITH_TIMEOUT(server.requests.size() == 1, 5000);
        worker->requestInterruption();
        QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 5000);
        delete worker;
        QCOMPARE(result.reason, QStringLiteral("Request aborted"));
        QVERIFY(!result.ok);
    }

    void downloadToFileAndFetch() {
        QTemporaryDir dir;
        TFakeHttpServer server([](const TFakeRequest& r) {
            TFakeResponse resp;
            if (r.Path() == "/utf")
                resp.Header("Content-Type", "text/plain; charset=UTF-8");
            resp.body = QString::fromUtf8("Привет").toUtf8();
            return resp;
        });
        CookieJar().PutCookie(CookieDomainKey(server.Base()), "sess=1");
        const QString path = dir.path() + "/a/b/file.bin";
        TAsyncHttp http(server.Base() + "/file");
        QVERIFY(http.DownloadToFile(path).ok);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QString::fromUtf8("Привет").toUtf8());
        QVERIFY(!server.requests[0].headers.contains("cookie")); // downloads carry no cookies

        QString text;
        QVERIFY(TAsyncHttp::FetchText(server.Base() + "/utf", QString(), text).ok);
        QCOMPARE(text, QString::fromUtf8("Привет"));
        QVERIFY(TAsyncHttp::FetchText(server.Base() + "/plain", "q=1", text).ok);
        QCOMPARE(text, FromAnsi(QString::fromUtf8("Привет").toUtf8()));
        QCOMPARE(server.requests.last().method, QByteArray("POST"));
    }

    // Destroying a client in flight aborts it without a completion and removes the partial file.
    void destroyInFlight() {
        QTemporaryDir dir;
        TFakeHttpServer server([](const TFakeRequest&) {
            TFakeResponse resp;
            resp.delayMs = 2000;
            return resp;
        });
        bool called = false;
        const QString path = dir.path() + "/partial";
        {
            auto http = std::make_unique<TAsyncHttp>(server.Base() + "/");
            http->SetDownloadFile(path);
            http->StartRequest([&](TAsyncHttp*, int) { called = true; });
            QTRY_VERIFY_WITH_TIMEOUT(server.requests.size() == 1, 5000);
            QVERIFY(QFile::exists(path));
        }
        QTest::qWait(100);
        QVERIFY(!called);
        QVERIFY(!QFile::exists(path));
    }
};

QTEST_GUILESS_MAIN(TstAsyncHttp)
#include "tst_asynchttp.moc"
