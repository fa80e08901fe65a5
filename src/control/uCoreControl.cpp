#include "uCoreControl.h"

#include "core/uLog.h"
#include "core/uMainThread.h"
#include "core/uTextBound.h"
#include "platform/tree/uTreeModel.h"
#include "settings/uOptions.h"

#include <algorithm>

namespace {
const QString normalisedLetters = QStringLiteral("abcdefghijklmnopqrstuvwxyzабвгдеёжзийклмнопрстуфхцчшщъыьэюяэ");

// The contact tree's update bracket, when there is a tree.
struct TTreeUpdate {
    TTreeUpdate() {
        if (ContactTree())
            ContactTree()->BeginUpdate();
    }
    ~TTreeUpdate() {
        if (ContactTree())
            ContactTree()->EndUpdate();
    }
};

bool SoundWanted(int slot) { return !Options() || Options()->SoundWanted(slot); }
bool PopupWanted(int kind) { return !Options() || Options()->PopupWanted(kind); }
} // namespace

TCoreControl::TCoreControl(TCoreControlWindows* windows)
    : StartTime(CurrentTimeStamp()), GroupCommands(&Groups, AllUsers()), windows_(windows) {
    ResetGroups();
    UserHooks().Delivery = [this](TUser* contact) { Deliver(contact); };
    UserHooks().OnlineOrGroupChanged = [this](TUser* contact) {
        SyncOnlineCount(contact);
        // Presence changes the contact's visibility, and with it the group's shown count.
        if (TBaseGroup* group = GroupOf(contact); group && contact->TreeNode())
            group->Update();
    };
    AllMessages.OwnsItems = true;
    Unconfirmed.OwnsItems = true;
    Discarded.OwnsItems = true;
    GroupCommands.MoveToGroup = [this](TUser* contact, qint32 groupId) { MoveToGroup(contact, groupId); };
    if (Options())
        Options()->VisibleGroups->Subscribe(this, [this](const bool& shown) { SetGroupsShown(shown); });
    else
        groupsShown_ = true;
}

TCoreControl::~TCoreControl() {
    if (Options())
        Options()->VisibleGroups->Unsubscribe(this);
    if (UserHooks().Delivery)
        UserHooks().Delivery = nullptr;
    UserHooks().OnlineOrGroupChanged = nullptr;
    communities_.clear();
    countedOnline_.clear();
    Groups.Clear();
    // Contacts that outlive the controller must not keep a released status as their latest.
    ClearStatuses();
    AllMessages.ReleaseAll();
    Unconfirmed.ReleaseAll();
    Discarded.ReleaseAll();
}

// --- messages

void TCoreControl::AddMessage(std::unique_ptr<TMessage> message) {
    AssertInMainThread();
    if (TUser* contact = GetOrCreateUser(message->ContactID))
        AddMessageTo(std::move(message), contact);
}

bool TCoreControl::AddMessageTo(std::unique_ptr<TMessage> owned, TUser* contact) {
    AssertInMainThread();
    if (contact->Messages.FindByMessageID(owned->MessageID())) {
        Log(QStringLiteral("Уже добавленое сообщение!"));
        return false;
    }
    // A history page that arrives before the long poll's confirmation brings a message the
    // user just sent with its real id: the page confirms the pending copy, which is shown
    // already, instead of showing the message twice.
    if (TMessage* pending = PendingSentCopy(*owned, contact)) {
        Confirm(pending, owned->MessageID(), contact);
        SetMessageUnread(pending, owned->IsUnread());
        return false;
    }
    HoldList(contact, true);
    TMessage* message = owned.release(); // AllMessages owns it from here
    if (!contact->Named() || !contact->Pictured()) {
        const QString id = QString::number(contact->ID());
        if (!PendingProfiles.contains(id))
            PendingProfiles.append(id);
    }
    if (message->IsUnread() && message->IsIncoming()) {
        contact->Unread.Add(message);
        contact->UpdateHasUnread();
    }
    AllMessages.Add(message);
    contact->Messages.Add(message);
    for (TMessageListener* listener : messageListeners_)
        listener->MessageFiled(*message);
    Deliver(contact);
    return true;
}

