// users.xml: the attribute rules of writing, a round trip over a restart, tolerant reading of
// odd letter case and malformed values, and an unreadable file kept aside.
#include "control/uRosterFile.h"
#include "ControlFixture.h"
#include "core/uTextBound.h"

#include "../common/TestFiles.h"
#include <QFile>
#include <QThreadPool>
#include <QtTest>

namespace {
// Reads the file as the program does: in the background, filed in steps, waited for.
void LoadInSteps(TCoreControl& control, const QString& path) {
    TRosterLoader loader(control, path);
    int loaded = 0;
    loader.OnLoaded = [&] { ++loaded; };
    loader.Start();
    QVERIFY(loader.Busy());
    QTRY_VERIFY(!loader.Busy());
    QCOMPARE(loaded, 1);
}

QByteArray RosterOf(int users) {
    QByteArray xml = "<root><Groups><Group ID=\"5\" Name=\"Пятая\"/></Groups><Users>";
    for (int i = 1; i <= users; ++i)
        xml += "<User UID=\"" + QByteArray::number(i) + "\" GID=\"5\" HistoryCount=\"3\">Друг " +
               QByteArray::number(i) + "<News Time=\"" + QByteArray::number(1000 - i % 500) + "\">статус " +
               QByteArray::number(i) + "</News></User>";
    return xml + "</Users></root>";
}
} // namespace

