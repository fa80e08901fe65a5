// The web sign-in against the local service over real HTTP: every way an attempt can end,
// then signed API calls with the session it gave.
#include "../control/ControlFixture.h"
#include "core/uEndpoints.h"
#include "DevServer.h"
#include "service/AsyncHttp.h"
#include "service/uApiRequest.h"
#include "service/uCallbackHttp.h"
#include "service/VKAuth.h"

#include <QtTest>

namespace {
// A sign-in object whose events are written down.
struct TRecordedAuth {
    TRecordedAuth(const QString& login, const QString& password) {
        auth.Login = login;
        auth.Password = password;
        auth.OnConnected = [this](TVKAuth*) { events << QStringLiteral("connected"); };
        auth.OnConnectionError = [this](TVKAuth*) { events << QStringLiteral("error"); };
        auth.OnInvalidPassword = [this](TVKAuth*) { events << QStringLiteral("invalid"); };
        auth.OnCancelled = [this](TVKAuth*) { events << QStringLiteral("cancelled"); };
    }
    // Runs one attempt to its end: an event, or the last step finished without one.
    bool Run() {
        auth.Connect();
        if (!QTest::qWaitFor([this] { return !auth.IsAttemptRunning(); }, 40000))
            return false;
        QTest::qWait(50); // an event raised late would still be seen
        return true;
    }
    TVKAuth auth;
    QStringList events;
};
} // namespace