TMessage* TCoreControl::AddOutgoing(std::unique_ptr<TMessage> owned, TUser* contact) {
    AssertInMainThread();
    TMessage* message = owned.release(); // Unconfirmed owns it from here
    Unconfirmed.Add(message);
    contact->Outgoing.Add(message);
    contact->Messages.Add(message);
    // Listeners (the archive) hear of it once it is confirmed, with its id: a message the
    // service never gets is never kept as sent.
    return message;
}

void TCoreControl::BeginBatch() {
    AssertInMainThread();
    ++batchDepth_;
}

void TCoreControl::EndBatch() {
    for (const qint32 id : EndBatchLeavingAnnouncements())
        if (TUser* contact = FindUser(AllUsers(), id))
            Deliver(contact);
}

std::vector<qint32> TCoreControl::EndBatchLeavingAnnouncements() {
    AssertInMainThread();
    if (batchDepth_ == 0 || --batchDepth_ > 0)
        return {};
    // The open chats draw what the batch brought, then the contacts are announced (opening the
    // chats of those that had none, which draw everything at once). A contact released
    // meanwhile took its lists along.
    const std::vector<TBatchContact> batch = std::exchange(batchContacts_, {});
    std::vector<qint32> announce;
    for (const TBatchContact& held : batch)
        if (TUser* contact = FindUser(AllUsers(), held.contactId)) {
            if (held.statuses)
                contact->Statuses.EndUpdate();
            if (held.messages)
                contact->Messages.EndUpdate();
            if (held.deliver)
                announce.push_back(held.contactId);
        }
    return announce;
}

TCoreControl::TBatchContact* TCoreControl::BatchContact(TUser* contact) {
    if (batchDepth_ == 0)
        return nullptr;
    for (TBatchContact& held : batchContacts_)
        if (held.contactId == contact->ID())
            return &held;
    batchContacts_.push_back({contact->ID()});
    return &batchContacts_.back();
}

void TCoreControl::HoldList(TUser* contact, bool messages) {
    TBatchContact* held = BatchContact(contact);
    // A list held already (a page of history being filed) is left to its own bracket.
    if (!held || (messages ? held->messages : held->statuses))
        return;
    auto hold = [](auto& list) {
        if (list.Buffering())
            return false;
        list.BeginUpdate();
        return true;
    };
    if (messages)
        held->messages = hold(contact->Messages);
    else
        held->statuses = hold(contact->Statuses);
}

void TCoreControl::Deliver(TUser* contact) {
    if (TBatchContact* held = BatchContact(contact)) {
        held->deliver = true;
        return;
    }
    if (contact->Held())
        return;
    RunInMainThread([&] {
        // Only the newest message can be newer than the last one announced.
        TMessage* newest = contact->Messages.Last();
        if (newest && newest->Time() > contact->LastAnnounced) {
            if (IsNews(*newest)) {
                Announce(contact, newest);
            } else if (newest->IsUnread() && newest->IsIncoming() && UnreadUsers() &&
                       !UnreadUsers()->Contains(contact)) {
                // Written while the program was not running: no news, but still unread.
                UnreadUsers()->Add(contact);
            }
            contact->LastAnnounced = newest->Time();
        }
    });
}

bool TCoreControl::IsNews(const TMessage& message) const {
    // A history page after a restart brings messages read long ago and the user's own: none of
    // them is news, nor is what came before the program started.
    return message.IsUnread() && message.IsIncoming() && message.Time() >= ServiceStartTime();
}

void TCoreControl::Announce(TUser* contact, TMessage* message) {
    AssertInMainThread();
    Log(QStringLiteral("GUI_NewMessage"));
    TUserChatData* chat = contact->ChatData.get();
    if (chat)
        chat->EnsureChat();
    Log(QStringLiteral("After ShowMessage"));
    if (message->IsOutbox())
        return;
    // A muted contact's message comes quietly: no sound and no card; the chat still marks it
    // unread (and does not blink for it).
    const bool muted = contact->Muted();
    if (!muted && message->Time() > ServiceStartTime() && SoundWanted(SoundMessage) && windows_)
        windows_->PlaySound(SoundMessage);
    if (chat && chat->IsChatsWindowForeground() && chat->IsChatPageActive())
        return;
    Log(QStringLiteral("PopupUserMessage"));
    if (!muted && PopupWanted(PopupMessage) && windows_)
        windows_->ShowMessagePopup(contact, message->Text);
    Log(QStringLiteral("End PopupUserMessage"));
    if (chat)
        chat->SetUnread(true);
    Log(QStringLiteral("End GUI_NewMessage"));
}

