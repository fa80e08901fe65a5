/*
 * Exercises the HTTP client and the cookie jar against servers running inside the test process.
 * Each fake server answers through a lambda and records what it received, so a test can check both
 * sides of an exchange. Asynchronous requests are driven by RunAsync, which turns the event loop
 * until the completion comes; synchronous ones return a THttpResult. The cookie jar is shared by
 * the whole process and is emptied before each test. Servers live on the main thread, so that
 * thread must keep handling events while a worker thread waits for an answer.
 */
#include "FakeHttpServer.h"

#include "core/uCodePage.h"
#include "service/AsyncHttp.h"
#include "service/uCookies.h"

#include "../common/TestFiles.h"

#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtTest>

namespace {
// Runs an asynchronous request to its completion.
int RunAsync(TAsyncHttp& http) {
    // A value that stays if no completion comes within ten seconds, so a comparison with 0 or with
    // a particular error code fails instead of passing by chance.
    int code = -100;
    bool done = false;
    http.StartRequest([&](TAsyncHttp*, int errorCode) {
        code = errorCode;
        done = true;
    });
    QElapsedTimer clock;
    clock.start();
    // Both the client and the fake server work through this thread's events, so a blocking wait
    // here would stop the answer from ever being made.
    while (!done && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return code;
}
} // namespace

class TstAsyncHttp : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this before each test and each data row; without it, cookies from one row would
    // show up in the headers expected by the next.
    void init() { CookieJar().Clear(); }

    // The key is what remains after the scheme and path are cut off and only the last two
    // dot-separated parts are kept: a.b.site.tld gives site.tld.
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
        // A host with a single part gets a leading dot, so its key still contains one.
        QTest::newRow("no dot") << "http://intranet/"
                                << ".intranet";
        // SITE.tld and site.tld are therefore two separate keys, and a cookie stored under one is
        // not found under the other.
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

    // Each row feeds Set-Cookie values as if requestUrl had sent them, then asks what the jar
    // would send to headerFor. An empty header means that the cookie was not stored or is not
    // visible from that address.
    void receiveCookie_data() {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("requestUrl");
        QTest::addColumn<QString>("headerFor");
        QTest::addColumn<QString>("header");
        QTest::newRow("domain first attribute")
            << QStringList{"a=1; domain=.site.tld; path=/"} << "http://login.site.tld/"
            << "http://site.tld/"
            << "a=1;";
        QTest::newRow("own domain later: own key")
            << QStringList{"a=1; path=/; domain=.site.tld"} << "http://login.site.tld/"
            << "http://x.site.tld/"
            << "a=1;";
        QTest::newRow("foreign domain not planted there")
            << QStringList{"a=1; domain=.other.tld"} << "http://login.site.tld/"
            << "http://other.tld/"
            << "";
        // Complements the row before: the refused cookie is not filed under the sender's own key
        // either.
        QTest::newRow("foreign domain ignored altogether")
            << QStringList{"a=1; domain=.other.tld"} << "http://login.site.tld/"
            << "http://site.tld/"
            << "";
        QTest::newRow("foreign domain later ignored altogether")
            << QStringList{"a=1; path=/; Domain=other.tld"} << "http://login.site.tld/"
            << "http://site.tld/"
            << "";
        // The text site.tld does end in te.tld, but the match does not begin at a dot, so it does
        // not count.
        QTest::newRow("suffix is not inside") << QStringList{"a=1; domain=te.tld"} << "http://site.tld/"
                                              << "http://site.tld/"
                                              << "";
        // The same rule seen from the other side: the sender's name ends in the domain's text, yet
        // no dot stands before it.
        QTest::newRow("host only sharing the domain's ending is outside it")
            << QStringList{"a=1; domain=site.tld"} << "http://evilsite.tld/"
            << "http://site.tld/"
            << "";
        QTest::newRow("host ending in dot and domain is inside it")
            << QStringList{"a=1; domain=site.tld"} << "http://login.site.tld/"
            << "http://site.tld/"
            << "a=1;";
        // With no semicolon after the pair, the value leaves nothing in the jar.
        QTest::newRow("no attributes ignored") << QStringList{"a=1"} << "http://site.tld/"
                                               << "http://site.tld/"
                                               << "";
        // A=2 matches the stored a=1 by name, takes over its first place and brings its own
        // spelling, so b=2 remains second.
        QTest::newRow("replace in place ignoring case")
            << QStringList{"a=1; path=/", "b=2; path=/", "A=2; path=/"} << "http://site.tld/"
            << "http://site.tld/"
            << "A=2; b=2;";
        QTest::newRow("key letter case") << QStringList{"a=1;"} << "http://site.tld/"
                                         << "http://SITE.tld/"
                                         << "";
        // The percent sequence is not decoded, and the second equals sign stays part of the value.
        QTest::newRow("value kept raw") << QStringList{"s=%41=b; path=/"} << "http://site.tld/"
                                        << "http://site.tld/"
                                        << "s=%41=b;";
        // The domain attribute has no port but still matches the host. The cookie must be found
        // under 0.1:8001, the key of the request address; the attribute alone would give 0.1.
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
        // Values go in one by one in the listed order, on which the replacement row depends.
        for (const QString& v : values)
            CookieJar().ReceiveSetCookie(v, requestUrl);
        QCOMPARE(CookieJar().CookieHeader(headerFor), header);
    }

