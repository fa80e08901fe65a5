/*
 * Ties the chats to the rest of the program. TProgramChatServices passes each request on to the
 * service client, its outbox, the controller's windows or a hook, and gives a neutral answer
 * (false, null, empty) when the target is not there. TChatsHost fills those hooks, creates the
 * chats window and makes every new contact's record point to that window and to the services. The
 * services are therefore set up first and outlive both the records and the window.
 */
#include "conversations/uChatsHost.h"

#include "control/uCoreControl.h"
#include "conversations/fHistory.h"
#include "conversations/fMediaSelect.h"
#include "conversations/fMessagesList.h"
#include "conversations/fNewsHistory.h"
#include "conversations/uRichViewUtils.h"
#include "conversations/uUserData.h"
#include "core/uPaths.h"
#include "core/uUserCore.h"
#include "service/ApiCore.h"
#include "service/uCallbackHttp.h"
#include "service/uOutbox.h"
#include "settings/uOptions.h"

void TProgramChatServices::SendMessage(TUser* contact, const QString& text) {
    if (api_)
        api_->SendMessage(contact, text);
}

// Without a client or an outbox the answer is false, so the message counts as sent.
bool TProgramChatServices::IsUnsent(const TMessage* message) const {
    return api_ && api_->Outbox() && api_->Outbox()->Holds(message);
}

void TProgramChatServices::SendUnsentNow(TMessage* message) {
    if (api_ && api_->Outbox())
        api_->Outbox()->SendNow(message);
}

void TProgramChatServices::DeleteUnsent(TMessage* message) {
    if (api_ && api_->Outbox())
        api_->Outbox()->Remove(message);
}

TDraftStore* TProgramChatServices::Drafts() {
    return api_ ? api_->Drafts() : nullptr;
}

// Offline the call is dropped, and nothing here remembers it for later.
void TProgramChatServices::MarkAsRead(TUser* contact) {
    if (api_ && api_->State() == TApiCore::StateOnline)
        api_->MarkAsRead(contact);
}

void TProgramChatServices::PlaySentSound() {
    // The sound plays while there are no options; only an existing options object can silence it.
    const bool wanted = !Options() || Options()->SoundWanted(SoundSent);
    if (wanted && control_ && control_->Windows())
        control_->Windows()->PlaySound(SoundSent);
}

QString TProgramChatServices::OwnName() const {
    return api_ ? api_->OwnDisplayName() : QString();
}

std::optional<TMediaLink> TProgramChatServices::ChooseMention(const QPoint& topLeft, QWidget* typingTarget) {
    return MentionChooser ? MentionChooser(topLeft, typingTarget) : std::nullopt;
}

std::optional<TMediaLink> TProgramChatServices::PickMedia(int kind, const QPoint& topLeft) {
    return MediaPicker ? MediaPicker(kind, topLeft) : std::nullopt;
}

QWidget* TProgramChatServices::CreateMessageHistory(TUser* contact) {
    return MessageHistoryFactory ? MessageHistoryFactory(contact) : nullptr;
}

bool TProgramChatServices::Online() const { return api_ && api_->State() == TApiCore::StateOnline; }

QWidget* TProgramChatServices::CreateStatusHistory(TUser* contact) {
    return StatusHistoryFactory ? StatusHistoryFactory(contact) : nullptr;
}

TChatsHost::TChatsHost(TCoreControl* control) : services_(control) {
    FillMainStyleSheet(services_.style_);
    services_.MentionChooser = [this](const QPoint& at, QWidget* typingTarget) {
        return ::ChooseMention(at, &services_.media_, typingTarget);
    };
    services_.MediaPicker = [this](int kind, const QPoint& at) -> std::optional<TMediaLink> {
        const std::unique_ptr<TMediaFile> record = ::PickMedia(kind, at, &services_.media_);
        if (!record)
            return std::nullopt;
        // The record is freed when this lambda returns, so only its title and link go on. A
        // photo's title is empty here.
        return TMediaLink{record->Title(), record->Link()};
    };
    chats_ = new TfrmMessagesList();
    // Set after the window exists, because the hook hands the window to each contact created from
    // now on.
    UserHooks().Created = [this](TUser* contact) {
        contact->ChatData = std::make_unique<TUserData>(contact, chats_, &services_);
    };
    // The history windows: a page of history redraws the contact's open message history.
    services_.MessageHistoryFactory = [this](TUser* contact) -> QWidget* {
        // The window gets functions, not values: it asks at the moment of use, so a client set
        // later through SetApi is seen too.
        auto* window = new TfrmHistory(contact, &services_.style_, [this] { return services_.OwnName(); });
        // Offline, the window reads what the archive kept of the conversation.
        window->ArchiveSource = [this] { return services_.Archive(); };
        window->Online = [this] { return services_.Online(); };
        // Called last, when the archive and the online state can both be asked.
        window->ReadArchiveIfOffline();
        return window;
    };
    services_.StatusHistoryFactory = [this](TUser* contact) -> QWidget* {
        TStatusHistoryRequest request = [this](qint32 uid, std::function<void(const QByteArray&)> answer) {
            // With no client nothing is asked, and the answer function is never called.
            if (!services_.api_)
                return;
            services_.api_->StatusHistory(uid)->OnComplete = [answer = std::move(answer)](THttpReq* r) {
                answer(r->ResponseBytes());
            };
        };
        return new TfrmNewsHistory(contact, services_.control_, &services_.style_, request);
    };
    UserHooks().HistoryLoaded = [](TUser* contact) { RefreshMessageHistory(contact); };
    // Spell checking follows its setting: the program folder's dictionaries while it is on;
    // added words go to the data folder, which the user can write.
    if (TOptions* o = Options()) {
        // Subscribed under this object's address, which the destructor uses again to unsubscribe.
        o->SpellCheck->Subscribe(this, [this](const bool& on) {
            TSpellChecker& speller = services_.speller_;
            if (!on) {
                speller.Deactivate();
                return;
            }
            speller.SetCustomFile(DataFolder() + QStringLiteral("customdic.txt"));
            speller.Activate(ProgramFolder() + QStringLiteral("Dictionary/"));
        });
    }
}

// The order matters. The subscription and the hooks hold this object, so they go first; then the
// contacts' records, which point to the window and the services; then the window. The services are
// a member and go after this body has ended.
TChatsHost::~TChatsHost() {
    if (TOptions* o = Options())
        o->SpellCheck->Unsubscribe(this);
    UserHooks().Created = nullptr;
    UserHooks().HistoryLoaded = nullptr;
    // Contacts still alive keep their records, which must not reach a window that is gone.
    if (TUserList* users = AllUsers())
        for (TUser* contact : *users)
            contact->ChatData.reset();
    // The QPointer is null if the window is already gone, and then this does nothing.
    delete chats_.data();
}

void TChatsHost::Reconnected() {
    if (TUserList* users = AllUsers())
        for (TUser* contact : *users)
            ReconnectMessageHistory(contact);
}
