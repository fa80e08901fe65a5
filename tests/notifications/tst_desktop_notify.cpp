// Cards through the desktop's notification service, for sessions where the program cannot place
// its own windows: on a private session bus of its own, a stand-in service receives the title,
// the text, the userpic and the default action, and choosing the action runs the card's click;
// a message is answered inside the notification where the service can take a typed answer.
#include "../common/ProcessLists.h"
#include "core/uUserCore.h"
#include "notifications/uDesktopNotify.h"
#include "notifications/uPopup.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// The chat side of a contact: what was sent to it and how often its chat was opened.
struct TChatRecord : TUserChatData {
    QStringList sent;
    int opened = 0;
    void EnsureChat() override {}
    // Only a call that asks to show the chat counts as an opening; OpenChat(false) leaves the
    // counter alone.
    void OpenChat(bool show) override { opened += show ? 1 : 0; }
    bool HasChat() const override { return false; }
    bool IsChatPageActive() const override { return false; }
    bool IsChatsWindowForeground() const override { return false; }
    void SendText(const QString& text) override { sent << text; }
    void SetUnread(bool) override {}
    void UpdateMessageMarks(TMessage*) override {}
    void UpdatePageIcon() override {}
};
} // namespace

// The desktop's notification service as far as the program uses it.
class TFakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QString summary, body;
    QStringList actions;
    QVariantMap hints;
    // This default set offers no typed answers. Tests that want them append "inline-reply" before
    // registering the service, so the list is complete by the time a notifier can ask for it.
    QStringList capabilities{QStringLiteral("body"), QStringLiteral("actions")};
    int imageWidth = 0, imageHeight = 0;
    bool imageBytesRight = false; // RGBA, 8 bits a sample, every row there
    int timeout = 0;
    uint lastId = 0;

public slots:
    QStringList GetCapabilities() { return capabilities; }
    // The slots are exported by name, so the parameter types must keep to the D-Bus signature of
    // Notify. The three unnamed arguments are ignored, including the id of a notification to
    // replace, so every call counts as a new notification.
    uint Notify(const QString&, uint, const QString&, const QString& title, const QString& text,
                const QStringList& actionList, const QVariantMap& hintMap, int expire) {
        summary = title;
        body = text;
        actions = actionList;
        hints = hintMap;
        timeout = expire;
        if (hints.contains(QStringLiteral("image-data"))) {
            // A structure inside a variant map has no ready Qt type here, so it arrives as a raw
            // QDBusArgument and has to be unpacked by hand.
            const QDBusArgument image = hints.value(QStringLiteral("image-data")).value<QDBusArgument>();
            int stride = 0, bitsPerSample = 0, channels = 0;
            bool alpha = false;
            QByteArray pixels;
            image.beginStructure();
            // The fields must be read in exactly the order they travel: width, height, bytes per
            // row, alpha flag, bits per sample, channels, then the pixels.
            image >> imageWidth >> imageHeight >> stride >> alpha >> bitsPerSample >> channels >> pixels;
            image.endStructure();
            // For the 50 by 40 picture sent below, a row takes at least 50 * 4 = 200 bytes; with a
            // stride of 200 the pixel data must be exactly 200 * 40 = 8000 bytes. Padded rows pass
            // too, as long as the size agrees with the stride.
            imageBytesRight = alpha && bitsPerSample == 8 && channels == 4 && stride >= imageWidth * 4 &&
                              pixels.size() == stride * imageHeight;
        }
        // Counting up before returning makes the first id 1, and lastId afterwards names the
        // newest notification, which the tests use to address their signals.
        return ++lastId;
    }
};

