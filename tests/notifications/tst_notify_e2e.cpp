// Notifications through the program's main window signed in to the local service over real
// HTTP: the unread messages waiting at sign-in are no news (no card, no sound), a friend coming online
// after the quiet period and a new message slide in and sound, and clicking a message card
// opens the chat; the contact filter holds while friends come online.
#include "conversations/fMessagesList.h"
#include "conversations/uChatsHost.h"
#include "core/uEndpoints.h"
#include "core/uPaths.h"
#include "core/uUserCore.h"
#include "mainwindow/uMain.h"
#include "notifications/uPopup.h"
#include "platform/tree/uTreeModel.h"
#include "ProcessLists.h"
#include "RecordingSound.h"
#include "service/ApiCore.h"
#include "ServiceSession.h"
#include "settings/uOptions.h"

#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {
const QString alice = QStringLiteral("alice@taq.local");
constexpr int Wait = 30000;

// The live card whose text starts with this, if there is one.
TPopupForm* Card(const TfrmMain& main, const QString& start) {
    for (TPopupForm* card : main.Popups()->Live())
        if (card->accessibleName().replace(u'\n', u' ').startsWith(start))
            return card;
    return nullptr;
}
} // namespace

class TestNotifyE2E : public QObject {
    Q_OBJECT
    TServiceSession session;
    QList<int> played;

private slots:
    void initTestCase() {
        QVERIFY(session.Start(alice, QStringLiteral("пароль")));
        OpenSound(std::make_unique<TRecordingOutput>(&played));
    }
    void cleanupTestCase() {
        CloseSound();
        QVERIFY(session.Stop());
    }

    void cardsAndSounds() {
        TfrmMain main;
        main.show();
        QTRY_COMPARE_WITH_TIMEOUT(main.Api()->State(), int(TApiCore::StateOnline), Wait);

        // Vera's two messages came before the program started: no news, so neither card nor
        // sound, but she is among the contacts with unread messages (the tray blinks).
        QTRY_VERIFY_WITH_TIMEOUT(
            FindUser(&session.lists->allUsers, 3) &&
                session.lists->unreadUsers.Contains(FindUser(&session.lists->allUsers, 3)),
            Wait);
        QVERIFY(!Card(main, QStringLiteral("Вера Друг:")));
        QVERIFY(!played.contains(SoundMessage));

        // After the quiet period a friend coming online slides in and sounds.
        QTRY_VERIFY_WITH_TIMEOUT(!main.Api()->RecentlyOnline(), Wait);
        session.server.Control(QStringLiteral("/presence"), {{"uid", 4}, {"online", true}});
        QTRY_VERIFY_WITH_TIMEOUT(Card(main, QStringLiteral("Глеб Друг В сети")), Wait);
        QVERIFY(played.contains(SoundOnline));

        // A new message slides in above the others and sounds.
        session.server.Control(QStringLiteral("/message"),
                               {{"account", alice}, {"from", 3}, {"text", "Ты где?"}});
        QTRY_VERIFY_WITH_TIMEOUT(Card(main, QStringLiteral("Вера Друг: Ты где?")), Wait);
        QVERIFY(played.contains(SoundMessage));
        TPopupForm* card = Card(main, QStringLiteral("Вера Друг: Ты где?"));
        QCOMPARE(card, main.Popups()->Live().back());
        QCOMPARE(card->y() + card->height(), main.Popups()->Live()[main.Popups()->Live().size() - 2]->y());

        // Clicking it opens Vera's chat.
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(120, 20));
        QCOMPARE(card->PopupTick, TPopupCore::kLifeTicks - TPopupCore::kSlideOutTicks);
        TfrmMessagesList* chats = main.Chats()->Chats();
        QTRY_VERIFY_WITH_TIMEOUT(chats->isVisible(), Wait);
        TUser* vera = FindUser(&session.lists->allUsers, 3);
        QVERIFY(vera && vera->ChatData && vera->ChatData->IsChatPageActive());
    }

    // With a text in the contact filter, a friend who does not match and comes online stays
    // out of the list (the card still tells of it); clearing the filter shows him.
    void filterHoldsWhenAFriendComesOnline() {
        TfrmMain main;
        main.show();
        QTRY_COMPARE_WITH_TIMEOUT(main.Api()->State(), int(TApiCore::StateOnline), Wait);
        QTRY_VERIFY_WITH_TIMEOUT(!main.Api()->RecentlyOnline(), Wait);
        main.btnFilter->click();
        main.edtFilter->setText(QStringLiteral("вер"));
        TUser* vera = FindUser(&session.lists->allUsers, 3);
        TUser* boris = FindUser(&session.lists->allUsers, 2);
        QVERIFY(vera && boris && !boris->Online());
        QVERIFY(vera->TreeNode()->Visible());
        QVERIFY(!boris->TreeNode()->Visible());

        session.server.Control(QStringLiteral("/presence"), {{"uid", 2}, {"online", true}});
        QTRY_VERIFY_WITH_TIMEOUT(Card(main, QStringLiteral("Борис Капчин В сети")), Wait);
        QVERIFY(boris->Online());
        QVERIFY(!boris->TreeNode()->Visible());
        QVERIFY(vera->TreeNode()->Visible());
        main.edtFilter->clear();
        QVERIFY(boris->TreeNode()->Visible());
    }
};

QTEST_MAIN(TestNotifyE2E)
#include "tst_notify_e2e.moc"
