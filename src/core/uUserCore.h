#pragma once
// Contacts: the tree node base TNodeObj, the contact TUser, the contact list TUserList, the
// profile record TUserFullInfo, and the process-wide contact lists and hooks.

#include "core/uMessageCore.h"
#include "core/uNodeTree.h"
#include "core/uStatusCore.h"

#include <QDateTime>
#include <QHash>
#include <QJsonValue>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TOptionsB;
class TUser;

// Base of everything shown as a node of the contact tree. Without a contact tree (see
// ContactTree()) attach, detach and repaint do nothing. An object that goes away takes its
// node with it.
class TNodeObj : public TTreeNodeObject {
public:
    TNodeObj() = default;
    ~TNodeObj() override;
    TNodeObj(const TNodeObj&) = delete;
    TNodeObj& operator=(const TNodeObj&) = delete;

    bool Visible() const { return visible_; }
    bool Expanded() const { return expanded_; }
    TTreeNode* TreeNode() const { return node_; }

    // Stores the flag and applies it (with expanded) to the node, when it differs.
    virtual void SetVisible(bool visible);
    void SetExpanded(bool expanded);
    // Creates this object's node under parent (null: the tree's root) and applies visible and
    // expanded to it. An object that already has a node is moved there instead, as last child.
    void AttachToTree(TTreeNode* parent);
    // Moves the node under another parent (null: root), first or last. Nothing without a node.
    void MoveInTree(TTreeNode* parent, bool asFirst = true);
    void DetachFromTree();
    void Repaint();

protected:
    void NodeDeleted() override { node_ = nullptr; }
    void ExpandedByUser(bool expanded) override { expanded_ = expanded; }
    // Set at construction without touching any node.
    void InitVisible(bool visible) { visible_ = visible; }

private:
    bool visible_ = true;
    bool expanded_ = true;
    TTreeNode* node_ = nullptr;
};

// What the windows keep per contact (its chat window and history windows). The main window
// attaches one in the contact-created hook; the contact owns it and releases it with itself.
class TUserChatData {
public:
    virtual ~TUserChatData() = default;
    // Creates the chat window when there is none, without showing anything.
    virtual void EnsureChat() = 0;
    // Shows (show true: restores and raises the chats window and activates the page) or only
    // creates the chat window.
    virtual void OpenChat(bool show) = 0;
    virtual bool HasChat() const = 0;
    // The chat window exists and its page is the active page of the chats window.
    virtual bool IsChatPageActive() const = 0;
    // The chats window is the system's foreground window.
    virtual bool IsChatsWindowForeground() const = 0;
    // Sends the text to the contact the way the chat's input box does (the "sent" sound, the
    // service's send), creating the chat window first when there is none; an answer from a
    // notification goes this way.
    virtual void SendText(const QString& text) = 0;
    // On the chat window, when there is one:
    virtual void SetUnread(bool unread) = 0;
    virtual void UpdateMessageMarks(TMessage* message) = 0;
    virtual void UpdatePageIcon() = 0;
    // The message left the contact's conversation (the user deleted a message not yet sent).
    virtual void MessageRemoved(TMessage*) {}
};

// A contact's small picture as the model and the service use it: the file it is kept in, the
// download mark, loading a downloaded file. The picture layer's TUserpic (images/uUserpic.h)
// is the one the program gives every contact; it also holds the picture itself.
class TUserpicHandle {
public:
    virtual ~TUserpicHandle() = default;
    virtual bool HasPicture() const = 0;
    // The file in the data folder the picture is downloaded to and loaded from.
    virtual QString FilePath() const = 0;
    // The service marks the userpic just before it queues the download.
    virtual void MarkRequested() = 0;
    // Loads the file; a file that gives a picture calls the ready handler.
    virtual void LoadFromFile() = 0;
    // The same, with the file read and decoded off the main thread; the ready handler runs on
    // the main thread.
    virtual void LoadFromFileInBackground() = 0;
};

// Makes a new contact's userpic: the file name ("q_<id>.jpg") and the handler to call whenever
// it gets a picture (at once when it already has one).
using TUserpicMaker =
    std::function<std::unique_ptr<TUserpicHandle>(const QString& fileName, std::function<void()> ready)>;

// A history request of the service layer; 0 is "none".
using THistoryRequestId = quint64;

