// A chat through the program's main window signed in to the local service over real HTTP: an
// incoming message makes a hidden unread page, opening the chat shows it and reads the
// message, and a reply typed with key events and Enter reaches the service and shows first as
// not yet confirmed, then as confirmed. The smiley pack comes with the main window's start, and
// an e-mail address and a link with a scheme typed as a person types them reach the other side
// exactly and are links on both sides.
#include "ChatFixture.h"

#include "conversations/uChatsHost.h"
#include "conversations/uRichViewAdder.h"
#include "conversations/uSmiles.h"
#include "core/uEndpoints.h"
#include "core/uPaths.h"
#include "mainwindow/uMain.h"
#include "ProcessLists.h"
#include "service/ApiCore.h"
#include "ServiceSession.h"
#include "settings/uOptions.h"

#include <QJsonArray>
#include <QTextBlock>
#include <QtTest>

namespace {
const QString alice = QStringLiteral("alice@taq.local");
constexpr int Wait = 30000;
} // namespace

class TestChatE2E : public QObject {
    Q_OBJECT
    TServiceSession session;

    qint32 Inject(qint32 from, const QString& text) {
        return session.server
            .Control(QStringLiteral("/message"), {{"account", alice}, {"from", from}, {"text", text}})
            .value("mid")
            .toInt();
    }
    // The links of the view's paragraphs that hold the text, as "text=target".
    static QStringList LinksWith(TRichView* view, const QString& text) {
        QStringList links;
        TRVDocument* doc = view->Document();
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
            if (!b.text().contains(text))
                continue;
            for (const TRVItem& item : doc->BlockItems(b))
                if (item.IsText() && doc->Style()->TextStyle(item.Style).Link)
                    links << item.Text + u'=' + item.Tag;
        }
        return links;
    }
    int HeaderIcon(TfrmMsg* chat, TMessage* message) {
        const TGUIMessageInfo* info = chat->Renderer()->Infos().Find(message);
        return info ? chat->rveHistory->Document()->BulletIndex(chat->Renderer()->HeaderItem(*info)) : -1;
    }

