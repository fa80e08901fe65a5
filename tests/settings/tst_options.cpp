// The settings object and Options.xml: layout, round trip, tolerant reading, secrets kept out
// of the file, login scrambling, autorun entry, window placements.
#include "core/uProxySettings.h"
#include "settings/fPlacement.h"
#include "settings/uOptions.h"

#include "../common/TestFiles.h"
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <QWidget>

#include <atomic>

namespace {
// A credential store whose contents outlive the settings object, like the system's does.
struct SharedStore : ICredentialStore {
    // Only the pointer is kept, so the map must outlive the store. Stores built one after another
    // over the same map see the same secrets, as two runs of the program would.
    explicit SharedStore(QHash<QString, QString>* backing) : secrets(backing) {}
    std::optional<QString> Read(const QString& key) override {
        // A missing key gives nullopt, which keeps it distinct from a stored empty secret.
        if (!secrets->contains(key))
            return std::nullopt;
        return secrets->value(key);
    }
    bool Write(const QString& key, const QString& secret) override {
        secrets->insert(key, secret);
        // Counts calls, even when the value is the same, and starts at 0 for each store, so it
        // covers one settings object only.
        ++writes;
        return true;
    }
    bool Remove(const QString& key) override {
        secrets->remove(key);
        return true;
    }
    QHash<QString, QString>* secrets;
    int writes = 0;
};

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data first fills the rows for the
// slot it is named after, which then runs once per row. Most tests build a settings object over a
// temporary folder with Make, change or load it, and check the file, the secrets map or a second
// object made over the same folder.
class TestOptions : public QObject {
    Q_OBJECT
    QTemporaryDir configHome;
    // Stands for the system's credential store during one test. As a member it outlives the
    // settings objects, which are locals of the test functions.
    QHash<QString, QString> secrets;

    // Gives each settings object its own SharedStore over the common map. Calling it twice with
    // one folder imitates a restart: only the file and the secrets carry over.
    std::unique_ptr<TOptions> Make(const QString& dir) {
        return std::make_unique<TOptions>(dir, std::make_unique<SharedStore>(&secrets));
    }

private slots:
    void initTestCase() {
        QVERIFY(configHome.isValid());
        // Creating a settings object writes the autorun entry, so the configuration folder is
        // redirected before the first Make. Otherwise the tests would touch the autostart entries
        // of whoever runs them.
        qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8());
    }
    // Runs before every test function and every data row, so a test that counts secrets or expects
    // none does not see those of the previous one.
    void init() { secrets.clear(); }

    void defaultsMatchGoldenFile() {
        QTemporaryDir dir;
        auto o = Make(dir.path());
        QVERIFY(o->Save());
        const QByteArray golden = ReadAll(qEnvironmentVariable("TAQ_SOURCE_DIR") +
                                          QStringLiteral("/tests/settings/golden/Options-defaults.xml"));
        // Without this check an empty golden file would match an empty Options.xml and the
        // comparison would prove nothing.
        QVERIFY(!golden.isEmpty());
        QCOMPARE(ReadAll(o->OptionsFile()), golden);
    }

