#pragma once
// The generic node tree behind the contact list: a model whose rows each carry one pointer to
// a node object (a contact, a group, a community). The objects belong to the core model; the
// tree only points at them and tells them when their node goes away. The widget half
// (TTreeView, TTreeDelegate) shows it and paints each row through its object.
//
// The view's rows are the visible nodes only: a hidden node (and everything under it) is not a
// row at all, so laying out, filtering and re-sorting cost what is shown, not the whole roster
// (a view's own hidden rows cost a persistent index each, and every layout looks at them all).

#include "core/uMainThread.h"
#include "core/uNodeTree.h"

#include <QAbstractItemModel>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TTreeModel;

// One node of the tree; made and deleted by TTreeModel only.
class TTreeNode {
public:
    TTreeNode* Parent() const { return parent_; }
    int Row() const { return row_; }
    int ChildCount() const { return int(children_.size()); }
    TTreeNode* Child(int row) const { return children_[std::size_t(row)].get(); }
    TTreeNodeObject* Object() const { return object_; }
    bool Visible() const { return visible_; }
    bool Expanded() const { return expanded_; }
    int Height() const { return height_; } // -1: the tree's default height
    int VisibleChildCount() const { return visibleChildren_; }

private:
    friend class TTreeModel;
    TTreeNode* parent_ = nullptr;
    int row_ = 0; // among all children
    TTreeNodeObject* object_ = nullptr;
    bool visible_ = true;
    bool expanded_ = false;
    int height_ = -1;
    // Kept as children come, go and change visibility: groups ask for it at every change.
    int visibleChildren_ = 0;
    std::vector<std::unique_ptr<TTreeNode>> children_;
    // The visible children in order: the rows the view was told of under this node.
    std::vector<TTreeNode*> shown_;
};

class TTreeModel : public QAbstractItemModel, public TNodeTree {
    Q_OBJECT
public:
    // Negative when a should be placed after b in descending order, positive before, 0 equal.
    using TCompare = std::function<int(TTreeNode* a, TTreeNode* b)>;

    explicit TTreeModel(QObject* parent = nullptr);
    ~TTreeModel() override;

    TTreeNode* Root() const override { return root_.get(); }

    // Adds a node carrying the object under parent (null: the root), last or first.
    TTreeNode* AddChild(TTreeNode* parent, TTreeNodeObject* object, bool asFirst = false) override;
    // Deletes the node and everything under it; their objects hear NodeDeleted, except the
    // node's own object when it asked for the deletion (notifyOwner false).
    void DeleteNode(TTreeNode* node, bool notifyOwner = true) override;
    // Deletes many nodes at once (every object under them hears NodeDeleted), with one reset
    // of the view and one pass over each parent's children.
    void DeleteNodes(const std::vector<TTreeNode*>& nodes) override;
    // Moves a node (with its children) under another parent, first or last.
    void MoveNode(TTreeNode* node, TTreeNode* newParent, bool asFirst = true) override;
    // Deletes every node.
    void Clear();

    void SetVisible(TTreeNode* node, bool visible) override;
    void SetExpanded(TTreeNode* node, bool expanded) override;
    void SetHeight(TTreeNode* node, int height) override;
    int ChildCount(const TTreeNode* node) const override;
    int VisibleChildCount(const TTreeNode* node) const override;
    int DefaultNodeHeight() const { return defaultHeight_; }
    void SetDefaultNodeHeight(int height);
    int NodeHeight(const TTreeNode* node) const;

    // Between these (they nest) the view hears nothing row by row; at the end it is told once.
    void BeginUpdate() override;
    void EndUpdate() override;
    bool Updating() const { return updateDepth_ > 0; }

    // Sorts every node's children, stable; descending: a goes before b when compare(a, b) > 0.
    // The view keeps hidden, expanded and selected rows with their nodes. A list of objects of
    // one kind (TTreeNodeObject::NodeKind) that is in order already is left as it is: compare
    // must order the objects of one kind consistently (a strict weak order).
    void Sort(const TCompare& compare, bool descending = true);
    // What a node sorts by. Within one kind a greater number goes first, then a smaller text
    // (by character codes); keys of different kinds are equal.
    struct TSortKey {
        int kind = nkOther;
        qint64 number = 0;
        QString text;
    };
    using TKeyOf = std::function<TSortKey(const TTreeNodeObject* object)>;
    // Sort with the comparison of the objects' keys, in the same order. The keys of a list are
    // taken once, before it is sorted: a long list's objects lie all over memory, and the
    // comparisons then read them side by side instead.
    void SortByKey(const TKeyOf& keyOf);