private slots:
    void initTestCase() { QVERIFY(session.Start(alice, QStringLiteral("пароль"))); }
    void cleanupTestCase() { QVERIFY(session.Stop()); }

    void receiveOpenAndReply() {
        TfrmMain main;
        main.show();
        QTRY_COMPARE_WITH_TIMEOUT(main.Api()->State(), int(TApiCore::StateOnline), Wait);
        QTRY_VERIFY_WITH_TIMEOUT(
            FindUser(&session.lists->allUsers, 3) && FindUser(&session.lists->allUsers, 3)->Named(), Wait);
        TUser* vera = FindUser(&session.lists->allUsers, 3);
        auto* data = static_cast<TUserData*>(vera->ChatData.get());
        QVERIFY(data);
        TfrmMessagesList* chats = main.Chats()->Chats();

        // An incoming message: a hidden page, unread, the chats window stays hidden.
        const qint32 mid = Inject(3, QStringLiteral("Ты где?"));
        QVERIFY(mid > 0);
        QTRY_VERIFY_WITH_TIMEOUT(vera->Messages.FindByMessageID(mid), Wait);
        QTRY_VERIFY_WITH_TIMEOUT(data->HasChat(), Wait);
        QVERIFY(!chats->isVisible());
        TfrmMsg* chat = data->Chat();
        QVERIFY(chat->Unread());
        QVERIFY(vera->Messages.FindByMessageID(mid)->IsUnread());

        // Opening shows the window and reads the message.
        data->OpenChat(true);
        QVERIFY(chats->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(chats));
        QVERIFY(chat->Active());
        QTRY_VERIFY_WITH_TIMEOUT(!vera->Messages.FindByMessageID(mid)->IsUnread(), Wait);

        // A reply typed and sent with Enter.
        session.options->SendMsgByEnter->SetValue(true);
        const QString reply = QStringLiteral("Уже еду, буду через 10 минут");
        TypeText(chat->rveSendText, reply);
        QTest::keyClick(chat->rveSendText, Qt::Key_Return);
        QCOMPARE(chat->CollectInput(), QString());
        TMessage* sent = vera->Messages.Last();
        QCOMPARE(sent->Text, reply);
        QCOMPARE(HeaderIcon(chat, sent), int(siMessageBlueUnknown));
        QTRY_VERIFY_WITH_TIMEOUT(sent->MessageID() != -1, Wait);
        QCOMPARE(HeaderIcon(chat, sent), int(siMessageBlue));
        const QJsonArray stored =
            session.server
                .Control(QStringLiteral("/messages"), {{"account", alice}, {"with", 3}, {"count", 1}})
                .value("messages")
                .toArray();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].toObject().value("text").toString(), reply);
        QCOMPARE(stored[0].toObject().value("mid").toInt(), sent->MessageID());
    }

    void smileysAddressesAndLinks() {
        ReleaseSmileyPack();
        TfrmMain main;
        main.show();
        QTRY_COMPARE_WITH_TIMEOUT(main.Api()->State(), int(TApiCore::StateOnline), Wait);
        // The main window's start loaded the pack the settings name: nobody else did.
        QVERIFY(!Smileys().empty());
        QTRY_VERIFY_WITH_TIMEOUT(
            FindUser(&session.lists->allUsers, 3) && FindUser(&session.lists->allUsers, 3)->Named(), Wait);
        TUser* vera = FindUser(&session.lists->allUsers, 3);
        auto* data = static_cast<TUserData*>(vera->ChatData.get());

        // A smiley in an incoming message is a picture in the chat.
        const qint32 mid = Inject(3, QStringLiteral("Привет :) как дела?"));
        QTRY_VERIFY_WITH_TIMEOUT(vera->Messages.FindByMessageID(mid) && data->HasChat(), Wait);
        TfrmMsg* chat = data->Chat();
        bool smiley = false;
        for (const TRVItem& item : chat->rveHistory->Document()->Items())
            smiley = smiley || (item.Kind == TRVItemKind::Picture && item.Name == QStringLiteral(":)"));
        QVERIFY(smiley);

        // Typed key by key into the open chat, the "@" chooser opening on the way.
        data->OpenChat(true);
        QVERIFY(QTest::qWaitForWindowActive(main.Chats()->Chats()));
        QCOMPARE(QApplication::focusWidget(), chat->rveSendText);
        QSignalSpy chooser(chat, &TfrmMsg::PickerOpening);
        const QString text = QStringLiteral("пиши на ivan@mail.ru или смотри https://vk.com/video1_704");
        QVERIFY(TypeLikeAKeyboard(text, Wait));
        QCOMPARE(chooser.count(), 1);
        QCOMPARE(chat->CollectInput(), text);
        session.options->SendMsgByEnter->SetValue(true);
        QTest::keyClick(chat->rveSendText, Qt::Key_Return);
        TMessage* sent = vera->Messages.Last();
        QCOMPARE(sent->Text, text);
        QTRY_VERIFY_WITH_TIMEOUT(sent->MessageID() != -1, Wait);
        const QStringList links{QStringLiteral("ivan@mail.ru=mailto:ivan@mail.ru"),
                                QStringLiteral("https://vk.com/video1_704=https://vk.com/video1_704")};
        QCOMPARE(LinksWith(chat->rveHistory, QStringLiteral("пиши на")), links);
        // The other side gets exactly that text; shown there, it has the same links.
        const QJsonArray stored =
            session.server
                .Control(QStringLiteral("/messages"), {{"account", alice}, {"with", 3}, {"count", 1}})
                .value("messages")
                .toArray();
        QCOMPARE(stored.size(), 1);
        const QString arrived = stored[0].toObject().value("text").toString();
        QCOMPARE(arrived, text);
        const qint32 back = Inject(3, QStringLiteral("ответ: ") + arrived);
        QTRY_VERIFY_WITH_TIMEOUT(vera->Messages.FindByMessageID(back), Wait);
        QCOMPARE(LinksWith(chat->rveHistory, QStringLiteral("ответ: пиши на")), links);
    }
};

QTEST_MAIN(TestChatE2E)
#include "tst_chat_e2e.moc"
