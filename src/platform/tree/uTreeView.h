#pragma once
// The contact tree's widget: a QTreeView over a TTreeModel (whose rows are its visible nodes)
// that shows each node's expanded state and height, tracks the hot, focused and selected node
// in the model, and paints rows through TTreeDelegate. No widget per row.

#include <QTreeView>

class TTreeModel;
class TTreeNode;
class TTreeDelegate;

class TTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit TTreeView(TTreeModel* model, QWidget* parent = nullptr);

    TTreeModel* Tree() const { return tree_; }
    TTreeDelegate* Delegate() const { return delegate_; }
    // The rectangle of a node's row in viewport coordinates (empty when not shown).
    QRect NodeRect(const TTreeNode* node) const;
    // Re-reads every shown node's expanded state from the model.
    void SyncAll();

    // Lays out every row (when a layout is due, the view does it before it paints).
    void doItemsLayout() override;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
    void SyncNode(TTreeNode* node);
    // Every node with children under the node.
    void SyncSubtree(TTreeNode* node);
    // The nodes of these rows under parent, with their subtrees.
    void SyncRows(const QModelIndex& parent, int first, int last);
    void RestoreSelection();

    TTreeModel* tree_;
    TTreeDelegate* delegate_;
    bool syncing_ = false;
    bool modelChanging_ = false; // between the model's announcement of a reset or layout change and its end
    // A change since the last layout made the view due to lay out every row again.
    bool layoutPending_ = false;
};
