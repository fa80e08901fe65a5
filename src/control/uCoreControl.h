#pragma once
// The one object between the service layer and the windows. Everything the service reports
// (friends, presence, messages, read marks, confirmations of sent messages, statuses) is filed
// here into the model; duplicates are rejected, the unread bookkeeping is kept, contacts are
// placed in their groups and in the contact tree, and what is new is announced to the user.

#include "core/uGroupCore.h"
#include "core/uMessageCore.h"
#include "core/uStatusCore.h"
#include "core/uUserCore.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// What the controller asks of the windows beyond a contact's own chat (TUserChatData). The
// main window implements it; tests plug in a recorder.
class TCoreControlWindows {
public:
    virtual ~TCoreControlWindows() = default;
    // Plays sound slot 0 (message), 1 (sent) or 2 (online); the settings were checked already.
    virtual void PlaySound(int slot) = 0;
    virtual void ShowMessagePopup(TUser* contact, const QString& text) = 0;
    virtual void ShowPresencePopup(TUser* contact, bool online) = 0;
    virtual void ShowStatusPopup(TUser* contact, const QString& text) = 0;
    // Shows the sign-in window prefilled with the saved account; on OK the typed login and
    // password replace the saved ones. False when cancelled or when one is already open.
    virtual bool AskCredentials() = 0;
    // Sorts the contact tree (the contact list's order).
    virtual void SortContactTree() = 0;
};

// Told of every message the controller files, so a copy can be kept elsewhere (the local
// archive). Called on the main thread right after the controller's own bookkeeping; a listener
// only reads the message.
class TMessageListener {
public:
    virtual ~TMessageListener() = default;
    // A message was filed with its contact: incoming, or from a history page or the unread
    // batch. The user's own messages are told only once the service confirmed them.
    virtual void MessageFiled(const TMessage& message) = 0;
    // A message the user sent was confirmed: it carries the service's id now (same time, text).
    virtual void SendConfirmed(const TMessage& message) = 0;
    // A filed message was marked read or unread.
    virtual void ReadStateChanged(const TMessage& message) = 0;
};

class TCoreControl {
public:
    explicit TCoreControl(TCoreControlWindows* windows = nullptr);
    ~TCoreControl();
    TCoreControl(const TCoreControl&) = delete;
    TCoreControl& operator=(const TCoreControl&) = delete;

    // Messages not newer than this play no sound; statuses not newer raise no popup. It is the
    // local clock's; the service stamps messages and statuses with its own clock, so they are
    // compared with ServiceStartTime.
    const TTimeStamp StartTime;
    // The service's clock minus the local clock, known once signed in.
    void SetServiceClockOffset(qint32 seconds) { serviceClockOffset_ = seconds; }
    // The moment of the start on the service's clock.
    TTimeStamp ServiceStartTime() const { return StartTime + serviceClockOffset_; }
    // Every status entry filed here; released by ClearStatuses and with the controller.
    TStatusList AllStatuses;
    // Run by the status feed after a page added at least one status.
    std::function<void()> OnStatusesAdded;
    TBaseGroupsList Groups;
    TBaseGroupsControl GroupCommands;
    // Every message that reached the controller or was confirmed as sent; owns them.
    TSimpleMessageList AllMessages;
    // Messages the user sent that the service has not confirmed yet; owns them until
    // ConfirmSent moves them to AllMessages.
    TSimpleMessageList Unconfirmed;
    // Sent messages the user deleted before the service had them; kept (owned) until the
    // controller goes, so that nothing that still points at one is left dangling.
    TSimpleMessageList Discarded;
    // Ids (decimal) of contacts whose name or picture is still missing.
    QStringList PendingProfiles;
    // The user's communities, owned.
    const std::vector<std::unique_ptr<TUserGroup>>& Communities() const { return communities_; }

    // The signed-in user's own id (set by the service client once known): never placed.
    qint32 OwnMemberId = 0;
    // True during the service client's quiet period right after connecting.
    std::function<bool()> RecentlyOnline;

    bool GroupsShown() const { return groupsShown_; }
    TCoreControlWindows* Windows() const { return windows_; }
    void SetWindows(TCoreControlWindows* windows) { windows_ = windows; }

