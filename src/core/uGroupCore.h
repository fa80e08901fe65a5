#pragma once
// Contact groups and communities as nodes of the contact tree, the group list, and the user's
// commands on groups.

#include "core/uUserCore.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TBaseGroupsList;

// The program's own community on the service, always among the user's communities.
constexpr qint32 kTaqCommunityId = 17791524;
inline const QString kTaqCommunityCaption = QStringLiteral("Taq | Мессенджер контакта");

// Built-in groups.
constexpr qint32 kGroupGeneral = 0;      // "Общие"
constexpr qint32 kGroupNotInList = -1;   // "Не в списке"
constexpr qint32 kGroupCommunities = -2; // "Группы"

// A node with a caption and an id (a group's or a community's).
class TCaptionNodeObj : public TNodeObj {
public:
    explicit TCaptionNodeObj(qint32 id = -1) : id_(id) {}

    const QString& Caption() const { return caption_; }
    // Stores a different caption and repaints the node.
    void SetCaption(const QString& caption);
    qint32 ID() const { return id_; }

protected:
    qint32 id_;

private:
    QString caption_ = QStringLiteral("Unknown");
};

class TBaseGroup : public TCaptionNodeObj {
public:
    // Starts hidden and expanded.
    TBaseGroup(TBaseGroupsList* owner, qint32 id);
    int NodeKind() const override { return nkGroup; }

    TBaseGroupsList* Owner() const { return owner_; }
    int OnlineCount() const { return onlineCount_; }
    int ShownCount() const { return shownCount_; }
    void ContactCameOnline();
    void ContactWentOffline();
    // Recounts the visible contact nodes under the group; visible exactly when there are any.
    void Update();
    // The number of child nodes, visible or not (0 without a node).
    int ChildCount() const;
    // "Общие - 2/5": the caption and the counts (" - n" for a negative id).
    QString CaptionWithCounts() const;

private:
    TBaseGroupsList* owner_;
    int onlineCount_ = 0;
    int shownCount_ = 0;
};

// The groups, owned; released last first.
class TBaseGroupsList {
public:
    static constexpr int kNodeHeight = 18;

    TBaseGroupsList() = default;
    ~TBaseGroupsList() { Clear(); }
    TBaseGroupsList(const TBaseGroupsList&) = delete;
    TBaseGroupsList& operator=(const TBaseGroupsList&) = delete;

    TBaseGroup* Find(qint32 id) const;
    // Finds or creates (collapsed when the id is negative, appended) and sets the caption.
    TBaseGroup* Ensure(qint32 id, const QString& caption);
    void Clear();
    // Inside one tree update: every group without a node is attached under the root; every
    // group node gets the height 18.
    void AttachAll();
    void UpdateAll();
    // The built-in groups 0 "Общие", -1 "Не в списке", -2 "Группы", in this order.
    void EnsureBuiltIn();

    int Count() const { return int(groups_.size()); }
    TBaseGroup* At(int index) const { return groups_[std::size_t(index)].get(); }

private:
    std::vector<std::unique_ptr<TBaseGroup>> groups_;
};

// One community of the signed-in user, under the node of group -2.
class TUserGroup : public TCaptionNodeObj {
public:
    TUserGroup(qint32 id, const QString& caption);
    int NodeKind() const override { return nkCommunity; }
    bool IsOwnCommunity() const { return ID() == kTaqCommunityId; }
    // The skin icon the list view draws before the caption: 44 for the own community, else 45.
    int IconIndex() const { return IsOwnCommunity() ? 44 : 45; }
};

// The user's commands on groups, over a group list and the all-contacts list.
class TBaseGroupsControl {
public:
    TBaseGroupsControl(TBaseGroupsList* groups, TUserList* users) : groups_(groups), users_(users) {}

    // Asks for a group name (window caption, prompt, prefilled text); nothing on cancel. The
    // main window sets it to show TfrmGroupName.
    std::function<std::optional<QString>(const QString& caption, const QString& prompt, const QString& text)>
        AskGroupName;
    // The controller's move of a contact to a group (keeps the online counts right).
    std::function<void(TUser*, qint32 groupId)> MoveToGroup;
    // Run after a command changed the groups (created, renamed, removed, expanded or
    // collapsed them all): the service client writes the roster file then.
    std::function<void()> OnGroupsChanged;

    void ExpandAll();
    void CollapseAll();
    // "Создать новую группу": asks for the name and creates the group.
    void NewGroupDialog();
    // The smallest free id >= 0, ensured with the caption and attached.
    TBaseGroup* CreateGroup(const QString& caption);
    // "Переимновать группу": asks for the new name, prefilled with the current one.
    void RenameGroup(qint32 id);
    // Moves every contact of the group to "Общие"; the group stays in the list (hidden).
    void RemoveGroup(qint32 id);

private:
    void GroupsChanged() {
        if (OnGroupsChanged)
            OnGroupsChanged();
    }

    TBaseGroupsList* groups_;
    TUserList* users_;
};
