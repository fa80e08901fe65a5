// The API core signed in to the local service over real HTTP: the start batch fills the model,
// the long poll brings messages, confirmations, read marks and presence, and a stream of
// messages survives broken, failed and late poll answers without loss or repetition.
#include "../control/ControlFixture.h"
#include "core/uEndpoints.h"
#include "DevServer.h"
#include "service/ApiCore.h"
#include "service/uAPIThread.h"
#include "service/VKAuth.h"

#include <QJsonArray>
#include <QtTest>

namespace {
const QString alice = QStringLiteral("alice@taq.local");

QStringList Texts(const TUser* contact) {
    QStringList texts;
    for (int i = 0; i < contact->Messages.Count(); ++i)
        texts << contact->Messages.At(i)->Text;
    return texts;
}
} // namespace

class tst_service_e2e : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(server.Start());
        saved = Endpoints();
        Endpoints() = server.ClientEndpoints();
        fixture = std::make_unique<TControlFixture>();
        core = std::make_unique<TApiCore>(fixture->control.get());
        core->OnApiError = [this](TApiCore*, const QString& text) { errors << text; };
    }
    void cleanupTestCase() {
        core.reset();
        fixture.reset();
        Endpoints() = saved;
        QVERIFY(server.Stop());
    }

    // A start batch answer that breaks is a connection error (the main window shows it and
    // signs in again); nothing is filed and no listener starts.
    void brokenStartBatchIsAConnectionError_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("HTTP error") << "http500";
        QTest::newRow("cut short") << "truncate";
        QTest::newRow("dropped") << "drop";
    }
    void brokenStartBatchIsAConnectionError() {
        QFETCH(QString, fault);
        fixture->options->Account.Login = alice;
        fixture->options->Account.Password = QStringLiteral("пароль");
        int status = 0;
        server.Control(QStringLiteral("/fault"), {{"fault", fault}, {"what", "api"}}, &status);
        QCOMPARE(status, 200);
        core->SignIn();
        QTRY_COMPARE_WITH_TIMEOUT(errors, QStringList{UnexpectedAnswerText()}, 30000);
        QCOMPARE(core->State(), int(TApiCore::StateConnecting));
        QVERIFY(!core->Listener());
        QVERIFY(fixture->trace.texts.contains(QStringLiteral("Ответ на стартовый запрос не прочитан")));
        errors.clear();
    }

    void signInFillsTheModel() {
        fixture->options->Account.Login = alice;
        fixture->options->Account.Password = QStringLiteral("пароль");
        core->SignIn();
        QTRY_COMPARE_WITH_TIMEOUT(core->State(), int(TApiCore::StateOnline), 30000);
        QCOMPARE(core->OwnMemberId(), 1);
        // The start batch's answer is filed as a whole; its last part is the poll server.
        QTRY_VERIFY_WITH_TIMEOUT(core->Listener() && !core->Listener()->NeedsServer(), 30000);
        QVERIFY(errors.isEmpty());

        TCoreControl& control = *fixture->control;
        QVERIFY(control.Groups.Find(1));
        QCOMPARE(control.Groups.Find(1)->Caption(), QStringLiteral("Семья"));
        TUser* vera = FindUser(&fixture->allUsers, 3);
        TUser* gleb = FindUser(&fixture->allUsers, 4);
        TUser* boris = FindUser(&fixture->allUsers, 2);
        QVERIFY(vera && gleb && boris);
        QCOMPARE(vera->FullName, QStringLiteral("Вера Друг"));
        QCOMPARE(gleb->FullName, QStringLiteral("Глеб Друг"));
        QCOMPARE(boris->FullName, QStringLiteral("Борис Капчин"));
        QVERIFY(vera->Friend() && gleb->Friend() && boris->Friend());
        QCOMPARE(vera->GroupID(), 1);
        QCOMPARE(gleb->GroupID(), kGroupGeneral);
        QVERIFY(vera->Online());
        QVERIFY(!gleb->Online());

        bool own = false;
        for (const auto& community : control.Communities())
            own = own || community->ID() == kTaqCommunityId;
        QVERIFY(own);

        // Two unread messages of a generated conversation, decoded as plain text.
        QCOMPARE(vera->Unread.Count(), 2);
        for (int i = 0; i < vera->Unread.Count(); ++i) {
            QVERIFY(vera->Unread.At(i)->MessageID() > 0);
            QVERIFY(vera->Unread.At(i)->IsIncoming());
            QVERIFY(!vera->Unread.At(i)->Text.isEmpty());
        }
        QVERIFY(vera->LatestStatus);
        QCOMPARE(vera->LatestStatus->Text, QStringLiteral("Дома & счастлива"));
    }

    void liveUpdatesArrive() {
        TUser* vera = FindUser(&fixture->allUsers, 3);
        TUser* gleb = FindUser(&fixture->allUsers, 4);
        QVERIFY(vera && gleb);

        // An incoming message, with marks the service sends as HTML references.
        const QString text = QStringLiteral("Привет & <тест> \"кавычки\"");
        const qint32 mid = Inject(3, text);
        QVERIFY(mid > 0);
        QTRY_VERIFY_WITH_TIMEOUT(vera->Messages.FindByMessageID(mid), 30000);
        TMessage* incoming = vera->Messages.FindByMessageID(mid);
        QCOMPARE(incoming->Text, text);
        QVERIFY(incoming->IsUnread() && incoming->IsIncoming());
        QCOMPARE(vera->Messages.Last(), incoming);

        // A sent message is confirmed with the number the service stored.
        core->SendMessage(vera, QStringLiteral("Ответ из теста"));
        TMessage* sent = vera->Messages.Last();
        QVERIFY(sent->IsOutbox());
        QCOMPARE(sent->MessageID(), -1);
        QTRY_VERIFY_WITH_TIMEOUT(sent->MessageID() != -1, 30000);
        QCOMPARE(vera->Outgoing.Count(), 0);
        const QJsonArray stored =
            server.Control(QStringLiteral("/messages"), {{"account", alice}, {"with", 3}, {"count", 1}})
                .value("messages")
                .toArray();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].toObject().value("mid").toInt(), sent->MessageID());
        QCOMPARE(stored[0].toObject().value("text").toString(), QStringLiteral("Ответ из теста"));
        QCOMPARE(stored[0].toObject().value("from").toInt(), 1);

        // The friend reads it.
        QVERIFY(sent->IsUnread());
        QCOMPARE(server.Control(QStringLiteral("/read"), {{"account", alice}}).value("count").toInt(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!sent->IsUnread(), 30000);

        // We read hers: the service stores it and the poll's read marks clear them here too.
        QVERIFY(core->MarkAsRead(vera));
        QTRY_COMPARE_WITH_TIMEOUT(vera->Unread.Count(), 0, 30000);
        const QJsonArray after =
            server.Control(QStringLiteral("/messages"), {{"account", alice}, {"with", 3}, {"count", 5}})
                .value("messages")
                .toArray();
        for (const QJsonValue& m : after)
            QVERIFY2(m.toObject().value("read").toBool(),
                     qPrintable(QString::number(m.toObject().value("mid").toInt())));

        // Presence both ways.
        QVERIFY(!gleb->Online());
        server.Control(QStringLiteral("/presence"), {{"uid", 4}, {"online", true}});
        QTRY_VERIFY_WITH_TIMEOUT(gleb->Online(), 30000);
        server.Control(QStringLiteral("/presence"), {{"uid", 4}, {"online", false}});
        QTRY_VERIFY_WITH_TIMEOUT(!gleb->Online(), 30000);
        QVERIFY(errors.isEmpty());
    }

    void messageStreamSurvivesPollFaults() {
        TUser* gleb = FindUser(&fixture->allUsers, 4);
        QVERIFY(gleb);
        const QStringList before = Texts(gleb);
        // Between the messages, the poll answers break in every way the service can break them.
        const QMap<int, QJsonObject> faults{
            {4, {{"fault", "drop"}, {"what", "poll"}}},
            {8, {{"fault", "http500"}, {"what", "poll"}}},
            {12, {{"fault", "truncate"}, {"what", "poll"}}},
            {16, {{"fault", "failed"}, {"what", "poll"}}},
            // Past the listener's own 30 s limit: it gives up on the poll and asks again.
            {20, {{"fault", "delay"}, {"what", "poll"}, {"ms", 35000}}},
            {24, {{"fault", "truncate"}, {"what", "poll"}, {"count", 2}}},
        };
        QStringList sent;
        for (int i = 1; i <= 30; ++i) {
            if (faults.contains(i)) {
                int status = 0;
                server.Control(QStringLiteral("/fault"), faults.value(i), &status);
                QCOMPARE(status, 200);
            }
            sent << QStringLiteral("Сообщение №%1").arg(i);
            QVERIFY(Inject(4, sent.last()) > 0);
            QTest::qWait(i % 3 == 0 ? 400 : 60);
        }
        // Many of them share a second: their order is the order they came in. The faults meet
        // poll after poll, and each failure in a row waits longer than the last (0.5-1 s up to
        // 15-30 s), besides the 30 s the late answer costs.
        QTRY_COMPARE_WITH_TIMEOUT(Texts(gleb).mid(before.size()), sent, 150000);
        // Every fault was met and the listener recovered from each.
        for (const char* error : {"Connection closed", "HTTP error 500", "Ответ long poll не прочитан",
                                  "Request aborted on timeout"})
            QVERIFY2(fixture->trace.texts.filter(QString::fromUtf8(error)).size() > 0, error);
        // Nothing arrives twice later either.
        QTest::qWait(1000);
        QCOMPARE(Texts(gleb), before + sent);
        server.Control(QStringLiteral("/clear-faults"));
        // Still listening after all of it.
        const qint32 mid = Inject(4, QStringLiteral("после"));
        QTRY_VERIFY_WITH_TIMEOUT(gleb->Messages.FindByMessageID(mid), 40000);
    }

private:
    qint32 Inject(qint32 from, const QString& text) {
        return server
            .Control(QStringLiteral("/message"), {{"account", alice}, {"from", from}, {"text", text}})
            .value("mid")
            .toInt();
    }

    TDevServer server;
    TEndpoints saved;
    std::unique_ptr<TControlFixture> fixture;
    std::unique_ptr<TApiCore> core;
    QStringList errors;
};

QTEST_MAIN(tst_service_e2e)
#include "tst_service_e2e.moc"
