#pragma once
// TUserData: what the windows keep per contact, its chat window and its two history windows.
// The contact owns it (TUser::ChatData); the controller, the main window, the profile card and
// popups reach the contact's chat through it.

#include "core/uUserCore.h"

#include <QPointer>
#include <QWidget>

class TChatServices;
class TfrmMessagesList;
class TfrmMsg;

class TUserData : public TUserChatData {
public:
    TUserData(TUser* contact, TfrmMessagesList* chats, TChatServices* services);
    // Frees the history windows and closes the chat's page (a chat never outlives its contact).
    ~TUserData() override;

    // Logs "ShowForm". With show, the chats window is restored, shown and raised and the
    // chat's page becomes the active page; the chat window is created first when there is none.
    void OpenChat(bool show) override;
    void EnsureChat() override;
    bool HasChat() const override { return chat_ != nullptr; }
    bool IsChatPageActive() const override;
    bool IsChatsWindowForeground() const override;
    void SendText(const QString& text) override;
    void SetUnread(bool unread) override;
    void UpdateMessageMarks(TMessage* message) override;
    void UpdatePageIcon() override;
    void MessageRemoved(TMessage* message) override;

    TUser* Contact() const { return contact_; }
    TfrmMsg* Chat() const { return chat_; }
    // The chat window tells its record when it goes away.
    void ChatDestroyed(TfrmMsg* chat);

    // The history windows (none until first shown); shown and raised, created when missing.
    void ShowMessageHistory();
    void ShowStatusHistory();
    QWidget* MessageHistory() const { return messageHistory_; }
    QWidget* StatusHistory() const { return statusHistory_; }

private:
    TfrmMsg* chat_ = nullptr;
    QPointer<QWidget> messageHistory_;
    QPointer<QWidget> statusHistory_;
    TUser* contact_;
    QPointer<TfrmMessagesList> chats_;
    TChatServices* services_;
};
