#pragma once
// Cards for desktops where the program cannot place its own windows (a Wayland session without
// XWayland): the desktop's notification service (org.freedesktop.Notifications over D-Bus)
// shows the title, the text and the userpic, and a click on the notification runs the card's
// action. A message can be answered: inside the notification where the service takes a typed
// answer ("inline-reply" among its capabilities), else through an "Ответить" action that runs
// the card's action (it opens the chat).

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

    // reply, when given, gets the answer typed into the notification (trimmed, never empty).
    void Notify(const QString& title, const QString& text, const QImage& icon, std::function<void()> action,
                std::function<void(const QString&)> reply = nullptr);
    // Whether the service takes answers typed into its notifications: asked once when the
    // notifier is made, false until the service answered.
    bool RepliesInline() const { return repliesInline_; }
    // Notifications shown whose action or answer may still come.
    int Pending() const { return int(notified_.size()); }

private slots:
    // The service's signals: a notification's action was chosen, an answer was typed into
    // one, a notification went away.
    void ActionInvoked(uint id, const QString& key);
    void Replied(uint id, const QString& text);
    void Closed(uint id, uint reason);

private:
    TDesktopNotifier() = default;
    void AskCapabilities();

    struct TNotified {
        std::function<void()> action;
        std::function<void(const QString&)> reply;
    };
    QHash<uint, TNotified> notified_;
    bool repliesInline_ = false;
};