class TestRosterFile : public QObject {
    Q_OBJECT
private slots:
    // Written and read at once, or as the program does: written on a thread of its own, read
    // on a worker and filed in steps. Both keep the same roster.
    void roundTripKeepsRoster_data() {
        QTest::addColumn<bool>("background");
        QTest::newRow("at once") << false;
        QTest::newRow("in the background") << true;
    }
    void roundTripKeepsRoster() {
        QFETCH(bool, background);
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

        if (background) {
            SaveRosterInBackground(*f.control, path);
            WaitForRosterSaves();
        } else {
            QVERIFY(SaveRoster(*f.control, path));
        }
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
        if (background)
            LoadInSteps(*f.control, path);
        else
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

    // Saves in the background are written in the order asked; a save at once waits for them,
    // so the file always holds the newest roster.
    void backgroundSavesKeepTheirOrder() {
        TControlFixture f;
        const QString path = RosterFilePath();
        TUser* a = f.control->AddOrUpdateFriend(1, QStringLiteral("Первое"), true);
        for (int i = 0; i < 2000; ++i)
            f.control->AddOrUpdateFriend(100 + i, QStringLiteral("Друг %1").arg(i), true);
        SaveRosterInBackground(*f.control, path);
        a->FullName = QStringLiteral("Второе");
        SaveRosterInBackground(*f.control, path);
        WaitForRosterSaves();
        QVERIFY(QString::fromUtf8(ReadAll(path)).contains(QStringLiteral(">Второе</User>")));
        SaveRosterInBackground(*f.control, path);
        a->FullName = QStringLiteral("Третье");
        QVERIFY(SaveRoster(*f.control, path));
        const QString text = QString::fromUtf8(ReadAll(path));
        QVERIFY(text.contains(QStringLiteral(">Третье</User>")));
        QVERIFY(text.contains(QStringLiteral(">Друг 1999</User>")));
    }

    // Asked to finish, the loader files what is left at once (waiting for the worker); cancelled
    // before the worker is done, it files nothing; what it files is what LoadRoster files.
    void loaderFinishesAndCancels() {
        TControlFixture f;
        const QString path = RosterFilePath();
        WriteAll(path, RosterOf(3000));
        {
            TRosterLoader loader(*f.control, path);
            loader.Start();
            loader.Cancel();
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
            QVERIFY(!loader.Busy());
        }
        QCOMPARE(f.allUsers.Count(), 0);
        TRosterLoader loader(*f.control, path);
        loader.Start();
        loader.Finish();
        QVERIFY(!loader.Busy());
        QCOMPARE(f.allUsers.Count(), 3000);
        TUser* last = FindUser(&f.allUsers, 3000);
        QCOMPARE(last->FullName, QStringLiteral("Друг 3000"));
        QCOMPARE(last->GroupID(), 5);
        QCOMPARE(last->LatestStatus->Text, QStringLiteral("статус 3000"));
        QCOMPARE(f.control->AllStatuses.Count(), 3000);
        // The statuses were filed in time order, as LoadRoster files them.
        for (int i = 1; i < f.control->AllStatuses.Count(); ++i)
            QVERIFY(f.control->AllStatuses.At(i - 1)->Time() <= f.control->AllStatuses.At(i)->Time());
    }

    // An unreadable file read in the background is kept aside too, and the load still ends.
    void loaderSetsAnUnreadableFileAside() {
        TControlFixture f;
        WriteAll(RosterFilePath(), "<root><Users><User UID=\"1\">Ann");
        LoadInSteps(*f.control, RosterFilePath());
        QCOMPARE(f.allUsers.Count(), 0);
        QVERIFY(!QFile::exists(RosterFilePath()));
        QCOMPARE(ReadAll(RosterFilePath() + QStringLiteral(".bad")), QByteArray("<root><Users><User UID=\"1\">Ann"));
    }

    // Muting is kept as an attribute of the contact that only muted contacts carry; a file with
    // it reads as before in every other respect, whatever its value says.
    void mutedAttribute_data() {
        QTest::addColumn<QString>("attribute");
        QTest::addColumn<bool>("muted");
        QTest::newRow("none") << QString() << false;
        QTest::newRow("true") << QStringLiteral(" Muted=\"true\"") << true;
        QTest::newRow("false") << QStringLiteral(" Muted=\"false\"") << false;
        QTest::newRow("1, lower case name") << QStringLiteral(" muted='1'") << true;
        QTest::newRow("YES") << QStringLiteral(" MUTED='YES'") << true;
        QTest::newRow("no") << QStringLiteral(" Muted='no'") << false;
        QTest::newRow("garbage") << QStringLiteral(" Muted='громко'") << false;
        QTest::newRow("empty") << QStringLiteral(" Muted=''") << false;
    }
    void mutedAttribute() {
        QFETCH(QString, attribute);
        QFETCH(bool, muted);
        TControlFixture f;
        const QString path = RosterFilePath();
        WriteAll(path, QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<root><Groups>"
                                      "<Group ID=\"3\" Name=\"Семья\" Expanded=\"false\"/></Groups><Users>"
                                      "<User UID=\"2\" GID=\"3\" Name=\"Боря\"%1 HistoryCount=\"42\">Борис Б"
                                      "<Unreaded/><News Time=\"500\">привет</News></User>"
                                      "<User UID=\"5\" HistoryCount=\"7\">Вера</User></Users></root>")
                           .arg(attribute)
                           .toUtf8());
        QCOMPARE(LoadRoster(*f.control, path), TRosterLoadResult::Loaded);
        QCOMPARE(f.allUsers.Count(), 2);
        TUser* b = FindUser(&f.allUsers, 2);
        QVERIFY(b);
        QCOMPARE(b->Muted(), muted);
        QCOMPARE(b->FullName, QStringLiteral("Борис Б"));
        QCOMPARE(b->ShortName, QStringLiteral("Боря"));
        QCOMPARE(b->GroupID(), 3);
        QCOMPARE(b->Messages.HistoryCount, 42);
        QVERIFY(f.unreadUsers.Contains(b));
        QCOMPARE(b->LatestStatus->Text, QStringLiteral("привет"));
        QCOMPARE(f.control->Groups.Find(3)->Caption(), QStringLiteral("Семья"));
        TUser* v = FindUser(&f.allUsers, 5);
        QVERIFY(v && !v->Muted());
        QCOMPARE(v->Messages.HistoryCount, 7);

        // Written back: the attribute as "true" on a muted contact alone, and read the same.
        QVERIFY(SaveRoster(*f.control, path));
        const QString text = QString::fromUtf8(ReadAll(path));
        QCOMPARE(text.count(QStringLiteral("Muted=")), muted ? 1 : 0);
        QCOMPARE(text.contains(QStringLiteral("Muted=\"true\"")), muted);
        f.control->ClearStatuses();
        f.control->ReleaseContacts();
        f.RestartControl();
        QCOMPARE(LoadRoster(*f.control, path), TRosterLoadResult::Loaded);
        QCOMPARE(FindUser(&f.allUsers, 2)->Muted(), muted);
        QCOMPARE(FindUser(&f.allUsers, 5)->Muted(), false);
        QCOMPARE(FindUser(&f.allUsers, 2)->Messages.HistoryCount, 42);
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
        QVERIFY(!FindUser(&f.allUsers, 0)); // a missing UID names nobody
        QCOMPARE(f.allUsers.Count(), 1);
    }

