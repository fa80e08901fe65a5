// The contact tree layer: the model's nodes, visibility (the view's rows are the visible nodes),
// expanded state, heights, sort with a callback keeping the view's state, repaint of one row,
// node objects hearing of their node's deletion; shown in an offscreen TTreeView.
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
// Stands in for a contact or group: it counts the calls the tree makes to it, so a test can tell
// which nodes were painted, deleted or toggled. The test owns it and a node keeps only a pointer,
// so it has to live until its node is gone.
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
    // -1 means no call came yet; 0 is a collapse and 1 an expansion, so a call with false can be
    // told from no call.
    int UserExpanded = -1;
};

// The cast is unchecked: it holds only for nodes added with a TObj. The helpers below ask it about
// children and never about the root they start from.
int KeyOf(TTreeNode* n) {
    return static_cast<TObj*>(n->Object())->Key;
}
// Reads the nodes' own child lists, so hidden nodes are included, unlike Rows, which sees only
// what the model offers to a view.
QList<int> Keys(TTreeNode* parent) {
    QList<int> keys;
    for (int i = 0; i < parent->ChildCount(); ++i)
        keys << KeyOf(parent->Child(i));
    return keys;
}

// Whether the view shows the node as a row with an area.
bool RowShown(const TTreeView& view, const TTreeModel& model, const TTreeNode* node) {
    // Both conditions count: a hidden node has no valid index, while a node under a collapsed
    // parent can have one and still take up no area in the view.
    const QModelIndex index = model.IndexOf(node);
    return index.isValid() && !view.visualRect(index).isEmpty();
}

// The model's rows under a parent index, as keys, depth first ("key(children)").
QString Rows(const TTreeModel& model, const QModelIndex& parent = QModelIndex()) {
    // A group 100 with rows 3 and 5 followed by an empty group 101 gives "100(3 5) 101". It goes
    // only through rowCount, index and NodeOf, the way a view would.
    QStringList out;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        const QString below = Rows(model, index);
        out << QString::number(KeyOf(model.NodeOf(index))) + (below.isEmpty() ? QString() : u'(' + below + u')');
    }
    return out.join(u' ');
}

// What the rows must be: the visible nodes, under visible parents only.
QString Expected(const TTreeNode* parent) {
    // Writes the same notation as Rows but from the nodes and their flags, so the two strings can
    // be compared directly. A hidden node is skipped before the recursion, which drops its whole
    // subtree even if the children are themselves visible.
    QStringList out;
    for (int i = 0; i < parent->ChildCount(); ++i) {
        const TTreeNode* n = parent->Child(i);
        if (!n->Visible())
            continue;
        const QString below = Expected(n);
        // The const_cast is there because KeyOf takes a non-const pointer; the node is only read.
        out << QString::number(KeyOf(const_cast<TTreeNode*>(n))) + (below.isEmpty() ? QString() : u'(' + below + u')');
    }
    return out.join(u' ');
}
} // namespace

