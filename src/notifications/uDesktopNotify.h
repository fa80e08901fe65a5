#pragma once
// Cards for desktops where the program cannot place its own windows (a Wayland session without
// XWayland): the desktop's notification service (org.freedesktop.Notifications over D-Bus)
// shows the title, the text and the userpic, and a click on the notification runs the card's
// action.

#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class TDesktopNotifier : public QObject {
    Q_OBJECT
public:
    // Null when the session has no notification service (or the program was built without
    // D-Bus).
    static std::unique_ptr<TDesktopNotifier> Create();

    void Notify(const QString& title, const QString& text, const QImage& icon, std::function<void()> action);

private slots:
    // The service's signals: a notification's action was chosen, a notification went away.
    void ActionInvoked(uint id, const QString& key);
    void Closed(uint id, uint reason);

private:
    TDesktopNotifier() = default;

    QHash<uint, std::function<void()>> actions_;
};
