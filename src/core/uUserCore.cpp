/*
 * Holds the contact model. A contact files itself in the process-wide list when constructed and
 * leaves it when destroyed, mirrors its flags into a tree node when it has one, and tells other
 * layers of changes through the optional hooks. The flag setters return early on an unchanged
 * value, so repaints and hooks follow real changes. A new contact is held until it has both a name
 * and a picture, which then runs the delivery hook. Changes belong on the main thread. The profile
 * functions at the end stand apart and turn a JSON reply into a plain record.
 */
#include "uUserCore.h"

#include "core/uEndpoints.h"
#include "core/uMainThread.h"
#include "core/uOptionsBase.h"
#include "core/uPaths.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>

namespace {
TUserList* allUsers = nullptr;
TUserList* unreadUsers = nullptr;
const TOptionsB* showOffline = nullptr;
} // namespace

void SetShowOfflineOption(const TOptionsB* option) {
    AssertInMainThread();
    showOffline = option;
}

// True hides offline contacts: the constructor and UpdateVisibility both use the negated value.
bool ShowOfflineSetting() {
    return showOffline ? showOffline->Value() : true;
}

TUserHooks& UserHooks() {
    static TUserHooks hooks;
    return hooks;
}

TUserList* AllUsers() {
    return allUsers;
}
void SetAllUsers(TUserList* list) {
    AssertInMainThread();
    allUsers = list;
}
TUserList* UnreadUsers() {
    return unreadUsers;
}
void SetUnreadUsers(TUserList* list) {
    AssertInMainThread();
    unreadUsers = list;
}

TUnreadSummary CountUnread(const TUserList* list) {
    TUnreadSummary summary;
    if (!list)
        return summary;
    // Unread counts of 3, 0 and 2 give 5 messages from 2 contacts.
    for (const TUser* user : *list)
        if (const int count = user->UnreadCount(); count > 0) {
            summary.Messages += count;
            ++summary.Contacts;
        }
    return summary;
}

// --- TNodeObj

TNodeObj::~TNodeObj() {
    DetachFromTree();
}

void TNodeObj::SetVisible(bool visible) {
    AssertInMainThread();
    if (visible == visible_)
        return;
    // The flag is stored even without a node; AttachToTree applies it once there is one.
    visible_ = visible;
    if (node_)
        if (TNodeTree* tree = ContactTree()) {
            tree->SetVisible(node_, visible_);
            tree->SetExpanded(node_, expanded_);
        }
}

void TNodeObj::SetExpanded(bool expanded) {
    AssertInMainThread();
    if (expanded == expanded_)
        return;
    expanded_ = expanded;
    if (node_)
        if (TNodeTree* tree = ContactTree())
            tree->SetExpanded(node_, expanded_);
}

void TNodeObj::AttachToTree(TTreeNode* parent) {
    AssertInMainThread();
    TNodeTree* tree = ContactTree();
    if (!tree)
        return;
    if (node_) {
        tree->MoveNode(node_, parent, false);
        return;
    }
    node_ = tree->AddChild(parent, this, false);
    tree->SetVisible(node_, visible_);
    tree->SetExpanded(node_, expanded_);
}

void TNodeObj::MoveInTree(TTreeNode* parent, bool asFirst) {
    AssertInMainThread();
    if (node_)
        if (TNodeTree* tree = ContactTree())
            tree->MoveNode(node_, parent, asFirst);
}

void TNodeObj::DetachFromTree() {
    AssertInMainThread();
    if (!node_)
        return;
    TTreeNode* node = node_;
    // Cleared before the tree deletes the node, so whatever the deletion calls back into finds
    // this object already detached.
    node_ = nullptr;
    if (TNodeTree* tree = ContactTree())
        tree->DeleteNode(node, false);
}

void TNodeObj::Repaint() {
    AssertInMainThread();
    if (node_)
        if (TNodeTree* tree = ContactTree())
            tree->RepaintNode(node_);
}

// --- TUser

TUser::TUser(qint32 id) : id_(id) {
    // A new contact is offline and in group 0, so this gives what UpdateVisibility would decide
    // without a filter, but touches no node.
    InitVisible(!ShowOfflineSetting());
    if (allUsers) {
        allUsers->Add(this);
        // The ready handler may run inside this call, before userpic_ is assigned. It uses only
        // the node and named_, which is still false, so the hold stays until SetNamed finds the
        // picture.
        if (allUsers->MakeUserpic)
            userpic_ = allUsers->MakeUserpic(QStringLiteral("q_%1.jpg").arg(id), [this] { UserpicReady(); });
    }
}

TUser::~TUser() {
    // The released hook comes first, while the contact is still in the lists and has its chat
    // data.
    if (allUsers && allUsers->OnUserReleased)
        allUsers->OnUserReleased(this);
    ChatData.reset();
    if (allUsers)
        allUsers->Remove(this);
    if (unreadUsers)
        unreadUsers->Remove(this);
    // Runs after the contact has left both lists, so a recount over them no longer includes it.
    if (hasUnread_ && UserHooks().UnreadChanged)
        UserHooks().UnreadChanged(this);
    // The lists only refer to messages and statuses: they let go without releasing them.
}