class TestDesktopNotify : public QObject {
    Q_OBJECT
    QProcess bus;
    QString address;

private slots:
    void initTestCase() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        // A skip in initTestCase skips all the tests of the class, while cleanupTestCase still
        // runs and finds the process not running.
        if (daemon.isEmpty())
            QSKIP("no dbus-daemon on this machine");
        // With --nofork the daemon stays this QProcess's own child, so terminate() in the cleanup
        // reaches it; --print-address writes the address to the output read below.
        bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        QVERIFY(bus.waitForStarted());
        // Waits for a whole line, since the address may arrive in pieces. If nothing comes for 10
        // seconds or the daemon exits, the loop ends and the check for an empty address decides.
        while (!bus.canReadLine() && bus.waitForReadyRead(10000)) {
        }
        address = QString::fromUtf8(bus.readLine()).trimmed();
        QVERIFY(!address.isEmpty());
        // The program's own session bus is this one (read when first used).
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    }
    void cleanupTestCase() {
        if (bus.state() != QProcess::NotRunning) {
            bus.terminate();
            bus.waitForFinished(5000);
        }
    }

    // Test slots run in the order of their declaration, and this one has to be first: its opening
    // check needs a bus on which no service has been registered yet.
    void notifyAndAct() {
        QVERIFY2(!TDesktopNotifier::Create(), "no service on the bus yet: no notifier");

        QDBusConnection desktop = QDBusConnection::connectToBus(address, QStringLiteral("desktop"));
        QVERIFY(desktop.isConnected());
        TFakeNotifications fake;
        // The object goes on the bus before the name does, so whoever sees the name can already
        // call its methods.
        QVERIFY(desktop.registerObject(kPath, &fake, QDBusConnection::ExportAllSlots));
        QVERIFY(desktop.registerService(kService));
        // Asked over the program's own connection, because that is the side from which Create()
        // has to find the service.
        QTRY_VERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(kService));

        std::unique_ptr<TDesktopNotifier> notifier = TDesktopNotifier::Create();
        QVERIFY(notifier);
        // Different width and height would reveal swapped dimensions, and the ARGB32 format means
        // the pixels must be converted to reach the service as RGBA.
        QImage userpic(50, 40, QImage::Format_ARGB32);
        userpic.fill(Qt::darkCyan);
        int clicks = 0;
        notifier->Notify(QStringLiteral("Анна Смирнова"), QStringLiteral("Ты где?"), userpic, [&clicks] { ++clicks; });
        QTRY_COMPARE(fake.summary, QStringLiteral("Анна Смирнова"));
        QCOMPARE(fake.body, QStringLiteral("Ты где?"));
        // The list alternates keys and labels, so entry 0 is the key of the first action.
        QCOMPARE(fake.actions.value(0), QStringLiteral("default"));
        QCOMPARE(fake.imageWidth, 50);
        QCOMPARE(fake.imageHeight, 40);
        QVERIFY(fake.imageBytesRight);
        QCOMPARE(fake.timeout, 7000);
        const uint id = fake.lastId;

        // Another action key or another notification's id does nothing; the default action of
        // this one runs the click once.
        auto emitAction = [&](uint which, const QString& key) {
            QDBusMessage signal = QDBusMessage::createSignal(kPath, kService, QStringLiteral("ActionInvoked"));
            signal << which << key;
            QVERIFY(desktop.send(signal));
        };
        emitAction(id, QStringLiteral("other"));
        emitAction(id + 100, QStringLiteral("default"));
        emitAction(id, QStringLiteral("default"));
        // Signals from one sender arrive in order, so once the click has run, the two signals sent
        // before it have been handled as well. Had either of them run the click too, the count
        // would end above 1 and the last comparison would fail.
        QTRY_COMPARE(clicks, 1);
        emitAction(id, QStringLiteral("default"));
        // A repeated action should change nothing, so there is no condition to wait for; a fixed
        // pause gives a wrong second click time to show.
        QTest::qWait(200);
        QCOMPARE(clicks, 1);

        desktop.unregisterService(kService);
        QDBusConnection::disconnectFromBus(QStringLiteral("desktop"));
    }
    void answering_data() {
        QTest::addColumn<bool>("inlineCapable"); // the service lists "inline-reply"
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QString>("signal"); // what the user does: "replied" or an action's key
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<int>("clicks");
        // Key and label pairs as the service should receive them. The two lists differ only in the
        // key of the second action: "inline-reply" opens a text field, "reply" is a plain button.
        const QStringList typedIn{"default", "Открыть", "inline-reply", "Ответить"};
        const QStringList openChat{"default", "Открыть", "reply", "Ответить"};
        QTest::newRow("typed into the notification, trimmed") << true << typedIn << "replied"
                                                              << "  Уже еду  " << QStringList{"Уже еду"} << 0;
        QTest::newRow("blanks typed: nothing sent") << true << typedIn << "replied"
                                                    << "   " << QStringList() << 0;
        QTest::newRow("its click still opens the chat") << true << typedIn << "default"
                                                        << "" << QStringList() << 1;
        QTest::newRow("no typing there: Ответить opens the chat") << false << openChat << "reply"
                                                                  << "" << QStringList() << 1;
        // The service never offered typing here, so a NotificationReplied signal must neither send
        // the text nor open the chat.
        QTest::newRow("no typing there: a stray answer is not sent") << false << openChat << "replied"
                                                                     << "Уже еду" << QStringList() << 0;
    }
    // A message's notification offers an answer: typed into it where the service can take one
    // (the answer goes the chat's way), else an "Ответить" action that opens the chat.
    void answering() {
        QFETCH(bool, inlineCapable);
        QFETCH(QStringList, actions);
        QFETCH(QString, signal);
        QFETCH(QString, typed);
        QFETCH(QStringList, answers);
        QFETCH(int, clicks);
        QDBusConnection desktop = QDBusConnection::connectToBus(address, QStringLiteral("desktop"));
        QVERIFY(desktop.isConnected());
        TFakeNotifications fake;
        // Must come before registerService, or the notifier could ask for the capabilities while
        // the entry is still absent.
        if (inlineCapable)
            fake.capabilities << QStringLiteral("inline-reply");
        QVERIFY(desktop.registerObject(kPath, &fake, QDBusConnection::ExportAllSlots));
        QVERIFY(desktop.registerService(kService));
        QTRY_VERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(kService));

        std::unique_ptr<TDesktopNotifier> notifier = TDesktopNotifier::Create();
        QVERIFY(notifier);
        // Awaited rather than compared at once, so the service's answer about its capabilities has
        // time to arrive.
        QTRY_COMPARE(notifier->RepliesInline(), inlineCapable);
        int opened = 0;
        QStringList sent;
        // The first callback is the click, the second takes the typed answer. The null image
        // stands for a contact without a picture.
        notifier->Notify(
            QStringLiteral("Анна Смирнова"), QStringLiteral("Ты где?"), QImage(), [&opened] { ++opened; },
            [&sent](const QString& text) { sent << text; });
        QTRY_COMPARE(fake.summary, QStringLiteral("Анна Смирнова"));
        QCOMPARE(fake.actions, actions);
        QCOMPARE(fake.hints.contains(QStringLiteral("x-kde-reply-placeholder-text")), inlineCapable);
        // The signals below refer to the notification by the id the service returned, so the
        // notifier must have it on its books before they are sent.
        QTRY_COMPARE(notifier->Pending(), 1);

        QDBusMessage message =
            signal == QLatin1String("replied")
                ? QDBusMessage::createSignal(kPath, kService, QStringLiteral("NotificationReplied"))
                : QDBusMessage::createSignal(kPath, kService, QStringLiteral("ActionInvoked"));
        // Both signals carry an id and a string: the typed text for NotificationReplied, the
        // action's key for ActionInvoked. The row "default" thus sends the id and "default".
        message << fake.lastId << (signal == QLatin1String("replied") ? typed : signal);
        QVERIFY(desktop.send(message));
        // A notification closed afterwards tells that every signal before it was handled.
        QDBusMessage closed =
            QDBusMessage::createSignal(kPath, kService, QStringLiteral("NotificationClosed"));
        // The explicit uint keeps the second argument unsigned, as the signal's signature
        // requires; a plain 2 would travel as a signed integer.
        closed << fake.lastId << uint(2);
        QVERIFY(desktop.send(closed));
        // With the closing handled, the two comparisons below can be made at once, even in the
        // rows that expect nothing to happen. In the first row "  Уже еду  " must by now have come
        // through as "Уже еду".
        QTRY_COMPARE(notifier->Pending(), 0);
        QCOMPARE(sent, answers);
        QCOMPARE(opened, clicks);

        desktop.unregisterService(kService);
        QDBusConnection::disconnectFromBus(QStringLiteral("desktop"));
    }
    // A message announced through the desktop's service instead of a card: the answer typed
    // into its notification goes to the contact's chat; presence notifications offer none.
    void messageAnsweredInItsNotification() {
        QDBusConnection desktop = QDBusConnection::connectToBus(address, QStringLiteral("desktop"));
        QVERIFY(desktop.isConnected());
        TFakeNotifications fake;
        fake.capabilities << QStringLiteral("inline-reply");
        QVERIFY(desktop.registerObject(kPath, &fake, QDBusConnection::ExportAllSlots));
        QVERIFY(desktop.registerService(kService));
        QTRY_VERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(kService));

        TProcessLists lists;
        TUser* anna = GetOrCreateUser(10);
        anna->FullName = QStringLiteral("Анна Смирнова");
        auto* chat = new TChatRecord;
        // The contact owns the record from here on; the raw pointer stays usable for the checks
        // until the contacts are released at the end.
        anna->ChatData.reset(chat);
        {
            // The inner block ends the popup core, and the notifier it was given, while the
            // contact and the service still exist.
            TPopupCore core;
            std::unique_ptr<TDesktopNotifier> notifier = TDesktopNotifier::Create();
            QVERIFY(notifier);
            QTRY_VERIFY(notifier->RepliesInline());
            // Taken before the move below empties the unique_ptr, so the pending count can still
            // be read.
            TDesktopNotifier* service = notifier.get();
            core.UseDesktopNotifier(std::move(notifier));

            core.ShowPresencePopup(anna, true);
            QTRY_COMPARE(fake.body, QStringLiteral("В сети"));
            QVERIFY(!fake.actions.contains(QStringLiteral("inline-reply")));
            core.ShowMessagePopup(anna, QStringLiteral("Ты где?"));
            QTRY_COMPARE(fake.body, QStringLiteral("Ты где?"));
            QVERIFY(fake.actions.contains(QStringLiteral("inline-reply")));
            QVERIFY(core.Live().empty());
            // Neither notification has been closed or acted on, so the presence one and the
            // message one are both still pending.
            QTRY_COMPARE(service->Pending(), 2);

            QDBusMessage replied =
                QDBusMessage::createSignal(kPath, kService, QStringLiteral("NotificationReplied"));
            // The message was the second call to Notify, so lastId is 2 and the answer is
            // addressed to it, not to the presence notification with id 1.
            replied << fake.lastId << QStringLiteral("Уже еду");
            QVERIFY(desktop.send(replied));
            QTRY_COMPARE(chat->sent, QStringList{QStringLiteral("Уже еду")});
            QCOMPARE(chat->opened, 0);
        }
        lists.allUsers.ReleaseAll();
        desktop.unregisterService(kService);
        QDBusConnection::disconnectFromBus(QStringLiteral("desktop"));
    }
};

QTEST_MAIN(TestDesktopNotify)
#include "tst_desktop_notify.moc"
