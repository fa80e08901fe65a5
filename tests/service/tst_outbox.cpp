// The outbox against a scripted service: what an answer to a send means, how tries whose
// outcome is not known are settled by looking at the conversation before sending again, the
// order of one contact's messages, a message written while offline, and a start after the
// program ended during a try.
#include "../control/ControlFixture.h"
#include "control/uAccountFiles.h"
#include "control/uOutboxFile.h"
#include "core/uEndpoints.h"
#include "FakeHttpServer.h"
#include "service/ApiCore.h"
#include "service/uCallbackHttp.h"
#include "service/uOutbox.h"
#include "service/VKAuth.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QtTest>

namespace {
constexpr qint32 Own = 1;
constexpr qint32 Vera = 20;
constexpr qint32 Gleb = 21;
constexpr int Wait = 15000;

// A value of a form body ("a=1&b=%D0%B0").
QString Param(const QByteArray& body, const QByteArray& name) {
    for (const QByteArray& pair : body.split('&'))
        if (pair.startsWith(name + '='))
            return QString::fromUtf8(
                QByteArray::fromPercentEncoding(pair.mid(name.size() + 1).replace('+', ' ')));
    return QString();
}

TFakeResponse Json(const QJsonObject& o) {
    TFakeResponse r;
    r.body = QJsonDocument(o).toJson(QJsonDocument::Compact);
    return r;
}

// A service for the outbox: messages.send follows a script of answers per text (the last one
// repeats), messages.getHistory shows what it stored, newest first.
struct TScriptedService {
    struct TStored {
        qint32 mid;
        qint32 peer;
        QString text;
    };
    TFakeHttpServer server;
    // "ok" stores and answers; "drop", "500" fail before storing; "drop after", "500 after"
    // store and fail; "late after" stores at once and answers after lateMs; "late" stores
    // after storeLateMs and answers after lateMs; "slow drop" fails after lateMs without
    // storing; "refused" (error 7); "turned away" (error 6).
    QHash<QString, QStringList> script;
    std::vector<TStored> stored;
    QStringList sends; // texts in the order the sends arrived
    int looks = 0;
    int lateMs = 3000;
    int storeLateMs = 800;
    // Messages of the peer's, stamped now, that come before what it stored (newest first), so
    // that the copies lie on later pages.
    int newerMessages = 0;
    qint32 nextMid = 500;

    TScriptedService() {
        server.SetHandler([this](const TFakeRequest& r) { return Answer(r); });
    }
    int Stored(const QString& text) const {
        return int(
            std::count_if(stored.begin(), stored.end(), [&](const TStored& s) { return s.text == text; }));
    }
    void Store(qint32 mid, qint32 peer, const QString& text) { stored.push_back({mid, peer, text}); }
    TFakeResponse Answer(const TFakeRequest& r) {
        const QString method = Param(r.body, "method");
        if (method == QLatin1String("messages.getHistory")) {
            ++looks;
            const qint32 peer = Param(r.body, "uid").toInt();
            const int offset = Param(r.body, "offset").toInt();
            const int count = Param(r.body, "count").toInt();
            QJsonArray all;
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            for (int i = 0; i < newerMessages; ++i)
                all.append(QJsonObject{{"mid", 9000 + i},
                                       {"uid", peer},
                                       {"from_id", peer},
                                       {"date", now},
                                       {"out", 0},
                                       {"read_state", 1},
                                       {"body", QStringLiteral("чужое %1").arg(i)}});
            for (auto it = stored.rbegin(); it != stored.rend(); ++it)
                if (it->peer == peer)
                    all.append(QJsonObject{{"mid", it->mid},
                                           {"uid", peer},
                                           {"from_id", Own},
                                           {"date", now},
                                           {"out", 1},
                                           {"read_state", 0},
                                           {"body", it->text}});
            QJsonArray page{all.size()};
            for (int i = offset; i < all.size() && i < offset + count; ++i)
                page.append(all[i]);
            return Json({{"response", page}});
        }
        if (method != QLatin1String("messages.send"))
            return Json({{"response", 1}});
        const QString text = Param(r.body, "message");
        const qint32 peer = Param(r.body, "uid").toInt();
        sends << text;
        QStringList& steps = script[text];
        const QString step = steps.size() > 1 ? steps.takeFirst() : steps.value(0, QStringLiteral("ok"));
        TFakeResponse answer;
        const qint32 mid = nextMid++;
        if (step.endsWith(QLatin1String("after")) || step == QLatin1String("ok")) {
            Store(mid, peer, text);
            answer = Json({{"response", mid}});
        }
        if (step == QLatin1String("late")) {
            QTimer::singleShot(storeLateMs, &server, [this, mid, peer, text] { Store(mid, peer, text); });
            answer = Json({{"response", mid}});
        }
        if (step.startsWith(QLatin1String("drop")) || step == QLatin1String("slow drop"))
            answer.drop = true;
        if (step.startsWith(QLatin1String("500"))) {
            answer.status = 500;
            answer.body = "<html>error</html>";
        }
        if (step.startsWith(QLatin1String("late")) || step == QLatin1String("slow drop"))
            answer.delayMs = lateMs;
        if (step == QLatin1String("refused"))
            answer = Json({{"error", QJsonObject{{"error_code", 7}, {"error_msg", "Permission denied"}}}});
        if (step == QLatin1String("turned away"))
            answer = Json({{"error", QJsonObject{{"error_code", 6}, {"error_msg", "Too many requests"}}}});
        return answer;
    }
};

struct TOutboxFixture : TControlFixture {
    TScriptedService service;
    std::unique_ptr<TApiCore> core;

