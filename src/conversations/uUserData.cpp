/*
 * Gives one contact a chat window, created on first need, and two history windows obtained from
 * the services object. Opening and sending create the chat, while unread, mark, icon and removal
 * updates are dropped when there is none. chat_ is a raw pointer that ChatDestroyed must clear;
 * the history windows and the chats window sit in QPointers, which turn null by themselves.
 */
#include "conversations/uUserData.h"

#include "conversations/fMessagesList.h"
#include "conversations/uChatServices.h"
#include "conversations/uMessageForm.h"
#include "core/uLog.h"

TUserData::TUserData(TUser* contact, TfrmMessagesList* chats, TChatServices* services)
    : contact_(contact), chats_(chats), services_(services) {}

TUserData::~TUserData() {
    // A window never opened or already destroyed reads as null here, and deleting null does
    // nothing.
    delete messageHistory_.data();
    delete statusHistory_.data();
    // The chat shows this contact's lists: it goes with the contact.
    if (chat_) {
        // Copied first, since ChatDestroyed can null chat_ while the page closes.
        TfrmMsg* chat = chat_;
        if (chats_)
            chats_->ClosePage(chat);
        else
            delete chat;
        chat_ = nullptr;
    }
}

void TUserData::EnsureChat() {
    if (!chat_)
        chat_ = new TfrmMsg(contact_, this, chats_, services_);
}

void TUserData::OpenChat(bool show) {
    Log(QStringLiteral("ShowForm"));
    if (show && chats_)
        chats_->ShowAndRaise();
    // Runs even without show, so a chat can be prepared unseen; it must precede SetActiveChat,
    // which is passed chat_.
    EnsureChat();
    if (show && chats_)
        chats_->SetActiveChat(chat_);
}

bool TUserData::IsChatPageActive() const {
    return chat_ && chats_ && chats_->ActiveChat() == chat_;
}

bool TUserData::IsChatsWindowForeground() const {
    return chats_ && chats_->IsForeground();
}

void TUserData::SendText(const QString& text) {
    EnsureChat();
    chat_->SendText(text);
}

void TUserData::SetUnread(bool unread) {
    if (chat_)
        chat_->SetUnread(unread);
}

void TUserData::UpdateMessageMarks(TMessage* message) {
    if (chat_)
        chat_->UpdateMessageMarks(message);
}

void TUserData::UpdatePageIcon() {
    if (chat_)
        chat_->UpdatePageIcon();
}

void TUserData::MessageRemoved(TMessage* message) {
    if (chat_)
        chat_->MessageRemoved(message);
}

void TUserData::ChatDestroyed(TfrmMsg* chat) {
    // A call from a window other than the current chat changes nothing.
    if (chat_ == chat)
        chat_ = nullptr;
}

namespace {
void ShowWindow(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
}
} // namespace

void TUserData::ShowMessageHistory() {
    if (!messageHistory_)
        messageHistory_ = services_->CreateMessageHistory(contact_);
    // Tested again because creation may yield no window.
    if (messageHistory_)
        ShowWindow(messageHistory_);
}

void TUserData::ShowStatusHistory() {
    if (!statusHistory_)
        statusHistory_ = services_->CreateStatusHistory(contact_);
    if (statusHistory_)
        ShowWindow(statusHistory_);
}
