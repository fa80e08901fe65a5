// users.xml: the attribute rules of writing, a round trip over a restart, tolerant reading of
// odd letter case and malformed values, and an unreadable file kept aside.
#include "ControlFixture.h"
#include "control/uRosterFile.h"

#include "../common/TestFiles.h"
#include <QFile>
#include <QtTest>

class TestRosterFile : public QObject {
    Q_OBJECT
private slots:
    void roundTripKeepsRoster() {
        TControlFixture f;
        const QString path = RosterFilePath();
        f.control->AttachGroups();
        f.control->Groups.Find(kGroupGeneral)->SetCaption(QStringLiteral("Друзья"));
        f.control->Groups.Ensure(4, QStringLiteral("Работа & <дом>"))->SetExpanded(false);
        f.control->Groups.Find(kGroupNotInList)->SetExpanded(true);

        TUser* a = f.control->AddOrUpdateFriend(1, QStringLiteral("Анна А"), true);
        a->ShortName = QStringLiteral("id1");
        TUser* b = f.control->AddOrUpdateFriend(2, QStringLiteral("Борис Б"), true);
        f.control->MoveToGroup(b, 4);
        b->ShortName = QStringLiteral("Боря");
        b->Messages.HistoryCount = 42;
        f.unreadUsers.Add(b);
        f.control->FindOrCreateStatus(2, QStringLiteral("привет"), 500);
        f.Contact(3); // never named: not written
        TUser* d = f.control->AddOrUpdateFriend(4, QStringLiteral("Дина Д"), true);
        d->LatestStatusTime = 700; // a time without a status

        QVERIFY(SaveRoster(*f.control, path));
        const QString text = QString::fromUtf8(ReadAll(path));
        QVERIFY(text.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<root>\r\n  <Groups>")));
        QVERIFY(text.contains(QStringLiteral("<Group ID=\"0\" Name=\"Друзья\" Expanded=\"true\"/>")));
        QVERIFY(text.contains(QStringLiteral("<Group ID=\"4\" Name=\"Работа &amp; &lt;дом&gt;\" Expanded=\"false\"/>")));
        QVERIFY(text.contains(QStringLiteral("<User UID=\"1\" HistoryCount=\"-1\">Анна А</User>"))); // no GID, no Name
        QVERIFY(text.contains(QStringLiteral("<User UID=\"2\" GID=\"4\" Name=\"Боря\" HistoryCount=\"42\">Борис Б\r\n")));
        QVERIFY(text.contains(QStringLiteral("<Unreaded/>")));
        QVERIFY(text.contains(QStringLiteral("<News Time=\"500\">привет</News>")));
        QVERIFY(text.contains(QStringLiteral("<News Time=\"700\"/>")));
        QVERIFY(!text.contains(QStringLiteral("UID=\"3\"")));

        // A restart: everything goes, then the file brings it back.
        f.control->ClearStatuses();
        f.control->ReleaseContacts();
        f.RestartControl();
        QCOMPARE(LoadRoster(*f.control, path), TRosterLoadResult::Loaded);
        QCOMPARE(f.control->Groups.Count(), 4);
        QCOMPARE(f.control->Groups.At(0)->Caption(), QStringLiteral("Друзья"));
        QCOMPARE(f.control->Groups.At(3)->Caption(), QStringLiteral("Работа & <дом>"));
        QCOMPARE(f.control->Groups.At(3)->Expanded(), false);
        QCOMPARE(f.control->Groups.Find(kGroupNotInList)->Expanded(), true);
        QCOMPARE(f.allUsers.Count(), 3);
        TUser* b2 = FindUser(&f.allUsers, 2);
        QCOMPARE(b2->FullName, QStringLiteral("Борис Б"));
        QCOMPARE(b2->ShortName, QStringLiteral("Боря"));
        QCOMPARE(b2->GroupID(), 4);
        QCOMPARE(b2->Messages.HistoryCount, 42);
        QVERIFY(b2->Named());
        QVERIFY(f.unreadUsers.Contains(b2));
        QCOMPARE(b2->LatestStatus->Text, QStringLiteral("привет"));
        QCOMPARE(b2->LatestStatusTime, qint64(500));
        TUser* a2 = FindUser(&f.allUsers, 1);
        QCOMPARE(a2->GroupID(), 0);
        QCOMPARE(a2->Messages.HistoryCount, -1);
        TUser* d2 = FindUser(&f.allUsers, 4);
        QCOMPARE(d2->LatestStatus, nullptr);
        QCOMPARE(d2->LatestStatusTime, qint64(700));
        QVERIFY(!a2->TreeNode()); // loading does not place anyone
    }

    void oddCaseAndMalformedValues() {
        TControlFixture f;
        WriteAll(RosterFilePath(),
                 "<ROOT><groups><group id='7' name='Семья' expanded='YES'/><Group Name='no id'/>"
                 "<Group ID='abc' Name='bad'/><Other ID='-1' Name='Чужие'/><Group ID='5'/></groups>"
                 "<USERS><user uid='9' gid='7' historycount='x'>Вася<unreaded/><news time='5'>s</news><Extra/></user>"
                 "<User>Без номера</User></USERS><Unknown/></ROOT>");
        QCOMPARE(LoadRoster(*f.control, RosterFilePath()), TRosterLoadResult::Loaded);
        QCOMPARE(f.control->Groups.Find(7)->Caption(), QStringLiteral("Семья"));
        QVERIFY(f.control->Groups.Find(7)->Expanded());
        QCOMPARE(f.control->Groups.Find(kGroupNotInList)->Caption(), QStringLiteral("Чужие")); // name not checked
        QVERIFY(!f.control->Groups.Find(kGroupNotInList)->Expanded()); // no Expanded: keeps its state
        QCOMPARE(f.control->Groups.Find(5)->Caption(), QStringLiteral("Unknown"));
        QVERIFY(f.control->Groups.Find(5)->Expanded());
        QCOMPARE(f.control->Groups.Count(), 5);
        TUser* u = FindUser(&f.allUsers, 9);
        QVERIFY(u);
        QCOMPARE(u->GroupID(), 7);
        QCOMPARE(u->Messages.HistoryCount, 0);
        QCOMPARE(u->LatestStatus->Text, QStringLiteral("s"));
        QVERIFY(f.unreadUsers.Contains(u));
        QVERIFY(FindUser(&f.allUsers, 0)); // a missing UID reads as 0
    }

    void unreadableFileIsKeptAside_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("truncated") << QByteArray("<root><Users><User UID=\"1\">Ann");
        QTest::newRow("not xml") << QByteArray("\x00\x01garbage", 9);
    }

