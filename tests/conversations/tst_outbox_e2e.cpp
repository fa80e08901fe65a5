// Sending through the main window signed in to the local service over real HTTP while its
// faults break messages.send: each message reaches the service exactly once and in order and
// the chat ends with the confirmed mark; a message that cannot go shows that it waits, with its
// hint and its menu; one the service refuses shows so and is not tried again; a thousand
// messages while faults come at random are each held once; and a draft survives closing the
// page.
#include "ChatFixture.h"

#include "../common/TestFiles.h"
#include "control/uDrafts.h"
#include "control/uOutboxFile.h"
#include "conversations/uChatsHost.h"
#include "conversations/uRichViewAdder.h"
#include "mainwindow/uMain.h"
#include "service/ApiCore.h"
#include "service/uOutbox.h"
#include "service/VKAuth.h"
#include "ServiceSession.h"

#include <QJsonArray>
#include <QMenu>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

namespace {
const QString alice = QStringLiteral("alice@taq.local");
constexpr qint32 Vera = 3;
constexpr int Wait = 60000;
} // namespace

class TestOutboxE2E : public QObject {
    Q_OBJECT
    TServiceSession session;
    std::unique_ptr<TfrmMain> main;
    int round = 0; // texts differ from test to test

    TOutbox& Outbox() { return *main->Api()->Outbox(); }
    TUser* Contact(qint32 id) { return FindUser(&session.lists->allUsers, id); }
    TfrmMsg* OpenChat(qint32 id) {
        auto* data = static_cast<TUserData*>(Contact(id)->ChatData.get());
        data->OpenChat(true);
        return data->Chat();
    }
    int HeaderIcon(TfrmMsg* chat, TMessage* message) {
        const TGUIMessageInfo* info = chat->Renderer()->Infos().Find(message);
        return info ? chat->rveHistory->Document()->BulletIndex(chat->Renderer()->HeaderItem(*info)) : -1;
    }
    QPoint HeaderPoint(TfrmMsg* chat, TMessage* message) {
        chat->rveHistory->Format();
        const int block = chat->Renderer()->HeaderItem(*chat->Renderer()->Infos().Find(message)).Block;
        return chat->rveHistory
            ->cursorRect(QTextCursor(chat->rveHistory->document()->findBlockByNumber(block)))
            .center();
    }
    // What the service holds of the conversation with a friend, oldest first.
    QStringList Stored(qint32 with, int count = 3000) {
        QStringList texts;
        const QJsonArray messages =
            session.server
                .Control(QStringLiteral("/messages"), {{"account", alice}, {"with", with}, {"count", count}})
                .value("messages")
                .toArray();
        for (const QJsonValue& m : messages)
            if (m.toObject().value("from").toInt() == 1)
                texts << m.toObject().value("text").toString();
        return texts;
    }
    void Fault(const QJsonObject& fault) {
        int status = 0;
        session.server.Control(QStringLiteral("/fault"), fault, &status);
        QCOMPARE(status, 200);
    }
    void Send(TfrmMsg* chat, const QString& text) {
        TypeText(chat->rveSendText, text);
        QTest::keyClick(chat->rveSendText, Qt::Key_Return);
    }
    QString Text(const QString& what) { return QStringLiteral("%1 %2").arg(what).arg(++round); }

private slots:
    void initTestCase() {
        QVERIFY(session.Start(alice, QStringLiteral("пароль")));
        session.options->SendMsgByEnter->SetValue(true);
        main = std::make_unique<TfrmMain>();
        main->show();
        QTRY_COMPARE_WITH_TIMEOUT(main->Api()->State(), int(TApiCore::StateOnline), Wait);
        QTRY_VERIFY_WITH_TIMEOUT(Contact(Vera) && Contact(Vera)->Named(), Wait);
    }
    void init() {
        session.server.Control(QStringLiteral("/clear-faults"));
        Outbox().AnswerTimeoutMs = 2000;
        Outbox().AbandonMs = 8000;
        Outbox().FirstPauseMs = 200;
        Outbox().LastPauseMs = 1000;
    }
    void cleanupTestCase() {
        main.reset();
        QVERIFY(session.Stop());
    }

