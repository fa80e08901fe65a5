#pragma once
// What the program tells of unread messages outside its windows: the tray icon's hint and the
// count that docks and task managers show on the program's icon (the freedesktop launcher
// entry, com.canonical.Unity.LauncherEntry, which KDE's and GNOME's docks read).

#include "core/uUserCore.h"

#include <QString>

#include <memory>

// "Taq" while nothing is unread, else "Taq — N непрочитанных сообщений от M контактов".
QString TrayHintText(const TUnreadSummary& unread);

// Sends the launcher entry's Update signal on a session bus whenever the total changes: the
// count and whether to show it (shown while it is above 0). Nothing is sent while no bus
// answers. A count shown when the entry goes away is taken back.
class TLauncherEntry {
public:
    // The program's desktop entry, as the signal names the application.
    static inline const QString AppUri = QStringLiteral("application://taq.desktop");
    static inline const QString ObjectPath = QStringLiteral("/com/canonical/unity/launcherentry/taq");
    static inline const QString Interface = QStringLiteral("com.canonical.Unity.LauncherEntry");

    // On the session bus, or on the bus at that address (tests bring their own).
    explicit TLauncherEntry(const QString& busAddress = QString());
    ~TLauncherEntry();
    TLauncherEntry(const TLauncherEntry&) = delete;
    TLauncherEntry& operator=(const TLauncherEntry&) = delete;

    void SetCount(int count);
    int Count() const { return count_; }
    // Signals sent so far (a bus that does not answer gets none).
    int Sent() const { return sent_; }

private:
    void Send();

    struct TBus;
    std::unique_ptr<TBus> bus_;
    int count_ = 0;
    int sent_ = 0;
};