void TCoreControl::SetMessageUnreadById(qint32 messageId, bool unread) {
    AssertInMainThread();
    TMessage* message = AllMessages.FindByMessageID(messageId);
    if (!message) {
        Log(QStringLiteral("SetMessageUnread не нашло ") + QString::number(messageId));
        return;
    }
    SetMessageUnread(message, unread);
}

void TCoreControl::SetMessageUnread(TMessage* message, bool unread) {
    AssertInMainThread();
    if (!message || message->IsUnread() == unread)
        return;
    message->SetUnread(unread);
    for (TMessageListener* listener : messageListeners_)
        listener->ReadStateChanged(*message);
    TUser* contact = GetOrCreateUser(message->ContactID);
    if (!contact)
        return;
    if (message->IsIncoming()) {
        if (!unread)
            contact->Unread.Remove(message);
        else if (!contact->Unread.Contains(message))
            contact->Unread.Add(message);
        contact->UpdateHasUnread();
    }
    if (contact->ChatData && contact->ChatData->HasChat())
        contact->ChatData->UpdateMessageMarks(message);
    const QString text = unread ? QStringLiteral("Сообщение от %1 %2 непрочитано")
                                : QStringLiteral("Сообщение от %1 %2 прочитано");
    // One arg() call: a "%1" inside the name must stay as it is.
    Log(text.arg(contact->FullName, QString::number(message->MessageID())));
}

QString TCoreControl::NormaliseForMatch(const QString& text) {
    const QString lower = text.toLower();
    QString out;
    out.reserve(lower.size());
    for (QChar c : lower) {
        if (!normalisedLetters.contains(c))
            continue;
        if (!out.isEmpty() && out.back() == c)
            continue;
        out += c;
    }
    return out.trimmed();
}

bool TCoreControl::SameSentText(const QString& reported, const QString& pending) {
    const int n = int(std::min<qsizetype>({reported.size(), pending.size(), 50}));
    QString a = NormaliseForMatch(reported.left(n));
    QString b = NormaliseForMatch(pending.left(n));
    const qsizetype shorter = std::min(a.size(), b.size());
    a.truncate(shorter);
    b.truncate(shorter);
    return a == b;
}

bool TCoreControl::MayBeConfirmed(const TMessage* pending) {
    return pending->Sending.State == TSendState::None || pending->Sending.MaybeSent;
}

TMessage* TCoreControl::PendingSentCopy(const TMessage& message, TUser* contact) const {
    if (!message.IsOutbox() || message.MessageID() < 0)
        return nullptr;
    for (int i = 0; i < contact->Outgoing.Count(); ++i) {
        TMessage* pending = contact->Outgoing.At(i);
        // A message sent before this one was stamped (an older one of the same text) is not it.
        if (MayBeConfirmed(pending) && qint64(message.Time()) + SentTimeSlack >= qint64(pending->Time()) &&
            SameSentText(message.Text, pending->Text))
            return pending;
    }
    return nullptr;
}

void TCoreControl::Confirm(TMessage* pending, qint32 messageId, TUser* contact) {
    pending->Sending = TSending();
    pending->SetMessageID(messageId);
    Unconfirmed.Remove(pending);
    AllMessages.Add(pending);
    contact->Outgoing.Remove(pending);
    for (TMessageListener* listener : messageListeners_)
        listener->SendConfirmed(*pending);
    if (contact->ChatData && contact->ChatData->HasChat())
        contact->ChatData->UpdateMessageMarks(pending);
}