    // Asks the view to repaint this node's row only.
    void RepaintNode(TTreeNode* node) override;

    // Hot (under the mouse), focused and selected node, kept by the view.
    TTreeNode* HotNode() const { return hot_; }
    TTreeNode* FocusedNode() const { return focused_; }
    TTreeNode* SelectedNode() const { return selected_; }
    void SetHotNode(TTreeNode* node);
    void SetFocusedNode(TTreeNode* node) {
        AssertInMainThread();
        focused_ = node;
    }
    void SetSelectedNode(TTreeNode* node) {
        AssertInMainThread();
        selected_ = node;
    }

    // The node's row in the view; invalid for a node that is not shown (it, or a node above
    // it, is hidden).
    QModelIndex IndexOf(const TTreeNode* node) const;
    // Whether the node is a row of the view: it and every node above it are visible.
    bool Shown(const TTreeNode* node) const;
    TTreeNode* NodeOf(const QModelIndex& index) const;
    // The text of a row, for screen readers and the view's keyboard search (optional).
    std::function<QString(const TTreeNode*)> NodeText;
    // What a screen reader says of a row after its text (optional).
    std::function<QString(const TTreeNode*)> NodeDescription;

    // Calls fn for every node below the root, parents before children.
    void ForEachNode(const std::function<void(TTreeNode*)>& fn) const;

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;

signals:
    // Outside an update: one node's visibility, expanded state or height changed.
    void NodeVisibilityChanged(TTreeNode* node);
    void NodeExpandedChanged(TTreeNode* node);
    void NodeHeightChanged(TTreeNode* node);
    void HotNodeChanged(TTreeNode* oldNode, TTreeNode* newNode);
    // RepaintNode: the view repaints that row.
    void NodeRepaintRequested(TTreeNode* node);
    // The outermost EndUpdate after changes: the view re-reads every node's state.
    void UpdateEnded();

private:
    void StructureChanging();
    void Renumber(TTreeNode* parent, int from);
    // Where the node's row is (or would be, were it visible) among its parent's shown rows.
    static int ShownRow(const TTreeNode* node);
    // The shown rows of the node and of everything under it, made again from their children.
    static void RebuildShown(TTreeNode* node);
    // Points the persistent indexes taken before a layout change at their nodes' rows now; a
    // node no longer shown loses its index.
    void MovePersistentIndexes(const QModelIndexList& oldIndexes);
    // The view's rows after changes of visibility inside an update: a layout change that keeps
    // the persistent indexes (selection, expanded rows) of the nodes still shown.
    void ShowVisibilityChanges();
    void ForgetSubtree(TTreeNode* node, TTreeNode* except);
    void SortChildren(TTreeNode* node, const std::function<bool(TTreeNode*, TTreeNode*)>& before);
    void SortChildrenByKey(TTreeNode* node, const TKeyOf& keyOf);
    // Sorts the lists found out of order, each with sortChildren, and tells the view.
    void SortLists(const std::vector<TTreeNode*>& unsorted, const std::function<void(TTreeNode*)>& sortChildren);
    // Whether the sort would leave the node's children as they are, as far as can be told
    // without sorting (a list of one kind of object, no neighbour out of order).
    static bool InOrder(const TTreeNode* node, const std::function<bool(TTreeNode*, TTreeNode*)>& before);
    void CollectUnsorted(TTreeNode* node, const std::function<bool(TTreeNode*, TTreeNode*)>& before,
                         std::vector<TTreeNode*>& unsorted);

    std::unique_ptr<TTreeNode> root_;
    int defaultHeight_ = 18;
    int updateDepth_ = 0;
    bool resetting_ = false; // a model reset was begun inside this update
    bool changed_ = false;   // something changed inside this update
    // A node's visibility changed inside this update: the rows change at its end.
    bool visibilityChanged_ = false;
    TTreeNode* hot_ = nullptr;
    TTreeNode* focused_ = nullptr;
    TTreeNode* selected_ = nullptr;
};