    void roundTripKeepsEveryValue() {
        QTemporaryDir dir;
        {
            // The inner block destroys the first object before the second is made, so the values
            // read back can come only from the file and the credential store. A value equal to its
            // default would pass even if it were never saved, hence 48 for the photo size, whose
            // default is 32.
            auto o = Make(dir.path());
            o->CloseToTray->SetValue(false);
            o->SpellCheck->SetValue(false);
            o->UserpicSize->SetValue(48);
            o->ListSort->SetValue(1);
            // The ampersand and the angle brackets must be escaped in the XML, and the Cyrillic
            // letters must survive the encoding.
            o->SmilesPack->SetValue(QStringLiteral("Другой & <пак>"));
            o->ShowOffline->SetValue(false);
            o->AlphaValue->SetValue(155);
            o->StatePos->SetValue(0);
            o->UseProxy->SetValue(true);
            o->ProxyPort->SetValue(3128);
            o->ProxyHost->SetValue(QStringLiteral("proxy.local"));
            o->ProxyUser->SetValue(QStringLiteral("ivan"));
            o->ProxyPass->SetValue(QStringLiteral("proxy-secret"));
            o->Popups[2] = false;
            o->Sounds[1] = false;
            o->Account.Caption = QStringLiteral("Мой аккаунт");
            o->Account.Login = QStringLiteral("ivan@mail.ru");
            o->Account.Password = QStringLiteral("Секрет123");
            // The fields are in the order Height, Width, Top, Left, Maximized, so this window is
            // 220 wide and 410 high, at left 40 and top 30.
            o->MainForm = {410, 220, 30, 40, true};
            o->MessagesForm = {300, 500, 10, 20, false};
            QVERIFY(o->Save());
            const QByteArray file = ReadAll(o->OptionsFile());
            // Both the element names and the plain values are searched for, so a password saved
            // under another name would be noticed too.
            QVERIFY(!file.contains("<Password>"));
            QVERIFY(!file.contains("ProxyPass"));
            QVERIFY(!file.contains("ivan@mail.ru")); // the login is stored scrambled
            QVERIFY(!file.contains(QStringLiteral("Секрет123").toUtf8()));
            QVERIFY(!file.contains("proxy-secret"));
        }
        auto o = Make(dir.path());
        o->Load();
        QCOMPARE(o->CloseToTray->Value(), false);
        QCOMPARE(o->SpellCheck->Value(), false);
        QCOMPARE(o->UserpicSize->Value(), 48);
        QCOMPARE(o->ListSort->Value(), 1);
        QCOMPARE(o->SmilesPack->Value(), QStringLiteral("Другой & <пак>"));
        QCOMPARE(o->ShowOffline->Value(), false);
        QCOMPARE(o->AlphaValue->Value(), 155);
        QCOMPARE(o->StatePos->Value(), 0);
        QCOMPARE(o->UseProxy->Value(), true);
        QCOMPARE(o->ProxyPort->Value(), 3128);
        QCOMPARE(o->ProxyHost->Value(), QStringLiteral("proxy.local"));
        QCOMPARE(o->ProxyUser->Value(), QStringLiteral("ivan"));
        QCOMPARE(o->ProxyPass->Value(), QStringLiteral("proxy-secret"));
        // Only the entries switched off above, Popups[2] and Sounds[1], may be false. A shift by
        // one in reading or writing would show here.
        QCOMPARE(o->Popups, (std::array<bool, 4>{true, true, false, true}));
        QCOMPARE(o->Sounds, (std::array<bool, 3>{true, false, true}));
        QCOMPARE(o->Account.Caption, QStringLiteral("Мой аккаунт"));
        QCOMPARE(o->Account.Login, QStringLiteral("ivan@mail.ru"));
        QCOMPARE(o->Account.Password, QStringLiteral("Секрет123"));
        QCOMPARE(o->MainForm.Height, 410);
        QCOMPARE(o->MainForm.Left, 40);
        QCOMPARE(o->MainForm.Maximized, true);
        QCOMPARE(o->MessagesForm.Width, 500);
        QCOMPARE(o->MessagesForm.Top, 10);
        // The proxy actions fed the HTTP layer's record while loading.
        QCOMPARE(ProxySettings().enabled, true);
        QCOMPARE(ProxySettings().port, 3128);
        QCOMPARE(ProxySettings().host, QStringLiteral("proxy.local"));
    }

    // Every thread's HTTP client reads the proxy record while the settings change it on the
    // main thread: a reader gets whole values, never one being replaced under it.
    void proxyRecordReadWhileChanged() {
        QTemporaryDir dir;
        auto o = Make(dir.path());
        // The lengths are 300, 11 and 500, so a host mixed from two values would equal none of the
        // three and would be counted as foreign.
        const QStringList hosts{QString(300, u'a'), QStringLiteral("proxy.local"), QString(500, u'b')};
        std::atomic<bool> stop{false};
        std::atomic<int> reads{0};
        std::atomic<int> foreign{0};
        QList<QThread*> readers;
        for (int r = 0; r < 3; ++r) {
            // The readers only copy the record and count. The result is checked on the test's own
            // thread after they have ended.
            readers << QThread::create([&] {
                while (!stop) {
                    const TProxySettings p = ProxySettings();
                    if (!p.host.isEmpty() && !hosts.contains(p.host))
                        ++foreign;
                    ++reads;
                }
            });
            readers.last()->start();
        }
        // Waits for the first read, so the changes below overlap with reading. Otherwise the loop
        // could finish before a reader had started.
        while (reads == 0)
            QThread::yieldCurrentThread();
        for (int i = 0; i < 200000; ++i) {
            o->ProxyHost->SetValue(hosts[i % hosts.size()]);
            // The user name is one step ahead of the host in the list: at i = 0 the host is the
            // 300-letter text and the user is proxy.local. Each pass therefore replaces both
            // strings with ones of another length.
            o->ProxyUser->SetValue(hosts[(i + 1) % hosts.size()]);
        }
        stop = true;
        for (QThread* reader : readers) {
            // A QThread must have finished before it is deleted, so each reader is first given up
            // to 5 seconds to leave its loop.
            QVERIFY(reader->wait(5000));
            delete reader;
        }
        QCOMPARE(foreign.load(), 0);
    }