    // --- messages
    // Files the message with its contact (found or created); without an all-contacts list it
    // is released.
    void AddMessage(std::unique_ptr<TMessage> message);
    // False when the message was a duplicate (it is released then).
    bool AddMessageTo(std::unique_ptr<TMessage> message, TUser* contact);
    // A message the user just sent: shown in the conversation at once and waiting in the
    // contact's outgoing list for the service's confirmation.
    TMessage* AddOutgoing(std::unique_ptr<TMessage> message, TUser* contact);
    // Announces the contact's newest message when it is news (see IsNews) and newer than the
    // last one announced.
    void Deliver(TUser* contact);
    // An unread incoming message that came after the controller's start: only such a message
    // is ever announced.
    bool IsNews(const TMessage& message) const;
    void Announce(TUser* contact, TMessage* message);
    void SetMessageUnreadById(qint32 messageId, bool unread);
    void SetMessageUnread(TMessage* message, bool unread);
    // The long poll reports one of the user's own messages: the pending message of that text
    // takes its id. A message an outbox keeps matches only by its text and only once it may
    // have reached the service; without a match, the oldest pending message no outbox keeps
    // takes the id.
    void ConfirmSent(qint32 messageId, qint32 contactId, const QString& text);
    // The service confirmed this pending message (its answer to the send, or the conversation's
    // newest messages) with its id. When the conversation holds that id already, the pending
    // copy leaves it instead.
    void ConfirmOutgoing(TMessage* pending, qint32 messageId);
    // The user deleted a pending message: it leaves the conversation, its chat and the pending
    // lists (the controller keeps the object in Discarded).
    void DiscardOutgoing(TMessage* pending);
    // A pending message's Sending changed: its chat shows the new state.
    void SendStateChanged(TMessage* pending);
    // Lower-case letters only, runs of one letter collapsed, trimmed.
    static QString NormaliseForMatch(const QString& text);
    // Listeners are not owned; one must be removed before it is destroyed.
    void AddMessageListener(TMessageListener* listener);
    void RemoveMessageListener(TMessageListener* listener);
    // Whether a text the service reports is the text of a pending sent message: their first
    // (at most 50) characters normalised, the longer result cut to the shorter.
    static bool SameSentText(const QString& reported, const QString& pending);
    // How much older (seconds) than a pending message's stamp a history page's copy of it may
    // be: the stamp is the local clock corrected by the service's offset, not the service's.
    static constexpr qint64 SentTimeSlack = 300;
    // Filing a batch of messages and statuses (a start batch): the contacts' lists tell their
    // subscribers at EndBatch, all at once, instead of at every addition, and the contacts are
    // announced after that (Deliver announces a contact's newest message). A chat then draws
    // the batch once: every unread message of a start batch is older than a chat opened while
    // the batch is filed, and each would make it draw everything again. Brackets nest.
    void BeginBatch();
    void EndBatch();
    // EndBatch without the announcements: the ids of the contacts to announce, in order, for
    // the caller to Deliver one by one (each may open a chat and a card).
    std::vector<qint32> EndBatchLeavingAnnouncements();

    // --- roster
    TUser* AddOrUpdateFriend(qint32 contactId, const QString& fullName, bool isFriend);
    void MoveToGroupIfUngrouped(TUser* contact, qint32 groupId);
    void MoveToGroup(TUser* contact, qint32 groupId);
    void SetOnlineById(qint32 contactId, bool online);
    void SetOnline(TUser* contact, bool online);
    void PlaceUnplacedContacts();

    // --- statuses
    TStatus* FindStatus(qint32 contactId, TTimeStamp time) const;
    bool AddStatusIfNew(qint32 contactId, const QString& text, TTimeStamp time);
    TStatus* FindOrCreateStatus(qint32 contactId, const QString& text, TTimeStamp time);
    bool AddFeedStatus(qint32 contactId, const QString& text, TTimeStamp time);

    // --- resets (the service client runs the three together)
    void ClearStatuses();
    void ReleaseContacts();
    void ResetGroups();

    // --- groups and communities
    void SetGroupsShown(bool shown);
    void AttachGroups();
    void BeginCommunities();
    void AddCommunity(qint32 id, const QString& name);
    void EndCommunities();

    bool AskCredentials();

private:
    // Whether a report from the service may be taken as the confirmation of this pending
    // message: always for one no outbox keeps, else only once a try may have reached it.
    static bool MayBeConfirmed(const TMessage* pending);
    // The pending sent message that a history page's outgoing message is a copy of, if any.
    TMessage* PendingSentCopy(const TMessage& message, TUser* contact) const;
    // The pending message takes the service's id and joins the confirmed messages.
    void Confirm(TMessage* pending, qint32 messageId, TUser* contact);
    TStatus* CreateStatus(qint32 contactId, const QString& text, TTimeStamp time);
    // Puts the contact's node under its group (or the root) and counts it there when online.
    void Place(TUser* contact, TBaseGroup* group);
    TBaseGroup* GroupOf(TUser* contact) const;
    // Brings the online counts in line with the contact: a placed, online contact counts in
    // the group it is filed in, and nowhere else. Every change of presence, group or placement
    // passes here, so a count can neither drift nor go below zero.
    void SyncOnlineCount(TUser* contact);

    TCoreControlWindows* windows_;

    qint32 serviceClockOffset_ = 0;
    std::vector<TMessageListener*> messageListeners_;
    bool groupsShown_ = true;
    std::vector<std::unique_ptr<TUserGroup>> communities_;
    // Contact id -> the group whose online count includes that contact.
    QHash<qint32, TBaseGroup*> countedOnline_;
    // While a batch is filed: its depth, and the contacts whose lists hold their news.
    struct TBatchContact {
        qint32 contactId;
        bool messages = false; // its lists were held here
        bool statuses = false;
        bool deliver = false; // it is announced at the end
    };
    // The contact's record in the open batch; null outside a batch.
    TBatchContact* BatchContact(TUser* contact);
    void HoldList(TUser* contact, bool messages);
    int batchDepth_ = 0;
    std::vector<TBatchContact> batchContacts_;
};
