/*
 * Checks how service calls are put together as text, signed, sent and read back. Most tests
 * compare pure functions with literal strings, so a change in parameter order, separators,
 * escaping or letter case shows up at once. They share one constant session, whose parts are easy
 * to spot in the expected text. The queue test sends real requests to a local fake server through
 * the sign-in object and reads the JSON answers by path.
 */
#include "FakeHttpServer.h"

#include "core/uEndpoints.h"
#include "service/uApiRequest.h"
#include "service/uTextUtils.h"
#include "service/VKAuth.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

namespace {
QString Md5(const QByteArray& b) {
    return QCryptographicHash::hash(b, QCryptographicHash::Md5).toHex();
}
// In the signed text 5 comes first and SEC last; SID goes only into the body, as sid, and is not
// signed.
const TApiSession session{5, "SID", "SEC"};
} // namespace

class TstApiRequest : public QObject {
    Q_OBJECT
private slots:
    void executeExample() {
        TExecuteCommand code;
        AddCommand(code, "longpoll", "messages.getLongPollServer", {});
        AddCommand(code, "roster", "friends.get", {"fields=photo_rec,lists"});
        // FinishCode adds the "code=return {" and "};" wrapper; the comma inside photo_rec,lists
        // belongs to the value and starts no new parameter.
        QCOMPARE(FinishCode(code),
                 QStringLiteral("code=return {\"longpoll\": API.messages.getLongPollServer({}),"
                                "\"roster\": API.friends.get({\"fields\":\"photo_rec,lists\"})};"));
    }

    // A value can no longer close its string and add code of its own.
    void executeEscaping() {
        TExecuteCommand code;
        AddCommand(code, "addnews", "activity.set", {"text=a\"}),\"x\": API.evil({\"b\\\n\x01"});
        const QString expected =
            "\"addnews\": API.activity.set({\"text\":\"a\\\"}),\\\"x\\\": API.evil({\\\"b\\\\\\n\\u0001\"})";
        QCOMPARE(code.Text, expected);
        QCOMPARE(JsonStringContents("\t\r\b\f"), QStringLiteral("\\t\\r\\b\\f"));
        // The escaped value reads back unchanged as a JSON string.
        const QString value = QString::fromUtf8("Привет \"мир\" \\ \n");
        // The value is wrapped in an array because a JSON document needs an array or object at its
        // top.
        const QJsonDocument doc =
            QJsonDocument::fromJson(("[\"" + JsonStringContents(value) + "\"]").toUtf8());
        QCOMPARE(doc.array().at(0).toString(), value);
    }

    void composeWithoutParameters() {
        // The signed text is the user id, the name=value pairs sorted by name with nothing between
        // them, then the secret.
        const QString sig = Md5("5api_id=8format=jsonmethod=friends.getOnlinev=3.0SEC");
        QCOMPARE(SignApiCall("friends.getOnline", {}, session), sig);
        QCOMPARE(ComposeApiBody("friends.getOnline", {}, session),
                 "api_id=8&method=friends.getOnline&format=json&v=3.0&sid=SID&sig=" + sig);
    }

    void parameterSplitsAtFirstEquals() {
        const QString body = ComposeApiBody("messages.send", {"uid=1", "message=a=b"}, session);
        // Only the body is URL-encoded: the second equals sign becomes %3d there, while the
        // signature below takes a=b raw.
        QVERIFY(body.startsWith("api_id=8&method=messages.send&uid=1&message=a%3db&format=json"));
        QCOMPARE(SignApiCall("messages.send", {"uid=1", "message=a=b"}, session),
                 Md5("5api_id=8format=jsonmessage=a=bmethod=messages.senduid=1v=3.0SEC"));
    }

    // Signed over the UTF-8 bytes and sent URL-encoded from the same bytes.
    void cyrillicValue() {
        const QString text = QString::fromUtf8("Привет");
        const QByteArray utf8 = text.toUtf8();
        const QString body = ComposeApiBody("activity.set", {"text=" + text}, session);
        QVERIFY(body.contains("&text=%d0%9f%d1%80%d0%b8%d0%b2%d0%b5%d1%82&"));
        QCOMPARE(SignApiCall("activity.set", {"text=" + text}, session),
                 Md5("5api_id=8format=jsonmethod=activity.settext=" + utf8 + "v=3.0SEC"));
    }

    void sortIgnoresCase() {
        // A case-sensitive sort would put Zeta before api_id, since capitals have lower codes.
        QCOMPARE(SignApiCall("m", {"Zeta=1", "beta=2"}, session),
                 Md5("5api_id=8beta=2format=jsonmethod=mv=3.0Zeta=1SEC"));
    }

    // Calls go through the sign-in object's queue: one start per window, body as composed.
    void queuedCalls() {
        TFakeHttpServer server([](const TFakeRequest&) {
            TFakeResponse r;
            r.body = QString::fromUtf8("{\"response\":{\"roster\":[1,2],\"name\":\"Иван\"}}").toUtf8();
            return r;
        });
        // Set before the calls are built, so that they go to the fake server.
        Endpoints().api = server.Base();
        TVKAuth auth;
        QList<QJsonDocument> answers;
        for (int i = 0; i < 2; ++i) {
            THttpReq* r = NewApiCall(auth, "friends.get", {QStringLiteral("n=%1").arg(i)});
            r->OnComplete = [&](THttpReq* req) {
                QJsonDocument doc;
                // A failure here leaves only the lambda; the list then stays short and the wait
                // below times out.
                QVERIFY(ReadApiAnswer(req->ResponseBytes(), doc));
                answers << doc;
            };
            auth.ApiQueue().Queue(r);
        }
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 2, 5000);
        QCOMPARE(server.requests.size(), 2);
        QCOMPARE(server.requests[0].target, QByteArray("/api.php"));
        QCOMPARE(QString::fromLatin1(server.requests[0].body),
                 ComposeApiBody("friends.get", {"n=0"}, SessionOf(auth)));
        // Only a lower bound, as a busy machine may stretch the gap.
        QVERIFY(server.requests[1].atMs - server.requests[0].atMs >= 400);
        QCOMPARE(JsonPath(answers[0], "response.roster").toArray().size(), 2);
        QCOMPARE(JsonPath(answers[0], "response.name").toString(), QString::fromUtf8("Иван"));
        // A numeric step indexes an array from zero, so roster.1 is the second element. A step
        // that leads nowhere gives an undefined value, even below a string.
        QCOMPARE(JsonPath(answers[0], "response.roster.1").toInt(), 2);
        QVERIFY(JsonPath(answers[0], "response.missing").isUndefined());
        QVERIFY(JsonPath(answers[0], "response.name.deeper").isUndefined());
    }

    void readApiAnswerRejects_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("html error page") << QByteArray("<html>502</html>");
        // Byte 0xff never occurs in UTF-8, so the answer is refused although its JSON structure is
        // complete.
        QTest::newRow("invalid utf8") << QByteArray("{\"a\":\"\xff\"}");
    }
    void readApiAnswerRejects() {
        QFETCH(QByteArray, body);
        QJsonDocument doc;
        QVERIFY(!ReadApiAnswer(body, doc));
    }
};

// Runs with a QCoreApplication, which gives the network code an event loop without a display. The
// moc file is included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TstApiRequest)
#include "tst_apirequest.moc"