void TCoreControl::ConfirmSent(qint32 messageId, qint32 contactId, const QString& text) {
    AssertInMainThread();
    TUser* contact = FindUser(AllUsers(), contactId);
    if (!contact || contact->Outgoing.Count() == 0)
        return;
    // A confirmation heard twice (a poll answer repeated after a reconnection), or a message a
    // history page confirmed already, must not take another pending message's place.
    if (contact->Messages.FindByMessageID(messageId))
        return;
    TMessage* match = nullptr;
    for (int i = 0; i < contact->Outgoing.Count() && !match; ++i)
        if (MayBeConfirmed(contact->Outgoing.At(i)) && SameSentText(text, contact->Outgoing.At(i)->Text))
            match = contact->Outgoing.At(i);
    // Without a match the oldest pending message is taken, but never one an outbox keeps: the
    // report may be of a message written elsewhere (the web site, a phone), and taking it
    // would leave that message unsent for good. The outbox learns its own ids from the
    // service's answers.
    for (int i = 0; i < contact->Outgoing.Count() && !match; ++i)
        if (contact->Outgoing.At(i)->Sending.State == TSendState::None)
            match = contact->Outgoing.At(i);
    if (match)
        Confirm(match, messageId, contact);
}

void TCoreControl::ConfirmOutgoing(TMessage* pending, qint32 messageId) {
    AssertInMainThread();
    TUser* contact = FindUser(AllUsers(), pending->ContactID);
    if (!contact || !contact->Outgoing.Contains(pending))
        return;
    // The service's copy is shown already (a history page the pending message did not match):
    // the pending copy goes, so that the message is shown and kept once.
    if (TMessage* held = contact->Messages.FindByMessageID(messageId); held && held != pending) {
        DiscardOutgoing(pending);
        return;
    }
    Confirm(pending, messageId, contact);
}

void TCoreControl::DiscardOutgoing(TMessage* pending) {
    AssertInMainThread();
    if (!Unconfirmed.Contains(pending))
        return;
    pending->Sending = TSending();
    Unconfirmed.Remove(pending);
    Discarded.Add(pending);
    TUser* contact = FindUser(AllUsers(), pending->ContactID);
    if (!contact)
        return;
    contact->Outgoing.Remove(pending);
    contact->Messages.Remove(pending);
    if (contact->ChatData)
        contact->ChatData->MessageRemoved(pending);
}

void TCoreControl::SendStateChanged(TMessage* pending) {
    AssertInMainThread();
    TUser* contact = FindUser(AllUsers(), pending->ContactID);
    if (contact && contact->ChatData && contact->ChatData->HasChat())
        contact->ChatData->UpdateMessageMarks(pending);
}

void TCoreControl::AddMessageListener(TMessageListener* listener) {
    if (listener && std::find(messageListeners_.begin(), messageListeners_.end(), listener) == messageListeners_.end())
        messageListeners_.push_back(listener);
}

void TCoreControl::RemoveMessageListener(TMessageListener* listener) { std::erase(messageListeners_, listener); }

// --- roster

TBaseGroup* TCoreControl::GroupOf(TUser* contact) const { return Groups.Find(contact->GroupID()); }

void TCoreControl::Place(TUser* contact, TBaseGroup* group) {
    TTreeNode* parent = (groupsShown_ && group) ? group->TreeNode() : nullptr;
    if (!contact->TreeNode()) {
        contact->AttachToTree(parent);
    } else {
        TTreeNode* target = parent ? parent : ContactTree()->Root();
        if (contact->TreeNode()->Parent() != target)
            contact->MoveInTree(parent, true);
    }
    contact->UpdateVisibility();
    SyncOnlineCount(contact);
    if (group)
        group->Update();
}

void TCoreControl::SyncOnlineCount(TUser* contact) {
    TBaseGroup* wanted = (contact->Online() && contact->TreeNode()) ? GroupOf(contact) : nullptr;
    TBaseGroup* counted = countedOnline_.value(contact->ID(), nullptr);
    if (counted == wanted)
        return;
    if (counted) {
        counted->ContactWentOffline();
        counted->Repaint();
    }
    if (wanted) {
        wanted->ContactCameOnline();
        wanted->Repaint();
        countedOnline_.insert(contact->ID(), wanted);
    } else {
        countedOnline_.remove(contact->ID());
    }
}

TUser* TCoreControl::AddOrUpdateFriend(qint32 contactId, const QString& fullName, bool isFriend) {
    AssertInMainThread();
    TUser* contact = GetOrCreateUser(contactId);
    if (!contact)
        return nullptr;
    contact->FullName = CutText(fullName, NameBound);
    contact->SetNamed(true);
    if (!contact->Friend())
        contact->SetFriend(isFriend);
    if (contact->TreeNode() || contactId == OwnMemberId)
        return contact;
    if (!isFriend)
        contact->SetGroup(kGroupNotInList);
    // A group id remembered from an earlier run may name a group that is gone.
    if (!GroupOf(contact))
        contact->SetGroup(kGroupGeneral);
    Place(contact, GroupOf(contact));
    contact->SetHeld(false);
    return contact;
}