void TUser::UserpicReady() {
    Repaint();
    // Whichever of name and picture comes second clears the hold; SetNamed covers the other order.
    // SetHeld ignores a repeat, so a later picture does not deliver again.
    if (named_)
        SetHeld(false);
}

void TUser::SetNamed(bool named) {
    AssertInMainThread();
    if (named == named_)
        return;
    named_ = named;
    if (named_ && Pictured())
        SetHeld(false);
}

void TUser::SetGroup(int groupId) {
    AssertInMainThread();
    if (groupId == groupId_)
        return;
    groupId_ = groupId;
    // Visibility is settled before the hook, which therefore sees the new group and the new
    // visibility together.
    UpdateVisibility();
    if (UserHooks().OnlineOrGroupChanged)
        UserHooks().OnlineOrGroupChanged(this);
}

void TUser::SetOnline(bool online) {
    AssertInMainThread();
    if (online == online_)
        return;
    online_ = online;
    UpdateVisibility();
    if (UserHooks().OnlineOrGroupChanged)
        UserHooks().OnlineOrGroupChanged(this);
}

void TUser::SetFriend(bool isFriend) {
    AssertInMainThread();
    if (isFriend == friend_)
        return;
    friend_ = isFriend;
    UpdateVisibility();
}

void TUser::SetHeld(bool held) {
    AssertInMainThread();
    if (held == held_)
        return;
    // Stored before the hook runs, so the delivery code already sees the contact as not held.
    // Setting the hold runs no hook.
    held_ = held;
    if (!held_ && UserHooks().Delivery)
        UserHooks().Delivery(this);
}

void TUser::SetMuted(bool muted) {
    AssertInMainThread();
    if (muted == muted_)
        return;
    muted_ = muted;
    Repaint();
    // The chat's page stops blinking, or blinks again while it is unread.
    if (ChatData)
        ChatData->UpdatePageIcon();
}

void TUser::UpdateHasUnread() {
    AssertInMainThread();
    hasUnread_ = Unread.Count() > 0;
    Repaint();
    // Runs even when hasUnread_ keeps its value: going from 2 unread messages to 3 leaves the flag
    // true but changes the totals.
    if (UserHooks().UnreadChanged)
        UserHooks().UnreadChanged(this);
}

void TUser::UpdateVisibility() {
    AssertInMainThread();
    // A filter replaces the usual rule completely. Without one, and with ShowOfflineSetting true,
    // an offline contact in group 3 is hidden while one in group -1 stays visible.
    if (UserHooks().ListFilter)
        SetVisible(UserHooks().ListFilter(this));
    else
        SetVisible(groupId_ == -1 || online_ || !ShowOfflineSetting());
}

bool PassesListFilter(const TNodeObj* object) { return !UserHooks().ListFilter || UserHooks().ListFilter(object); }

void TUser::AddStatus(TStatus* status) {
    AssertInMainThread();
    if (!status)
        return;
    Statuses.Add(status);
    // Strictly newer: a status with the same time stamp as the latest is filed but does not
    // replace it.
    if (status->Time() > LatestStatusTime) {
        LatestStatus = status;
        LatestStatusTime = status->Time();
    }
    Repaint();
}

void TUser::ForgetLatestStatus() {
    AssertInMainThread();
    LatestStatus = nullptr;
    // The present time rather than 0, so that older statuses filed afterwards do not become the
    // latest again.
    LatestStatusTime = CurrentTimeStamp();
}

QString TUser::LargePhotoPath() const {
    return DataFolder() + QStringLiteral("Image/b_%1.jpg").arg(id_);
}

void TUser::LoadMoreHistory(int count, int pages) {
    AssertInMainThread();
    if (HistoryRequest != 0 || Messages.HistoryComplete())
        return;
    // The number of messages already held is the offset: with 40 held and a count of 20, the first
    // page starts at 40. Page numbers below 1 become 1, except AllPages (-1), which passes
    // unchanged. A result of 0 leaves the next call free to ask again.
    if (UserHooks().HistoryRequest)
        HistoryRequest =
            UserHooks().HistoryRequest(this, Messages.Count(), count, pages == AllPages ? AllPages : std::max(1, pages));
}

void TUser::HistoryReplyArrived(THistoryRequestId request, const std::function<void()>& fileMessages, bool last) {
    AssertInMainThread();
    // The request stays outstanding while its messages are filed: a window that the filing
    // opens (the chat of the newest message) must not ask for a page of its own meanwhile.
    if (fileMessages)
        fileMessages();
    // A part that is not the last, or a reply to another request, leaves the remembered one
    // outstanding. Clearing comes before HistoryLoaded, so that hook can already ask for more.
    if (last && request == HistoryRequest)
        HistoryRequest = 0;
    if (UserHooks().HistoryLoaded)
        UserHooks().HistoryLoaded(this);
}

// --- TUserList

