/*
 * Checks the request queue: how many requests run at once, how starts are spaced, in what order
 * waiting ones go, and what becomes of files and callbacks on success, failure and destruction.
 * Requests are made by the queue, started at once if the limits allow, and otherwise held until a
 * running one ends or the window passes. The fake server's delays keep requests running long
 * enough to observe the waiting ones, and its list of arrivals gives the real order and times of
 * the starts.
 */
#include "FakeHttpServer.h"

#include "service/uCallbackHttp.h"

#include <QtTest>

namespace {
// The marker keeps a missing file apart from an empty one, which a plain read would both give as
// no bytes.
QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
// The file is closed on return, so the data is on disk before a request is started for the same
// name.
void WriteFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}
} // namespace

class TstHttpQueue : public QObject {
    Q_OBJECT
private slots:
    // Six files on a default queue: five run at once, the sixth starts when one ends.
    void fiveAtATime() {
        QTemporaryDir dir;
        TFakeHttpServer server([](const TFakeRequest& r) {
            TFakeResponse resp;
            // Request 0 ends long before the others, so the sixth start can be tied to one freed
            // place.
            resp.delayMs = r.Path() == "/0" ? 300 : 1500;
            resp.body = r.Path();
            return resp;
        });
        THTTPFileQueue queue;
        QStringList done;
        for (int i = 0; i < 6; ++i) {
            const QString name = dir.path() + QStringLiteral("/f%1").arg(i);
            queue.NewFileRequestAndQueue(server.Base() + QStringLiteral("/%1").arg(i), name,
                                         [&done, i](THttpReq*) { done << QString::number(i); });
        }
        // Checked before any event is handled: queueing itself starts a request when there is
        // room. Requests() also holds the waiting ones, which is why index 5 exists but is not
        // running.
        QCOMPARE(queue.Running().size(), 5);
        QVERIFY(!queue.Requests()[5]->IsRunning());
        // The count must rest at five until one is done; the wait for six comes only after that.
        QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 5, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 5000);
        QCOMPARE(done.first(), QStringLiteral("0"));
        // The sixth arrives only after the first finished.
        QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 6, 5000);
        QCOMPARE(server.requests[5].Path(), QByteArray("/5"));
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 6, 10000);
        // A finished request leaves the queue's list, and no file with the ~ suffix may stay
        // beside the finished one.
        QVERIFY(queue.Requests().isEmpty());
        QCOMPARE(ReadFile(dir.path() + "/f5"), QByteArray("/5"));
        QVERIFY(!QFile::exists(dir.path() + "/f5~"));
    }

    // One start per 450 ms: three calls made at once start in order, each after the window.
    void startWindow() {
        TFakeHttpServer server;
        THTTPFileQueue queue;
        // One start in each window of 450 ms. These are set before the first request is queued, so
        // that all three starts are counted.
        queue.SetStartLimit(1);
        queue.SetWindowLength(450);
        QList<qint64> completedAt;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 3; ++i) {
            THttpReq* r = queue.NewMemoryRequest(server.Base() + QStringLiteral("/%1").arg(i));
            r->OnComplete = [&](THttpReq*) { completedAt << clock.elapsed(); };
            queue.Queue(r);
        }
        // The limit on running requests would let all three go; it is the window that holds two
        // back.
        QCOMPARE(queue.Running().size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(completedAt.size(), 3, 5000);
        QCOMPARE(server.requests.size(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(server.requests[i].Path(), QByteArray("/") + QByteArray::number(i));
        // Never before its window: the n-th start comes at least n windows after the first.
        QVERIFY(server.requests[1].atMs - server.requests[0].atMs >= 400);
        QVERIFY(server.requests[2].atMs - server.requests[0].atMs >= 850);
    }

    // Starts made while there was no limit do not count against a limit set afterwards: the
    // next request starts at once.
    void limitSetAfterUnlimitedStarts() {
        TFakeHttpServer server;
        THTTPFileQueue queue;
        int completed = 0;
        for (int i = 0; i < 3; ++i) {
            THttpReq* r = queue.NewMemoryRequest(server.Base() + QStringLiteral("/%1").arg(i));
            r->OnComplete = [&](THttpReq*) { ++completed; };
            queue.Queue(r);
        }
        QTRY_COMPARE_WITH_TIMEOUT(completed, 3, 5000);
        // If the three earlier starts counted, they would already exceed a limit of one.
        queue.SetStartLimit(1);
        THttpReq* next = queue.NewMemoryRequest(server.Base() + QStringLiteral("/next"));
        next->OnComplete = [&](THttpReq*) { ++completed; };
        queue.Queue(next);
        // Read straight after queueing, so the request must have started within Queue and not
        // after a window.
        QCOMPARE(queue.Running().size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(completed, 4, 5000);
    }

    // Requests queued behind a running one, "b" for background: the background ones start only
    // when nothing else waits, each kind in its own order.
    void backgroundWaits_data() {
        QTest::addColumn<QString>("kinds");
        QTest::addColumn<QString>("started");
        // In bbfbf the ordinary requests are 2 and 4 and the background ones 0, 1 and 3, so 2 and
        // 4 go first although two background ones were queued before them.
        QTest::newRow("person after queued pages") << "bbfbf"
                                                   << "2,4,0,1,3";
        QTest::newRow("pages alone keep their order") << "bbb"
                                                      << "0,1,2";
        QTest::newRow("no pages") << "fff"
                                  << "0,1,2";
        QTest::newRow("page last") << "ffb"
                                   << "0,1,2";
    }
    void backgroundWaits() {
        QFETCH(QString, kinds);
        QFETCH(QString, started);
        TFakeHttpServer server([](const TFakeRequest& r) {
            TFakeResponse resp;
            // The first request occupies the only place for 300 ms, so all the others are queued
            // before the next choice is made.
            resp.delayMs = r.Path() == "/first" ? 300 : 0;
            return resp;
        });
        THTTPFileQueue queue;
        // With one request at a time, the order of arrival at the server is the order of the
        // starts.
        queue.SetMaxRunning(1);
        int completed = 0;
        THttpReq* first = queue.NewMemoryRequest(server.Base() + QStringLiteral("/first"));
        first->OnComplete = [&](THttpReq*) { ++completed; };
        queue.Queue(first);
        QVERIFY(first->IsRunning());
        for (int i = 0; i < kinds.size(); ++i) {
            THttpReq* r = queue.NewMemoryRequest(server.Base() + QStringLiteral("/%1").arg(i));
            r->Background = kinds[i] == u'b';
            r->OnComplete = [&](THttpReq*) { ++completed; };
            queue.Queue(r);
        }
        QTRY_COMPARE_WITH_TIMEOUT(completed, int(kinds.size()) + 1, 10000);
        QStringList order;
        // Begins at 1 to leave out /first, which is no part of the expected order.
        for (int i = 1; i < server.requests.size(); ++i)
            order << QString::fromLatin1(server.requests[i].Path().mid(1));
        QCOMPARE(order.join(u','), started);
    }

    void sameFileOnce() {
        QTemporaryDir dir;
        TFakeHttpServer server([](const TFakeRequest&) {
            TFakeResponse resp;
            resp.delayMs = 200;
            resp.body = "data";
            return resp;
        });
        THTTPFileQueue queue;
        int first = 0, second = 0;
        const QString name = dir.path() + "/pic.jpg";
        THttpReq* a = queue.NewFileRequestAndQueue(server.Base() + "/a", name, [&](THttpReq*) { ++first; });
        // The file is already on its way, so the queue hands back the existing request and the
        // second callback is dropped. A caller cannot count on its own callback being called in
        // this case.
        THttpReq* b = queue.NewFileRequestAndQueue(server.Base() + "/a", name, [&](THttpReq*) { ++second; });
        QCOMPARE(a, b);
        QTRY_COMPARE_WITH_TIMEOUT(first, 1, 5000);
        // Leaves time for a second callback or a second request to show up.
        QTest::qWait(100);
        QCOMPARE(second, 0);
        QCOMPARE(server.requests.size(), 1);
        QCOMPARE(ReadFile(name), QByteArray("data"));
    }

    void statusDecidesTheFile_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("cap"); // 0: the file request's own
        QTest::addColumn<bool>("success");
        QTest::newRow("200") << 200 << qint64(0) << true;
        // 206 is accepted as a success just like 200.
        QTest::newRow("206") << 206 << qint64(0) << true;
        QTest::newRow("404") << 404 << qint64(0) << false;
        QTest::newRow("500") << 500 << qint64(0) << false;
        QTest::newRow("200 over the cap") << 200 << qint64(2) << false;
    }
    void statusDecidesTheFile() {
        QFETCH(int, status);
        QFETCH(qint64, cap);
        QFETCH(bool, success);
        QTemporaryDir dir;
        TFakeHttpServer server([&](const TFakeRequest&) {
            TFakeResponse resp;
            resp.status = status;
            resp.body = "new";
            return resp;
        });
        const QString name = dir.path() + "/sub/pic.jpg";
        QDir().mkpath(dir.path() + "/sub");
        // An earlier file stands under the target name, so each row shows whether it was replaced
        // or left alone.
        WriteFile(name, "old");
        THTTPFileQueue queue;
        int completed = 0, failed = 0;
        THttpReq* r = queue.NewFileRequest(server.Base() + "/p", name, [&](THttpReq*) { ++completed; });
        r->OnFail = [&](THttpReq*) { ++failed; };
        // File requests come with the picture cap already set; a different one must be given
        // before queueing, because Queue may start the request at once.
        QCOMPARE(r->MaxBodySize, TBodyCap::Picture);
        if (cap > 0)
            r->MaxBodySize = cap;
        queue.Queue(r);
        // Exactly one of the two callbacks is expected, so their sum reaches 1 whichever way the
        // row goes.
        QTRY_COMPARE_WITH_TIMEOUT(completed + failed, 1, 5000);
        QCOMPARE(completed, success ? 1 : 0);
        // On failure the old contents survive, so an error page or a cut body never replaces a
        // good file. In the last row the three bytes of "new" exceed the cap of 2.
        QCOMPARE(ReadFile(name), success ? QByteArray("new") : QByteArray("old"));
        QVERIFY(!QFile::exists(name + "~"));
    }

    void networkFailure() {
        quint16 port;
        {
            TFakeHttpServer closed;
            // The port is free again once the server is destroyed, so both requests below find no
            // listener.
            port = closed.Port();
        }
        QTemporaryDir dir;
        THTTPFileQueue queue;
        int failed = 0, memoryDone = 0;
        // Starts non-empty, so the later check for an empty text proves that the callback really
        // stored one.
        QString memoryText = "x";
        THttpReq* f =
            queue.NewFileRequest(QStringLiteral("http://127.0.0.1:%1/").arg(port), dir.path() + "/f");
        // File requests report a failure through OnFail, unlike the memory request below, whose
        // OnComplete has to cope with an empty answer.
        f->OnFail = [&](THttpReq*) { ++failed; };
        queue.Queue(f);
        // A failed memory request still completes, with an empty answer.
        THttpReq* m = queue.NewMemoryRequest(QStringLiteral("http://127.0.0.1:%1/").arg(port));
        m->OnComplete = [&](THttpReq* r) {
            ++memoryDone;
            memoryText = r->ResponseText();
        };
        queue.Queue(m);
        QTRY_COMPARE_WITH_TIMEOUT(failed + memoryDone, 2, 5000);
        QVERIFY(memoryText.isEmpty());
        QVERIFY(!QFile::exists(dir.path() + "/f"));
        QVERIFY(!QFile::exists(dir.path() + "/f~"));
    }

    void defaultCompletionAndBody() {
        TFakeHttpServer server([](const TFakeRequest& r) {
            TFakeResponse resp;
            resp.body = r.method + ":" + r.body;
            return resp;
        });
        THTTPFileQueue queue;
        QString text;
        // Used for a request that has no OnComplete of its own.
        queue.DefaultCompletion = [&](THttpReq* r) { text = r->ResponseText(); };
        THttpReq* r = queue.NewMemoryRequest(server.Base() + "/");
        // A body turns the request into a POST, which the echoed method confirms.
        r->Body = "a=1";
        queue.Queue(r);
        QTRY_COMPARE_WITH_TIMEOUT(text, QStringLiteral("POST:a=1"), 5000);
    }

    // Destroying a running request or the whole queue aborts cleanly: no callback afterwards,
    // no partial file, and the next request starts.
    void destroyWhileRunning() {
        QTemporaryDir dir;
        TFakeHttpServer server([](const TFakeRequest&) {
            TFakeResponse resp;
            resp.delayMs = 400;
            resp.body = "x";
            return resp;
        });
        // Lives outside the queue's block, so a callback that came too late could still be
        // counted.
        int calls = 0;
        {
            THTTPFileQueue queue;
            queue.SetMaxRunning(1);
            THttpReq* a = queue.NewFileRequestAndQueue(server.Base() + "/a", dir.path() + "/a",
                                                       [&](THttpReq*) { ++calls; });
            THttpReq* b = queue.NewFileRequestAndQueue(server.Base() + "/b", dir.path() + "/b",
                                                       [&](THttpReq*) { ++calls; });
            QVERIFY(a->IsRunning());
            QVERIFY(!b->IsRunning());
            // A running request may be deleted directly: it leaves the queue and frees its place,
            // and the next one starts before delete returns.
            delete a;
            QVERIFY(b->IsRunning());
            QVERIFY(!QFile::exists(dir.path() + "/a~"));
            QTRY_VERIFY_WITH_TIMEOUT(!server.requests.isEmpty() && server.requests.last().Path() == "/b",
                                     5000);
            // Stays waiting behind /b, so the queue is destroyed with one request running and one
            // not yet started.
            queue.NewMemoryRequestAndQueue(server.Base() + "/c");
        }
        // Longer than the server's delay of 400 ms, so an answer to an aborted request would have
        // come by now.
        QTest::qWait(700);
        QCOMPARE(calls, 0);
        QVERIFY(!QFile::exists(dir.path() + "/b~"));
        QVERIFY(!QFile::exists(dir.path() + "/b"));
    }

    // A completion that destroys the queue it came from.
    void completionDestroysQueue() {
        TFakeHttpServer server;
        // On the heap, because a completion below deletes it while the queue is still handling
        // that request.
        auto* queue = new THTTPFileQueue;
        int calls = 0;
        for (int i = 0; i < 3; ++i) {
            THttpReq* r = queue->NewMemoryRequest(server.Base() + "/");
            r->OnComplete = [&](THttpReq*) {
                ++calls;
                // The other two requests go with the queue, and their completions must not follow.
                // After calling a completion, the queue's code may not touch the queue or the
                // request without knowing that they still exist.
                delete queue;
                queue = nullptr;
            };
            queue->Queue(r);
        }
        QTRY_VERIFY_WITH_TIMEOUT(queue == nullptr, 5000);
        // Gives the two remaining answers time to arrive; a count above 1 would mean that a
        // callback outlived its queue.
        QTest::qWait(200);
        QCOMPARE(calls, 1);
    }
};

QTEST_GUILESS_MAIN(TstHttpQueue)
#include "tst_httpqueue.moc"
