/*
 * Keeps contact groups as captioned tree nodes, owned by a list that finds them by id, and carries
 * out the user's commands on them. A new group has no tree node until AttachAll runs, and its
 * visibility follows the tree's visible children when Update runs. Commands change the list or the
 * contacts first and then report through GroupsChanged. Everything that alters this state belongs
 * to the main thread.
 */
#include "uGroupCore.h"

#include "core/uLog.h"
#include "core/uMainThread.h"
#include "core/uTextBound.h"

void TCaptionNodeObj::SetCaption(const QString& caption) {
    AssertInMainThread();
    // An unchanged caption costs no repaint, so setting it repeatedly is cheap.
    if (caption == caption_)
        return;
    caption_ = caption;
    Repaint();
}

// --- TBaseGroup

TBaseGroup::TBaseGroup(TBaseGroupsList* owner, qint32 id) : TCaptionNodeObj(id), owner_(owner) {
    // Stays hidden until Update finds a visible contact below it.
    InitVisible(false);
}

void TBaseGroup::ContactCameOnline() {
    // The online count is kept by these paired calls and not recounted from the tree, so each
    // contact's changes must be reported exactly once.
    AssertInMainThread();
    ++onlineCount_;
}

void TBaseGroup::ContactWentOffline() {
    AssertInMainThread();
    --onlineCount_;
}

int TBaseGroup::ChildCount() const {
    const TNodeTree* tree = ContactTree();
    return TreeNode() && tree ? tree->ChildCount(TreeNode()) : 0;
}

void TBaseGroup::Update() {
    AssertInMainThread();
    const TNodeTree* tree = ContactTree();
    // Without a tree or a node the count is 0, which also hides the group.
    shownCount_ = TreeNode() && tree ? tree->VisibleChildCount(TreeNode()) : 0;
    SetVisible(shownCount_ > 0);
}

QString TBaseGroup::CaptionWithCounts() const {
    // Groups with a negative id show only their total. With 2 online of 5 children, id 0 ends in "
    // - 2/5" and id -1 in " - 5". The caption is joined outside arg(), so a "%1" typed in a name
    // stays as it is.
    if (ID() < 0)
        return Caption() + QStringLiteral(" - %1").arg(ChildCount());
    return Caption() + QStringLiteral(" - %1/%2").arg(onlineCount_).arg(ChildCount());
}

// --- TBaseGroupsList

TBaseGroup* TBaseGroupsList::Find(qint32 id) const {
    for (const auto& g : groups_)
        if (g->ID() == id)
            return g.get();
    return nullptr;
}

TBaseGroup* TBaseGroupsList::Ensure(qint32 id, const QString& caption) {
    AssertInMainThread();
    TBaseGroup* group = Find(id);
    if (!group) {
        // The list owns groups through pointers, so a returned group keeps its address when the
        // vector grows.
        groups_.push_back(std::make_unique<TBaseGroup>(this, id));
        group = groups_.back().get();
        if (id < 0)
            group->SetExpanded(false);
    }
    // Runs for an existing group too, so Ensure also renames, with the caption cut to NameBound.
    group->SetCaption(CutText(caption, NameBound));
    return group;
}

void TBaseGroupsList::Clear() {
    AssertInMainThread();
    // Popping from the back fixes the release order, which vector::clear() does not promise.
    while (!groups_.empty())
        groups_.pop_back();
}

void TBaseGroupsList::AttachAll() {
    AssertInMainThread();
    TContactTreeUpdate update;
    TNodeTree* tree = ContactTree();
    for (const auto& g : groups_) {
        // Groups that already have a node are not attached again, so this can run after every
        // addition.
        if (!g->TreeNode())
            g->AttachToTree(nullptr);
        if (tree && g->TreeNode())
            tree->SetHeight(g->TreeNode(), kNodeHeight);
    }
}

void TBaseGroupsList::UpdateAll() {
    AssertInMainThread();
    for (const auto& g : groups_)
        g->Update();
}

void TBaseGroupsList::EnsureBuiltIn() {
    AssertInMainThread();
    // Ensure finds ids that exist already, so calling this again adds no duplicates but restores
    // these captions.
    Ensure(kGroupGeneral, QStringLiteral("Общие"));
    Ensure(kGroupNotInList, QStringLiteral("Не в списке"));
    Ensure(kGroupCommunities, QStringLiteral("Группы"));
}

// --- TUserGroup

TUserGroup::TUserGroup(qint32 id, const QString& caption) : TCaptionNodeObj(id) {
    SetCaption(caption);
}

// --- TBaseGroupsControl

void TBaseGroupsControl::ExpandAll() {
    AssertInMainThread();
    {
        TContactTreeUpdate update;
        for (int i = 0; i < groups_->Count(); ++i)
            groups_->At(i)->SetExpanded(true);
    }
    GroupsChanged();
}

void TBaseGroupsControl::CollapseAll() {
    AssertInMainThread();
    {
        TContactTreeUpdate update;
        for (int i = 0; i < groups_->Count(); ++i)
            groups_->At(i)->SetExpanded(false);
    }
    GroupsChanged();
}

void TBaseGroupsControl::NewGroupDialog() {
    AssertInMainThread();
    if (!AskGroupName)
        return;
    if (const auto name = AskGroupName(QStringLiteral("Создать новую группу"),
                                       QStringLiteral("Введите имя группы"), QString()))
        CreateGroup(*name);
}

TBaseGroup* TBaseGroupsControl::CreateGroup(const QString& caption) {
    AssertInMainThread();
    // Counts up from 0 to the first gap: with ids 0, 1 and 3 taken, the new group gets 2.
    qint32 id = 0;
    while (groups_->Find(id))
        ++id;
    TBaseGroup* group = groups_->Ensure(id, caption);
    // Gives the new group its tree node before the hook is told of it.
    groups_->AttachAll();
    GroupsChanged();
    return group;
}

void TBaseGroupsControl::RenameGroup(qint32 id) {
    AssertInMainThread();
    TBaseGroup* group = groups_->Find(id);
    if (!group || !AskGroupName)
        return;
    if (const auto name = AskGroupName(QStringLiteral("Переимновать группу"),
                                       QStringLiteral("Введите имя группы"), group->Caption())) {
        // Reached only when the dialog returned a name; cancelling changes nothing and reports
        // nothing.
        group->SetCaption(*name);
        GroupsChanged();
    }
}

void TBaseGroupsControl::RemoveGroup(qint32 id) {
    AssertInMainThread();
    if (!users_)
        return;
    TContactTreeUpdate update;
    // Copy first: moving a contact may reorder nothing here, but the hook is outside code.
    const std::vector<TUser*> users(users_->begin(), users_->end());
    for (TUser* user : users) {
        if (user->GroupID() != id)
            continue;
        if (MoveToGroup)
            MoveToGroup(user, kGroupGeneral);
        else
            user->SetGroup(kGroupGeneral);
    }
    GroupsChanged();
}
