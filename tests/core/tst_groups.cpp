// Contact groups on a contact tree: built-in groups, id reuse, counts in the caption,
// visibility by shown children, remove and rename commands.
#include "core/uGroupCore.h"
#include "platform/tree/uTreeModel.h"
#include "settings/uOptions.h"

#include <QSignalSpy>
#include <QTest>

namespace {
// A small world for one test: it points the global tree and user list at its own members and takes
// them back on destruction. Two of them must not be alive at once, as the second would replace the
// first one's globals.
struct TWorld {
    TTreeModel tree;
    TUserList all;
    TBaseGroupsList groups;
    TWorld() {
        SetOptions(nullptr); // ShowOffline default: offline friends hidden
        SetContactTree(&tree);
        SetAllUsers(&all);
        // The hooks are global, so any set by an earlier test are cleared here.
        UserHooks() = TUserHooks();
        // The groups have to exist before AttachAll can give them their tree nodes.
        groups.EnsureBuiltIn();
        groups.AttachAll();
    }
    ~TWorld() {
        // Users and groups are released while the tree and the global pointers are still in place;
        // the members themselves are destroyed after this body.
        all.ReleaseAll();
        groups.Clear();
        SetAllUsers(nullptr);
        SetContactTree(nullptr);
    }
    // What the controller's placing does, reduced to the tree and the counts.
    TUser* Place(qint32 id, qint32 group, bool online) {
        TUser* u = GetOrCreateUser(id);
        u->SetGroup(group);
        u->SetOnline(online);
        // The group must exist already, as the result of Find is used without a check.
        TBaseGroup* g = groups.Find(group);
        u->AttachToTree(g->TreeNode());
        // The group is told about the online contact by hand, and Update comes last so that it
        // works with the new count and the attached node.
        if (online)
            g->ContactCameOnline();
        g->Update();
        return u;
    }
};
} // namespace

class TestGroups : public QObject {
    Q_OBJECT
private slots:
    void builtIns() {
        TWorld w;
        QCOMPARE(w.groups.Count(), 3);
        QCOMPARE(w.groups.At(0)->Caption(), QStringLiteral("Общие"));
        // The built-in ids are 0, -1 and -2 in this order; the tests below find the groups by
        // these numbers.
        QCOMPARE(w.groups.At(1)->ID(), -1);
        QCOMPARE(w.groups.At(2)->Caption(), QStringLiteral("Группы"));
        QVERIFY(w.groups.At(0)->Expanded());
        QVERIFY(!w.groups.At(1)->Expanded());
        QVERIFY(!w.groups.At(2)->Expanded());
        for (int i = 0; i < 3; ++i) {
            QVERIFY(!w.groups.At(i)->Visible()); // empty groups are hidden
            QCOMPARE(w.tree.NodeHeight(w.groups.At(i)->TreeNode()), 18);
        }
        // Ensure keeps an existing group and takes the caption.
        QCOMPARE(w.groups.Ensure(0, QStringLiteral("Друзья")), w.groups.At(0));
        // Same object, new caption: contacts and nodes that refer to the group stay valid when its
        // name arrives again.
        QCOMPARE(w.groups.At(0)->Caption(), QStringLiteral("Друзья"));
        // A new group's first state follows the sign of its id: -5 starts collapsed, 5 starts
        // expanded.
        QVERIFY(!w.groups.Ensure(-5, QStringLiteral("x"))->Expanded());
        QVERIFY(w.groups.Ensure(5, QStringLiteral("y"))->Expanded());
    }

    void newGroupIdIsSmallestFree() {
        TWorld w;
        w.groups.Ensure(1, QStringLiteral("a"));
        w.groups.Ensure(2, QStringLiteral("b"));
        w.groups.Ensure(4, QStringLiteral("c"));
        TBaseGroupsControl control(&w.groups, &w.all);
        TBaseGroup* g = control.CreateGroup(QStringLiteral("new"));
        // With 1, 2 and 4 taken, the gap at 3 is filled first; the next group then finds 1 to 4 in
        // use and gets 5.
        QCOMPARE(g->ID(), 3);
        QVERIFY(g->TreeNode() != nullptr);
        QCOMPARE(control.CreateGroup(QStringLiteral("next"))->ID(), 5);
    }

    void newGroupDialogUsesNameAsTyped() {
        TWorld w;
        TBaseGroupsControl control(&w.groups, &w.all);
        QStringList asked;
        // The callback stands in for the dialog. It records its arguments, and the optional it
        // returns tells a typed name from a cancelled dialog.
        control.AskGroupName = [&](const QString& caption, const QString& prompt, const QString& text) {
            asked << caption << prompt << text;
            return std::optional<QString>(QStringLiteral("  Работа "));
        };
        control.NewGroupDialog();
        QCOMPARE(asked, (QStringList{"Создать новую группу", "Введите имя группы", ""}));
        // The spaces around the name are kept. The id is 1 because the built-in groups use zero
        // and negative ids.
        QCOMPARE(w.groups.Find(1)->Caption(), QStringLiteral("  Работа "));
        control.AskGroupName = [](const QString&, const QString&, const QString&) {
            return std::optional<QString>();
        };
        control.NewGroupDialog();
        // An empty optional means cancelled, so the next free id, 2, must still be unused.
        QVERIFY(w.groups.Find(2) == nullptr);
    }

