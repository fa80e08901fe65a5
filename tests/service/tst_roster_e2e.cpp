// Signed in to the local service's demo world: every online friend shows in the contact tree,
// and each group's "online/all" counts match the contacts filed under it, after the start
// batch and after presence changes from the long poll.
#include "../control/ControlFixture.h"
#include "DevServer.h"
#include "service/ApiCore.h"
#include "service/uAPIThread.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QtTest>

namespace {
QString DemoWorld() { return qEnvironmentVariable("TAQ_SOURCE_DIR") + QStringLiteral("/devserver/worlds/demo.json"); }

// The demo account's friends that the world file puts online.
QSet<qint32> OnlineFriendsInWorld() {
    QFile file(DemoWorld());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject world = QJsonDocument::fromJson(file.readAll()).object();
    QSet<qint32> friends;
    for (const QJsonValue& uid : world.value("accounts").toArray().first().toObject().value("friends").toArray())
        friends.insert(uid.toInt());
    QSet<qint32> online;
    for (const QJsonValue& p : world.value("people").toArray())
        if (p.toObject().value("online").toBool() && friends.contains(p.toObject().value("uid").toInt()))
            online.insert(p.toObject().value("uid").toInt());
    return online;
}
} // namespace

class tst_roster_e2e : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(server.Start({}, DemoWorld()));
        saved = Endpoints();
        Endpoints() = server.ClientEndpoints();
        fixture = std::make_unique<TControlFixture>();
        QVERIFY(fixture->options->ShowOffline->Value()); // offline friends are hidden
        core = std::make_unique<TApiCore>(fixture->control.get());
        fixture->options->Account.Login = QStringLiteral("demo@taq.local");
        fixture->options->Account.Password = QStringLiteral("demo");
        core->SignIn();
        // The start batch's answer is filed as a whole; its last part is the poll server.
        QTRY_VERIFY_WITH_TIMEOUT(core->Listener() && !core->Listener()->NeedsServer(), 30000);
    }
    void cleanupTestCase() {
        core.reset();
        fixture.reset();
        Endpoints() = saved;
        QVERIFY(server.Stop());
    }

    void onlineFriendsShowAfterSignIn() {
        const QSet<qint32> online = OnlineFriendsInWorld();
        QVERIFY(online.size() >= 10);
        QCOMPARE(ShownOnlineFriends(), online);
        CheckGroupCounts();
        int counted = 0;
        for (int i = 0; i < fixture->control->Groups.Count(); ++i)
            counted += fixture->control->Groups.At(i)->OnlineCount();
        QCOMPARE(counted, online.size());
    }

    void presenceChangesKeepCounts_data() {
        QTest::addColumn<bool>("online");
        QTest::newRow("an online friend goes offline") << false;
        QTest::newRow("an offline friend comes online") << true;
        QTest::newRow("and goes offline again") << false;
    }
    void presenceChangesKeepCounts() {
        QFETCH(bool, online);
        // The friend of a list group that has the most contacts changing: one that is not yet
        // in the wanted state.
        TUser* contact = nullptr;
        for (TUser* c : fixture->allUsers)
            if (c->Friend() && c->GroupID() > 0 && c->Online() != online && c->ID() != core->OwnMemberId())
                contact = c;
        QVERIFY(contact);
        TBaseGroup* group = fixture->control->Groups.Find(contact->GroupID());
        QVERIFY(group);
        const int before = group->OnlineCount();
        server.Control(QStringLiteral("/presence"), {{"uid", contact->ID()}, {"online", online}});
        QTRY_COMPARE_WITH_TIMEOUT(contact->Online(), online, 30000);
        QCOMPARE(group->OnlineCount(), before + (online ? 1 : -1));
        QCOMPARE(contact->Visible(), online);
        CheckGroupCounts();
    }

private:
    QSet<qint32> ShownOnlineFriends() const {
        QSet<qint32> shown;
        for (TUser* c : fixture->allUsers)
            if (c->Friend() && c->Online() && c->TreeNode() && c->TreeNode()->Visible())
                shown.insert(c->ID());
        return shown;
    }

    // Every group's online count is the number of online contacts under its node, never below
    // zero, and a group shows exactly when one of its contacts does.
    void CheckGroupCounts() {
        const TBaseGroupsList& groups = fixture->control->Groups;
        for (int i = 0; i < groups.Count(); ++i) {
            TBaseGroup* g = groups.At(i);
            if (g->ID() == kGroupCommunities || !g->TreeNode())
                continue;
            int online = 0, visible = 0;
            for (int r = 0; r < g->TreeNode()->ChildCount(); ++r) {
                auto* c = dynamic_cast<TUser*>(g->TreeNode()->Child(r)->Object());
                QVERIFY(c);
                online += c->Online() ? 1 : 0;
                visible += g->TreeNode()->Child(r)->Visible() ? 1 : 0;
            }
            QVERIFY2(g->OnlineCount() == online, qPrintable(g->CaptionWithCounts()));
            QVERIFY(g->OnlineCount() >= 0);
            QCOMPARE(g->Visible(), visible > 0);
            QCOMPARE(g->TreeNode()->Visible(), visible > 0);
            if (g->ID() > 0)
                QCOMPARE(g->CaptionWithCounts(),
                         g->Caption() + QStringLiteral(" - %1/%2").arg(online).arg(g->TreeNode()->ChildCount()));
        }
    }

    TDevServer server;
    TEndpoints saved;
    std::unique_ptr<TControlFixture> fixture;
    std::unique_ptr<TApiCore> core;
};

QTEST_MAIN(tst_roster_e2e)
#include "tst_roster_e2e.moc"