    void unreadableFileKeepsDefaultsAndIsKeptAside_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not xml") << QByteArray("this is <not xml");
        const int depth = 300000;
        // This text is well-formed, only nested extremely deep. The valid photo size comes before
        // the nesting, so the row also shows that nothing is taken from a file that is refused
        // part of the way through.
        QTest::newRow("nested 300000 levels")
            << QByteArray("<Options><UserpicSize>48</UserpicSize>") + QByteArray("<a>").repeated(depth) +
                   QByteArray("</a>").repeated(depth) + QByteArray("</Options>");
    }

    void unreadableFileKeepsDefaultsAndIsKeptAside() {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        WriteAll(dir.filePath("Options.xml"), content);
        auto o = Make(dir.path());
        o->Load();
        // The default is 32. In the nested row a result of 48 would mean that the beginning of the
        // refused file had been applied.
        QCOMPARE(o->UserpicSize->Value(), 32);
        QCOMPARE(ReadAll(dir.filePath("Options.xml.bad")), content);
        // A later unreadable file goes beside it, under the next free number.
        WriteAll(dir.filePath("Options.xml"), "again <not xml");
        o->Load();
        // The first copy must keep its bytes: the second bad file takes the suffix .bad.1 instead
        // of replacing it.
        QCOMPARE(ReadAll(dir.filePath("Options.xml.bad")), content);
        QCOMPARE(ReadAll(dir.filePath("Options.xml.bad.1")), QByteArray("again <not xml"));
    }

    // Values come back exactly, blanks included; characters XML does not allow are left out,
    // so the file stays readable.
    void valuesRoundTrip_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("read");
        // The literal is split because a hex escape takes every hex digit that follows, and b is
        // one: unsplit, it would be a single character with code 7B instead of a bell and a
        // letter.
        QTest::newRow("bell in a string option") << "SmilesPack"
                                                 << QStringLiteral("a\x07"
                                                                   "b")
                                                 << "ab";
        QTest::newRow("controls in the caption") << "Caption" << QStringLiteral("\x01Я\x1b") << "Я";
        QTest::newRow("blanks around a string option") << "ProxyHost"
                                                       << " proxy "
                                                       << " proxy ";
        QTest::newRow("blanks only") << "ProxyUser"
                                     << "  "
                                     << "  ";
    }

    void valuesRoundTrip() {
        QFETCH(QString, field);
        QFETCH(QString, written);
        QFETCH(QString, read);
        QTemporaryDir dir;
        // Finds the string option named by the row. Null means that the row is about the account
        // caption, which is a plain field and not an option.
        auto stringOption = [&field](TOptions& o) {
            for (TOptionsS* option : {o.SmilesPack, o.ProxyHost, o.ProxyUser})
                if (option->Name() == field)
                    return option;
            // The lambda's return type is deduced, so this return needs the same pointer type as
            // the one in the loop. A bare nullptr would not compile.
            return static_cast<TOptionsS*>(nullptr);
        };
        {
            auto o = Make(dir.path());
            // A witness beside the value under test: if the control characters made the file
            // unreadable, the second object would show the default 32 instead of 48.
            o->UserpicSize->SetValue(48);
            if (TOptionsS* option = stringOption(*o))
                option->SetValue(written);
            else
                o->Account.Caption = written;
            QVERIFY(o->Save());
        }
        auto o = Make(dir.path());
        o->Load();
        QVERIFY(!QFile::exists(dir.filePath("Options.xml.bad")));
        QCOMPARE(o->UserpicSize->Value(), 48);
        const TOptionsS* option = stringOption(*o);
        QCOMPARE(option ? option->Value() : o->Account.Caption, read);
    }

    // Once loaded, a change is written a moment later without waiting for the shutdown.
    void changesAreSavedSoon() {
        QTemporaryDir dir;
        auto o = Make(dir.path());
        o->SaveDelayMs = 20;
        o->UserpicSize->SetValue(40); // not loaded yet: nothing is written
        // Five times the save delay, long enough for a wrongly scheduled save to appear.
        QTest::qWait(100);
        QVERIFY(!QFile::exists(o->OptionsFile()));
        // There is no file to read yet, but loading still switches the delayed saving on, as the
        // next change shows.
        o->Load();
        o->UserpicSize->SetValue(48);
        QTRY_VERIFY(ReadAll(o->OptionsFile()).contains("<UserpicSize>48</UserpicSize>"));
        o->Account.Caption = QStringLiteral("Новый");
        // The caption is a plain string, so assigning it notifies nobody. Code that changes such a
        // field has to ask for the save itself.
        o->ScheduleSave();
        QTRY_VERIFY(ReadAll(o->OptionsFile()).contains(QStringLiteral("<Caption>Новый</Caption>").toUtf8()));
    }

    void staleSaveFilesAreRemoved() {
        QTemporaryDir dir;
        // Imitates the leftover of an interrupted save: the file name with a random suffix, and
        // XML that breaks off in the middle of a value.
        WriteAll(dir.filePath("Options.xml.xYzAbC"), "<Options><UserpicSize>4");
        // The copy kept aside begins with the same name, so the clean-up must tell the two apart.
        WriteAll(dir.filePath("Options.xml.bad"), "kept");
        auto o = Make(dir.path());
        o->Load();
        QVERIFY(!QFile::exists(dir.filePath("Options.xml.xYzAbC")));
        QVERIFY(QFile::exists(dir.filePath("Options.xml.bad")));
    }

    void garbageValuesKeepCurrentValues() {
        QTemporaryDir dir;
        // Each bad value is dropped on its own and the rest of the file still counts: Left='x'
        // stays 0 while Top='5' in the same element is read. The root name in lower case is
        // accepted as well.
        WriteAll(dir.filePath("Options.xml"),
                 "<options><USERPICSIZE>big</USERPICSIZE><closetotray>maybe</closetotray>"
                 "<Proxy><UseProxy>yes</UseProxy><ProxyAuth>q</ProxyAuth></Proxy>"
                 "<Popups><p0>0</p0><p1>no</p1></Popups>"
                 "<MainForm Left='x' Top='5' Maximized='yes'/></options>");
        auto o = Make(dir.path());
        o->Load();
        QCOMPARE(o->UserpicSize->Value(), 32);
        QCOMPARE(o->CloseToTray->Value(), true);
        QCOMPARE(o->UseProxy->Value(), true);   // begins with y
        QCOMPARE(o->ProxyAuth->Value(), false); // another letter keeps the default
        // A digit is no answer either: 0 does not mean off and the switch stays on, while "no" in
        // the next element turns its switch off.
        QCOMPARE(o->Popups[0], true);
        QCOMPARE(o->Popups[1], false);
        QCOMPARE(o->MainForm.Left, 0);
        QCOMPARE(o->MainForm.Top, 5);
        QCOMPARE(o->MainForm.Maximized, true);
    }

    void savePasswordOffKeepsNoPassword() {
        QTemporaryDir dir;
        {
            auto o = Make(dir.path());
            o->Account.Login = QStringLiteral("a@b.c");
            o->Account.Password = QStringLiteral("pw");
            o->Save();
            QVERIFY(!secrets.isEmpty());
            o->Save(); // an unchanged secret is not handed to the store again
            // The cast is valid because Make always installs a SharedStore. Two saves have run by
            // now, but the password was written only once.
            QCOMPARE(static_cast<SharedStore&>(o->CredentialStore()).writes, 1);
            o->SavePassword->SetValue(false);
            o->Save();
        }
        // Saving with the option off must also remove the secret stored earlier, not just stop
        // writing new ones. The login stays in the file.
        QVERIFY(secrets.isEmpty());
        auto o = Make(dir.path());
        o->Load();
        QCOMPARE(o->Account.Login, QStringLiteral("a@b.c"));
        QCOMPARE(o->Account.Password, QString());
    }

    void emptyAccountLeavesNoAccountElement() {
        QTemporaryDir dir;
        auto o = Make(dir.path());
        // Searches the whole text, so this holds only while no other element or value contains the
        // word Account.
        QVERIFY(!o->ToXml().contains("Account"));
        o->Account.Caption = QStringLiteral("c");
        QVERIFY(o->ToXml().contains("<Account>"));
    }

    void olderFilePasswordMovesToStore() {
        QTemporaryDir dir;
        // Prepares a file of the older form, in which the password stood next to the login,
        // scrambled the same way.
        const QString login = TOptions::ScrambleText(QStringLiteral("old@mail.ru"));
        const QString pass = TOptions::ScrambleText(QStringLiteral("старый"));
        WriteAll(dir.filePath("Options.xml"), QStringLiteral("<Options><Account><Login>%1</Login>"
                                                             "<Password>%2</Password></Account></Options>")
                                                  .arg(login, pass)
                                                  .toUtf8());
        auto o = Make(dir.path());
        o->Load();
        QCOMPARE(o->Account.Login, QStringLiteral("old@mail.ru"));
        QCOMPARE(o->Account.Password, QStringLiteral("старый"));
        // Checked before Save: loading alone must already have put the password into the store.
        // The Save below then writes a file without the element.
        QCOMPARE(secrets.size(), 1);
        QCOMPARE(secrets.begin().value(), QStringLiteral("старый"));
        o->Save();
        QVERIFY(!ReadAll(o->OptionsFile()).contains("<Password>"));
    }

    void unreadableLoginEmptiesBoth() {
        QTemporaryDir dir;
        WriteAll(dir.filePath("Options.xml"),
                 "<Options><Account><Caption>C</Caption><Login>ba!?</Login></Account></Options>");
        // The key is the text account@ followed by the absolute folder path and a slash, and must
        // match the one the settings object builds. With a secret really present, an empty
        // password below shows that it was discarded with the login, not merely missing.
        secrets.insert(QStringLiteral("account@") + QDir(dir.path()).absolutePath() + u'/', QStringLiteral("pw"));
        auto o = Make(dir.path());
        o->Load();
        QCOMPARE(o->Account.Caption, QStringLiteral("C"));
        QCOMPARE(o->Account.Login, QString());
        QCOMPARE(o->Account.Password, QString());
    }

    void scrambleRoundTrip_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("e-mail") << QStringLiteral("user.name+tag@mail.ru");
        QTest::newRow("cyrillic") << QStringLiteral("Пароль Ёё №5");
        QTest::newRow("digits") << QStringLiteral("0123456789 10 25 250");
        // Covers the codes 1 to 127 one by one, then Cyrillic letters and punctuation beyond
        // ASCII. Code 0 is left out.
        QTest::newRow("all bytes") << [] {
            QString s;
            for (int c = 1; c < 128; ++c)
                s += QChar(c);
            return s + QStringLiteral("АБВЯабвя«»—");
        }();
    }

    void scrambleRoundTrip() {
        QFETCH(QString, text);
        const QString stored = TOptions::ScrambleText(text);
        // The stored form may hold no digit, even for the row whose text is nearly all digits.
        for (QChar c : stored)
            QVERIFY(!c.isDigit());
        QString back;
        QVERIFY(TOptions::UnscrambleText(stored, back));
        QCOMPARE(back, text);
        // The variable still holds the first result, so this call also shows that the output is
        // replaced and not appended to.
        QVERIFY(TOptions::UnscrambleText(stored.toUpper(), back)); // letter case does not matter
        QCOMPARE(back, text);
    }

    void autorunFollowsSetting() {
        QTemporaryDir dir;
        const QString entry = AutorunEntryPath();
        // Earlier tests create settings objects and so leave an entry behind. Without removing it,
        // the next check would pass even if nothing were written.
        QFile::remove(entry);
        auto o = Make(dir.path());
        QVERIFY(QFile::exists(entry)); // written at creation with the default (true)
        QVERIFY(ReadAll(entry).contains("Exec="));
        QCOMPARE(ReadAll(entry), AutorunEntry(QCoreApplication::applicationFilePath()));
        // The entry exists at this point and the setting is on, so its disappearance can only come
        // from loading False.
        WriteAll(dir.filePath("Options.xml"), "<Options><Autorun>False</Autorun></Options>");
        o->Load();
        QVERIFY(!QFile::exists(entry));
    }

    // The entry names the program twice: TryExec (a string value) and Exec (one quoted argument,
    // where ", `, $ and \ take a backslash and % is doubled, all string-escaped again).
    void autorunEntryNamesProgram_data() {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("tryExec");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/usr/bin/taq"
                               << "/usr/bin/taq"
                               << "\"/usr/bin/taq\"";
        QTest::newRow("space") << "/home/a b/taq"
                               << "/home/a b/taq"
                               << "\"/home/a b/taq\"";
        // In Exec the quote first becomes a backslash and a quote, then the string escaping
        // doubles that backslash, which gives two backslashes and a quote. TryExec has no such
        // quoting and keeps the path as it is.
        QTest::newRow("quote, dollar, backtick") << "/opt/a\"b$c`d/taq"
                                                 << "/opt/a\"b$c`d/taq"
                                                 << "\"/opt/a\\\\\"b\\\\$c\\\\`d/taq\"";
        // One backslash becomes two in TryExec. In Exec the quoting makes two and the string
        // escaping four, written as eight in this literal.
        QTest::newRow("backslash") << "/opt/a\\b/taq"
                                   << "/opt/a\\\\b/taq"
                                   << "\"/opt/a\\\\\\\\b/taq\"";
        // Exec gives a percent sign followed by a letter a special meaning, so it is doubled
        // there. TryExec knows no such codes.
        QTest::newRow("percent") << "/opt/100%u/taq"
                                 << "/opt/100%u/taq"
                                 << "\"/opt/100%%u/taq\"";
        QTest::newRow("Cyrillic") << "/home/пользователь/taq"
                                  << "/home/пользователь/taq"
                                  << "\"/home/пользователь/taq\"";
    }

    void autorunEntryNamesProgram() {
        QFETCH(QString, executable);
        QFETCH(QString, tryExec);
        QFETCH(QString, exec);
        const QStringList lines = QString::fromUtf8(AutorunEntry(executable)).split(u'\n');
        QCOMPARE(lines.value(0), QStringLiteral("[Desktop Entry]"));
        QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^TryExec="))),
                 QStringList{QStringLiteral("TryExec=") + tryExec});
        // The anchor matters because TryExec= also contains Exec=. Comparing the whole filtered
        // list requires the key to occur exactly once.
        QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^Exec="))),
                 QStringList{QStringLiteral("Exec=") + exec});
        QVERIFY(lines.contains(QStringLiteral("Type=Application")));
    }

    void placementClamp_data() {
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("expLeft");
        QTest::addColumn<int>("expTop");
        // The window is 180 x 400 on a 1920 x 1080 screen, so the largest left is 1920 - 180 =
        // 1740 and the largest top is 1080 - 400 = 680.
        QTest::newRow("past right edge") << 3000 << 10 << 1740 << 10;
        QTest::newRow("negative") << -50 << -7 << 0 << 0;
        QTest::newRow("past bottom") << 10 << 1000 << 10 << 680;
        QTest::newRow("inside") << 100 << 100 << 100 << 100;
        // Adding the height to this top would overflow an int, so the clamp must compare without
        // forming that sum. The next row does the same for the left.
        QTest::newRow("largest top") << 10 << 2147483647 << 10 << 680;
        QTest::newRow("largest left") << 2147483647 << 10 << 1740 << 10;
    }

    void placementClamp() {
        QFETCH(int, left);
        QFETCH(int, top);
        QFETCH(int, expLeft);
        QFETCH(int, expTop);
        // Top comes before left in the record, the reverse of the order of the data columns.
        WindowPlacement p{400, 180, top, left, false};
        ClampPlacementToScreen(p, 1920, 1080);
        QCOMPARE(p.Left, expLeft);
        QCOMPARE(p.Top, expTop);
    }

    // A placement read from the file is kept on the (offscreen, 800 x 800) screen, so it is
    // never written back off it.
    void placementReadStaysOnScreen_data() {
        QTest::addColumn<QString>("attributes");
        QTest::addColumn<QString>("saved");
        QTest::newRow("smallest position")
            << R"(Left="-2147483648" Top="-2147483648" Width="180" Height="400")"
            << R"(Left="0" Top="0" Width="180" Height="400")";
        // The limits on this screen are 800 - 180 = 620 for the left and 800 - 400 = 400 for the
        // top.
        QTest::newRow("largest position") << R"(Left="2147483647" Top="2147483647" Width="180" Height="400")"
                                          << R"(Left="620" Top="400" Width="180" Height="400")";
        QTest::newRow("past 32 bits reads as missing")
            << R"(Left="99999999999" Top="5" Width="180" Height="400")"
            << R"(Left="0" Top="5" Width="180" Height="400")";
        // The size is cut to 800 x 800 first. That leaves 800 - 800 = 0 as the only possible
        // position, so 10 becomes 0.
        QTest::newRow("larger than the screen") << R"(Left="10" Top="10" Width="100000" Height="2147483647")"
                                                << R"(Left="0" Top="0" Width="800" Height="800")";
        // The negative width becomes 0, while the valid height is kept and the top stays at 10,
        // since 10 + 400 fits into 800.
        QTest::newRow("negative size is no size") << R"(Left="-7" Top="10" Width="-180" Height="400")"
                                                  << R"(Left="0" Top="10" Width="0" Height="400")";
    }

    void placementReadStaysOnScreen() {
        QFETCH(QString, attributes);
        QFETCH(QString, saved);
        // The expected numbers hold only for a screen of this size, so running on another platform
        // plugin stops here with a clear cause.
        QCOMPARE(QGuiApplication::primaryScreen()->geometry().size(), QSize(800, 800));
        QTemporaryDir dir;
        auto o = Make(dir.path());
        // Both occurrences of %1 are replaced, so the same attributes are tested for the main and
        // the messages window.
        QVERIFY(o->LoadFromXml(
            QStringLiteral("<Options><MainForm %1/><MessagesForm %1/></Options>").arg(attributes).toUtf8()));
        const QString xml = QString::fromUtf8(o->ToXml());
        // Compares the text exactly, including the attribute order. Maximized was not in the input
        // and is written as 0.
        QVERIFY2(xml.contains(QStringLiteral("<MainForm %1 Maximized=\"0\"/>").arg(saved)), qPrintable(xml));
        QVERIFY2(xml.contains(QStringLiteral("<MessagesForm %1 Maximized=\"0\"/>").arg(saved)),
                 qPrintable(xml));
    }

    void applyAndCapturePlacement() {
        QWidget w;
        WindowPlacement unset;
        w.resize(123, 45);
        ApplyPlacement(unset, &w);
        QCOMPARE(w.size(), QSize(123, 45)); // nothing saved: nothing changes

        // Height comes first here, while QSize takes the width first, hence QSize(200, 300) below.
        WindowPlacement p{300, 200, 40, 50, false};
        ApplyPlacement(p, &w);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.size(), QSize(200, 300));
        WindowPlacement captured;
        CapturePlacement(captured, &w);
        QCOMPARE(captured.Width, 200);
        QCOMPARE(captured.Height, 300);
        QCOMPARE(captured.Maximized, false);

        w.showMaximized();
        // The window system may report the new state later, so the check is repeated for a while
        // before the capture.
        QTRY_VERIFY(w.isMaximized());
        // Captures into the record that already holds 200 x 300. Storing the maximized size
        // instead would lose the bounds to restore.
        CapturePlacement(captured, &w);
        QCOMPARE(captured.Maximized, true);
        QCOMPARE(captured.Width, 200); // the last normal bounds stay
        QCOMPARE(captured.Height, 300);
    }
};

// Creates the application object that the widget and screen tests need. The class is defined in a
// .cpp file with Q_OBJECT, so its generated meta-object code is included right after.
QTEST_MAIN(TestOptions)
#include "tst_options.moc"
