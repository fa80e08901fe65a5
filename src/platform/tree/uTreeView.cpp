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
    connect(model, &TTreeModel::NodeHeightChanged, this, [this](TTreeNode*) {
        layoutPending_ = true;
        scheduleDelayedItemsLayout();
    });
    connect(model, &TTreeModel::UpdateEnded, this, [this] {
        SyncAll();
        layoutPending_ = true;
        scheduleDelayedItemsLayout();
    });
    // While the model rearranges its rows, the view drops the current and selected rows that
    // went; the model keeps its nodes, and they are current and selected again once shown.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { modelChanging_ = true; });
    connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { modelChanging_ = true; });
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        layoutPending_ = true;
        SyncAll();
        RestoreSelection();
        modelChanging_ = false;
    });
    connect(model, &QAbstractItemModel::layoutChanged, this, [this] {
        layoutPending_ = true;
        RestoreSelection();
        modelChanging_ = false;
    });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { layoutPending_ = true; });
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent, int first, int last) {
                layoutPending_ = true;
                SyncRows(parent, first, last);
                if (parent.isValid())
                    SyncNode(tree_->NodeOf(parent)); // a parent gaining its first child can be expanded now
            });
    connect(model, &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int, int, const QModelIndex& dest, int) {
                layoutPending_ = true;
                // A moved row sits first or last under its new parent.
                const int rows = tree_->rowCount(dest);
                SyncRows(dest, 0, 0);
                SyncRows(dest, rows - 1, rows - 1);
                if (dest.isValid())
                    SyncNode(tree_->NodeOf(dest));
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
    connect(model, &TTreeModel::NodeRepaintRequested, this, [this](TTreeNode* node) {
        // The row's rectangle would make the view lay out every row at once when a layout is
        // due; that layout repaints everything anyway.
        if (layoutPending_)
            viewport()->update();
        else
            viewport()->update(NodeRect(node));
    });
    connect(model, &TTreeModel::HotNodeChanged, this, [this](TTreeNode* oldNode, TTreeNode* newNode) {
        for (TTreeNode* n : {oldNode, newNode})
            if (n)
                update(tree_->IndexOf(n));
    });
    SyncAll();
}

void TTreeView::SyncNode(TTreeNode* node) {
    // Hidden nodes are no rows of the view; a shown node with children is opened or closed.
    if (!node || node == tree_->Root() || node->ChildCount() == 0)
        return;
    const QModelIndex index = tree_->IndexOf(node);
    if (!index.isValid() || isExpanded(index) == node->Expanded())
        return;
    syncing_ = true;
    setExpanded(index, node->Expanded());
    layoutPending_ = true;
    syncing_ = false;
}

void TTreeView::SyncSubtree(TTreeNode* node) {
    for (int i = 0; i < node->ChildCount(); ++i) {
        TTreeNode* child = node->Child(i);
        if (child->ChildCount() == 0)
            continue;
        SyncNode(child);
        SyncSubtree(child);
    }
}

void TTreeView::SyncRows(const QModelIndex& parent, int first, int last) {
    for (int row = first; row <= last; ++row) {
        TTreeNode* node = tree_->NodeOf(tree_->index(row, 0, parent));
        if (!node)
            continue;
        SyncNode(node);
        SyncSubtree(node);
    }
}

void TTreeView::SyncAll() {
    SyncSubtree(tree_->Root());
}

void TTreeView::RestoreSelection() {
    // The model keeps the focused and selected node across a reset of the view (which forgets
    // both without telling anyone), so a row that is shown again is current and selected again.
    const QModelIndex focused = tree_->IndexOf(tree_->FocusedNode());
    const QModelIndex selected = tree_->IndexOf(tree_->SelectedNode());
    if (focused.isValid() && currentIndex() != focused)
        selectionModel()->setCurrentIndex(focused, QItemSelectionModel::NoUpdate);
    if (selected.isValid() && !selectionModel()->isSelected(selected))
        selectionModel()->select(selected, QItemSelectionModel::ClearAndSelect);
}

void TTreeView::doItemsLayout() {
    layoutPending_ = false;
    QTreeView::doItemsLayout();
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
    if (!modelChanging_)
        tree_->SetFocusedNode(tree_->NodeOf(current));
}

void TTreeView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    QTreeView::selectionChanged(selected, deselected);
    if (modelChanging_)
        return;
    const QModelIndexList rows = selectionModel()->selectedIndexes();
    tree_->SetSelectedNode(rows.isEmpty() ? nullptr : tree_->NodeOf(rows.first()));
}