void TCoreControl::MoveToGroupIfUngrouped(TUser* contact, qint32 groupId) {
    AssertInMainThread();
    if (contact && contact->GroupID() <= 0)
        MoveToGroup(contact, groupId);
}

void TCoreControl::MoveToGroup(TUser* contact, qint32 groupId) {
    if (!contact || groupId == contact->GroupID())
        return;
    RunInMainThread([&] {
        contact->DetachFromTree();
        SyncOnlineCount(contact);
        if (TBaseGroup* old = GroupOf(contact))
            old->Update();
        contact->SetGroup(Groups.Find(groupId) ? groupId : kGroupGeneral);
        Place(contact, GroupOf(contact));
    });
}

void TCoreControl::SetOnlineById(qint32 contactId, bool online) {
    if (TUser* contact = FindUser(AllUsers(), contactId))
        SetOnline(contact, online);
}

void TCoreControl::SetOnline(TUser* contact, bool online) {
    if (!contact || contact->Online() == online)
        return;
    RunInMainThread([&] {
        // The contact's setter tells SyncOnlineCount, which keeps the group's counts.
        contact->SetOnline(online);
        // The row's state icon and background follow the presence: that row alone is repainted.
        contact->Repaint();
        if (contact->ChatData && contact->ChatData->HasChat())
            contact->ChatData->UpdatePageIcon();
        if (RecentlyOnline && RecentlyOnline())
            return;
        if (online && SoundWanted(SoundOnline) && windows_)
            windows_->PlaySound(SoundOnline);
        if (PopupWanted(online ? PopupOnline : PopupOffline) && windows_)
            windows_->ShowPresencePopup(contact, online);
    });
}

void TCoreControl::PlaceUnplacedContacts() {
    AssertInMainThread();
    TUserList* all = AllUsers();
    if (!all)
        return;
    for (TUser* contact : *all) {
        if (contact->TreeNode() || contact->ID() == OwnMemberId)
            continue;
        contact->SetGroup(kGroupNotInList);
        Place(contact, GroupOf(contact));
        contact->SetHeld(false);
    }
}

// --- statuses

TStatus* TCoreControl::FindStatus(qint32 contactId, TTimeStamp time) const {
    if (TUser* contact = FindUser(AllUsers(), contactId))
        return contact->Statuses.Find(time);
    TStatusList* global = GlobalStatusList();
    TStatus* found = global ? global->Find(time) : nullptr;
    return (found && found->ContactID == contactId) ? found : nullptr;
}

TStatus* TCoreControl::CreateStatus(qint32 contactId, const QString& text, TTimeStamp time) {
    auto* status = new TStatus(time, CutText(text, ShortTextBound), contactId);
    AllStatuses.Add(status);
    if (TUser* contact = GetOrCreateUser(contactId)) {
        HoldList(contact, false);
        contact->AddStatus(status);
    }
    return status;
}

bool TCoreControl::AddStatusIfNew(qint32 contactId, const QString& text, TTimeStamp time) {
    AssertInMainThread();
    if (FindStatus(contactId, time))
        return false;
    CreateStatus(contactId, text, time);
    return true;
}

TStatus* TCoreControl::FindOrCreateStatus(qint32 contactId, const QString& text, TTimeStamp time) {
    AssertInMainThread();
    if (TStatus* found = FindStatus(contactId, time))
        return found;
    return CreateStatus(contactId, text, time);
}

bool TCoreControl::AddFeedStatus(qint32 contactId, const QString& text, TTimeStamp time) {
    AssertInMainThread();
    TStatus* status = FindOrCreateStatus(contactId, text, time);
    TStatusList* global = GlobalStatusList();
    if (!global || global->Contains(status))
        return false;
    global->Add(status);
    if (status->Time() > ServiceStartTime() && PopupWanted(PopupStatus) && windows_) {
        if (TUser* contact = FindUser(AllUsers(), contactId))
            windows_->ShowStatusPopup(contact, status->Text);
    }
    return true;
}