    void putAndClear() {
        // PutCookie takes a finished key and raw text; even "x", which has no equals sign, is kept
        // and sent as it is.
        CookieJar().PutCookie("site.tld", "remixsid=abc");
        CookieJar().PutCookie("site.tld", "x");
        QCOMPARE(CookieJar().CookieHeader("https://site.tld/login.php"), QStringLiteral("remixsid=abc; x;"));
        // Clearing a domain empties its list of cookies but does not remove its entry from the
        // jar.
        CookieJar().ClearDomain("site.tld");
        QCOMPARE(CookieJar().CookieHeader("https://site.tld/"), QString());
        QCOMPARE(CookieJar().Cookies().size(), 1); // the key stays
    }

    // A request sends the jar's cookies, sends a POST body in the code page, and every
    // Set-Cookie of every relocation hop reaches the jar.
    void cookiesOverRelocations() {
        // Only /start relocates, setting two cookies on the way. The other path echoes the Cookie
        // header it got, which lets the final answer show what the second request carried.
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
        // The server's address holds a port that differs from run to run, so the key is computed.
        CookieJar().PutCookie(CookieDomainKey(server.Base()), "pre=0");
        TAsyncHttp http(server.Base() + "/start");
        // Setting a body is what makes the request a POST; without one it goes out as a GET.
        http.SetBody(QString::fromUtf8("имя=Я"));
        QCOMPARE(RunAsync(http), 0);
        QCOMPARE(http.StatusCode(), 200);
        QCOMPARE(http.FinalUrl(), server.Base() + "/next");
        QCOMPARE(server.requests.size(), 2);
        QCOMPARE(server.requests[0].method, QByteArray("POST"));
        // The expected bytes are in the code page; UTF-8 would take two bytes for each of these
        // letters.
        QCOMPARE(server.requests[0].body, ToAnsi(QString::fromUtf8("имя=Я")));
        // The hop's cookies cannot be here yet, as they arrive with the answer to this request.
        QCOMPARE(server.requests[0].headers.value("cookie"), QByteArray("pre=0;"));
        // A 302 turns the POST into a GET carrying the cookie set on the hop.
        QCOMPARE(server.requests[1].method, QByteArray("GET"));
        QCOMPARE(http.ResponseText(), QStringLiteral("cookie:pre=0; hop=1; two=2;"));
        // end=3 came with the last answer, so it is in the jar but not in the echoed header above.
        QCOMPARE(CookieJar().CookieHeader(server.Base()), QStringLiteral("pre=0; hop=1; two=2; end=3;"));
    }

    void noCookieHeaderWhenEmpty() {
        TFakeHttpServer server;
        TAsyncHttp http(server.Base() + "/");
        QCOMPARE(RunAsync(http), 0);
        // An empty jar must leave the header out altogether, not send it with an empty value.
        QVERIFY(!server.requests[0].headers.contains("cookie"));
        QCOMPARE(server.requests[0].method, QByteArray("GET"));
    }