// Each test builds its own model. The node objects are declared before the model and the view
// after it, so destruction runs view, model, objects: the model still calls NodeDeleted on its
// objects while it is being destroyed.
class TestTreeModel : public QObject {
    Q_OBJECT
private slots:
    void structureAndModelContract() {
        TObj g1(1), g2(2), c1(10), c2(11); // node objects outlive the tree
        TTreeModel model;
        // Attached while the model is still empty, so it follows every later insertion, move and
        // removal and fails the test when a signal does not match the rows.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        TTreeNode* n1 = model.AddChild(nullptr, &g1);
        TTreeNode* n2 = model.AddChild(nullptr, &g2);
        TTreeNode* k1 = model.AddChild(n1, &c1);
        // The last argument puts the new node first among its siblings, hence 11 before 10 and k2
        // at row 0.
        TTreeNode* k2 = model.AddChild(n1, &c2, true);
        QCOMPARE(Keys(n1), (QList<int>{11, 10}));
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.NodeOf(model.index(0, 0, model.IndexOf(n1))), k2);
        QCOMPARE(model.parent(model.IndexOf(k1)), model.IndexOf(n1));
        // Takes c1's node out of n1 before n1 is deleted; that is why c1 hears nothing of that
        // deletion while c2 does.
        model.MoveNode(k1, n2, true);
        QCOMPARE(Keys(n2), QList<int>{10});
        QCOMPARE(k1->Parent(), n2);
        model.DeleteNode(n1); // takes c2's node with it
        QCOMPARE(g1.Deleted, 1);
        QCOMPARE(c2.Deleted, 1);
        QCOMPARE(c1.Deleted, 0);
        model.BeginUpdate();
        // c2 and g1 lost their nodes above, and the same objects may be given to new ones.
        model.AddChild(n2, &c2);
        model.AddChild(nullptr, &g1);
        model.EndUpdate();
        QCOMPARE(model.rowCount(), 2);
        model.Clear();
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(c1.Deleted, 1);
    }

    void sortWithCallback() {
        // Held by pointer because nodes keep the objects' addresses: a vector of plain TObj would
        // move them as it grows.
        std::vector<std::unique_ptr<TObj>> objs;
        TObj group(100);
        TTreeModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        TTreeNode* g = model.AddChild(nullptr, &group);
        for (int k : {3, 1, 4, 1, 5, 9, 2, 6}) {
            objs.push_back(std::make_unique<TObj>(k));
            model.AddChild(g, objs.back().get());
        }
        // The earlier of the two nodes with key 1. After the descending sort it must be at row 6
        // with the other at row 7, which shows that equal nodes keep their order.
        TTreeNode* firstOne = g->Child(1);
        QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        // Negative, zero or positive as in a usual comparison; the direction is chosen by Sort's
        // second argument and not by the callback.
        auto byKey = [](TTreeNode* a, TTreeNode* b) { return KeyOf(a) - KeyOf(b); };
        model.Sort(byKey); // descending: larger first
        QCOMPARE(Keys(g), (QList<int>{9, 6, 5, 4, 3, 2, 1, 1}));
        QCOMPARE(g->Child(6), firstOne); // stable among equals
        QCOMPARE(g->Child(6)->Row(), 6);
        model.Sort(byKey, false);
        QCOMPARE(Keys(g), (QList<int>{1, 1, 2, 3, 4, 5, 6, 9}));
        QCOMPARE(layout.count(), 2);
        // Sorting has to go through a layout change: rows removed and inserted again would lose
        // their expanded and selected state in a view.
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
        // The steps build on each other. Hiding b twice must count once, and b and a are later
        // moved while hidden, which must not raise the new parent's count. After step 3, for
        // example, g has one visible child (c) and h has one (a), with b hidden beside it.
        const std::vector<std::function<void()>> steps{
            [&] { model.SetVisible(b, false); },     [&] { model.SetVisible(b, false); },
            [&] { model.MoveNode(b, h); },           [&] { model.MoveNode(a, h, false); },
            [&] { model.SetVisible(a, false); },     [&] { model.MoveNode(a, g); },
            [&] { model.SetVisible(g, false); },     [&] { model.DeleteNode(c); },
            [&] { model.DeleteNode(a); },            [&] { model.DeleteNodes({b, h}); },
            [&] { model.Clear(); }};
        for (std::size_t i = 0; i < steps.size(); ++i) {
            steps[i]();
            // The list only copies pointers; the condition below keeps g and h from being read
            // from the tenth step on, when h has been deleted.
            for (TTreeNode* n : {model.Root(), g, h})
                if (i + 2 < steps.size())
                    QVERIFY2(n->VisibleChildCount() == counted(n), qPrintable(QString::number(i)));
            // True once, at i = 9 of 11, right after DeleteNodes got both b and its parent h. Only
            // g is left by then, so only g and the root may be read.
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
        QVERIFY(!RowShown(view, model, nb));
        QVERIFY(RowShown(view, model, na));
        QCOMPARE(g->VisibleChildCount(), 2);

        // Sorting moves rows; the hidden one stays hidden with its node.
        model.Sort([](TTreeNode* x, TTreeNode* y) { return KeyOf(x) - KeyOf(y); });
        // The hidden node 3 keeps its place in the middle of the child list though it has no row.
        QCOMPARE(Keys(g), (QList<int>{4, 3, 2}));
        QVERIFY(!RowShown(view, model, nb));
        QVERIFY(RowShown(view, model, nc));
        QVERIFY(RowShown(view, model, na));
        QVERIFY(view.visualRect(model.IndexOf(nc)).top() < view.visualRect(model.IndexOf(na)).top());

        // Changes inside an update reach the view at its end.
        model.BeginUpdate();
        model.SetVisible(nb, true);
        model.SetVisible(na, false);
        // Added and hidden within one update, so it must not show up as a row when the update
        // ends.
        TTreeNode* nd = model.AddChild(g, &d);
        model.SetVisible(nd, false);
        model.EndUpdate();
        QVERIFY(view.isExpanded(model.IndexOf(g)));
        QVERIFY(RowShown(view, model, nb));
        QVERIFY(!RowShown(view, model, na));
        QVERIFY(!RowShown(view, model, nd));

        // Heights per node, default otherwise.
        model.SetHeight(g, 18);
        // Applies to nodes without a height of their own: g keeps its 18 while nc gets 40.
        model.SetDefaultNodeHeight(40);
        QApplication::processEvents();
        // Lays the rows out now, so that the rectangles below are measured with the new heights.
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
        // Making an index current in the view also selects it, so both the focused and the
        // selected node follow from one call.
        QCOMPARE(model.FocusedNode(), nc);
        QCOMPARE(model.SelectedNode(), nc);
        model.DeleteNode(nc);
        // nc points to a deleted node here and is only compared, never read. The focus may be
        // empty or have passed to another node.
        QVERIFY(model.FocusedNode() == nullptr || model.FocusedNode() != nc);
    }

    void repaintOneRow() {
        TObj a(1), b(2), c(3);
        TTreeModel model;
        TTreeNode* na = model.AddChild(nullptr, &a);
        TTreeNode* nb = model.AddChild(nullptr, &b);
        model.AddChild(nullptr, &c);
        // No view exists yet: the request is a signal of the model that carries the node, and the
        // view made below acts on it.
        QSignalSpy asked(&model, &TTreeModel::NodeRepaintRequested);
        model.RepaintNode(nb);
        QCOMPARE(asked.count(), 1);
        QCOMPARE(asked.at(0).at(0).value<TTreeNode*>(), nb);

        // The view repaints that row only, the first row too (a change of the first row's
        // data would make the view repaint everything).
        TTreeView view(&model);
        view.resize(200, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QList<TTreeNode*> painted;
        // Returning true tells the delegate that the row is done, so this records which rows are
        // painted without drawing them.
        view.Delegate()->CustomPaint = [&](QPainter*, const QStyleOptionViewItem&, TTreeNode* node) {
            painted << node;
            return true;
        };
        for (TTreeNode* node : {na, nb}) {
            QTRY_VERIFY(!view.viewport()->visibleRegion().isEmpty());
            // Lets paints that are already pending happen before the list is cleared; otherwise
            // they would be taken for the answer to RepaintNode.
            QCoreApplication::processEvents();
            painted.clear();
            model.RepaintNode(node);
            QTRY_VERIFY(!painted.isEmpty());
            // The wait above ends at the first paint. This gives further ones the chance to
            // arrive, so a second row, or the same row painted twice, fails the comparison.
            QCoreApplication::processEvents();
            QCOMPARE(painted, QList<TTreeNode*>{node});
        }
    }

    // Repainting rows while a layout is due does not lay out every row once per repaint (a burst
    // of presence changes each shows or hides a row and repaints it): one layout at the end.
    void repaintsWhileALayoutIsDueLayOutOnce() {
        // Counts through the virtual doItemsLayout, so layouts started inside Qt are counted as
        // well as direct calls.
        struct TCountingView : TTreeView {
            using TTreeView::TTreeView;
            int layouts = 0;
            void doItemsLayout() override {
                ++layouts;
                TTreeView::doItemsLayout();
            }
        };
        std::vector<std::unique_ptr<TObj>> objs;
        TTreeModel model;
        TCountingView view(&model);
        view.resize(200, 300);
        view.show();
        std::vector<TTreeNode*> nodes;
        for (int i = 0; i < 2000; ++i) {
            objs.push_back(std::make_unique<TObj>(i));
            nodes.push_back(model.AddChild(nullptr, objs.back().get()));
        }
        // Finishes the layout caused by the 2000 insertions before the counter is set to zero, so
        // that only the burst below is counted.
        QApplication::processEvents();
        view.viewport()->repaint();
        view.layouts = 0;
        for (int i = 0; i < 20; ++i) {
            // Picks rows spread over the whole list: 0, 97, 194 and so on up to 19 * 97 = 1843,
            // within the 2000.
            TTreeNode* n = nodes[std::size_t(i * 97)];
            model.SetVisible(n, i % 2 == 0 ? false : !n->Visible());
            model.RepaintNode(n);
            model.RepaintNode(nodes[std::size_t(i)]);
        }
        QCOMPARE(view.layouts, 0);
        QApplication::processEvents();
        view.viewport()->repaint();
        QCOMPARE(view.layouts, 1);
    }

    void hotNodeFollowsMouse() {
        TObj a(1), b(2);
        TTreeModel model;
        TTreeView view(&model);
        view.resize(200, 200);
        view.show();
        TTreeNode* na = model.AddChild(nullptr, &a);
        model.AddChild(nullptr, &b);
        // The rows must be laid out before NodeRect can give a point to move the mouse to.
        QApplication::processEvents();
        QTest::mouseMove(view.viewport(), view.NodeRect(na).center());
        QCOMPARE(model.HotNode(), na);
    }

    void treeGoneObjectsForgetNodes() {
        TObj a(1);
        {
            // The model ends with this block while the object lives on, so its counter can still
            // be read afterwards.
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
            // 7919 and 5000 have no common factor, so the keys are a shuffled 0 to 4999 with each
            // value once: 0, 2919, 838 and so on. That is why the ends of the sorted list are
            // known exactly.
            objs.push_back(std::make_unique<TObj>((i * 7919) % 5000));
            TTreeNode* n = model.AddChild(nullptr, objs.back().get());
            // Every third node is hidden, 1667 of the 5000, so the sort has to handle nodes with
            // and without rows.
            model.SetVisible(n, i % 3 != 0);
        }
        model.EndUpdate();
        // Made after the update has ended, so the filling does not add to the count.
        QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
        model.Sort([](TTreeNode* x, TTreeNode* y) { return KeyOf(x) - KeyOf(y); });
        QCOMPARE(layout.count(), 1);
        QCOMPARE(KeyOf(model.Root()->Child(0)), 4999);
        QCOMPARE(KeyOf(model.Root()->Child(4999)), 0);
        for (int row = 0; row < 5000; row += 499) {
            TTreeNode* n = model.Root()->Child(row);
            QCOMPARE(model.IndexOf(n).isValid(), n->Visible());
        }
        QCOMPARE(model.rowCount(), model.Root()->VisibleChildCount());
    }

    // The view's rows are the visible nodes under visible parents, whatever happens to them,
    // inside updates or not; the model tester checks every signal against the rows it saw.
    void rowsAreTheVisibleNodes() {
        std::vector<std::unique_ptr<TObj>> objs;
        auto obj = [&](int key) {
            objs.push_back(std::make_unique<TObj>(key));
            return objs.back().get();
        };
        TTreeModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        TTreeView view(&model);
        view.resize(200, 600);
        view.show();
        std::vector<TTreeNode*> groups, leaves;
        for (int g = 0; g < 3; ++g) {
            groups.push_back(model.AddChild(nullptr, obj(100 + g)));
            model.SetExpanded(groups.back(), true);
        }
        quint32 seed = 12345;
        auto next = [&seed](int n) {
            // A small generator with a fixed seed, so a failing run can be repeated. The unsigned
            // arithmetic wraps by design, and the shift drops the low bits, which repeat soonest
            // in such a generator. n must be above zero because it divides.
            seed = seed * 1103515245u + 12345u;
            return int((seed >> 8) % quint32(n));
        };
        int key = 0;
        for (int step = 0; step < 400; ++step) {
            // In each block of 50 steps the first 25 change the model directly and the other 25
            // lie inside one update. With 400 steps the last one, 399, closes the last update, so
            // none is open after the loop.
            const bool inUpdate = step % 50 >= 25;
            if (inUpdate && step % 50 == 25)
                model.BeginUpdate();
            // Without leaves the draw can only be 0, which adds one; the cases that pick a leaf
            // would otherwise call next(0) and divide by zero.
            switch (next(leaves.empty() ? 1 : 7)) {
            case 0:
                leaves.push_back(model.AddChild(groups[std::size_t(next(3))], obj(key++), next(2) == 0));
                break;
            case 1:
            case 2: {
                TTreeNode* n = leaves[std::size_t(next(int(leaves.size())))];
                model.SetVisible(n, !n->Visible());
                break;
            }
            case 3:
                // The target is drawn without regard to the present parent, so moves within the
                // same group are covered too.
                model.MoveNode(leaves[std::size_t(next(int(leaves.size())))], groups[std::size_t(next(3))],
                               next(2) == 0);
                break;
            case 4: {
                TTreeNode* g = groups[std::size_t(next(3))];
                model.SetVisible(g, !g->Visible());
                break;
            }
            case 5:
                // Comparing by key modulo 7 makes many nodes equal, so sorting meets ties as well
                // as real moves.
                model.Sort([](TTreeNode* x, TTreeNode* y) { return KeyOf(x) % 7 - KeyOf(y) % 7; });
                break;
            default: {
                const std::size_t i = std::size_t(next(int(leaves.size())));
                model.DeleteNode(leaves[i]);
                // The pointer leaves the list together with its node, since later steps and the
                // checks below read every entry.
                leaves.erase(leaves.begin() + std::ptrdiff_t(i));
                break;
            }
            }
            if (inUpdate && step % 50 == 49)
                model.EndUpdate();
            // During an update the rows may lag behind the nodes, so the two are compared only
            // when none is open.
            if (!model.Updating()) {
                QCOMPARE(Rows(model), Expected(model.Root()));
                for (TTreeNode* n : leaves)
                    QCOMPARE(model.IndexOf(n).isValid(), n->Visible() && n->Parent()->Visible());
            }
        }
        // A leaf has an area only if its group is expanded, so this also checks that groups hidden
        // and shown again have stayed open.
        QApplication::processEvents();
        for (TTreeNode* n : leaves)
            QCOMPARE(RowShown(view, model, n), n->Visible() && n->Parent()->Visible());
    }

    // A selected row hidden by a change of visibility is selected again when it shows again.
    void selectionSurvivesHiding() {
        TObj group(1), a(2), b(3);
        TTreeModel model;
        TTreeView view(&model);
        view.show();
        TTreeNode* g = model.AddChild(nullptr, &group);
        TTreeNode* na = model.AddChild(g, &a);
        model.AddChild(g, &b);
        model.SetExpanded(g, true);
        view.setCurrentIndex(model.IndexOf(na));
        QCOMPARE(model.SelectedNode(), na);
        model.BeginUpdate();
        model.SetVisible(na, false);
        model.EndUpdate();
        QVERIFY(!model.IndexOf(na).isValid());
        // The selection is kept by node and not by index, so it outlasts the time in which the
        // node has no row.
        QCOMPARE(model.SelectedNode(), na);
        model.BeginUpdate();
        model.SetVisible(na, true);
        model.EndUpdate();
        QVERIFY(view.selectionModel()->isSelected(model.IndexOf(na)));
        QCOMPARE(view.currentIndex(), model.IndexOf(na));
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
        // CustomPaint is asked first, and its true result keeps the node object's own Paint from
        // being called.
        QCOMPARE(a.Painted, 0);
    }
};

QTEST_MAIN(TestTreeModel)
#include "tst_treemodel.moc"
