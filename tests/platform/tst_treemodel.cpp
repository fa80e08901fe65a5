// The contact tree layer: the model's nodes, visibility as hidden rows, expanded state,
// heights, sort with a callback keeping the view's state, repaint of one row, node objects
// hearing of their node's deletion; shown in an offscreen TTreeView.
#include "platform/tree/uTreeDelegate.h"
#include "platform/tree/uTreeModel.h"
#include "platform/tree/uTreeView.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <vector>

namespace {
class TObj : public TTreeNodeObject {
public:
    explicit TObj(int key) : Key(key) {}
    void Paint(QPainter* painter, const QRect& rect) override {
        ++Painted;
        painter->fillRect(rect, Qt::red);
    }
    void NodeDeleted() override { ++Deleted; }
    void ExpandedByUser(bool expanded) override { UserExpanded = expanded ? 1 : 0; }
    int Key;
    int Painted = 0;
    int Deleted = 0;
    int UserExpanded = -1;
};

int KeyOf(TTreeNode* n) {
    return static_cast<TObj*>(n->Object())->Key;
}
QList<int> Keys(TTreeNode* parent) {
    QList<int> keys;
    for (int i = 0; i < parent->ChildCount(); ++i)
        keys << KeyOf(parent->Child(i));
    return keys;
}
} // namespace