    // Texts come back exactly as they were, blanks included; only characters XML does not
    // allow are left out, and the rest of the roster is intact.
    void textsRoundTrip_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("read");
        const QString bell = QStringLiteral("a\x07"
                                            "b");
        QTest::newRow("blanks around a full name") << "full name"
                                                   << "  Анна Б  "
                                                   << "  Анна Б  ";
        QTest::newRow("blanks around a full name alone") << "full name alone"
                                                         << "  Анна Б  "
                                                         << "  Анна Б  ";
        QTest::newRow("full name of blanks only") << "full name alone"
                                                  << "   "
                                                  << "   ";
        QTest::newRow("blanks around a short name") << "short name"
                                                    << " Аня "
                                                    << " Аня ";
        QTest::newRow("blanks around a group caption") << "caption"
                                                       << "  Работа  "
                                                       << "  Работа  ";
        QTest::newRow("blanks around a status") << "status"
                                                << "  на море  "
                                                << "  на море  ";
        QTest::newRow("line breaks and tabs") << "full name"
                                              << "a\tb\nc\r\n"
                                              << "a\tb\nc\r\n";
        QTest::newRow("line breaks and tabs in an attribute") << "short name"
                                                              << "\ta\nb\r"
                                                              << "\ta\nb\r";
        QTest::newRow("bell in a status") << "status" << bell << "ab";
        QTest::newRow("bell in a full name") << "full name" << bell << "ab";
        QTest::newRow("bell in a full name alone") << "full name alone" << bell << "ab";
        QTest::newRow("controls in a caption") << "caption" << QStringLiteral("\x01x\x1f") << "x";
        QTest::newRow("escape and NUL in a short name")
            << "short name" << QStringLiteral("a\x1b") + QChar(0) + QStringLiteral("b") << "ab";
        QTest::newRow("non-characters and lone surrogates")
            << "status"
            << QStringLiteral("a") + QChar(0xFFFE) + QChar(0xFFFF) + QChar(0xD800) + u'b' + QChar(0xDC00)
            << "ab";
        QTest::newRow("surrogate pair and private use kept")
            << "full name" << QStringLiteral("😀") + QChar(0xE000) << QStringLiteral("😀") + QChar(0xE000);
    }

    void textsRoundTrip() {
        QFETCH(QString, field);
        QFETCH(QString, written);
        QFETCH(QString, read);
        TControlFixture f;
        const QString path = RosterFilePath();
        f.control->AttachGroups();
        f.control->Groups.Ensure(4, field == QLatin1String("caption") ? written : QStringLiteral("Работа"));
        const bool fullName = field.startsWith(QLatin1String("full name"));
        TUser* b = f.control->AddOrUpdateFriend(2, fullName ? written : QStringLiteral("Борис"), true);
        f.control->MoveToGroup(b, 4);
        if (field == QLatin1String("short name"))
            b->ShortName = written;
        if (field != QLatin1String("full name alone")) {
            f.unreadUsers.Add(b);
            f.control->FindOrCreateStatus(
                2, field == QLatin1String("status") ? written : QStringLiteral("привет"), 500);
        }
        f.control->AddOrUpdateFriend(3, QStringLiteral("Вера"), true);
        QVERIFY(SaveRoster(*f.control, path));

        f.control->ClearStatuses();
        f.control->ReleaseContacts();
        f.RestartControl();
        QCOMPARE(LoadRoster(*f.control, path), TRosterLoadResult::Loaded);
        TUser* b2 = FindUser(&f.allUsers, 2);
        QVERIFY(b2);
        QString got = b2->FullName;
        if (field == QLatin1String("caption"))
            got = f.control->Groups.Find(4)->Caption();
        else if (field == QLatin1String("short name"))
            got = b2->ShortName;
        else if (field == QLatin1String("status"))
            got = b2->LatestStatus->Text;
        QCOMPARE(got, read);
        QCOMPARE(b2->GroupID(), 4);
        QCOMPARE(f.allUsers.Count(), 2);
        QCOMPARE(FindUser(&f.allUsers, 3)->FullName, QStringLiteral("Вера"));
    }

    void longNameFromTheFileIsCut() {
        // A roster written before names were kept cut may hold a name of any length.
        TControlFixture f;
        const QString path = RosterFilePath();
        f.control->AttachGroups();
        TUser* b = f.control->AddOrUpdateFriend(2, QStringLiteral("Борис"), true);
        const QString name(100000, QChar(0x411));
        b->FullName = name;
        QVERIFY(SaveRoster(*f.control, path));
        f.control->ReleaseContacts();
        f.RestartControl();
        QCOMPARE(LoadRoster(*f.control, path), TRosterLoadResult::Loaded);
        QCOMPARE(FindUser(&f.allUsers, 2)->FullName, CutText(name, NameBound));
    }

    // A number outside the 32-bit range counts as missing: it must not wrap into another id.
    void outOfRangeNumbersCountAsMissing_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("groups"); // beyond the built-in ones, and the caption of "Общие"
        QTest::addColumn<QString>("users");  // uid/group/history count/latest status time
        QTest::newRow("group id past 32 bits")
            << QByteArray(R"(<root><Groups><Group ID="4294967296" Name="Чужая"/></Groups></root>)") << "Общие"
            << "";
        QTest::newRow("group id below 32 bits")
            << QByteArray(R"(<root><Groups><Group ID="-4294967296" Name="Чужая"/></Groups></root>)")
            << "Общие"
            << "";
        QTest::newRow("largest group id")
            << QByteArray(R"(<root><Groups><Group ID="2147483647" Name="Край"/></Groups></root>)")
            << "Общие 2147483647:Край"
            << "";
        QTest::newRow("uid 0") << QByteArray(R"(<root><Users><User UID="0">Ноль</User></Users></root>)")
                               << "Общие"
                               << "";
        QTest::newRow("negative uid")
            << QByteArray(R"(<root><Users><User UID="-5">Минус</User></Users></root>)") << "Общие"
            << "";
        QTest::newRow("uid past 32 bits")
            << QByteArray(R"(<root><Users><User UID="4294967297">Один?</User></Users></root>)") << "Общие"
            << "";
        QTest::newRow("group, history count and time past 32 bits")
            << QByteArray(
                   R"(<root><Users><User UID="7" GID="4294967296" HistoryCount="2147483648">Семь<News Time="4294967296"/></User></Users></root>)")
            << "Общие"
            << "7/0/0/0";
        QTest::newRow("numbers at the edges are kept")
            << QByteArray(
                   R"(<root><Users><User UID="2147483647" GID="-1" HistoryCount="-1">Край<News Time="2147483647"/></User></Users></root>)")
            << "Общие"
            << "2147483647/-1/-1/2147483647";
    }

    void outOfRangeNumbersCountAsMissing() {
        QFETCH(QByteArray, xml);
        QFETCH(QString, groups);
        QFETCH(QString, users);
        TControlFixture f;
        WriteAll(RosterFilePath(), xml);
        QCOMPARE(LoadRoster(*f.control, RosterFilePath()), TRosterLoadResult::Loaded);
        QStringList groupsRead{f.control->Groups.Find(kGroupGeneral)->Caption()};
        for (int i = 3; i < f.control->Groups.Count(); ++i)
            groupsRead << QStringLiteral("%1:%2")
                              .arg(f.control->Groups.At(i)->ID())
                              .arg(f.control->Groups.At(i)->Caption());
        QStringList usersRead;
        for (const TUser* u : f.allUsers)
            usersRead << QStringLiteral("%1/%2/%3/%4")
                             .arg(u->ID())
                             .arg(u->GroupID())
                             .arg(u->Messages.HistoryCount)
                             .arg(u->LatestStatusTime);
        QCOMPARE(groupsRead.join(u' '), groups);
        QCOMPARE(usersRead.join(u' '), users);
    }

    // What an interrupted save left beside the file goes at the next start; nothing else does.
    void staleSaveFilesAreRemoved() {
        TControlFixture f;
        const QString path = RosterFilePath();
        const QStringList stale{path + QStringLiteral(".aBcDeF"), path + QStringLiteral(".QWERTY")};
        const QStringList kept{path + QStringLiteral(".bad"), path + QStringLiteral(".bad.1"),
                               path + QStringLiteral(".abc12x"), path + QStringLiteral(".abcdefg"),
                               path + QStringLiteral(".abc")};
        for (const QString& name : stale + kept)
            WriteAll(name, "<root>");
        QCOMPARE(LoadRoster(*f.control, path), TRosterLoadResult::Missing);
        for (const QString& name : stale)
            QVERIFY2(!QFile::exists(name), qPrintable(name));
        for (const QString& name : kept)
            QVERIFY2(QFile::exists(name), qPrintable(name));
    }

    void unreadableFileIsKeptAside_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("truncated") << QByteArray("<root><Users><User UID=\"1\">Ann");
        QTest::newRow("not xml") << QByteArray("\x00\x01garbage", 9);
        QTest::newRow("control character")
            << QByteArray("<root><Users><User UID=\"1\">A\x07</User></Users></root>");
        const int depth = 300000;
        QTest::newRow("nested 300000 levels")
            << QByteArray("<root><Users>") + QByteArray("<a>").repeated(depth) +
                   QByteArray("</a>").repeated(depth) + QByteArray("</Users></root>");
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

        // Later unreadable files are numbered: no file set aside is ever replaced.
        for (int n = 1; n <= 2; ++n) {
            const QByteArray later = content + QByteArray::number(n);
            WriteAll(RosterFilePath(), later);
            QCOMPARE(LoadRoster(*f.control, RosterFilePath()), TRosterLoadResult::Unreadable);
            QCOMPARE(ReadAll(RosterFilePath() + QStringLiteral(".bad.%1").arg(n)), later);
        }
        QCOMPARE(ReadAll(RosterFilePath() + QStringLiteral(".bad")), content);
        QVERIFY(!QFile::exists(RosterFilePath()));
    }
};

QTEST_MAIN(TestRosterFile)
#include "tst_roster_file.moc"
