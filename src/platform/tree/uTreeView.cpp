#include "uTreeView.h"

#include "platform/tree/uTreeDelegate.h"
#include "platform/tree/uTreeModel.h"

#include <QMouseEvent>

TTreeView::TTreeView(TTreeModel* model, QWidget* parent) : QTreeView(parent), tree_(model) {
    setModel(model);
    delegate_ = new TTreeDelegate(model, this);
    setItemDelegate(delegate_);
    setHeaderHidden(true);
    setUniformRowHeights(false);
    setMouseTracking(true);
    setRootIsDecorated(false);
    setExpandsOnDoubleClick(false);
    setSelectionMode(QAbstractItemView::SingleSelection);

    connect(model, &TTreeModel::NodeVisibilityChanged, this, [this](TTreeNode* node) { SyncNode(node); });
    connect(model, &TTreeModel::NodeExpandedChanged, this, [this](TTreeNode* node) { SyncNode(node); });
    connect(model, &TTreeModel::NodeHeightChanged, this,
            [this](TTreeNode*) { scheduleDelayedItemsLayout(); });
    connect(model, &TTreeModel::UpdateEnded, this, [this] {
        SyncAll();
        scheduleDelayedItemsLayout();
    });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { SyncAll(); });
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent, int first, int last) {
                TTreeNode* p = parent.isValid() ? tree_->NodeOf(parent) : tree_->Root();
                SyncChildrenOf(p, first, last);
                if (parent.isValid())
                    SyncNode(p); // a parent gaining its first child can be expanded now
            });
    connect(model, &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int, int, const QModelIndex& dest, int) {
                TTreeNode* p = dest.isValid() ? tree_->NodeOf(dest) : tree_->Root();
                // A moved row sits first or last under its new parent.
                SyncChildrenOf(p, 0, 0);
                SyncChildrenOf(p, p->ChildCount() - 1, p->ChildCount() - 1);
                if (dest.isValid())
                    SyncNode(p);
            });
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (syncing_)
            return;
        TTreeNode* node = tree_->NodeOf(index);
        if (node && !node->Expanded()) {
            tree_->SetExpanded(node, true);
            if (node->Object())
                node->Object()->ExpandedByUser(true);
        }
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        if (syncing_)
            return;
        TTreeNode* node = tree_->NodeOf(index);
        if (node && node->Expanded()) {
            tree_->SetExpanded(node, false);
            if (node->Object())
                node->Object()->ExpandedByUser(false);
        }
    });
    connect(model, &TTreeModel::NodeRepaintRequested, this,
            [this](TTreeNode* node) { viewport()->update(NodeRect(node)); });
    connect(model, &TTreeModel::HotNodeChanged, this, [this](TTreeNode* oldNode, TTreeNode* newNode) {
        for (TTreeNode* n : {oldNode, newNode})
            if (n)
                update(tree_->IndexOf(n));
    });
    SyncAll();
}

void TTreeView::SyncNode(TTreeNode* node) {
    if (!node || node == tree_->Root())
        return;
    const QModelIndex index = tree_->IndexOf(node);
    syncing_ = true;
    if (isRowHidden(node->Row(), index.parent()) == node->Visible())
        setRowHidden(node->Row(), index.parent(), !node->Visible());
    if (node->ChildCount() > 0 && isExpanded(index) != node->Expanded())
        setExpanded(index, node->Expanded());
    syncing_ = false;
}

void TTreeView::SyncChildrenOf(TTreeNode* parent, int first, int last) {
    for (int row = first; row <= last && row < parent->ChildCount(); ++row) {
        TTreeNode* child = parent->Child(row);
        SyncNode(child);
        SyncChildrenOf(child, 0, child->ChildCount() - 1);
    }
}

void TTreeView::SyncAll() {
    SyncChildrenOf(tree_->Root(), 0, tree_->Root()->ChildCount() - 1);
}

QRect TTreeView::NodeRect(const TTreeNode* node) const {
    if (!node)
        return QRect();
    return visualRect(tree_->IndexOf(node));
}

void TTreeView::mouseMoveEvent(QMouseEvent* event) {
    tree_->SetHotNode(tree_->NodeOf(indexAt(event->position().toPoint())));
    QTreeView::mouseMoveEvent(event);
}

void TTreeView::leaveEvent(QEvent* event) {
    tree_->SetHotNode(nullptr);
    QTreeView::leaveEvent(event);
}

void TTreeView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTreeView::currentChanged(current, previous);
    tree_->SetFocusedNode(tree_->NodeOf(current));
}

void TTreeView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    QTreeView::selectionChanged(selected, deselected);
    const QModelIndexList rows = selectionModel()->selectedIndexes();
    tree_->SetSelectedNode(rows.isEmpty() ? nullptr : tree_->NodeOf(rows.first()));
}