// Hooks the later layers set. Each is optional; an unset hook is skipped.
struct TUserHooks {
    // After a contact was created by GetOrCreateUser (the main window attaches ChatData).
    std::function<void(TUser*)> Created;
    // When a contact's hold is cleared (the controller's deliver).
    std::function<void(TUser*)> Delivery;
    // After a contact's presence or group changed, whoever changed it (the controller keeps its
    // groups' online counts with it).
    std::function<void(TUser*)> OnlineOrGroupChanged;
    // Asks the service for pages of count messages each of the contact's conversation, the
    // first starting at offset and each next one count further back, all in one request
    // (pages TUser::AllPages: every page back to the conversation's start, whose total the
    // answer tells); returns the request or 0 when nothing was asked.
    std::function<THistoryRequestId(TUser* user, int offset, int count, int pages)> HistoryRequest;
    // After a history reply was filed into the conversation (refreshes a history window).
    std::function<void(TUser*)> HistoryLoaded;
    // After a contact's unread list changed, or a contact with unread messages is going away
    // (then it must not be kept): the main window recounts what the tray and the desktop's
    // launcher show.
    std::function<void(TUser*)> UnreadChanged;
    // Set while the contact list filters by a text: whether a contact or a community matches
    // it. Their visibility then follows the match alone, whatever their presence and
    // ShowOffline, however it comes to be set.
    std::function<bool(const TNodeObj*)> ListFilter;
};
TUserHooks& UserHooks();

class TUser : public TNodeObj {
public:
    // Prefer GetOrCreateUser: it files the contact in the all-contacts list and runs the
    // contact-created hook. The constructor appends to the all-contacts list when there is one
    // and has the list's userpic maker make its userpic "q_<id>.jpg" with the contact's
    // userpic-ready handler.
    explicit TUser(qint32 id);
    // Runs the all-contacts list's released hook, leaves the process-wide contact lists, then
    // releases its lists (not the messages) and userpic.
    ~TUser() override;

    int NodeKind() const override { return nkContact; }
    QString FullName;
    QString ShortName;
    qint32 ID() const { return id_; }
    TMessageList Messages; // the conversation; does not own the messages
    TStatusList Statuses;  // does not own the statuses
    std::unique_ptr<TUserChatData> ChatData;
    TStatus* LatestStatus = nullptr;
    qint64 LatestStatusTime = 0;
    THistoryRequestId HistoryRequest = 0;
    // Time stamp of the newest message passed to the windows (compared as a time stamp, so a
    // clock change never re-announces or skips a message).
    TTimeStamp LastAnnounced = 0;
    TSimpleMessageList Outgoing; // sent, awaiting the service's confirmation
    TSimpleMessageList Unread;   // incoming, not yet read
    // Null only for a contact made without a userpic maker (a model used on its own).
    TUserpicHandle* Userpic() const { return userpic_.get(); }
    // The userpic has its picture.
    bool Pictured() const { return userpic_ && userpic_->HasPicture(); }

    bool Named() const { return named_; }
    int GroupID() const { return groupId_; }
    bool Online() const { return online_; }
    bool Held() const { return held_; }
    bool Friend() const { return friend_; }
    bool HasUnread() const { return hasUnread_; }
    // Incoming messages not yet read (the count on the contact's row).
    int UnreadCount() const { return Unread.Count(); }
    // The user silenced this contact: its messages play no sound, show no card and do not make
    // its chat blink; they are still counted as unread. Kept in users.xml.
    bool Muted() const { return muted_; }

    void SetNamed(bool named);
    void SetGroup(int groupId);
    void SetOnline(bool online);
    void SetFriend(bool isFriend);
    // Clearing the hold runs the delivery hook.
    void SetHeld(bool held);
    // Repaints the row and sets the chat's page icon anew when the flag changes.
    void SetMuted(bool muted);
    // After the unread list changed: has unread follows it, the row is repainted and the
    // unread-changed hook runs.
    void UpdateHasUnread();
    // Visible when in group -1, online, or ShowOffline is off; while the contact list filters,
    // when the contact matches the filter.
    void UpdateVisibility();

    // Files the status; a newer one becomes the latest status. Repaints the node.
    void AddStatus(TStatus* status);
    void ForgetLatestStatus();
    // The data folder's "Image/b_<id>.jpg".
    QString LargePhotoPath() const;

