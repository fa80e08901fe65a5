#pragma once
// The chats of the program as the main window holds them: the chats window, the message views'
// style sheet, the spell checker bound to "SpellCheck", and the contact-created hook that gives
// every contact its TUserData. The main window creates it before the service client loads the
// roster and frees it after the service client released the contacts.

#include "conversations/fMessagesList.h"
#include "conversations/uChatServices.h"
#include "conversations/uMediaBase.h"
#include "platform/richtext/uRVStyle.h"
#include "platform/richtext/uSpellChecker.h"

#include <QPointer>

#include <functional>
#include <memory>

class TApiCore;
class TCoreControl;

// The program's chat services: the service client sends and marks as read, the controller's
// windows play the sound; pickers and history windows come from hooks that their windows set.
class TProgramChatServices : public TChatServices {
public:
    explicit TProgramChatServices(TCoreControl* control) : control_(control) {}

    void SetApi(TApiCore* api) {
        api_ = api;
        media_.SetApi(api);
    }

    std::function<std::optional<TMediaLink>(const QPoint&, QWidget* typingTarget)> MentionChooser;
    std::function<std::optional<TMediaLink>(int kind, const QPoint&)> MediaPicker;
    std::function<QWidget*(TUser*)> MessageHistoryFactory;
    std::function<QWidget*(TUser*)> StatusHistoryFactory;
    // The local archive's owner hands it in here (null: none).
    std::function<TMessageArchive*()> ArchiveSource;

    void SendMessage(TUser* contact, const QString& text) override;
    void MarkAsRead(TUser* contact) override;
    bool IsUnsent(const TMessage* message) const override;
    void SendUnsentNow(TMessage* message) override;
    void DeleteUnsent(TMessage* message) override;
    TDraftStore* Drafts() override;
    void PlaySentSound() override;
    QString OwnName() const override;
    TRVStyle* MessageStyle() override { return &style_; }
    TSpellChecker* SpellChecker() override { return &speller_; }
    std::optional<TMediaLink> ChooseMention(const QPoint& topLeft, QWidget* typingTarget) override;
    std::optional<TMediaLink> PickMedia(int kind, const QPoint& topLeft) override;
    QWidget* CreateMessageHistory(TUser* contact) override;
    QWidget* CreateStatusHistory(TUser* contact) override;
    TMessageArchive* Archive() override { return ArchiveSource ? ArchiveSource() : nullptr; }
    bool Online() const override;

private:
    friend class TChatsHost;
    TCoreControl* control_;
    TApiCore* api_ = nullptr;
    TRVStyle style_;
    TSpellChecker speller_;
    TApiMediaRequests media_;
};

class TChatsHost {
public:
    explicit TChatsHost(TCoreControl* control);
    // Removes the hook and frees the chats window (and with it every chat left).
    ~TChatsHost();
    TChatsHost(const TChatsHost&) = delete;
    TChatsHost& operator=(const TChatsHost&) = delete;

    // The service client, once it exists (it is created after the hook is in place).
    void SetApi(TApiCore* api) { services_.SetApi(api); }
    TfrmMessagesList* Chats() const { return chats_; }
    TProgramChatServices& Services() { return services_; }
    // The program is online again: open message history windows load what failed meanwhile.
    void Reconnected();

private:
    TProgramChatServices services_;
    QPointer<TfrmMessagesList> chats_;
};
