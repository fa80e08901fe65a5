// "Сменить учетную запись" against the local service: signed in as one account, the settings
// window's button disconnects, forgets the roster, empties the tree and the saved login and
// password (the stored password too), and the sign-in window brings in the other account,
// whose roster is then the only one, and whose messages are the only ones that arrive.
#include "../common/ProcessLists.h"
#include "DevServer.h"
#include "control/uCoreControl.h"
#include "core/uEndpoints.h"
#include "mainwindow/uMain.h"
#include "platform/tree/uTreeModel.h"
#include "service/ApiCore.h"
#include "service/uAPIThread.h"
#include "settings/fAccount.h"
#include "settings/fOptions.h"
#include "settings/uOptions.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
// The friends among all contacts (the account's own profile may be there too).
QList<qint32> Roster(bool friendsOnly = true) {
    QList<qint32> ids;
    for (TUser* contact : *AllUsers())
        if (contact->Friend() || !friendsOnly)
            ids << contact->ID();
    std::sort(ids.begin(), ids.end());
    return ids;
}

int TreeRows(TTreeModel* tree) {
    int rows = 0;
    tree->ForEachNode([&](TTreeNode*) { ++rows; });
    return rows;
}

} // namespace

class TestChangeAccountE2E : public QObject {
    Q_OBJECT

    TDevServer server;
    QTemporaryDir dir;
    TMemoryCredentialStore* store = nullptr; // owned by the settings
    std::unique_ptr<TOptions> options;
    std::unique_ptr<TProcessLists> lists;

    // Sends a message from a person to an account; answers its id.
    qint32 Inject(const QString& account, qint32 from, const QString& text) {
        int status = 0;
        const QJsonObject answer =
            server.Control(QStringLiteral("/message"), {{"account", account}, {"from", from}, {"text", text}}, &status);
        return status == 200 ? answer.value(QStringLiteral("mid")).toInt() : 0;
    }

private slots:
    void initTestCase() {
        QVERIFY(server.Start({}, qEnvironmentVariable("TAQ_SOURCE_DIR") + "/tests/mainwindow/two-accounts.json"));
        Endpoints() = server.ClientEndpoints();
        TfrmMain::StartUpdateCheck = false;
        auto secrets = std::make_unique<TMemoryCredentialStore>();
        store = secrets.get();
        options = std::make_unique<TOptions>(dir.path(), std::move(secrets));
        SetOptions(options.get());
        lists = std::make_unique<TProcessLists>();
    }
    void cleanupTestCase() {
        lists.reset();
        SetOptions(nullptr);
        options.reset();
        QVERIFY(server.Stop());
    }