    // Asks for pages of count older messages each (one request, filed page by page) unless a
    // request is outstanding or the history is complete. AllPages asks for every older page,
    // however many the service's total turns out to need.
    static constexpr int AllPages = -1;
    void LoadMoreHistory(int count, int pages = 1);
    // The reply of a history request arrived: fileMessages files the reply into the
    // conversation, then the request is forgotten when it is the one remembered and this was
    // its last part (a request of several parts answers part by part), then the
    // history-loaded hook runs.
    void HistoryReplyArrived(THistoryRequestId request, const std::function<void()>& fileMessages,
                             bool last = true);

private:
    void UserpicReady();

    qint32 id_;
    std::unique_ptr<TUserpicHandle> userpic_;
    bool named_ = false;
    int groupId_ = 0;
    bool online_ = false;
    bool held_ = true;
    bool friend_ = false;
    bool hasUnread_ = false;
    bool muted_ = false;
};

// A list of contacts that does not own them, with a lookup by id.
class TUserList {
public:
    TUserList() = default;
    TUserList(const TUserList&) = delete;
    TUserList& operator=(const TUserList&) = delete;

    // Called with a contact when the contact is released (set on the all-contacts list).
    std::function<void(TUser*)> OnUserReleased;
    // Gives each contact made while this is the all-contacts list its userpic (set on the
    // all-contacts list; images/uUserpic.h has the program's).
    TUserpicMaker MakeUserpic;
    // Called after a contact joined or left the list, or it was emptied (set on the
    // unread-contacts list: the tray blinks while it holds anyone).
    std::function<void()> OnChanged;

    void Add(TUser* user);
    bool Remove(TUser* user);
    bool Contains(const TUser* user) const { return IndexOf(user) >= 0; }
    int IndexOf(const TUser* user) const;
    // The first contact with this id, as a search from the first element would find it.
    TUser* Find(qint32 id) const;
    int Count() const { return int(users_.size()); }
    TUser* At(int index) const { return users_[std::size_t(index)]; }
    void Clear();
    // Releases every contact, in list order, and empties the list.
    void ReleaseAll();

    std::vector<TUser*>::const_iterator begin() const { return users_.begin(); }
    std::vector<TUser*>::const_iterator end() const { return users_.end(); }

private:
    void Reindex(qint32 id);
    void Changed() {
        if (OnChanged)
            OnChanged();
    }
    std::vector<TUser*> users_;
    QHash<qint32, TUser*> firstById_;
};

// The process-wide all-contacts and unread-contacts lists (module start to module shutdown).
TUserList* AllUsers();
void SetAllUsers(TUserList* list);
TUserList* UnreadUsers();
void SetUnreadUsers(TUserList* list);

// The ShowOffline setting the contacts' visibility follows (the settings object installs its
// own); without one, its default: offline contacts of ordinary groups are hidden.
void SetShowOfflineOption(const TOptionsB* option);
bool ShowOfflineSetting();

// Unread incoming messages over a list of contacts, and how many contacts they come from.
struct TUnreadSummary {
    int Messages = 0;
    int Contacts = 0;
    bool operator==(const TUnreadSummary&) const = default;
};
TUnreadSummary CountUnread(const TUserList* list);

// Whether the contact list's filter lets the object be seen (true while there is none).
bool PassesListFilter(const TNodeObj* object);

// Finds the contact by id in the all-contacts list, or creates it (and runs the
// contact-created hook). Null only when there is no all-contacts list.
TUser* GetOrCreateUser(qint32 id);
// Linear search from the first element; the first contact with that id wins.
TUser* FindUser(const TUserList* list, qint32 id);

// The profile card's record.
struct TUserFullInfo {
    int City = 0;
    int Country = 0;
    QString FacultyName;
    int Faculty = 0;
    int Graduation = 0;
    QString HomePhone;
    QDateTime FetchedAt;
    QString MobilePhone;
    QString Photo;
    QString PhotoMedium;
    QString UniversityName;
    int University = 0;
};

// Fills the record from the profile reply's "response.user" array: element 0, only the keys
// present; the service's placeholder pictures are left empty. Nothing for a non-array or an
// empty array. Returns whether the record was filled.
bool FillProfile(const QJsonValue& users, TUserFullInfo& info);
// Whether an address is one of the service's placeholder pictures ("/images/question_c.gif",
// "/images/question_b.gif" on the service's site).
bool IsPlaceholderPicture(const QString& address, const QString& path);