    void faultsAroundTheSend_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("after");
        QTest::addColumn<int>("count");
        QTest::newRow("none") << QString() << false << 0;
        QTest::newRow("drop before the service") << "drop" << false << 2;
        QTest::newRow("drop after storing") << "drop" << true << 2;
        QTest::newRow("HTTP 500 before the service") << "http500" << false << 2;
        QTest::newRow("HTTP 500 after storing") << "http500" << true << 2;
        QTest::newRow("answer cut short") << "truncate" << false << 2;
        QTest::newRow("answer past the time-out") << "delay" << true << 1;
        QTest::newRow("stored after the time-out") << "delay" << false << 1;
    }
    void faultsAroundTheSend() {
        QFETCH(QString, fault);
        QFETCH(bool, after);
        QFETCH(int, count);
        TfrmMsg* chat = OpenChat(Vera);
        TUser* vera = chat->Contact();
        if (!fault.isEmpty())
            Fault({{"fault", fault},
                   {"method", "messages.send"},
                   {"account", alice},
                   {"after", after},
                   {"count", count},
                   {"ms", 3500}}); // past the 2 s time-out, before the try is given up
        const QStringList texts{Text(QStringLiteral("первое")), Text(QStringLiteral("второе")),
                                Text(QStringLiteral("третье"))};
        QList<TMessage*> sent;
        for (const QString& text : texts) {
            Send(chat, text);
            sent << vera->Messages.Last();
            QCOMPARE(sent.last()->Text, text);
        }
        for (TMessage* m : sent)
            QTRY_VERIFY_WITH_TIMEOUT(m->MessageID() != -1, Wait);
        // A late answer or a look at the conversation still under way changes nothing more.
        QTest::qWait(4000);
        const QStringList stored = Stored(Vera, 10);
        QCOMPARE(stored.mid(stored.size() - 3), texts);
        for (const QString& text : texts)
            QCOMPARE(stored.count(text), 1);
        for (TMessage* m : sent) {
            QVERIFY(HeaderIcon(chat, m) == siMessageBlue || HeaderIcon(chat, m) == siMessageBlueDone);
            QVERIFY(vera->Messages.FindByMessageID(m->MessageID()) == m);
        }
        QCOMPARE(Outbox().Count(), 0);
        QVERIFY(LoadOutbox(Outbox().FilePath()).empty());
    }

    // While the service drops every send: after the first failed try the icon of a message that
    // waits, with its hint, and the next message behind it with the mark of one not yet
    // confirmed. "Удалить" takes the first away (the next one's turn comes); once the service
    // is back, "Отправить снова" sends the other at once.
    void whatTheUserSeesWhileSendsFail() {
        TfrmMsg* chat = OpenChat(Vera);
        TUser* vera = chat->Contact();
        Outbox().FirstPauseMs = 600000; // only the menu sends again in this test
        Outbox().LastPauseMs = 600000;
        Fault({{"fault", "drop"}, {"method", "messages.send"}, {"account", alice}, {"count", 1000}});
        const QString deleted = Text(QStringLiteral("лишнее"));
        const QString kept = Text(QStringLiteral("test lost"));
        Send(chat, deleted);
        TMessage* first = vera->Messages.Last();
        QTRY_COMPARE_WITH_TIMEOUT(HeaderIcon(chat, first), int(ciMessageWaiting), Wait);
        const TRVItem header = chat->Renderer()->HeaderItem(*chat->Renderer()->Infos().Find(first));
        const QString hint = chat->rveHistory->ItemHint(chat->rveHistory, header);
        QVERIFY2(
            QRegularExpression(QStringLiteral("^Не отправлено, повтор через \\d+ с$")).match(hint).hasMatch(),
            qPrintable(hint));
        Send(chat, kept);
        TMessage* second = vera->Messages.Last();
        QCOMPARE(HeaderIcon(chat, second), int(siMessageBlueUnknown));
        QCOMPARE(LoadOutbox(Outbox().FilePath()).size(), std::size_t(2));

        std::unique_ptr<QMenu> menu(chat->CreateViewMenu(HeaderPoint(chat, first)));
        QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("Отправить снова"));
        QCOMPARE(menu->actions().at(1)->text(), QStringLiteral("Удалить"));
        menu->actions().at(1)->trigger();
        QVERIFY(!chat->Renderer()->Infos().Find(first));
        QVERIFY(!vera->Messages.Contains(first));
        QCOMPARE(LoadOutbox(Outbox().FilePath()).size(), std::size_t(1));
        QTRY_COMPARE_WITH_TIMEOUT(HeaderIcon(chat, second), int(ciMessageWaiting), Wait);

        session.server.Control(QStringLiteral("/clear-faults"));
        menu.reset(chat->CreateViewMenu(HeaderPoint(chat, second)));
        QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("Отправить снова"));
        menu->actions().at(0)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(second->MessageID() != -1, Wait);
        QCOMPARE(HeaderIcon(chat, second), int(siMessageBlue));
        const QStringList stored = Stored(Vera, 20);
        QCOMPARE(stored.count(kept), 1);
        QCOMPARE(stored.count(deleted), 0);
        QCOMPARE(Outbox().Count(), 0);
    }

    // A message the service refuses (here: to someone it does not know) is marked so and not
    // tried again, until the user asks.
    void refusedMessageIsNotTriedAgain() {
        TUser* nobody = main->Control()->AddOrUpdateFriend(999, QStringLiteral("Никто Нигде"), true);
        TfrmMsg* chat = OpenChat(nobody->ID());
        const QString text = Text(QStringLiteral("некому"));
        Send(chat, text);
        TMessage* sent = nobody->Messages.Last();
        QTRY_COMPARE_WITH_TIMEOUT(HeaderIcon(chat, sent), int(ciMessageFailed), Wait);
        const TRVItem header = chat->Renderer()->HeaderItem(*chat->Renderer()->Infos().Find(sent));
        QCOMPARE(chat->rveHistory->ItemHint(chat->rveHistory, header),
                 QStringLiteral("Не отправлено: сервис не принял сообщение"));
        const auto tries = [this, &text] {
            for (const TOutboxRecord& r : LoadOutbox(Outbox().FilePath()))
                if (r.Text == text)
                    return r.Failed ? r.Tries : -r.Tries;
            return 0;
        };
        QTRY_COMPARE(tries(), 1);
        QTest::qWait(3000); // several pauses' worth: nothing goes again by itself
        QCOMPARE(tries(), 1);
        std::unique_ptr<QMenu> menu(chat->CreateViewMenu(HeaderPoint(chat, sent)));
        menu->actions().at(0)->trigger(); // "Отправить снова"
        QTRY_COMPARE_WITH_TIMEOUT(tries(), 2, Wait);
        QTRY_COMPARE(HeaderIcon(chat, sent), int(ciMessageFailed));
        menu.reset(chat->CreateViewMenu(HeaderPoint(chat, sent)));
        menu->actions().at(1)->trigger(); // "Удалить"
        QCOMPARE(tries(), 0);
        QCOMPARE(Outbox().Count(), 0);
    }

    // A thousand messages to three friends while faults of every kind come at random, aimed at
    // the sends or at every API call (the looks at the conversation too): the service holds
    // each exactly once, each friend's in the order written.
    void thousandMessagesUnderRandomFaults() {
        Outbox().AnswerTimeoutMs = 1000;
        Outbox().AbandonMs = 6000;
        Outbox().FirstPauseMs = 100;
        Outbox().LastPauseMs = 500;
        main->Api()->Auth().ApiQueue().SetStartLimit(0);
        const QList<qint32> friends{2, 3, 4};
        QHash<qint32, QStringList> written;
        QList<TMessage*> sent;
        QRandomGenerator random(20240531);
        const QStringList kinds{"drop", "http500", "truncate", "delay"};
        for (int i = 0; i < 1000; ++i) {
            if (i % 8 == 0) {
                QJsonObject fault{{"fault", kinds[int(random.bounded(kinds.size()))]},
                                  {"after", random.bounded(2) == 1},
                                  {"count", 1 + int(random.bounded(3))},
                                  {"ms", 1500}};
                if (random.bounded(4) != 0)
                    fault.insert("method", "messages.send");
                else
                    fault.insert("what", "api");
                Fault(fault);
            }
            const qint32 to = friends[i % friends.size()];
            const QString text = QStringLiteral("поток %1 %2").arg(round).arg(i, 4, 10, QLatin1Char('0'));
            written[to] << text;
            sent << main->Api()->SendMessage(Contact(to), text);
            if (i % 10 == 9)
                QTest::qWait(20);
        }
        ++round;
        for (TMessage* m : sent)
            QTRY_VERIFY_WITH_TIMEOUT(m->MessageID() != -1, 900000);
        session.server.Control(QStringLiteral("/clear-faults"));
        QTest::qWait(3000); // answers and looks still under way settle
        for (qint32 to : friends) {
            QStringList held;
            for (const QString& text : Stored(to))
                if (written[to].contains(text))
                    held << text;
            QCOMPARE(held, written[to]);
        }
        QCOMPARE(Outbox().Count(), 0);
        QVERIFY(LoadOutbox(Outbox().FilePath()).empty());
        main->Api()->Auth().ApiQueue().SetStartLimit(1);
    }

    // What is typed and not sent is still there when the page is closed and the chat opened
    // again, kept in the account's drafts file.
    void draftSurvivesClosingThePage() {
        TfrmMsg* chat = OpenChat(Vera);
        const QString text = Text(QStringLiteral("недописанное"));
        TypeText(chat->rveSendText, text);
        main->Chats()->Chats()->ClosePage(chat);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(ReadAll(main->Api()->Drafts()->FilePath()).contains(text.toUtf8()));
        chat = OpenChat(Vera);
        QCOMPARE(chat->CollectInput(), text);
        QTest::keyClick(chat->rveSendText, Qt::Key_Return);
        QVERIFY(main->Api()->Drafts()->Draft(Vera).IsEmpty());
        QVERIFY(!ReadAll(main->Api()->Drafts()->FilePath()).contains(text.toUtf8()));
        QTRY_VERIFY_WITH_TIMEOUT(Stored(Vera, 5).contains(text), Wait);
    }
};

QTEST_MAIN(TestOutboxE2E)
#include "tst_outbox_e2e.moc"