    TOutboxFixture() {
        Endpoints().api = service.server.Base();
        Endpoints().site = service.server.Base();
        RememberLastAccount(Own);
        Start();
    }
    ~TOutboxFixture() { core.reset(); }
    // A new service client on the same data folder (a start of the program).
    void Start() {
        core.reset();
        core = std::make_unique<TApiCore>(control.get());
        core->ListenerEnabled = false;
        core->Auth().ApiQueue().SetStartLimit(0);
        control->OwnMemberId = Own;
        TOutbox& o = *core->Outbox();
        o.AnswerTimeoutMs = 500;
        o.AbandonMs = 1500;
        o.FirstPauseMs = 40;
        o.LastPauseMs = 200;
    }
    void Online() { core->SetState(TApiCore::StateOnline); }
    TUser* Friend(qint32 id) {
        TUser* c = control->AddOrUpdateFriend(id, QStringLiteral("Друг %1").arg(id), true);
        Picture(c);
        return c;
    }
    TOutbox& Outbox() { return *core->Outbox(); }
    std::vector<TOutboxRecord> File() const { return LoadOutbox(OutboxFilePath(Own)); }
};
} // namespace

class TestOutbox : public QObject {
    Q_OBJECT
private slots:
    void readSendAnswer_data() {
        QTest::addColumn<int>("errorCode");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("mid");
        using O = TOutbox::TOutcome;
        QTest::newRow("the new id") << 0 << 200 << QByteArray(R"({"response":77})") << int(O::Sent) << 77;
        QTest::newRow("the id as text")
            << 0 << 200 << QByteArray(R"({"response":"78"})") << int(O::Sent) << 78;
        QTest::newRow("connection refused")
            << int(QNetworkReply::ConnectionRefusedError) << 0 << QByteArray() << int(O::NotSent) << -1;
        QTest::newRow("no such host")
            << int(QNetworkReply::HostNotFoundError) << 0 << QByteArray() << int(O::NotSent) << -1;
        QTest::newRow("closed after the request went")
            << int(QNetworkReply::RemoteHostClosedError) << 0 << QByteArray() << int(O::Unknown) << -1;
        QTest::newRow("aborted") << int(QNetworkReply::OperationCanceledError) << 404 << QByteArray()
                                 << int(O::Unknown) << -1;
        QTest::newRow("HTTP 500") << 0 << 500 << QByteArray("<html>") << int(O::Unknown) << -1;
        QTest::newRow("HTTP 200 cut short") << 0 << 200 << QByteArray("{\"respo") << int(O::Unknown) << -1;
        QTest::newRow("not JSON") << 0 << 200 << QByteArray("<html>portal</html>") << int(O::Unknown) << -1;
        QTest::newRow("id zero") << 0 << 200 << QByteArray(R"({"response":0})") << int(O::Unknown) << -1;
        QTest::newRow("id past 32 bits")
            << 0 << 200 << QByteArray(R"({"response":4294967296})") << int(O::Unknown) << -1;
        QTest::newRow("signature refused")
            << 0 << 200 << QByteArray(R"({"error":{"error_code":4}})") << int(O::NotSent) << -1;
        QTest::newRow("too many requests")
            << 0 << 200 << QByteArray(R"({"error":{"error_code":6}})") << int(O::NotSent) << -1;
        QTest::newRow("flood control")
            << 0 << 200 << QByteArray(R"({"error":{"error_code":"9"}})") << int(O::NotSent) << -1;
        QTest::newRow("no right to write")
            << 0 << 200 << QByteArray(R"({"error":{"error_code":7}})") << int(O::Refused) << -1;
        QTest::newRow("empty text") << 0 << 200 << QByteArray(R"({"error":{"error_code":100}})")
                                    << int(O::Refused) << -1;
        QTest::newRow("privacy") << 0 << 200 << QByteArray(R"({"error":{"error_code":902}})")
                                 << int(O::Refused) << -1;
        QTest::newRow("the service's own error")
            << 0 << 200 << QByteArray(R"({"error":{"error_code":10}})") << int(O::Unknown) << -1;
        QTest::newRow("an error without a code")
            << 0 << 200 << QByteArray(R"({"error":"x"})") << int(O::Unknown) << -1;
    }
    void readSendAnswer() {
        QFETCH(int, errorCode);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, outcome);
        QFETCH(int, mid);
        qint32 id = 0;
        QCOMPARE(int(TOutbox::ReadSendAnswer(errorCode, status, body, id)), outcome);
        QCOMPARE(id, mid);
    }

    // Each try the service answers in its own way: the message is stored once, the second try
    // goes only when the service surely does not hold it, and it ends confirmed with the
    // stored id (or failed when refused).
    void triesAndLooks_data() {
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<int>("sends");
        QTest::addColumn<int>("looks"); // -1: any number
        QTest::addColumn<bool>("failed");
        QTest::newRow("answered") << QStringList{"ok"} << 1 << 0 << false;
        QTest::newRow("dropped before the service") << QStringList{"drop", "ok"} << 2 << 1 << false;
        QTest::newRow("answer dropped after storing") << QStringList{"drop after"} << 1 << 1 << false;
        QTest::newRow("HTTP 500 before the service") << QStringList{"500", "ok"} << 2 << 1 << false;
        QTest::newRow("HTTP 500 after storing") << QStringList{"500 after"} << 1 << 1 << false;
        QTest::newRow("answer past the time-out, stored at once")
            << QStringList{"late after"} << 1 << -1 << false;
        QTest::newRow("stored only after the time-out") << QStringList{"late"} << 1 << -1 << false;
        QTest::newRow("dropped twice") << QStringList{"drop", "drop", "ok"} << 3 << 2 << false;
        QTest::newRow("turned away, then answered") << QStringList{"turned away", "ok"} << 2 << 0 << false;
        QTest::newRow("refused") << QStringList{"refused"} << 1 << 0 << true;
    }
    void triesAndLooks() {
        QFETCH(QStringList, answers);
        QFETCH(int, sends);
        QFETCH(int, looks);
        QFETCH(bool, failed);
        TOutboxFixture f;
        f.Online();
        TUser* vera = f.Friend(Vera);
        const QString text = QStringLiteral("Привет, я еду");
        f.service.script[text] = answers;
        TMessage* sent = f.core->SendMessage(vera, text);
        QCOMPARE(f.File().size(), std::size_t(1));
        if (failed) {
            QTRY_COMPARE_WITH_TIMEOUT(sent->Sending.State, TSendState::Failed, Wait);
            QCOMPARE(sent->MessageID(), -1);
            QVERIFY(f.Outbox().Holds(sent));
            QTRY_VERIFY(f.File().at(0).Failed);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(sent->MessageID() != -1, Wait);
            QCOMPARE(sent->Sending.State, TSendState::None);
            QCOMPARE(f.service.Stored(text), 1);
            QCOMPARE(sent->MessageID(), f.service.stored.front().mid);
            QVERIFY(!f.Outbox().Holds(sent));
            QTRY_VERIFY(f.File().empty());
            QVERIFY(vera->Outgoing.Count() == 0);
        }
        // Nothing more goes out afterwards.
        QTest::qWait(700);
        QCOMPARE(f.service.sends.size(), sends);
        if (looks >= 0)
            QCOMPARE(f.service.looks, looks);
        QCOMPARE(f.service.Stored(text), failed ? 0 : 1);
    }

    // A copy further back than the newest page (a busy conversation) is still found.
    void copyOnAnOlderPage() {
        TOutboxFixture f;
        f.Online();
        TUser* vera = f.Friend(Vera);
        f.service.newerMessages = TOutbox::CheckPageSize + 10;
        const QString text = QStringLiteral("далеко");
        f.service.script[text] = {"drop after"};
        TMessage* sent = f.core->SendMessage(vera, text);
        QTRY_VERIFY_WITH_TIMEOUT(sent->MessageID() != -1, Wait);
        QCOMPARE(f.service.sends.size(), 1);
        QCOMPARE(f.service.looks, 2);
        QCOMPARE(f.service.Stored(text), 1);
    }

    // One contact's messages go in the order written, one at a time; a contact whose message
    // keeps failing holds up no one else.
    void orderPerContact() {
        TOutboxFixture f;
        f.Online();
        TUser* vera = f.Friend(Vera);
        TUser* gleb = f.Friend(Gleb);
        f.service.script[QStringLiteral("в1")] = {"drop", "drop", "ok"};
        f.service.script[QStringLiteral("г1")] = {"turned away", "turned away", "turned away", "turned away",
                                                  "ok"};
        TMessage* v1 = f.core->SendMessage(vera, QStringLiteral("в1"));
        TMessage* g1 = f.core->SendMessage(gleb, QStringLiteral("г1"));
        TMessage* v2 = f.core->SendMessage(vera, QStringLiteral("в2"));
        TMessage* v3 = f.core->SendMessage(vera, QStringLiteral("в3"));
        QTRY_VERIFY_WITH_TIMEOUT(v3->MessageID() != -1 && g1->MessageID() != -1, Wait);
        QVERIFY(v1->MessageID() < v2->MessageID() && v2->MessageID() < v3->MessageID());
        QStringList veraSends;
        for (const QString& s : f.service.sends)
            if (s.startsWith(QStringLiteral("в")))
                veraSends << s;
        QCOMPARE(veraSends, (QStringList{"в1", "в1", "в1", "в2", "в3"}));
        for (const char* text : {"в1", "в2", "в3", "г1"})
            QCOMPARE(f.service.Stored(QString::fromUtf8(text)), 1);
    }

    // Written while the program is not online: it shows that it waits, nothing is sent, and
    // coming online sends it at once (not after the pause).
    void offlineThenOnline() {
        TOutboxFixture f;
        f.Outbox().FirstPauseMs = 60000;
        f.Outbox().LastPauseMs = 60000;
        TUser* vera = f.Friend(Vera);
        TMessage* sent = f.core->SendMessage(vera, QStringLiteral("без сети"));
        QCOMPARE(sent->Sending.State, TSendState::Waiting);
        QVERIFY(sent->Sending.RetryAtMs > QDateTime::currentMSecsSinceEpoch());
        QVERIFY(f.core->Auth().ApiQueue().Requests().isEmpty());
        QCOMPARE(f.File().size(), std::size_t(1));
        QCOMPARE(f.File().at(0).Tries, 0);
        f.Online();
        QCOMPARE(f.core->Auth().ApiQueue().Requests().size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(sent->MessageID() != -1, Wait);
        QCOMPARE(f.service.sends, QStringList{"без сети"});
    }

    // The program ended while a try was under way (a kill, a crash): the next start shows the
    // message again and looks for it before sending, so it is stored once either way.
    void startAfterAnInterruptedTry_data() {
        QTest::addColumn<bool>("storedBeforeTheEnd");
        QTest::newRow("the service had it") << true;
        QTest::newRow("the service never got it") << false;
    }
    void startAfterAnInterruptedTry() {
        QFETCH(bool, storedBeforeTheEnd);
        TOutboxFixture f;
        f.Online();
        TUser* vera = f.Friend(Vera);
        const QString text = QStringLiteral("перед концом");
        // The try hangs while this run lasts: no answer, no look at the conversation.
        f.Outbox().AnswerTimeoutMs = 600000;
        f.service.lateMs = 600000;
        f.service.storeLateMs = 600000;
        f.service.script[text] = {storedBeforeTheEnd ? "late after" : "late"};
        TMessage* sent = f.core->SendMessage(vera, text);
        QTRY_COMPARE_WITH_TIMEOUT(f.service.sends.size(), 1, Wait);
        const TTimeStamp writtenAt = sent->Time();
        QVERIFY(f.File().at(0).TriedSince != 0);
        f.service.script[text] = {"ok"};

        f.Start();
        TUser* again = FindUser(&f.allUsers, Vera);
        QVERIFY(again);
        QCOMPARE(again->Outgoing.Count(), 1);
        TMessage* shown = again->Outgoing.At(0);
        QCOMPARE(shown->Text, text);
        QCOMPARE(shown->Time(), writtenAt);
        QVERIFY(shown->Sending.MaybeSent);
        QCOMPARE(f.service.looks, 0);
        f.Online();
        QTRY_VERIFY_WITH_TIMEOUT(shown->MessageID() != -1, Wait);
        QCOMPARE(f.service.Stored(text), 1);
        QCOMPARE(f.service.sends.size(), storedBeforeTheEnd ? 1 : 2);
        QCOMPARE(f.service.looks, 1);
        QTRY_VERIFY(f.File().empty());
    }

    // The user's two commands on a message that waits.
    void sendNowAndRemove() {
        TOutboxFixture f;
        f.Online();
        f.Outbox().FirstPauseMs = 60000;
        f.Outbox().LastPauseMs = 60000;
        TUser* vera = f.Friend(Vera);
        f.service.script[QStringLiteral("первое")] = {"turned away", "ok"};
        f.service.script[QStringLiteral("второе")] = {"turned away", "ok"};
        TMessage* first = f.core->SendMessage(vera, QStringLiteral("первое"));
        QTRY_COMPARE_WITH_TIMEOUT(first->Sending.State, TSendState::Waiting, Wait);
        // Its pause is a minute: only the command sends it now.
        f.Outbox().SendNow(first);
        QTRY_VERIFY_WITH_TIMEOUT(first->MessageID() != -1, Wait);

        // Asked while a try is under way: that try goes on, and when it fails the next follows
        // at once rather than after the minute's pause.
        f.service.lateMs = 300;
        f.service.script[QStringLiteral("пока идёт")] = {"slow drop", "ok"};
        TMessage* during = f.core->SendMessage(vera, QStringLiteral("пока идёт"));
        QTRY_COMPARE_WITH_TIMEOUT(f.service.sends.count(QStringLiteral("пока идёт")), 1, Wait);
        f.Outbox().SendNow(during);
        QCOMPARE(f.service.sends.count(QStringLiteral("пока идёт")), 1);
        QTRY_VERIFY_WITH_TIMEOUT(during->MessageID() != -1, Wait);

        TMessage* second = f.core->SendMessage(vera, QStringLiteral("второе"));
        TMessage* third = f.core->SendMessage(vera, QStringLiteral("третье"));
        QTRY_COMPARE_WITH_TIMEOUT(second->Sending.State, TSendState::Waiting, Wait);
        QCOMPARE(third->Sending.State, TSendState::Pending);
        f.Outbox().Remove(second);
        QVERIFY(!vera->Messages.Contains(second));
        QVERIFY(!vera->Outgoing.Contains(second));
        QVERIFY(f.control->Discarded.Contains(second));
        // The next message takes its turn at once.
        QTRY_VERIFY_WITH_TIMEOUT(third->MessageID() != -1, Wait);
        QCOMPARE(f.service.Stored(QStringLiteral("второе")), 0);
        QCOMPARE(f.service.sends.count(QStringLiteral("второе")), 1);
        QTRY_VERIFY(f.File().empty());
    }

    // The long poll's report of a message written elsewhere confirms none of the outbox's:
    // only a message that may have reached the service can be matched, and only by its text.
    void pollReportOfAnotherMessage() {
        TOutboxFixture f;
        TUser* vera = f.Friend(Vera);
        TMessage* waiting = f.core->SendMessage(vera, QStringLiteral("моё"));
        QVERIFY(!waiting->Sending.MaybeSent);
        f.control->ConfirmSent(4242, Vera, QStringLiteral("моё"));
        QCOMPARE(waiting->MessageID(), -1);
        waiting->Sending.MaybeSent = true; // as after a try without an answer
        f.control->ConfirmSent(4243, Vera, QStringLiteral("с телефона"));
        QCOMPARE(waiting->MessageID(), -1);
        f.control->ConfirmSent(4244, Vera, QStringLiteral("МОЁ!"));
        QCOMPARE(waiting->MessageID(), 4244);
        QVERIFY(!f.Outbox().Holds(waiting));
        QTRY_VERIFY(f.File().empty());
    }
};

QTEST_MAIN(TestOutbox)
#include "tst_outbox.moc"
