#pragma once
// The contact tree's widget: a QTreeView over a TTreeModel that shows each node's visibility
// (hidden rows), expanded state and height, tracks the hot, focused and selected node in the
// model, and paints rows through TTreeDelegate. No widget per row.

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
    // Re-reads every node's visibility and expanded state from the model.
    void SyncAll();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
    void SyncNode(TTreeNode* node);
    void SyncChildrenOf(TTreeNode* parent, int first, int last);

    TTreeModel* tree_;
    TTreeDelegate* delegate_;
    bool syncing_ = false;
};