class TestTreeModel : public QObject {
    Q_OBJECT
private slots:
    void structureAndModelContract() {
        TObj g1(1), g2(2), c1(10), c2(11); // node objects outlive the tree
        TTreeModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        TTreeNode* n1 = model.AddChild(nullptr, &g1);
        TTreeNode* n2 = model.AddChild(nullptr, &g2);
        TTreeNode* k1 = model.AddChild(n1, &c1);
        TTreeNode* k2 = model.AddChild(n1, &c2, true);
        QCOMPARE(Keys(n1), (QList<int>{11, 10}));
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.NodeOf(model.index(0, 0, model.IndexOf(n1))), k2);
        QCOMPARE(model.parent(model.IndexOf(k1)), model.IndexOf(n1));
        model.MoveNode(k1, n2, true);
        QCOMPARE(Keys(n2), QList<int>{10});
        QCOMPARE(k1->Parent(), n2);
        model.DeleteNode(n1); // takes c2's node with it
        QCOMPARE(g1.Deleted, 1);
        QCOMPARE(c2.Deleted, 1);
        QCOMPARE(c1.Deleted, 0);
        model.BeginUpdate();
        model.AddChild(n2, &c2);
        model.AddChild(nullptr, &g1);
        model.EndUpdate();
        QCOMPARE(model.rowCount(), 2);
        model.Clear();
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(c1.Deleted, 1);
    }

    void sortWithCallback() {
        std::vector<std::unique_ptr<TObj>> objs;
        TObj group(100);
        TTreeModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        TTreeNode* g = model.AddChild(nullptr, &group);
        for (int k : {3, 1, 4, 1, 5, 9, 2, 6}) {
            objs.push_back(std::make_unique<TObj>(k));
            model.AddChild(g, objs.back().get());
        }
        TTreeNode* firstOne = g->Child(1);
        QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        auto byKey = [](TTreeNode* a, TTreeNode* b) { return KeyOf(a) - KeyOf(b); };
        model.Sort(byKey); // descending: larger first
        QCOMPARE(Keys(g), (QList<int>{9, 6, 5, 4, 3, 2, 1, 1}));
        QCOMPARE(g->Child(6), firstOne); // stable among equals
        QCOMPARE(g->Child(6)->Row(), 6);
        model.Sort(byKey, false);
        QCOMPARE(Keys(g), (QList<int>{1, 1, 2, 3, 4, 5, 6, 9}));
        QCOMPARE(layout.count(), 2);
        QCOMPARE(removed.count(), 0);
    }

    // The visible-children count is kept as nodes come, go, move and change visibility; it
    // must always equal a count by hand.
    void visibleChildCountFollowsEveryChange() {
        TObj o1(1), o2(2), o3(3), o4(4), o5(5);
        TTreeModel model;
        TTreeNode* g = model.AddChild(nullptr, &o1);
        TTreeNode* h = model.AddChild(nullptr, &o2);
        TTreeNode* a = model.AddChild(g, &o3);
        TTreeNode* b = model.AddChild(g, &o4);
        TTreeNode* c = model.AddChild(g, &o5, true);
        auto counted = [](TTreeNode* n) {
            int v = 0;
            for (int i = 0; i < n->ChildCount(); ++i)
                v += n->Child(i)->Visible() ? 1 : 0;
            return v;
        };
        const std::vector<std::function<void()>> steps{
            [&] { model.SetVisible(b, false); },     [&] { model.SetVisible(b, false); },
            [&] { model.MoveNode(b, h); },           [&] { model.MoveNode(a, h, false); },
            [&] { model.SetVisible(a, false); },     [&] { model.MoveNode(a, g); },
            [&] { model.SetVisible(g, false); },     [&] { model.DeleteNode(c); },
            [&] { model.DeleteNode(a); },            [&] { model.DeleteNodes({b, h}); },
            [&] { model.Clear(); }};
        for (std::size_t i = 0; i < steps.size(); ++i) {
            steps[i]();
            for (TTreeNode* n : {model.Root(), g, h})
                if (i + 2 < steps.size())
                    QVERIFY2(n->VisibleChildCount() == counted(n), qPrintable(QString::number(i)));
            if (i + 2 == steps.size()) {
                // Deleted together: b went with h, once; what stays is renumbered.
                QCOMPARE(o2.Deleted, 1);
                QCOMPARE(o4.Deleted, 1);
                QCOMPARE(model.Root()->ChildCount(), 1);
                QCOMPARE(g->Row(), 0);
                QCOMPARE(model.Root()->VisibleChildCount(), counted(model.Root()));
            }
        }
        QCOMPARE(model.Root()->VisibleChildCount(), 0);
    }

    void viewShowsVisibilityExpandedAndHeights() {
        TObj group(1), a(2), b(3), c(4), d(5);
        TTreeModel model;
        TTreeView view(&model);
        view.resize(200, 400);
        view.show();
        TTreeNode* g = model.AddChild(nullptr, &group);
        TTreeNode* na = model.AddChild(g, &a);
        TTreeNode* nb = model.AddChild(g, &b);
        TTreeNode* nc = model.AddChild(g, &c);
        model.SetExpanded(g, true);
        QVERIFY(view.isExpanded(model.IndexOf(g)));
        model.SetVisible(nb, false);
        QVERIFY(view.isRowHidden(nb->Row(), model.IndexOf(g)));
        QVERIFY(!view.isRowHidden(na->Row(), model.IndexOf(g)));
        QCOMPARE(g->VisibleChildCount(), 2);

        // Sorting moves rows; the hidden one stays hidden with its node.
        model.Sort([](TTreeNode* x, TTreeNode* y) { return KeyOf(x) - KeyOf(y); });
        QCOMPARE(Keys(g), (QList<int>{4, 3, 2}));
        QVERIFY(view.isRowHidden(nb->Row(), model.IndexOf(g)));
        QVERIFY(!view.isRowHidden(nc->Row(), model.IndexOf(g)));
        QVERIFY(!view.isRowHidden(na->Row(), model.IndexOf(g)));

        // Changes inside an update reach the view at its end.
        model.BeginUpdate();
        model.SetVisible(nb, true);
        model.SetVisible(na, false);
        TTreeNode* nd = model.AddChild(g, &d);
        model.SetVisible(nd, false);
        model.EndUpdate();
        QVERIFY(view.isExpanded(model.IndexOf(g)));
        QVERIFY(!view.isRowHidden(nb->Row(), model.IndexOf(g)));
        QVERIFY(view.isRowHidden(na->Row(), model.IndexOf(g)));
        QVERIFY(view.isRowHidden(nd->Row(), model.IndexOf(g)));

        // Heights per node, default otherwise.
        model.SetHeight(g, 18);
        model.SetDefaultNodeHeight(40);
        QApplication::processEvents();
        view.doItemsLayout();
        QCOMPARE(view.NodeRect(g).height(), 18);
        QCOMPARE(view.NodeRect(nc).height(), 40);

        // Collapsing in the view reaches the node and its object.
        view.collapse(model.IndexOf(g));
        QVERIFY(!g->Expanded());
        QCOMPARE(group.UserExpanded, 0);
        model.SetExpanded(g, true);
        QVERIFY(view.isExpanded(model.IndexOf(g)));

        // Painting goes through the node objects.
        view.viewport()->repaint();
        QVERIFY(group.Painted > 0);
        QVERIFY(c.Painted > 0);

        // Selection and focus are kept in the model.
        view.setCurrentIndex(model.IndexOf(nc));
        QCOMPARE(model.FocusedNode(), nc);
        QCOMPARE(model.SelectedNode(), nc);
        model.DeleteNode(nc);
        QVERIFY(model.FocusedNode() == nullptr || model.FocusedNode() != nc);
    }

    void repaintOneRow() {
        TObj a(1), b(2);
        TTreeModel model;
        model.AddChild(nullptr, &a);
        TTreeNode* nb = model.AddChild(nullptr, &b);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.RepaintNode(nb);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>(), model.IndexOf(nb));
        QCOMPARE(changed.at(0).at(1).value<QModelIndex>(), model.IndexOf(nb));
    }

    void hotNodeFollowsMouse() {
        TObj a(1), b(2);
        TTreeModel model;
        TTreeView view(&model);
        view.resize(200, 200);
        view.show();
        TTreeNode* na = model.AddChild(nullptr, &a);
        model.AddChild(nullptr, &b);
        QApplication::processEvents();
        QTest::mouseMove(view.viewport(), view.NodeRect(na).center());
        QCOMPARE(model.HotNode(), na);
    }

    void treeGoneObjectsForgetNodes() {
        TObj a(1);
        {
            TTreeModel model;
            model.AddChild(nullptr, &a);
        }
        QCOMPARE(a.Deleted, 1);
    }

    // Many rows sort in one layout change (timed in bench/, counted here).
    void fiveThousandRowsOneLayoutChange() {
        std::vector<std::unique_ptr<TObj>> objs;
        TTreeModel model;
        TTreeView view(&model);
        model.BeginUpdate();
        for (int i = 0; i < 5000; ++i) {
            objs.push_back(std::make_unique<TObj>((i * 7919) % 5000));
            TTreeNode* n = model.AddChild(nullptr, objs.back().get());
            model.SetVisible(n, i % 3 != 0);
        }
        model.EndUpdate();
        QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
        model.Sort([](TTreeNode* x, TTreeNode* y) { return KeyOf(x) - KeyOf(y); });
        QCOMPARE(layout.count(), 1);
        QCOMPARE(KeyOf(model.Root()->Child(0)), 4999);
        QCOMPARE(KeyOf(model.Root()->Child(4999)), 0);
        for (int row = 0; row < 5000; row += 499) {
            TTreeNode* n = model.Root()->Child(row);
            QCOMPARE(view.isRowHidden(row, QModelIndex()), !n->Visible());
        }
    }

    void delegateCustomPaintFirst() {
        TObj a(1);
        TTreeModel model;
        TTreeView view(&model);
        view.resize(100, 100);
        view.show();
        model.AddChild(nullptr, &a);
        int custom = 0;
        view.Delegate()->CustomPaint = [&](QPainter*, const QStyleOptionViewItem&, TTreeNode*) {
            ++custom;
            return true;
        };
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.doItemsLayout();
        view.viewport()->repaint();
        QVERIFY(custom > 0);
        QCOMPARE(a.Painted, 0);
    }
};

QTEST_MAIN(TestTreeModel)
#include "tst_treemodel.moc"
