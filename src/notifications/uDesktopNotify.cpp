#include "notifications/uDesktopNotify.h"

#include "notifications/uPopup.h"

#ifdef TAQ_HAVE_DBUS
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const int kTimeoutMs = TPopupCore::kLifeTicks * TPopupCore::kTickMs;

// The "image-data" hint: width, height, row stride, alpha, bits per sample, channels, RGBA bytes.
struct TNotifyImage {
    QImage image;
};

QDBusArgument& operator<<(QDBusArgument& argument, const TNotifyImage& icon) {
    const QImage rgba = icon.image.convertToFormat(QImage::Format_RGBA8888);
    argument.beginStructure();
    argument << rgba.width() << rgba.height() << int(rgba.bytesPerLine()) << true << 8 << 4
             << QByteArray(reinterpret_cast<const char*>(rgba.constBits()), int(rgba.sizeInBytes()));
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, TNotifyImage&) { return argument; }
} // namespace

Q_DECLARE_METATYPE(TNotifyImage)

std::unique_ptr<TDesktopNotifier> TDesktopNotifier::Create() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(kService))
        return nullptr;
    qDBusRegisterMetaType<TNotifyImage>();
    std::unique_ptr<TDesktopNotifier> notifier(new TDesktopNotifier());
    TDesktopNotifier* self = notifier.get();
    bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), self,
                SLOT(ActionInvoked(uint,QString)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), self,
                SLOT(Closed(uint,uint)));
    return notifier;
}

void TDesktopNotifier::Notify(const QString& title, const QString& text, const QImage& icon,
                              std::function<void()> action) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    QVariantMap hints;
    if (!icon.isNull())
        hints.insert(QStringLiteral("image-data"), QVariant::fromValue(TNotifyImage{icon}));
    const QStringList actions = action ? QStringList{QStringLiteral("default"), QStringLiteral("Открыть")} : QStringList();
    call << QStringLiteral("Taq") << uint(0) << QString() << title << text << actions << hints << kTimeoutMs;
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, action = std::move(action)] {
        QDBusPendingReply<uint> reply = *watcher;
        if (!reply.isError() && action)
            actions_.insert(reply.value(), action);
        watcher->deleteLater();
    });
}

void TDesktopNotifier::ActionInvoked(uint id, const QString& key) {
    if (key != QLatin1String("default"))
        return;
    const std::function<void()> action = actions_.take(id);
    if (action)
        action();
}

void TDesktopNotifier::Closed(uint id, uint) { actions_.remove(id); }

#else

std::unique_ptr<TDesktopNotifier> TDesktopNotifier::Create() { return nullptr; }
void TDesktopNotifier::Notify(const QString&, const QString&, const QImage&, std::function<void()>) {}
void TDesktopNotifier::ActionInvoked(uint, const QString&) {}
void TDesktopNotifier::Closed(uint, uint) {}

#endif
