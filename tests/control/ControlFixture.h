#pragma once
// A controller with everything it works on (settings, contact lists, contact tree) and
// recorders in place of the windows, for the controller and roster tests.

#include "control/uCoreControl.h"
#include "core/uLog.h"
#include "platform/tree/uTreeModel.h"
#include "settings/uOptions.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

struct TRecorder : TCoreControlWindows {
    QStringList events; // "sound 0", "popup Иван: hi", "presence Иван on", "status Иван: x"
    bool credentialsAnswer = false;
    int sorts = 0;
    void PlaySound(int slot) override { events << QStringLiteral("sound %1").arg(slot); }
    void ShowMessagePopup(TUser* c, const QString& text) override { events << QStringLiteral("popup %1: %2").arg(c->FullName, text); }
    void ShowPresencePopup(TUser* c, bool online) override {
        events << QStringLiteral("presence %1 %2").arg(c->FullName, online ? "on" : "off");
    }
    void ShowStatusPopup(TUser* c, const QString& text) override { events << QStringLiteral("status %1: %2").arg(c->FullName, text); }
    bool AskCredentials() override {
        events << QStringLiteral("credentials");
        return credentialsAnswer;
    }
    void SortContactTree() override { ++sorts; }
};

// The chat side of one contact: records what the controller asks of it.
struct TRecordingChat : TUserChatData {
    explicit TRecordingChat(QStringList* log, TUser* contact) : log(log), contact(contact) {}
    QStringList* log;
    TUser* contact;
    bool chat = false;
    bool pageActive = false;
    bool windowForeground = false;
    void EnsureChat() override {
        if (!chat)
            *log << QStringLiteral("chat %1").arg(contact->ID());
        chat = true;
    }
    void OpenChat(bool) override { EnsureChat(); }
    bool HasChat() const override { return chat; }
    bool IsChatPageActive() const override { return chat && pageActive; }
    bool IsChatsWindowForeground() const override { return windowForeground; }
    void SendText(const QString& text) override {
        *log << QStringLiteral("send %1 %2").arg(contact->ID()).arg(text);
    }
    void SetUnread(bool unread) override { *log << QStringLiteral("unread %1 %2").arg(contact->ID()).arg(unread); }
    void UpdateMessageMarks(TMessage* m) override { *log << QStringLiteral("marks %1").arg(m->MessageID()); }
    void UpdatePageIcon() override { *log << QStringLiteral("icon %1").arg(contact->ID()); }
    void MessageRemoved(TMessage* m) override { *log << QStringLiteral("removed %1").arg(m->Text); }
};

struct TTraceRecorder : ILogSink {
    QStringList texts;
    void AppendLogLine(const QString&, const QString& text) override { texts << text; }
};

class TControlFixture {
public:
    TControlFixture();
    ~TControlFixture();

    TUser* Contact(qint32 id) { return GetOrCreateUser(id); }
    TRecordingChat* Chat(TUser* c) { return static_cast<TRecordingChat*>(c->ChatData.get()); }
    // Gives the contact a picture, as a finished download does.
    void Picture(TUser* c);
    // A message as the long poll or the unread batch builds it.
    static std::unique_ptr<TMessage> Incoming(qint32 mid, qint32 from, TTimeStamp time, const QString& text);
    // A message as the user's sending builds it.
    static std::unique_ptr<TMessage> Outgoing(TTimeStamp time, qint32 to, const QString& text);
    // Builds a new controller (after the old one is gone), for a restart.
    void RestartControl();

    QTemporaryDir dir;
    std::unique_ptr<TOptions> options;
    TUserList allUsers;
    TUserList unreadUsers;
    TStatusList globalStatuses;
    TTreeModel tree;
    TRecorder windows;
    TTraceRecorder trace;
    std::unique_ptr<TCoreControl> control;
};