    void countsAndVisibility() {
        TWorld w;
        TUser* on = w.Place(1, 0, true);
        TUser* off = w.Place(2, 0, false);
        TBaseGroup* general = w.groups.Find(0);
        QVERIFY(on->Visible());
        QVERIFY(!off->Visible());
        QVERIFY(general->Visible());
        QCOMPARE(general->ShownCount(), 1);
        // The caption reads online/total: one of the two contacts is online. The hidden offline
        // contact counts in the total but not in ShownCount.
        QCOMPARE(general->CaptionWithCounts(), QStringLiteral("Общие - 1/2"));

        // Only hidden contacts left: the group hides, its counts still include them.
        on->SetOnline(false);
        // Changing the contact does not stand in for telling the group: this call lowers the
        // online count, and Update then renews the visibility.
        general->ContactWentOffline();
        general->Update();
        QVERIFY(!general->Visible());
        QCOMPARE(general->CaptionWithCounts(), QStringLiteral("Общие - 0/2"));

        TBaseGroup* notInList = w.groups.Find(-1);
        w.Place(3, -1, false);
        w.Place(4, -1, true);
        QVERIFY(notInList->Visible());
        // This group shows its total alone, although one of its two contacts is online.
        QCOMPARE(notInList->CaptionWithCounts(), QStringLiteral("Не в списке - 2"));
    }

    void removeGroupMovesContactsAndKeepsId() {
        TWorld w;
        w.groups.Ensure(1, QStringLiteral("Работа"));
        w.groups.AttachAll();
        TUser* a = w.Place(10, 1, true);
        TUser* b = w.Place(11, 1, false);
        TUser* other = w.Place(12, 0, true);
        TBaseGroupsControl control(&w.groups, &w.all);
        QList<qint32> moved;
        // RemoveGroup leaves the actual move to this callback, which therefore has to change the
        // contact's group itself.
        control.MoveToGroup = [&](TUser* u, qint32 group) {
            QVERIFY(w.tree.Updating()); // inside one update of the tree
            moved << u->ID();
            u->SetGroup(group);
        };
        control.RemoveGroup(1);
        // The two contacts of group 1 are handed over in list order; contact 12, already in group
        // 0, is not touched.
        QCOMPARE(moved, (QList<qint32>{10, 11}));
        QCOMPARE(a->GroupID(), 0);
        QCOMPARE(b->GroupID(), 0);
        QCOMPARE(other->GroupID(), 0);
        QVERIFY(w.groups.Find(1) != nullptr);
        // The emptied group stays in the list and keeps id 1 in use, so the new group gets 2.
        QCOMPARE(control.CreateGroup(QStringLiteral("new"))->ID(), 2);
    }

    void renameRepaintsOnlyOnChange() {
        TWorld w;
        w.Place(1, 0, true);
        TBaseGroupsControl control(&w.groups, &w.all);
        QSignalSpy repaints(&w.tree, &TTreeModel::NodeRepaintRequested);
        QString answer = QStringLiteral("Общие");
        QString prefilled;
        control.AskGroupName = [&](const QString& caption, const QString&, const QString& text) {
            prefilled = text;
            // On failure QCOMPARE returns without a value, which a function returning an optional
            // does not allow. The inner lambda returns nothing, so the macro compiles there.
            [&] { QCOMPARE(caption, QStringLiteral("Переимновать группу")); }();
            return std::optional<QString>(answer);
        };
        control.RenameGroup(0);
        QCOMPARE(prefilled, QStringLiteral("Общие"));
        // The answer equals the present caption, so nothing is repainted; the later answer "Все"
        // differs and brings one repaint.
        QCOMPARE(repaints.count(), 0);
        answer = QStringLiteral("Все");
        control.RenameGroup(0);
        QCOMPARE(repaints.count(), 1);
        QCOMPARE(w.groups.Find(0)->Caption(), QStringLiteral("Все"));
        control.RenameGroup(77); // no such group: nothing asked
        QCOMPARE(repaints.count(), 1);
    }

    void expandCollapseAll() {
        TWorld w;
        TBaseGroupsControl control(&w.groups, &w.all);
        // The groups are empty and hidden here, yet their nodes must take the new state too.
        control.ExpandAll();
        for (int i = 0; i < w.groups.Count(); ++i)
            QVERIFY(w.groups.At(i)->TreeNode()->Expanded());
        control.CollapseAll();
        for (int i = 0; i < w.groups.Count(); ++i) {
            // The state is held both in the group and in its node, and the two must agree.
            QVERIFY(!w.groups.At(i)->Expanded());
            QVERIFY(!w.groups.At(i)->TreeNode()->Expanded());
        }
    }

    void communities() {
        TWorld w;
        // Both communities are declared after the world, so they are destroyed while its tree
        // still exists.
        TUserGroup own(kTaqCommunityId, kTaqCommunityCaption);
        TUserGroup other(5, QStringLiteral("Клуб"));
        QVERIFY(own.IsOwnCommunity());
        QCOMPARE(own.IconIndex(), 44);
        QCOMPARE(other.IconIndex(), 45);
        own.AttachToTree(w.groups.Find(-2)->TreeNode());
        w.groups.Find(-2)->Update();
        QVERIFY(w.groups.Find(-2)->Visible());
        // The count is 1 because the second community was never attached under this group's node.
        QCOMPARE(w.groups.Find(-2)->CaptionWithCounts(), QStringLiteral("Группы - 1"));
    }

    // A released group deletes its node; the contacts under it lose theirs without dangling.
    void releasingGroupsLeavesNoDanglingNodes() {
        TWorld w;
        TUser* u = w.Place(1, 0, true);
        QVERIFY(u->TreeNode() != nullptr);
        w.groups.Clear();
        // The contact's node was a child of the group's node and went with it, so the contact must
        // have dropped its pointer.
        QVERIFY(u->TreeNode() == nullptr);
        QCOMPARE(w.tree.rowCount(), 0);
        // Both calls must do no harm to a contact that has no node; that is the state every
        // contact is in after Clear.
        u->Repaint();
        u->SetVisible(false);
    }
};

QTEST_GUILESS_MAIN(TestGroups)
#include "tst_groups.moc"
