/*
 * Hands cards to the desktop's notification service over D-Bus and routes the user's response back
 * to callbacks. Create yields an object when the service is already on the session bus; it
 * subscribes to the service's signals and asks for its capabilities. Notify sends its call without
 * waiting, and the id in the answer becomes the key under which the callbacks are held in
 * notified_. A chosen action, a typed answer or a closing signal takes that entry out again.
 * Without D-Bus support Create returns null and the remaining methods are empty.
 */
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
// As long as a card on the screen lives: its life in ticks times the length of a tick.
const int kTimeoutMs = TPopupCore::kLifeTicks * TPopupCore::kTickMs;
// Action keys: the card's click, and answering (typed into the notification, or in the chat).
const QString kDefaultAction = QStringLiteral("default");
const QString kInlineReplyAction = QStringLiteral("inline-reply");
const QString kReplyAction = QStringLiteral("reply");

// The "image-data" hint: width, height, row stride, alpha, bits per sample, channels, RGBA bytes.
struct TNotifyImage {
    QImage image;
};

// Qt also runs this on a default-constructed value to learn the D-Bus signature, so it must write
// every field even for a null image.
QDBusArgument& operator<<(QDBusArgument& argument, const TNotifyImage& icon) {
    // This format fixes the byte order as R, G, B, A on any processor, which the constants 8 and 4
    // below rely on. A 48x48 picture gives a stride of 192 and 9216 bytes.
    const QImage rgba = icon.image.convertToFormat(QImage::Format_RGBA8888);
    argument.beginStructure();
    argument << rgba.width() << rgba.height() << int(rgba.bytesPerLine()) << true << 8 << 4
             << QByteArray(reinterpret_cast<const char*>(rgba.constBits()), int(rgba.sizeInBytes()));
    argument.endStructure();
    return argument;
}

// Reads nothing: registering the type with Qt D-Bus requires both operators, and this program only
// sends the structure.
const QDBusArgument& operator>>(const QDBusArgument& argument, TNotifyImage&) { return argument; }
} // namespace

Q_DECLARE_METATYPE(TNotifyImage)

std::unique_ptr<TDesktopNotifier> TDesktopNotifier::Create() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(kService))
        return nullptr;
    // Must precede the first Notify with a picture, or the hint could not be marshalled.
    qDBusRegisterMetaType<TNotifyImage>();
    std::unique_ptr<TDesktopNotifier> notifier(new TDesktopNotifier());
    TDesktopNotifier* self = notifier.get();
    // The slots are found by these strings at run time, so renaming one or changing its parameters
    // still compiles but loses the signal.
    bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), self,
                SLOT(ActionInvoked(uint,QString)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationReplied"), self,
                SLOT(Replied(uint, QString)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), self,
                SLOT(Closed(uint,uint)));
    self->AskCapabilities();
    return notifier;
}

void TDesktopNotifier::AskCapabilities() {
    const QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    // Owned by this object, so an answer that comes after the notifier is gone calls nothing.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        QDBusPendingReply<QStringList> reply = *watcher;
        repliesInline_ = !reply.isError() && reply.value().contains(kInlineReplyAction);
        watcher->deleteLater();
    });
}

void TDesktopNotifier::Notify(const QString& title, const QString& text, const QImage& icon,
                              std::function<void()> action, std::function<void(const QString&)> reply) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    QVariantMap hints;
    if (!icon.isNull())
        hints.insert(QStringLiteral("image-data"), QVariant::fromValue(TNotifyImage{icon}));
    QStringList actions;
    if (action)
        actions << kDefaultAction << QStringLiteral("Открыть");
    const bool offersTyping = reply && repliesInline_;
    if (offersTyping) {
        actions << kInlineReplyAction << QStringLiteral("Ответить");
        hints.insert(QStringLiteral("x-kde-reply-placeholder-text"), QStringLiteral("Введите ответ"));
        hints.insert(QStringLiteral("x-kde-reply-submit-button-text"), QStringLiteral("Отправить"));
    } else if (reply && action) {
        // This button runs the card's action, so without one it is left out.
        actions << kReplyAction << QStringLiteral("Ответить");
    }
    // The service expects exactly this order and these types; the id 0 asks for a new notification
    // instead of replacing one.
    call << QStringLiteral("Taq") << uint(0) << QString() << title << text << actions << hints << kTimeoutMs;
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(
        watcher, &QDBusPendingCallWatcher::finished, this,
        [this, watcher, notified = TNotified{std::move(action), offersTyping ? std::move(reply) : nullptr}] {
            QDBusPendingReply<uint> id = *watcher;
            // With an error there is no id to wait for, and without callbacks nothing to run.
            if (!id.isError() && (notified.action || notified.reply))
                notified_.insert(id.value(), notified);
            watcher->deleteLater();
        });
}

void TDesktopNotifier::ActionInvoked(uint id, const QString& key) {
    // Answering on a service that shows no box of its own opens the chat, as the click does.
    if (key != kDefaultAction && key != kReplyAction && key != kInlineReplyAction)
        return;
    // Taken out before it runs, so it runs at most once; an id not held here gives an empty
    // action.
    const std::function<void()> action = notified_.take(id).action;
    if (action)
        action();
}

void TDesktopNotifier::Replied(uint id, const QString& text) {
    const QString answer = text.trimmed();
    // A blank answer leaves the entry in place, so a later one still counts.
    if (answer.isEmpty() || !notified_.contains(id))
        return;
    const std::function<void(const QString&)> reply = notified_.take(id).reply;
    if (reply)
        reply(answer);
}

void TDesktopNotifier::Closed(uint id, uint) {
    notified_.remove(id);
}

#else

std::unique_ptr<TDesktopNotifier> TDesktopNotifier::Create() { return nullptr; }
void TDesktopNotifier::Notify(const QString&, const QString&, const QImage&, std::function<void()>,
                              std::function<void(const QString&)>) {}
void TDesktopNotifier::ActionInvoked(uint, const QString&) {}
void TDesktopNotifier::Replied(uint, const QString&) {}
void TDesktopNotifier::Closed(uint, uint) {}

#endif