class tst_signin_e2e : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(server.Start());
        saved = Endpoints();
        Endpoints() = server.ClientEndpoints();
    }
    void cleanupTestCase() {
        Endpoints() = saved;
        QVERIFY(server.Stop());
    }
    void init() {
        int status = 0;
        server.Control(QStringLiteral("/clear-faults"), {}, &status);
        QCOMPARE(status, 200);
    }

    void attemptEnds_data() {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("events");
        QTest::addColumn<QString>("errorStart");
        const QString alice = QStringLiteral("alice@taq.local");
        const QString right = QStringLiteral("пароль");
        // The Cyrillic password only matches when it is sent in Windows-1251 and URL-encoded.
        QTest::newRow("plain") << alice << right << QString() << "connected" << QString();
        QTest::newRow("wrong password")
            << alice << QStringLiteral("парол") << QString() << "invalid" << QString();
        QTest::newRow("armed wrong password")
            << alice << right << QStringLiteral("wrong_password") << "invalid" << QString();
        QTest::newRow("step 3 relocates to step 5")
            << alice << right << QStringLiteral("step3_redirect") << "connected" << QString();
        QTest::newRow("step 1 answer cut")
            << alice << right << QStringLiteral("truncate") << "error" << UnexpectedAnswerText();
        QTest::newRow("site closed") << alice << right << QStringLiteral("closed") << "error"
                                     << QStringLiteral("Ошибка подключения. Шаг 1. ");
    }
    void attemptEnds() {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(QString, fault);
        QFETCH(QString, events);
        QFETCH(QString, errorStart);
        if (fault == QLatin1String("closed"))
            Endpoints().site = QStringLiteral("http://127.0.0.1:9");
        else if (!fault.isEmpty())
            QVERIFY(Arm({{"fault", fault}, {"what", "signin"}}));
        TRecordedAuth a(login, password);
        const bool ended = a.Run();
        Endpoints().site = server.site;
        QVERIFY(ended);
        QCOMPARE(a.events.join(u' '), events);
        QVERIFY2(a.auth.ErrorText().startsWith(errorStart), qPrintable(a.auth.ErrorText()));
        if (events == QLatin1String("connected")) {
            QCOMPARE(a.auth.Mid(), 1);
            QVERIFY(!a.auth.Sid().isEmpty());
            QVERIFY(!a.auth.Secret().isEmpty());
            // Only the session object of step 4 carries the expiry; step 5's form is not read for it.
            if (fault.isEmpty())
                QVERIFY(a.auth.Expire() > 0);
        } else {
            QVERIFY(a.auth.Sid().isEmpty());
        }
    }

    void captchaOfACaptchaAccount() {
        // Bob's credentials are turned away until a captcha is solved; the turn-away makes the
        // next attempt's probe ask for one.
        TRecordedAuth first(QStringLiteral("bob@taq.local"), QStringLiteral("bob"));
        first.auth.AskCaptcha = [](const QString&, QString&) { return false; };
        QVERIFY(first.Run());
        QCOMPARE(first.events, QStringList{"error"});
        TRecordedAuth second(QStringLiteral("bob@taq.local"), QStringLiteral("bob"));
        int asked = 0;
        second.auth.AskCaptcha = [&](const QString&, QString& typed) {
            ++asked;
            typed = server.Control(QStringLiteral("/captcha")).value("key").toString();
            return true;
        };
        QVERIFY(second.Run());
        QCOMPARE(asked, 1);
        QCOMPARE(second.events, QStringList{"connected"});
        QCOMPARE(second.auth.Mid(), 2);
    }

    void captchaCancelled() {
        // The captcha stays due until solved: the next test solves it.
        QVERIFY(Arm({{"fault", "captcha"}}));
        TRecordedAuth a(QStringLiteral("alice@taq.local"), QStringLiteral("пароль"));
        int asked = 0;
        a.auth.AskCaptcha = [&](const QString&, QString&) {
            ++asked;
            return false;
        };
        QVERIFY(a.Run());
        QCOMPARE(asked, 1);
        QCOMPARE(a.events, QStringList{"cancelled"});
        QVERIFY2(a.auth.ErrorText().startsWith(QStringLiteral("Требуется капча ")),
                 qPrintable(a.auth.ErrorText()));
        QVERIFY(a.auth.ErrorText().size() > QStringLiteral("Требуется капча ").size()); // names the captcha
        QVERIFY(a.auth.Sid().isEmpty());
    }

    void captchaTyped() {
        QVERIFY(Arm({{"fault", "captcha"}}));
        TRecordedAuth a(QStringLiteral("alice@taq.local"), QStringLiteral("пароль"));
        QString shown, key;
        a.auth.AskCaptcha = [&](const QString& picture, QString& typed) {
            shown = picture;
            typed = server.Control(QStringLiteral("/captcha")).value("key").toString();
            key = typed;
            return !typed.isEmpty();
        };
        QVERIFY(a.Run());
        QCOMPARE(a.events, QStringList{"connected"});
        QVERIFY(QImage(shown).width() > 0); // the picture was downloaded
        QCOMPARE(a.auth.Captcha().key, key);
        QVERIFY(a.auth.Mid() > 0);
    }

    void signedCalls() {
        TRecordedAuth a(QStringLiteral("alice@taq.local"), QStringLiteral("пароль"));
        QVERIFY(a.Run());
        QCOMPARE(a.events, QStringList{"connected"});

        // A call through the API queue, with a Cyrillic value in the signature.
        QString answer;
        bool done = false;
        THttpReq* request =
            QueueApiCall(a.auth, QStringLiteral("getProfiles"),
                         {QStringLiteral("uids=3"), QStringLiteral("fields=online,nickname")});
        request->OnComplete = [&](THttpReq* r) {
            answer = QString::fromUtf8(r->ResponseBytes()); // API answers are UTF-8
            done = true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
        QVERIFY2(answer.contains(QStringLiteral("\"response\"")), qPrintable(answer));
        QVERIFY2(answer.contains(QStringLiteral("Вера")), qPrintable(answer));

        // The same body posted by hand is accepted; with one value changed after signing it is
        // refused.
        const QString body =
            ComposeApiBody(QStringLiteral("getProfiles"), {QStringLiteral("uids=3")}, SessionOf(a.auth));
        QVERIFY(body.contains(QStringLiteral("uids=3&")));
        QString tampered = body;
        tampered.replace(QStringLiteral("uids=3&"), QStringLiteral("uids=4&"));
        QCOMPARE(Post(body).left(12), QStringLiteral("{\"response\":"));
        const QString refused = Post(tampered);
        QVERIFY2(refused.contains(QStringLiteral("\"error\"")), qPrintable(refused));
        QVERIFY(!refused.contains(QStringLiteral("\"response\"")));
    }

private:
    bool Arm(const QJsonObject& fault) {
        int status = 0;
        server.Control(QStringLiteral("/fault"), fault, &status);
        return status == 200;
    }
    QString Post(const QString& body) {
        TAsyncHttp http(server.api + QStringLiteral("/api.php"));
        http.SetBody(body);
        const THttpResult result = http.PostText();
        return result.ok ? QString::fromUtf8(http.ResponseBytes())
                         : QStringLiteral("failed: ") + result.errorText;
    }

    TDevServer server;
    TEndpoints saved;
    TControlFixture fixture; // settings, data folder (the captcha picture) and the log
};

QTEST_MAIN(tst_signin_e2e)
#include "tst_signin_e2e.moc"