// --- resets

void TCoreControl::ClearStatuses() {
    AssertInMainThread();
    if (TUserList* all = AllUsers()) {
        for (TUser* contact : *all) {
            contact->Statuses.Clear();
            // The entries are released below; the time of the latest one stays known.
            contact->LatestStatus = nullptr;
        }
    }
    if (TStatusList* global = GlobalStatusList())
        global->Clear();
    AllStatuses.ReleaseAll();
}

void TCoreControl::ReleaseContacts() {
    AssertInMainThread();
    if (TUserList* all = AllUsers()) {
        // The rows go first, all at once: removed one by one with the contacts, each would
        // renumber the rows after it and signal the view.
        if (TNodeTree* tree = ContactTree()) {
            std::vector<TTreeNode*> rows;
            for (TUser* contact : *all)
                if (contact->TreeNode())
                    rows.push_back(contact->TreeNode());
            tree->DeleteNodes(rows);
        }
        all->ReleaseAll();
    }
    PendingProfiles.clear();
    // The released contacts leave the counts of the groups they were counted in.
    for (TBaseGroup* group : std::as_const(countedOnline_))
        group->ContactWentOffline();
    countedOnline_.clear();
    Groups.UpdateAll();
}

void TCoreControl::ResetGroups() {
    AssertInMainThread();
    // Community nodes hang under the node of "Группы", which goes with the groups.
    for (auto& community : communities_)
        community->DetachFromTree();
    countedOnline_.clear();
    Groups.Clear();
    Groups.EnsureBuiltIn();
    // Contacts that keep their nodes (directly under the root when groups are not shown)
    // count again in the new groups.
    if (TUserList* all = AllUsers())
        for (TUser* contact : *all)
            if (contact->TreeNode())
                SyncOnlineCount(contact);
}

// --- groups and communities

void TCoreControl::SetGroupsShown(bool shown) {
    AssertInMainThread();
    groupsShown_ = shown;
    {
        TTreeUpdate update;
        if (TUserList* all = AllUsers()) {
            for (TUser* contact : *all)
                if (contact->TreeNode())
                    Place(contact, GroupOf(contact));
        }
        Groups.UpdateAll();
    }
    if (windows_)
        windows_->SortContactTree();
}

void TCoreControl::AttachGroups() { Groups.AttachAll(); }

void TCoreControl::BeginCommunities() {
    AssertInMainThread();
    if (ContactTree())
        ContactTree()->BeginUpdate();
}

void TCoreControl::AddCommunity(qint32 id, const QString& name) {
    AssertInMainThread();
    // A reconnection sends the communities again: the known one is reused, not doubled.
    const QString caption = CutText(name, NameBound);
    TUserGroup* community = nullptr;
    for (auto& c : communities_)
        if (c->ID() == id)
            community = c.get();
    if (!community) {
        communities_.push_back(std::make_unique<TUserGroup>(id, caption));
        community = communities_.back().get();
    }
    community->SetCaption(caption);
    community->SetVisible(PassesListFilter(community));
    TBaseGroup* parent = Groups.Find(kGroupCommunities);
    if (parent && parent->TreeNode() && !community->TreeNode()) {
        community->AttachToTree(parent->TreeNode());
        if (ContactTree() && community->TreeNode())
            ContactTree()->SetHeight(community->TreeNode(), TBaseGroupsList::kNodeHeight);
    }
    if (parent)
        parent->Update();
}

void TCoreControl::EndCommunities() {
    AssertInMainThread();
    if (ContactTree())
        ContactTree()->EndUpdate();
    if (windows_)
        windows_->SortContactTree();
    // The own community once made stays in the list; after a reset of the groups it must be
    // attached under the new "Группы" again.
    for (const auto& c : communities_)
        if (c->ID() == kTaqCommunityId) {
            if (!c->TreeNode())
                AddCommunity(kTaqCommunityId, c->Caption());
            return;
        }
    AddCommunity(kTaqCommunityId, kTaqCommunityCaption);
}

bool TCoreControl::AskCredentials() {
    bool ok = false;
    RunInMainThread([&] { ok = windows_ && windows_->AskCredentials(); });
    return ok;
}
