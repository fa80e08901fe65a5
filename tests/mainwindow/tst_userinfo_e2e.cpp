// The profile card against the local service with the demo world: signed in as the demo
// account, the mouse resting on a contact's row brings up the card beside the list with the
// contact's status, university and photo from the service; moving to another row switches the
// card to that contact (no table, no photo); leaving the list fades the card out.
#include "../common/ProcessLists.h"
#include "CardTable.h"
#include "DevServer.h"
#include "core/uEndpoints.h"
#include "mainwindow/fUserInfo.h"
#include "mainwindow/uMain.h"
#include "platform/richtext/uRichView.h"
#include "platform/tree/uTreeModel.h"
#include "platform/tree/uTreeView.h"
#include "service/ApiCore.h"
#include "settings/uCredentialStore.h"
#include "settings/uOptions.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTextTable>
#include <QtTest>

#include <memory>

class TestUserInfoE2E : public QObject {
    Q_OBJECT

    TDevServer server;
    QTemporaryDir dir;
    std::unique_ptr<TOptions> options;
    std::unique_ptr<TProcessLists> lists;

    // Rests the mouse on the contact's row of the main window's list.
    static void HoverRow(TfrmMain& main, qint32 uid) {
        TUser* contact = FindUser(AllUsers(), uid);
        QVERIFY(contact && contact->TreeNode());
        TTreeView* view = main.TreeView();
        view->scrollTo(main.Tree()->IndexOf(contact->TreeNode()));
        const QRect row = view->NodeRect(contact->TreeNode());
        QVERIFY(row.isValid());
        QTest::mouseMove(view->viewport(), row.center());
        QCOMPARE(main.Tree()->HotNode(), contact->TreeNode());
    }

private slots:
    void initTestCase() {
        QVERIFY(server.Start({}, qEnvironmentVariable("TAQ_SOURCE_DIR") + "/devserver/worlds/demo.json"));
        Endpoints() = server.ClientEndpoints();
        TfrmMain::StartUpdateCheck = false;
        options = std::make_unique<TOptions>(dir.path(), std::make_unique<TMemoryCredentialStore>());
        SetOptions(options.get());
        options->ShowOffline->SetValue(false); // every friend has a row
        lists = std::make_unique<TProcessLists>();
    }
    void cleanupTestCase() {
        lists.reset();
        SetOptions(nullptr);
        options.reset();
        QVERIFY(server.Stop());
    }

    void cardShowsTheServicesProfile() {
        TfrmMain main;
        main.resize(260, 560);
        main.move(0, 0);
        options->Account.Login = QStringLiteral("demo@taq.local");
        options->Account.Password = QStringLiteral("demo");
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        if (!main.FirstActivationDone())
            main.Api()->SignIn();
        QTRY_COMPARE_WITH_TIMEOUT(main.Api()->State(), int(TApiCore::StateOnline), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(FindUser(AllUsers(), 123) && FindUser(AllUsers(), 123)->Named(), 30000);
        TfrmUserInfo* card = main.HoverCard();
        QVERIFY(card);
        QCOMPARE(main.BuddyList()->Card, static_cast<TContactCard*>(card));

        HoverRow(main, 123);
        QVERIFY(!card->isVisible()); // not before 400 ms
        QTRY_VERIFY_WITH_TIMEOUT(card->isVisible(), 5000);
        QCOMPARE(card->ShownContact(), FindUser(AllUsers(), 123));
        // Beside the list: right of it, or left of it when the window is on the right half.
        const QWidget* viewport = main.TreeView()->viewport();
        const bool leftOfList = main.frameGeometry().left() >= main.screen()->geometry().width() / 2;
        QCOMPARE(card->x(), viewport->mapToGlobal(QPoint(leftOfList ? -card->width() : viewport->width(), 0)).x());

        QTRY_VERIFY_WITH_TIMEOUT(card->Info().FetchedAt.isValid(), 30000);
        QCOMPARE(CardTableRows(card->rveInfo), (QStringList{"Вуз:|НГУ'09", "Факультет:|Филологический"}));
        const QString text = card->rveInfo->Document()->toPlainText();
        QVERIFY2(text.startsWith(QStringLiteral("Татьяна Фёдорова")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Занят, пишите вечером")), qPrintable(text));
        QVERIFY(FindUser(AllUsers(), 123)->LatestStatus);
        // The photo comes from the service into Image/b_123.jpg and replaces the animation.
        QTRY_VERIFY_WITH_TIMEOUT(!card->LoadingShown(), 30000);
        QVERIFY(QFileInfo::exists(dir.path() + QStringLiteral("/Image/b_123.jpg")));
        QCOMPARE(card->imgPhoto->pixmap().width(), 100);
        QTRY_COMPARE_WITH_TIMEOUT(card->height(), card->TargetHeight(), 5000);

        // Another row while the card is up: the content switches at once, the card glides there.
        HoverRow(main, 128);
        QCOMPARE(card->ShownContact(), FindUser(AllUsers(), 128));
        const int rowTop = viewport->mapToGlobal(main.TreeView()->NodeRect(FindUser(AllUsers(), 128)->TreeNode()).topLeft()).y();
        QCOMPARE(card->TargetTop(), qMin(rowTop, card->ScreenBottom() - card->TargetHeight()));
        QTRY_VERIFY_WITH_TIMEOUT(card->Info().FetchedAt.isValid(), 30000);
        QCOMPARE(CardTableRows(card->rveInfo), QStringList());
        QVERIFY(card->rveInfo->Document()->toPlainText().startsWith(QStringLiteral("Григорий Новиков")));
        QVERIFY(!card->LoadingShown()); // no photo on the service: the plain picture
        QVERIFY(!QFileInfo::exists(dir.path() + QStringLiteral("/Image/b_128.jpg")));
        QTRY_COMPARE_WITH_TIMEOUT(card->y(), card->TargetTop(), 5000);

        // The mouse leaves the list (and is not over the card): the card fades out.
        QCursor::setPos(QPoint(0, 0));
        main.Tree()->SetHotNode(nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(!card->isVisible(), 5000);
        main.Exit();
    }
};

QTEST_MAIN(TestUserInfoE2E)
#include "tst_userinfo_e2e.moc"