    // The trace names the parser's own message as it is, "%1" and all.
    void unreadableFileIsTracedWithTheParsersMessage() {
        TControlFixture f;
        WriteAll(RosterFilePath(), "<?xml version='1.0' encoding='%1'?><root/>");
        QCOMPARE(LoadRoster(*f.control, RosterFilePath()), TRosterLoadResult::Unreadable);
        QVERIFY(!f.trace.texts.isEmpty());
        QVERIFY2(f.trace.texts.last().startsWith(
                     QStringLiteral("users.xml не прочитан (%1 is an invalid encoding name. (line 1, column ")),
                 qPrintable(f.trace.texts.last()));
    }

    void unreadableFileIsKeptAside() {
        QFETCH(QByteArray, content);
        TControlFixture f;
        WriteAll(RosterFilePath(), content);
        QCOMPARE(LoadRoster(*f.control, RosterFilePath()), TRosterLoadResult::Unreadable);
        QCOMPARE(f.allUsers.Count(), 0);
        QCOMPARE(f.control->Groups.Count(), 3);
        QCOMPARE(ReadAll(RosterFilePath() + QStringLiteral(".bad")), content);
        QVERIFY(SaveRoster(*f.control, RosterFilePath())); // the next save leaves the old file aside
        QCOMPARE(ReadAll(RosterFilePath() + QStringLiteral(".bad")), content);
        QCOMPARE(LoadRoster(*f.control, RosterFilePath() + QStringLiteral(".none")), TRosterLoadResult::Missing);
    }
};

QTEST_MAIN(TestRosterFile)
#include "tst_roster_file.moc"