    void relocationLimit() {
        TFakeHttpServer server([](const TFakeRequest& r) {
            TFakeResponse resp;
            // Path /n leads to /n+1 without end, so only the client's own limit can stop the
            // chain, and the final path tells how many hops were followed.
            const int n = r.Path().mid(1).toInt();
            resp.status = 302;
            resp.Header("Location", "/" + QByteArray::number(n + 1));
            return resp;
        });
        TAsyncHttp none(server.Base() + "/0");
        // With no relocation allowed, the 302 itself is the answer: the transport code is 0 and
        // the address is unchanged.
        none.SetMaxRedirects(0);
        QCOMPARE(RunAsync(none), 0);
        QCOMPARE(none.StatusCode(), 302);
        QCOMPARE(none.FinalUrl(), server.Base() + "/0");

        TAsyncHttp five(server.Base() + "/0");
        // By default five relocations are followed. Requests go to /0 through /5, and the sixth
        // answer, still a 302, is handed over as it is, not as an error.
        QCOMPARE(RunAsync(five), 0);
        QCOMPARE(five.StatusCode(), 302);
        QCOMPARE(five.FinalUrl(), server.Base() + "/5");
        // One request from the first client and six from the second.
        QCOMPARE(server.requests.size(), 1 + 6);
    }

    // Only gzip and deflate are asked for, and both are decoded.
    void contentCodings_data() {
        QTest::addColumn<QByteArray>("coding");
        QTest::newRow("gzip") << QByteArray("gzip");
        QTest::newRow("deflate") << QByteArray("deflate");
        QTest::newRow("none") << QByteArray();
    }
    void contentCodings() {
        QFETCH(QByteArray, coding);
        const QByteArray text = QByteArray("compressed answer ").repeated(50);
        TFakeHttpServer server([&](const TFakeRequest&) {
            TFakeResponse resp;
            resp.body = text;
            // The row without a coding sets neither, so an answer that ignores the offered codings
            // must pass through unchanged.
            if (coding == "gzip")
                resp.gzip = true;
            // qCompress puts a four-byte length before the zlib stream. HTTP's deflate coding is
            // the zlib stream alone, so these bytes have to go.
            if (coding == "deflate")
                resp.Header("Content-Encoding", "deflate").body = qCompress(text).mid(4); // zlib framing
            resp.Header("Content-Type", "text/plain; charset=utf-8");
            return resp;
        });
        TAsyncHttp http(server.Base() + "/");
        QCOMPARE(RunAsync(http), 0);
        // The caller gets the decoded bytes, the same in each row, whatever went over the wire.
        QCOMPARE(http.ResponseBytes(), text);
        QCOMPARE(server.requests[0].headers.value("accept-encoding"), QByteArray("gzip, deflate"));
        QVERIFY(http.ContentType().contains("utf-8"));
    }

    // Relocations lead only to http and https: a file: or data: address fails the request, and
    // nothing of it is kept, in memory or in a download file.
    void relocationToOtherSchemes_data() {
        QTest::addColumn<QByteArray>("location");
        QTest::addColumn<bool>("toFile");
        // SECRET is a placeholder that the test replaces with the path of a temporary file, which
        // is not known when the rows are built.
        QTest::newRow("file, in memory") << QByteArray("file://SECRET") << false;
        QTest::newRow("file, download") << QByteArray("file://SECRET") << true;
        QTest::newRow("data as an answer") << QByteArray("data:text/plain,{\"response\":1}") << false;
        QTest::newRow("ftp") << QByteArray("ftp://127.0.0.1/x") << false;
    }
    void relocationToOtherSchemes() {
        QFETCH(QByteArray, location);
        QFETCH(bool, toFile);
        QTemporaryDir dir;
        const QString secret = dir.filePath("secret.txt");
        // The file really exists and has contents, so the error cannot come from a missing file,
        // and a client that followed the address would have something to show.
        WriteAll(secret, "local secret");
        location.replace("SECRET", secret.toUtf8());
        TFakeHttpServer server([&](const TFakeRequest&) {
            TFakeResponse resp;
            resp.status = 302;
            resp.Header("Location", location);
            // The relocation's own body must not be kept either, which the check for empty
            // response bytes covers.
            resp.body = "moved";
            return resp;
        });
        const QString target = dir.filePath("picture.jpg");
        TAsyncHttp http(server.Base() + "/");
        // Download mode writes to a file and not to memory, so the refusal is checked for both
        // destinations.
        if (toFile)
            http.SetDownloadFile(target);
        QCOMPARE(RunAsync(http), TAsyncHttp::BadSchemeError);
        QVERIFY(http.ResponseBytes().isEmpty());
        // The refused address never becomes the final one; it stays at the last address that was
        // really asked.
        QCOMPARE(http.FinalUrl(), server.Base() + "/");
        if (toFile)
            QCOMPARE(ReadAll(target), QByteArray());
        // A request that starts at such an address fails the same way.
        TAsyncHttp direct(QString::fromUtf8(location));
        // QNetworkAccessManager can open file: and data: addresses by itself, so the scheme has to
        // be checked on the first address as well as on relocations.
        QCOMPARE(RunAsync(direct), TAsyncHttp::BadSchemeError);
        QVERIFY(direct.ResponseBytes().isEmpty());
    }