    void changeAccount() {
        TfrmMain main;
        main.ReconnectDelayMs = 0;
        TfrmOptions settings;
        settings.OnChangeAccount = [&] { main.ChangeAccount(); };
        TApiCore* api = main.Api();

        options->Account.Login = QStringLiteral("alice@taq.local");
        options->Account.Password = QStringLiteral("alice");
        api->SignIn();
        QTRY_COMPARE_WITH_TIMEOUT(api->State(), int(TApiCore::StateOnline), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(Roster(), (QList<qint32>{3, 4}), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(api->Listener() && !api->Listener()->NeedsServer(), 30000);
        QVERIFY(main.Control()->Groups.Find(1));
        QVERIFY(TreeRows(main.Tree()) > 0);
        QVERIFY(options->Save()); // the password reaches the credential store
        const QString accountKey = QStringLiteral("account@") + options->DataPath;
        QCOMPARE(store->Read(accountKey), std::optional<QString>(QStringLiteral("alice")));

        // What the sign-in window finds when it opens, then the other account typed into it.
        bool asked = false;
        QList<qint32> rosterWhenAsked{-1};
        int treeRowsWhenAsked = -1;
        int stateWhenAsked = -1;
        bool listenerWhenAsked = true;
        QString loginShown = QStringLiteral("-");
        std::optional<QString> storedWhenAsked = QStringLiteral("-");
        QTimer::singleShot(0, this, [&] {
            TfrmAccount* window = OpenWindow<TfrmAccount>();
            QVERIFY(window);
            asked = true;
            rosterWhenAsked = Roster(false);
            treeRowsWhenAsked = TreeRows(main.Tree());
            stateWhenAsked = api->State();
            listenerWhenAsked = api->Listener() != nullptr;
            loginShown = window->edtLogin->text() + window->edtPassword->text() + options->Account.Login +
                         options->Account.Password;
            storedWhenAsked = store->Read(accountKey);
            QTest::keyClicks(window->edtLogin, QStringLiteral("bob@taq.local"));
            QTest::keyClicks(window->edtPassword, QStringLiteral("bob"));
            QTest::mouseClick(window->btnConnect, Qt::LeftButton);
        });
        settings.ShowPage(0);
        QTest::mouseClick(settings.btnChangeAccount, Qt::LeftButton);

        QVERIFY(asked);
        QCOMPARE(rosterWhenAsked, QList<qint32>());
        QCOMPARE(treeRowsWhenAsked, 0);
        QCOMPARE(stateWhenAsked, int(TApiCore::StateOffline));
        QVERIFY(!listenerWhenAsked);
        QCOMPARE(loginShown, QString());
        QCOMPARE(storedWhenAsked, std::nullopt);
        QVERIFY(!main.Control()->Groups.Find(1));

        QTRY_COMPARE_WITH_TIMEOUT(api->State(), int(TApiCore::StateOnline), 30000);
        QCOMPARE(api->OwnMemberId(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(Roster(), (QList<qint32>{1, 5}), 30000);
        QVERIFY(main.Control()->Groups.Find(7));
        QVERIFY(!main.Control()->Groups.Find(1));
        QVERIFY(TreeRows(main.Tree()) > 0);
        QCOMPARE(options->Account.Login, QStringLiteral("bob@taq.local"));

        // Only the new account's messages arrive.
        QTRY_VERIFY_WITH_TIMEOUT(api->Listener() && !api->Listener()->NeedsServer(), 30000);
        const qint32 toAlice = Inject(QStringLiteral("alice@taq.local"), 3, QStringLiteral("для Алисы"));
        const qint32 toBob = Inject(QStringLiteral("bob@taq.local"), 5, QStringLiteral("для Бориса"));
        QVERIFY(toAlice > 0 && toBob > 0);
        TUser* daria = FindUser(AllUsers(), 5);
        QVERIFY(daria);
        QTRY_VERIFY_WITH_TIMEOUT(daria->Messages.FindByMessageID(toBob), 30000);
        QVERIFY(!FindUser(AllUsers(), 3));
        main.Exit();
    }

    // Changed while a new attempt is planned after a connection error: the planned attempt
    // neither asks again under the open sign-in window (which would end the program) nor signs
    // in a second time after the new account is in.
    void changeAccountWhileWaitingToReconnect() {
        TEndpoints closed = server.ClientEndpoints();
        closed.site = closed.login = closed.api = QStringLiteral("http://127.0.0.1:9");
        Endpoints() = closed;
        TfrmMain main;
        main.ReconnectDelayMs = 1500;
        TfrmOptions settings;
        settings.OnChangeAccount = [&] { main.ChangeAccount(); };
        options->Account.Login = QStringLiteral("alice@taq.local");
        options->Account.Password = QStringLiteral("alice");
        main.Api()->SignIn();
        QTRY_VERIFY_WITH_TIMEOUT(main.StatusLine().startsWith(QStringLiteral("Ошибка подключения")), 10000);

        bool stillAsking = false;
        QTimer::singleShot(0, this, [&] {
            QTest::qWait(2 * main.ReconnectDelayMs); // the planned attempt's time passes
            TfrmAccount* window = OpenWindow<TfrmAccount>();
            stillAsking = window && !main.Terminating();
            Endpoints() = server.ClientEndpoints();
            if (window) {
                QTest::keyClicks(window->edtLogin, QStringLiteral("bob@taq.local"));
                QTest::keyClicks(window->edtPassword, QStringLiteral("bob"));
                QTest::mouseClick(window->btnConnect, Qt::LeftButton);
            }
        });
        settings.ShowPage(0);
        QTest::mouseClick(settings.btnChangeAccount, Qt::LeftButton);
        QVERIFY(stillAsking);
        QTRY_COMPARE_WITH_TIMEOUT(main.Api()->State(), int(TApiCore::StateOnline), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(Roster(), (QList<qint32>{1, 5}), 30000);
        // No second sign-in: the state never leaves online while the old plan's time passes.
        QElapsedTimer clock;
        clock.start();
        bool stayedOnline = true;
        while (clock.elapsed() < 2 * main.ReconnectDelayMs) {
            QTest::qWait(10);
            stayedOnline = stayedOnline && main.Api()->State() == TApiCore::StateOnline;
        }
        QVERIFY(stayedOnline);
        QVERIFY(!main.Terminating());
        main.Exit();
    }
};

QTEST_MAIN(TestChangeAccountE2E)
#include "tst_change_account_e2e.moc"
