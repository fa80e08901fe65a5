// What the program tells of unread messages outside its windows: the tray icon's hint over the
// contacts' unread lists, and the launcher entry's signals as a dock reads them from a session
// bus of the test's own.
#include "core/uMessageCore.h"
#include "core/uUserCore.h"
#include "mainwindow/uUnreadCounts.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// One Update signal as a dock sees it: "count:visible" and the application it names.
class TDockListener : public QObject {
    Q_OBJECT
public:
    QStringList updates;
    QStringList apps;

public slots:
    void Update(const QDBusMessage& message) {
        const QList<QVariant> args = message.arguments();
        if (args.size() != 2) {
            updates << QStringLiteral("bad arguments");
            return;
        }
        apps << args[0].toString();
        const QVariantMap properties = qdbus_cast<QVariantMap>(args[1]);
        updates << QStringLiteral("%1:%2")
                       .arg(properties.value(QStringLiteral("count")).toLongLong())
                       .arg(properties.value(QStringLiteral("count-visible")).toBool() ? "shown" : "hidden");
    }
};

} // namespace

class TestUnreadCounts : public QObject {
    Q_OBJECT

    QProcess daemon;
    QString address;

private slots:
    void initTestCase() {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        QVERIFY2(!program.isEmpty(), "dbus-daemon is installed by scripts/install-deps");
        daemon.start(program, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                               QStringLiteral("--print-address=1")});
        QVERIFY(daemon.waitForStarted());
        QTRY_VERIFY(daemon.canReadLine());
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        QVERIFY(!address.isEmpty());
    }
    void cleanupTestCase() {
        daemon.terminate();
        daemon.waitForFinished();
    }

    // The hint counts the unread incoming messages of every contact and the contacts they come from.
    void trayHint_data() {
        QTest::addColumn<QList<int>>("unreadPerContact");
        QTest::addColumn<QString>("hint");
        QTest::newRow("no contacts") << QList<int>{} << QStringLiteral("Taq");
        QTest::newRow("nothing unread") << QList<int>{0, 0, 0} << QStringLiteral("Taq");
        QTest::newRow("one message") << QList<int>{0, 1}
                                     << QStringLiteral("Taq — 1 непрочитанных сообщений от 1 контактов");
        QTest::newRow("several from several")
            << QList<int>{3, 0, 2, 17} << QStringLiteral("Taq — 22 непрочитанных сообщений от 3 контактов");
        QTest::newRow("many from one")
            << QList<int>{0, 0, 150} << QStringLiteral("Taq — 150 непрочитанных сообщений от 1 контактов");
    }
    void trayHint() {
        QFETCH(QList<int>, unreadPerContact);
        QFETCH(QString, hint);
        TUserList list;
        std::vector<std::unique_ptr<TUser>> users;
        std::vector<std::unique_ptr<TMessage>> messages;
        for (int count : unreadPerContact) {
            users.push_back(std::make_unique<TUser>(qint32(users.size() + 1)));
            TUser* user = users.back().get();
            list.Add(user);
            for (int i = 0; i < count; ++i) {
                messages.push_back(std::make_unique<TMessage>(1000 + i, QStringLiteral("text"), user->ID()));
                user->Unread.Add(messages.back().get());
            }
            user->UpdateHasUnread();
        }
        QCOMPARE(TrayHintText(CountUnread(&list)), hint);
    }

    // The count goes out when it changes, shown while above zero; an entry that goes away with a
    // count shown takes it back.
    void launcherSignals_data() {
        QTest::addColumn<QList<int>>("counts");
        QTest::addColumn<QStringList>("updates");
        QTest::newRow("nothing unread: nothing sent") << QList<int>{0, 0} << QStringList{};
        QTest::newRow("one count, taken back at the end")
            << QList<int>{4} << QStringList{"4:shown", "0:hidden"};
        QTest::newRow("same count twice: once") << QList<int>{4, 4} << QStringList{"4:shown", "0:hidden"};
        QTest::newRow("grows, is read")
            << QList<int>{1, 5, 0} << QStringList{"1:shown", "5:shown", "0:hidden"};
        QTest::newRow("read, then new ones")
            << QList<int>{2, 0, 3} << QStringList{"2:shown", "0:hidden", "3:shown", "0:hidden"};
        QTest::newRow("below zero is zero") << QList<int>{-3} << QStringList{};
    }
    void launcherSignals() {
        QFETCH(QList<int>, counts);
        QFETCH(QStringList, updates);
        const QString name = QStringLiteral("dock-%1").arg(QTest::currentDataTag());
        {
            QDBusConnection dock = QDBusConnection::connectToBus(address, name);
            QVERIFY(dock.isConnected());
            TDockListener listener;
            QVERIFY(dock.connect(QString(), TLauncherEntry::ObjectPath, TLauncherEntry::Interface,
                                 QStringLiteral("Update"), &listener, SLOT(Update(QDBusMessage))));
            {
                TLauncherEntry entry(address);
                for (int count : counts)
                    entry.SetCount(count);
            }
            // The end's signal comes last: every one before it has arrived by then.
            if (!updates.isEmpty())
                QTRY_COMPARE(listener.updates, updates);
            // A call through the dock's own connection is answered after what was sent before it.
            dock.call(QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
            QCoreApplication::processEvents();
            QCOMPARE(listener.updates, updates);
            for (const QString& app : listener.apps)
                QCOMPARE(app, QStringLiteral("application://taq.desktop"));
        }
        QDBusConnection::disconnectFromBus(name);
    }

    // Without a bus that answers nothing is sent and nothing fails.
    void noBus() {
        QTemporaryDir empty;
        QVERIFY(empty.isValid());
        TLauncherEntry entry(QStringLiteral("unix:path=") + empty.filePath(QStringLiteral("no-bus")));
        entry.SetCount(3);
        entry.SetCount(0);
        entry.SetCount(7);
        QCOMPARE(entry.Count(), 7);
        QCOMPARE(entry.Sent(), 0);
    }
};

QTEST_GUILESS_MAIN(TestUnreadCounts)
#include "tst_unread_counts.moc"