    // A body larger than the cap, declared or found while decoding, fails the request and
    // nothing of it is kept.
    void bodyCap_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("gzip");
        QTest::addColumn<int>("errorCode");
        // The limit is inclusive: exactly 1000 bytes pass and 1001 fail.
        QTest::newRow("at the cap") << QByteArray(1000, 'x') << false << 0;
        QTest::newRow("declared over the cap") << QByteArray(1001, 'x') << false << TAsyncHttp::TooLargeError;
        // A run of equal bytes packs to far below 1000, so the declared length looks acceptable
        // and only counting the decoded bytes can find the excess.
        QTest::newRow("decoded over the cap") << QByteArray(100000, '0') << true << TAsyncHttp::TooLargeError;
        QTest::newRow("decoded at the cap") << QByteArray(1000, '0') << true << 0;
    }
    void bodyCap() {
        QFETCH(QByteArray, body);
        QFETCH(bool, gzip);
        QFETCH(int, errorCode);
        TFakeHttpServer server([&](const TFakeRequest&) {
            TFakeResponse resp;
            resp.body = body;
            resp.gzip = gzip;
            return resp;
        });
        TAsyncHttp http(server.Base() + "/");
        http.SetMaxBodySize(1000);
        QCOMPARE(RunAsync(http), errorCode);
        // On failure even the part that fitted under the cap is dropped, so a caller cannot take a
        // cut body for a whole one.
        QCOMPARE(http.ResponseBytes(), errorCode == 0 ? body : QByteArray());
        // The same object is used again for a synchronous request, which has to apply the same cap
        // and report the same code.
        const THttpResult sync = http.GetText();
        QCOMPARE(sync.ok, errorCode == 0);
        QCOMPARE(sync.errorCode, errorCode);
    }

    // An answer that never ends, with no declared length, is cut at the cap: the rest is never
    // waited for.
    void endlessBodyStopsAtTheCap() {
        // A bare TCP server is used so that the test controls the raw bytes and can go on sending
        // without an end.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        const QByteArray piece(64 * 1024, 'x');
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
            QTcpSocket* socket = server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, piece] {
                socket->readAll();
                // With no Content-Length, the body lasts until the connection closes, and this
                // server never closes it.
                socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
                // The timer is a child of the socket, so it stops when the socket is destroyed.
                auto* pump = new QTimer(socket);
                QObject::connect(pump, &QTimer::timeout, socket, [socket, piece] {
                    // Sends more only while less than 256 KiB waits to go out; otherwise the
                    // socket's buffer would grow without limit whenever the client reads slowly.
                    if (socket->bytesToWrite() < 4 * piece.size())
                        socket->write(piece);
                });
                pump->start(1);
            });
        });
        TAsyncHttp http(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()));
        // One MiB is sixteen pieces, so the cap is crossed in the middle of the stream and not by
        // the first piece.
        http.SetMaxBodySize(1024 * 1024);
        QCOMPARE(RunAsync(http), TAsyncHttp::TooLargeError);
        QVERIFY(http.ResponseBytes().isEmpty());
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
        // The error code speaks of transport only: an answer that arrived gives 0 even with status
        // 404, and its body can be read.
        QCOMPARE(RunAsync(http), 0);
        QCOMPARE(http.StatusCode(), 404);
        QCOMPARE(http.ResponseText(), QStringLiteral("missing"));

        const THttpResult sync = http.GetText();
        // The synchronous result judges the status too, so ok is false while errorCode stays 0.
        // Code that looks only at errorCode would take this answer for a success.
        QVERIFY(!sync.ok);
        QCOMPARE(sync.status, 404);
        QCOMPARE(sync.errorCode, 0);
    }

    void syncStatusRules_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("ok");
        QTest::newRow("200") << 200 << true;
        // 401 and 407 count as ok although they are 4xx statuses, whereas 400 does not. A caller
        // that needs to know about missing authorization has to look at the status itself.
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
            // HTTP wants a challenge header with 401 and another with 407; both are sent with each
            // status so that one handler serves all rows.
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
            // The server takes a free port and is destroyed at the end of this block, which leaves
            // a port number with no listener, so the connection is refused.
            TFakeHttpServer closed;
            port = closed.Port();
        }
        TAsyncHttp http(QStringLiteral("http://127.0.0.1:%1/").arg(port));
        QVERIFY(RunAsync(http) != 0);
        const THttpResult result = http.GetText();
        QVERIFY(!result.ok);
        // A failed connection is reported through the returned value, with a code and a text, and
        // throws nothing.
        QVERIFY(result.errorCode != 0);
        QVERIFY(!result.errorText.isEmpty());
    }

    void inactivityTimeout() {
        TFakeHttpServer server([](const TFakeRequest&) {
            TFakeResponse resp;
            // Ten times the client's timeout of 300 ms, so the answer cannot win the race.
            resp.delayMs = 3000;
            return resp;
        });
        TAsyncHttp http(server.Base() + "/");
        http.SetTimeout(300);
        const THttpResult result = http.GetText();
        QVERIFY(!result.ok);
        // No server sent this 404: the client reports a timeout with that status. Only the reason
        // text separates it from a page that is really missing.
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
        // Filled on the main thread before the worker starts; the worker's request has to find it
        // in the same jar.
        CookieJar().PutCookie(CookieDomainKey(server.Base()), "sess=1");
        THttpResult result;
        QString text;
        QThread* worker = QThread::create([&] {
            // The client is created inside the worker, so it belongs to the thread that runs its
            // requests.
            TAsyncHttp http(server.Base() + "/poll");
            http.SetBody("x=1");
            result = http.PostText();
            text = http.ResponseText();
        });
        worker->start();
        // The fake server needs this thread's events, so calling wait() on the worker would leave
        // both threads waiting for each other. The worker's results are read only after it has
        // finished.
        QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 10000);
        delete worker;
        QVERIFY(result.ok);
        QCOMPARE(text, QStringLiteral("echo:x=1"));
        QCOMPARE(server.requests[0].headers.value("cookie"), QByteArray("sess=1;"));
    }

    // A worker asked to end gives up its request in flight, and starts no other.
    void interruptedWorker_data() {
        QTest::addColumn<bool>("throughClient");
        QTest::newRow("thread interruption") << false;
        QTest::newRow("InterruptThread") << true;
    }
    void interruptedWorker() {
        QFETCH(bool, throughClient);
        TFakeHttpServer server([](const TFakeRequest&) {
            TFakeResponse resp;
            // Long enough that the first request is still unanswered when the interruption comes.
            resp.delayMs = 5000;
            return resp;
        });
        THttpResult result;
        THttpResult later;
        QThread* worker = QThread::create([&] {
            TAsyncHttp http(server.Base() + "/");
            result = http.GetText();
            // Runs after the interruption and must return at once with the same reason, without
            // contacting the server.
            later = http.GetText();
        });
        worker->start();
        // Interrupting earlier could catch the worker before it had sent anything, and then there
        // would be no request in flight to give up.
        QTRY_VERIFY_WITH_TIMEOUT(server.requests.size() == 1, 5000);
        if (throughClient)
            TAsyncHttp::InterruptThread(worker);
        else
            worker->requestInterruption();
        QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 5000);
        delete worker;
        QCOMPARE(result.reason, QStringLiteral("Request aborted"));
        QVERIFY(!result.ok);
        QCOMPARE(later.reason, QStringLiteral("Request aborted"));
        // Still one: the second call never reached the server.
        QCOMPARE(server.requests.size(), 1);
    }

    void downloadToFileAndFetch() {
        QTemporaryDir dir;
        TFakeHttpServer server([](const TFakeRequest& r) {
            TFakeResponse resp;
            // Only /utf names its charset, so the two fetches below get the same bytes and differ
            // in how they are decoded.
            if (r.Path() == "/utf")
                resp.Header("Content-Type", "text/plain; charset=UTF-8");
            resp.body = QString::fromUtf8("Привет").toUtf8();
            return resp;
        });
        CookieJar().PutCookie(CookieDomainKey(server.Base()), "sess=1");
        // The folders a and b do not exist yet; the download has to create them.
        const QString path = dir.path() + "/a/b/file.bin";
        TAsyncHttp http(server.Base() + "/file");
        QVERIFY(http.DownloadToFile(path).ok);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QString::fromUtf8("Привет").toUtf8());
        QVERIFY(!server.requests[0].headers.contains("cookie")); // downloads carry no cookies

        QString text;
        // The second argument is the body, left empty here. The charset in the answer's header
        // decides the decoding.
        QVERIFY(TAsyncHttp::FetchText(server.Base() + "/utf", QString(), text).ok);
        QCOMPARE(text, QString::fromUtf8("Привет"));
        QVERIFY(TAsyncHttp::FetchText(server.Base() + "/plain", "q=1", text).ok);
        // With no charset named, the bytes are read in the code page, so UTF-8 text comes out as
        // the wrong letters. The expected value is built the same way.
        QCOMPARE(text, FromAnsi(QString::fromUtf8("Привет").toUtf8()));
        QCOMPARE(server.requests.last().method, QByteArray("POST"));
    }

    // Destroying a client in flight aborts it without a completion and removes the partial file.
    // A connection closed after the request went and before any answer: Qt sends a POST again
    // by itself, which a service that stored the first would store twice. With single delivery
    // the body goes out once and the request fails instead.
    void singleDelivery_data() {
        QTest::addColumn<bool>("once");
        QTest::newRow("plain") << false;
        QTest::newRow("single delivery") << true;
    }
    void singleDelivery() {
        QFETCH(bool, once);
        TFakeHttpServer server([](const TFakeRequest& r) {
            TFakeResponse resp;
            // Each arrival of this body is dropped, repeats included, so the first request can
            // never succeed and the count shows how often it was sent.
            resp.drop = r.body == "first=1";
            resp.body = "answer";
            return resp;
        });
        TAsyncHttp http(server.Base() + "/api.php");
        http.SetSingleDelivery(once);
        http.SetBody(QStringLiteral("first=1"));
        const int error = RunAsync(http);
        if (once) {
            QCOMPARE(server.requests.size(), 1);
            // Qt reports this error when it would have to send the body again and cannot.
            QCOMPARE(error, int(QNetworkReply::ContentReSendError));
        } else {
            // How often Qt repeats the request is its own affair, so the test asks only for more
            // than one.
            QVERIFY(server.requests.size() > 1);
        }
        QCOMPARE(server.requests.first().body, QByteArray("first=1"));
        // A request that is answered reads its whole body once, as without.
        http.SetBody(QStringLiteral("second=2"));
        // The same client is used again after its failure, with the delivery mode unchanged, so
        // neither may spoil a normal exchange.
        QCOMPARE(RunAsync(http), 0);
        QCOMPARE(server.requests.last().body, QByteArray("second=2"));
        QCOMPARE(http.ResponseText(), QStringLiteral("answer"));
    }

    void destroyInFlight() {
        QTemporaryDir dir;
        TFakeHttpServer server([](const TFakeRequest&) {
            TFakeResponse resp;
            resp.delayMs = 2000;
            return resp;
        });
        // Declared outside the block, so a late completion would still have a valid variable to
        // write to.
        bool called = false;
        const QString path = dir.path() + "/partial";
        {
            auto http = std::make_unique<TAsyncHttp>(server.Base() + "/");
            http->SetDownloadFile(path);
            http->StartRequest([&](TAsyncHttp*, int) { called = true; });
            QTRY_VERIFY_WITH_TIMEOUT(server.requests.size() == 1, 5000);
            // The file is there before any byte of the answer, so giving up has something to
            // remove.
            QVERIFY(QFile::exists(path));
        }
        // Handles events for a while, so that a completion left over from the abort would have
        // time to arrive and be seen.
        QTest::qWait(100);
        QVERIFY(!called);
        QVERIFY(!QFile::exists(path));
    }
};

QTEST_GUILESS_MAIN(TstAsyncHttp)
#include "tst_asynchttp.moc"