void TUserList::Add(TUser* user) {
    AssertInMainThread();
    if (!user)
        return;
    users_.push_back(user);
    // Only the first contact with an id is indexed: a second one with id 7 joins users_, but
    // Find(7) still gives the first.
    if (!firstById_.contains(user->ID()))
        firstById_.insert(user->ID(), user);
    Changed();
}

int TUserList::IndexOf(const TUser* user) const {
    const auto it = std::find(users_.begin(), users_.end(), user);
    return it == users_.end() ? -1 : int(it - users_.begin());
}

bool TUserList::Remove(TUser* user) {
    AssertInMainThread();
    const int index = IndexOf(user);
    if (index < 0)
        return false;
    users_.erase(users_.begin() + index);
    // The index changes only when the removed contact was the one it pointed to; the next contact
    // in list order with the same id then takes its place. The id is read from the contact, so it
    // must still be alive here.
    if (firstById_.value(user->ID()) == user)
        Reindex(user->ID());
    Changed();
    return true;
}

void TUserList::Reindex(qint32 id) {
    firstById_.remove(id);
    for (TUser* u : users_)
        if (u->ID() == id) {
            firstById_.insert(id, u);
            return;
        }
}

TUser* TUserList::Find(qint32 id) const {
    return firstById_.value(id, nullptr);
}

void TUserList::Clear() {
    AssertInMainThread();
    const bool had = !users_.empty();
    users_.clear();
    firstById_.clear();
    if (had)
        Changed();
}

void TUserList::ReleaseAll() {
    AssertInMainThread();
    std::vector<TUser*> users;
    // The list is emptied before any contact is deleted. Each destructor calls Remove on the
    // all-contacts list, which would otherwise erase from the vector being walked; now it finds
    // nothing. OnChanged thus runs once, while the contacts still exist.
    users.swap(users_);
    firstById_.clear();
    if (!users.empty())
        Changed();
    // Each contact's destructor runs the all-contacts list's released hook.
    for (TUser* user : users)
        delete user;
}

TUser* FindUser(const TUserList* list, qint32 id) {
    return list ? list->Find(id) : nullptr;
}

TUser* GetOrCreateUser(qint32 id) {
    AssertInMainThread();
    if (!allUsers)
        return nullptr;
    if (TUser* user = allUsers->Find(id))
        return user;
    // The constructor already adds the contact to allUsers, so an Add here would list it twice.
    // The created hook runs only for new contacts; one that was found is returned without it.
    auto* user = new TUser(id); // owned by the all-contacts list until released
    if (UserHooks().Created)
        UserHooks().Created(user);
    return user;
}

// --- profile

bool IsPlaceholderPicture(const QString& address, const QString& path) {
    const QUrl url(address);
    if (url.path() != path)
        return false;
    // The placeholder lives on the service's site; only its host counts (any scheme).
    const QUrl site(Endpoints().site);
    // An address without a host counts as the site's own. With the site at example.org,
    // cdn.example.org matches too, while myexample.org does not, because the dot is part of the
    // comparison.
    return url.host().isEmpty() || url.host().compare(site.host(), Qt::CaseInsensitive) == 0 ||
           url.host().endsWith(QLatin1Char('.') + site.host(), Qt::CaseInsensitive);
}

bool FillProfile(const QJsonValue& users, TUserFullInfo& info) {
    if (!users.isArray() || users.toArray().isEmpty())
        return false;
    const QJsonObject u = users.toArray().at(0).toObject();
    // Takes a number or a string of digits, so 2009 and "2009" give the same. A string that is no
    // number gives 0; a missing key or another type leaves the field as it was.
    auto readInt = [&](const char* key, int& field) {
        const QJsonValue v = u.value(QLatin1String(key));
        if (v.isDouble())
            field = int(v.toDouble());
        else if (v.isString())
            field = v.toString().toInt();
    };
    // A number is written out through qint64, so 12345678901 keeps all its digits, which an int
    // could not hold.
    auto readText = [&](const char* key, QString& field) {
        const QJsonValue v = u.value(QLatin1String(key));
        if (v.isString())
            field = v.toString();
        else if (v.isDouble())
            field = QString::number(qint64(v.toDouble()));
    };
    readInt("city", info.City);
    readInt("country", info.Country);
    readText("faculty_name", info.FacultyName);
    readInt("faculty", info.Faculty);
    readInt("graduation", info.Graduation);
    readText("home_phone", info.HomePhone);
    readText("mobile_phone", info.MobilePhone);
    readText("photo", info.Photo);
    readText("photo_medium", info.PhotoMedium);
    readText("university_name", info.UniversityName);
    readInt("university", info.University);
    // The path is part of the test, so each field is compared with its own placeholder, and an
    // empty address never matches.
    if (IsPlaceholderPicture(info.Photo, QStringLiteral("/images/question_c.gif")))
        info.Photo.clear();
    if (IsPlaceholderPicture(info.PhotoMedium, QStringLiteral("/images/question_b.gif")))
        info.PhotoMedium.clear();
    info.FetchedAt = QDateTime::currentDateTime();
    return true;
}
