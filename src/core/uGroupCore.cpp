#include "uGroupCore.h"

#include "core/uLog.h"

#include <QPainter>

namespace {
// Brackets a begin/end update of the contact tree, when there is one.
class TTreeUpdate {
public:
    TTreeUpdate() : tree_(ContactTree()) {
        if (tree_)
            tree_->BeginUpdate();
    }
    ~TTreeUpdate() {
        if (tree_)
            tree_->EndUpdate();
    }
    TTreeUpdate(const TTreeUpdate&) = delete;
    TTreeUpdate& operator=(const TTreeUpdate&) = delete;

private:
    TTreeModel* tree_;
};
} // namespace

void TCaptionNodeObj::SetCaption(const QString& caption) {
    if (caption == caption_)
        return;
    caption_ = caption;
    Repaint();
}

// --- TBaseGroup

TBaseGroup::TBaseGroup(TBaseGroupsList* owner, qint32 id) : TCaptionNodeObj(id), owner_(owner) {
    InitVisible(false);
}

int TBaseGroup::ChildCount() const {
    return TreeNode() ? TreeNode()->ChildCount() : 0;
}

void TBaseGroup::Update() {
    shownCount_ = TreeNode() ? TreeNode()->VisibleChildCount() : 0;
    SetVisible(shownCount_ > 0);
}

QString TBaseGroup::CaptionWithCounts() const {
    if (ID() < 0)
        return Caption() + QStringLiteral(" - %1").arg(ChildCount());
    return Caption() + QStringLiteral(" - %1/%2").arg(onlineCount_).arg(ChildCount());
}

void TBaseGroup::Paint(QPainter* painter, const QRect& rect) {
    const QRect mark(rect.left() + 2, rect.top() + (rect.height() - 9) / 2, 9, 9);
    painter->drawRect(mark);
    painter->drawLine(mark.left() + 2, mark.center().y(), mark.right() - 2, mark.center().y());
    if (!Expanded())
        painter->drawLine(mark.center().x(), mark.top() + 2, mark.center().x(), mark.bottom() - 2);
    QFont font = painter->font();
    if (ID() == kGroupNotInList)
        font.setItalic(true);
    else
        font.setBold(true);
    painter->setFont(font);
    painter->drawText(rect.adjusted(16, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, CaptionWithCounts());
}

// --- TBaseGroupsList

TBaseGroup* TBaseGroupsList::Find(qint32 id) const {
    for (const auto& g : groups_)
        if (g->ID() == id)
            return g.get();
    return nullptr;
}

TBaseGroup* TBaseGroupsList::Ensure(qint32 id, const QString& caption) {
    TBaseGroup* group = Find(id);
    if (!group) {
        groups_.push_back(std::make_unique<TBaseGroup>(this, id));
        group = groups_.back().get();
        if (id < 0)
            group->SetExpanded(false);
    }
    group->SetCaption(caption);
    return group;
}

void TBaseGroupsList::Clear() {
    while (!groups_.empty())
        groups_.pop_back();
}

void TBaseGroupsList::AttachAll() {
    TTreeUpdate update;
    TTreeModel* tree = ContactTree();
    for (const auto& g : groups_) {
        if (!g->TreeNode())
            g->AttachToTree(nullptr);
        if (tree && g->TreeNode())
            tree->SetHeight(g->TreeNode(), kNodeHeight);
    }
}

void TBaseGroupsList::UpdateAll() {
    for (const auto& g : groups_)
        g->Update();
}

void TBaseGroupsList::EnsureBuiltIn() {
    Ensure(kGroupGeneral, QStringLiteral("Общие"));
    Ensure(kGroupNotInList, QStringLiteral("Не в списке"));
    Ensure(kGroupCommunities, QStringLiteral("Группы"));
}

// --- TUserGroup

TUserGroup::TUserGroup(qint32 id, const QString& caption) : TCaptionNodeObj(id) {
    SetCaption(caption);
}

void TUserGroup::Paint(QPainter* painter, const QRect& rect) {
    painter->drawText(rect.adjusted(20, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, Caption());
}

// --- TBaseGroupsControl

void TBaseGroupsControl::ExpandAll() {
    {
        TTreeUpdate update;
        for (int i = 0; i < groups_->Count(); ++i)
            groups_->At(i)->SetExpanded(true);
    }
    GroupsChanged();
}

void TBaseGroupsControl::CollapseAll() {
    {
        TTreeUpdate update;
        for (int i = 0; i < groups_->Count(); ++i)
            groups_->At(i)->SetExpanded(false);
    }
    GroupsChanged();
}

void TBaseGroupsControl::NewGroupDialog() {
    if (!AskGroupName)
        return;
    if (const auto name = AskGroupName(QStringLiteral("Создать новую группу"),
                                       QStringLiteral("Введите имя группы"), QString()))
        CreateGroup(*name);
}

TBaseGroup* TBaseGroupsControl::CreateGroup(const QString& caption) {
    qint32 id = 0;
    while (groups_->Find(id))
        ++id;
    TBaseGroup* group = groups_->Ensure(id, caption);
    groups_->AttachAll();
    GroupsChanged();
    return group;
}

void TBaseGroupsControl::RenameGroup(qint32 id) {
    TBaseGroup* group = groups_->Find(id);
    if (!group || !AskGroupName)
        return;
    if (const auto name = AskGroupName(QStringLiteral("Переимновать группу"),
                                       QStringLiteral("Введите имя группы"), group->Caption())) {
        group->SetCaption(*name);
        GroupsChanged();
    }
}

void TBaseGroupsControl::RemoveGroup(qint32 id) {
    if (!users_)
        return;
    TTreeUpdate update;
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
