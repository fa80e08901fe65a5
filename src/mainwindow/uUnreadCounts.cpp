#include "mainwindow/uUnreadCounts.h"

#include <algorithm>
#include <optional>

#ifdef TAQ_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>
#endif

QString TrayHintText(const TUnreadSummary& unread) {
    if (unread.Messages <= 0)
        return QStringLiteral("Taq");
    return QStringLiteral("Taq — %1 непрочитанных сообщений от %2 контактов")
        .arg(unread.Messages)
        .arg(unread.Contacts);
}

#ifdef TAQ_HAVE_DBUS

// The bus is reached at the first count to tell: a program that never has one never asks for it.
struct TLauncherEntry::TBus {
    QString address; // empty: the session bus
    QString ownName; // the connection made for an address
    std::optional<QDBusConnection> connection;

    QDBusConnection& Connection() {
        if (!connection) {
            if (address.isEmpty()) {
                connection = QDBusConnection::sessionBus();
            } else {
                static int made = 0;
                ownName = QStringLiteral("taq-launcher-entry-%1").arg(++made);
                connection = QDBusConnection::connectToBus(address, ownName);
            }
        }
        return *connection;
    }
};

TLauncherEntry::TLauncherEntry(const QString& busAddress)
    : bus_(std::make_unique<TBus>(TBus{busAddress, {}, {}})) {}

TLauncherEntry::~TLauncherEntry() {
    // Docks keep the last count they were told: a program that ends with one shown clears it.
    if (count_ > 0) {
        count_ = 0;
        Send();
        // Signals leave in the order they were sent: the bus's answer to a call made after it
        // tells that it has left before the program ends.
        if (bus_->Connection().isConnected())
            bus_->Connection().call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                                   QStringLiteral("/org/freedesktop/DBus"),
                                                                   QStringLiteral("org.freedesktop.DBus"),
                                                                   QStringLiteral("GetId")),
                                    QDBus::Block, 1000);
    }
    if (!bus_->ownName.isEmpty()) {
        const QString name = bus_->ownName;
        bus_.reset();
        QDBusConnection::disconnectFromBus(name);
    }
}

void TLauncherEntry::Send() {
    QDBusConnection& bus = bus_->Connection();
    if (!bus.isConnected())
        return;
    QDBusMessage update = QDBusMessage::createSignal(ObjectPath, Interface, QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("count"), qint64(count_));
    properties.insert(QStringLiteral("count-visible"), count_ > 0);
    update << AppUri << properties;
    if (bus.send(update))
        ++sent_;
}

#else

struct TLauncherEntry::TBus {};
TLauncherEntry::TLauncherEntry(const QString&) {}
TLauncherEntry::~TLauncherEntry() = default;
void TLauncherEntry::Send() {}

#endif

void TLauncherEntry::SetCount(int count) {
    count = std::max(count, 0);
    if (count == count_)
        return;
    count_ = count;
    Send();
}
