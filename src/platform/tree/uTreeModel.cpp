#include "uTreeModel.h"

#include "core/uMainThread.h"

#include <QSize>

#include <algorithm>
#include <unordered_set>

TTreeModel::TTreeModel(QObject* parent) : QAbstractItemModel(parent), root_(std::make_unique<TTreeNode>()) {
    root_->expanded_ = true;
}

TTreeModel::~TTreeModel() {
    if (ContactTree() == this)
        SetContactTree(nullptr);
    // The objects outlive the tree; they must not keep pointers into it.
    ForgetSubtree(root_.get(), root_.get());
}

void TTreeModel::StructureChanging() {
    if (updateDepth_ > 0) {
        changed_ = true;
        if (!resetting_) {
            resetting_ = true;
            beginResetModel();
        }
    }
}

void TTreeModel::Renumber(TTreeNode* parent, int from) {
    for (int i = from; i < parent->ChildCount(); ++i)
        parent->children_[std::size_t(i)]->row_ = i;
}

void TTreeModel::ForgetSubtree(TTreeNode* node, TTreeNode* except) {
    for (const auto& c : node->children_)
        ForgetSubtree(c.get(), except);
    if (hot_ == node)
        hot_ = nullptr;
    if (focused_ == node)
        focused_ = nullptr;
    if (selected_ == node)
        selected_ = nullptr;
    if (node != except && node->object_)
        node->object_->NodeDeleted();
}

TTreeNode* TTreeModel::AddChild(TTreeNode* parent, TTreeNodeObject* object, bool asFirst) {
    AssertInMainThread();
    if (!parent)
        parent = root_.get();
    auto node = std::make_unique<TTreeNode>();
    node->parent_ = parent;
    node->object_ = object;
    TTreeNode* result = node.get();
    const int row = asFirst ? 0 : parent->ChildCount();
    StructureChanging();
    if (!resetting_)
        beginInsertRows(IndexOf(parent), row, row);
    parent->children_.insert(parent->children_.begin() + row, std::move(node));
    parent->visibleChildren_ += result->visible_ ? 1 : 0;
    Renumber(parent, row);
    if (!resetting_)
        endInsertRows();
    return result;
}

void TTreeModel::DeleteNode(TTreeNode* node, bool notifyOwner) {
    AssertInMainThread();
    if (!node || node == root_.get())
        return;
    TTreeNode* parent = node->parent_;
    const int row = node->row_;
    ForgetSubtree(node, notifyOwner ? nullptr : node);
    StructureChanging();
    if (!resetting_)
        beginRemoveRows(IndexOf(parent), row, row);
    std::unique_ptr<TTreeNode> doomed = std::move(parent->children_[std::size_t(row)]);
    parent->children_.erase(parent->children_.begin() + row);
    parent->visibleChildren_ -= doomed->visible_ ? 1 : 0;
    Renumber(parent, row);
    if (!resetting_)
        endRemoveRows();
}

void TTreeModel::DeleteNodes(const std::vector<TTreeNode*>& nodes) {
    AssertInMainThread();
    std::unordered_set<TTreeNode*> doomed;
    for (TTreeNode* n : nodes)
        if (n && n != root_.get())
            doomed.insert(n);
    if (doomed.empty())
        return;
    StructureChanging();
    const bool ownReset = !resetting_;
    if (ownReset)
        beginResetModel();
    std::unordered_set<TTreeNode*> parents;
    for (TTreeNode* n : doomed) {
        bool inside = false; // goes with a doomed ancestor
        for (TTreeNode* p = n->parent_; p && !inside; p = p->parent_)
            inside = doomed.count(p) > 0;
        if (inside)
            continue;
        ForgetSubtree(n, nullptr);
        parents.insert(n->parent_);
    }
    // One pass over each parent's children instead of an erase per node.
    for (TTreeNode* parent : parents) {
        auto& children = parent->children_;
        children.erase(std::remove_if(children.begin(), children.end(),
                                      [&](const std::unique_ptr<TTreeNode>& c) { return doomed.count(c.get()) > 0; }),
                       children.end());
        parent->visibleChildren_ = 0;
        for (const auto& c : children)
            parent->visibleChildren_ += c->visible_ ? 1 : 0;
        Renumber(parent, 0);
    }
    if (ownReset)
        endResetModel();
}

void TTreeModel::MoveNode(TTreeNode* node, TTreeNode* newParent, bool asFirst) {
    AssertInMainThread();
    if (!node || node == root_.get())
        return;
    if (!newParent)
        newParent = root_.get();
    for (TTreeNode* p = newParent; p; p = p->parent_)
        if (p == node)
            return; // not into itself or its own children
    TTreeNode* oldParent = node->parent_;
    const int oldRow = node->row_;
    const int destRow = asFirst ? 0 : newParent->ChildCount();
    if (oldParent == newParent && (asFirst ? oldRow == 0 : oldRow == newParent->ChildCount() - 1))
        return;
    StructureChanging();
    if (!resetting_ && !beginMoveRows(IndexOf(oldParent), oldRow, oldRow, IndexOf(newParent), destRow))
        return;
    std::unique_ptr<TTreeNode> owned = std::move(oldParent->children_[std::size_t(oldRow)]);
    oldParent->children_.erase(oldParent->children_.begin() + oldRow);
    oldParent->visibleChildren_ -= node->visible_ ? 1 : 0;
    newParent->visibleChildren_ += node->visible_ ? 1 : 0;
    node->parent_ = newParent;
    if (asFirst)
        newParent->children_.insert(newParent->children_.begin(), std::move(owned));
    else
        newParent->children_.push_back(std::move(owned));
    // Only the rows from the first one that changed are renumbered.
    if (newParent != oldParent) {
        Renumber(oldParent, oldRow);
        Renumber(newParent, asFirst ? 0 : newParent->ChildCount() - 1);
    } else {
        Renumber(newParent, asFirst ? 0 : oldRow);
    }
    if (!resetting_)
        endMoveRows();
}

void TTreeModel::Clear() {
    AssertInMainThread();
    if (root_->children_.empty())
        return;
    ForgetSubtree(root_.get(), root_.get());
    StructureChanging();
    if (!resetting_)
        beginResetModel();
    root_->children_.clear();
    root_->visibleChildren_ = 0;
    if (!resetting_)
        endResetModel();
}

void TTreeModel::SetVisible(TTreeNode* node, bool visible) {
    AssertInMainThread();
    if (!node || node->visible_ == visible)
        return;
    node->visible_ = visible;
    if (node->parent_)
        node->parent_->visibleChildren_ += visible ? 1 : -1;
    if (updateDepth_ > 0)
        changed_ = true;
    else
        emit NodeVisibilityChanged(node);
}

void TTreeModel::SetExpanded(TTreeNode* node, bool expanded) {
    AssertInMainThread();
    if (!node || node->expanded_ == expanded)
        return;
    node->expanded_ = expanded;
    if (updateDepth_ > 0)
        changed_ = true;
    else
        emit NodeExpandedChanged(node);
}

void TTreeModel::SetHeight(TTreeNode* node, int height) {
    AssertInMainThread();
    if (!node || node->height_ == height)
        return;
    node->height_ = height;
    if (updateDepth_ > 0)
        changed_ = true;
    else
        emit NodeHeightChanged(node);
}

void TTreeModel::SetDefaultNodeHeight(int height) {
    AssertInMainThread();
    if (height == defaultHeight_)
        return;
    defaultHeight_ = height;
    if (updateDepth_ > 0)
        changed_ = true;
    else
        emit UpdateEnded();
}

int TTreeModel::ChildCount(const TTreeNode* node) const {
    return node ? node->ChildCount() : 0;
}

int TTreeModel::VisibleChildCount(const TTreeNode* node) const {
    return node ? node->VisibleChildCount() : 0;
}

int TTreeModel::NodeHeight(const TTreeNode* node) const {
    return (node && node->height_ >= 0) ? node->height_ : defaultHeight_;
}

void TTreeModel::BeginUpdate() {
    AssertInMainThread();
    ++updateDepth_;
}

void TTreeModel::EndUpdate() {
    AssertInMainThread();
    if (updateDepth_ == 0 || --updateDepth_ > 0)
        return;
    const bool changed = changed_;
    changed_ = false;
    if (resetting_) {
        resetting_ = false;
        endResetModel();
    }
    if (changed)
        emit UpdateEnded();
}

void TTreeModel::SortChildren(TTreeNode* node, const std::function<bool(TTreeNode*, TTreeNode*)>& before) {
    auto& v = node->children_;
    if (v.size() > 1) {
        // A plain bottom-up merge sort: stable, and safe with a callback that calls rows of
        // different kinds equal (not a strict weak order).
        std::vector<std::unique_ptr<TTreeNode>> buffer(v.size());
        for (std::size_t width = 1; width < v.size(); width *= 2) {
            for (std::size_t lo = 0; lo < v.size(); lo += 2 * width) {
                const std::size_t mid = std::min(lo + width, v.size());
                const std::size_t hi = std::min(lo + 2 * width, v.size());
                std::size_t i = lo, j = mid, k = lo;
                while (i < mid && j < hi)
                    buffer[k++] = before(v[j].get(), v[i].get()) ? std::move(v[j++]) : std::move(v[i++]);
                while (i < mid)
                    buffer[k++] = std::move(v[i++]);
                while (j < hi)
                    buffer[k++] = std::move(v[j++]);
            }
            v.swap(buffer);
        }
        Renumber(node, 0);
    }
    for (const auto& c : v)
        SortChildren(c.get(), before);
}

void TTreeModel::Sort(const TCompare& compare, bool descending) {
    AssertInMainThread();
    if (!compare)
        return;
    auto before = [&](TTreeNode* a, TTreeNode* b) {
        const int c = compare(a, b);
        return descending ? c > 0 : c < 0;
    };
    if (resetting_) {
        SortChildren(root_.get(), before);
        return;
    }
    emit layoutAboutToBeChanged();
    const QModelIndexList oldIndexes = persistentIndexList();
    SortChildren(root_.get(), before);
    QModelIndexList newIndexes;
    newIndexes.reserve(oldIndexes.size());
    for (const QModelIndex& old : oldIndexes) {
        auto* node = static_cast<TTreeNode*>(old.internalPointer());
        newIndexes.append(createIndex(node->row_, old.column(), node));
    }
    changePersistentIndexList(oldIndexes, newIndexes);
    emit layoutChanged();
}

void TTreeModel::RepaintNode(TTreeNode* node) {
    AssertInMainThread();
    if (!node || node == root_.get() || resetting_)
        return;
    // Not dataChanged: a tree view relays out (and repaints everything) when the first row's
    // data changes, and only the look of this row changed.
    emit NodeRepaintRequested(node);
}

void TTreeModel::SetHotNode(TTreeNode* node) {
    AssertInMainThread();
    if (node == hot_)
        return;
    TTreeNode* old = hot_;
    hot_ = node;
    emit HotNodeChanged(old, node);
}

QModelIndex TTreeModel::IndexOf(const TTreeNode* node) const {
    if (!node || node == root_.get())
        return QModelIndex();
    return createIndex(node->row_, 0, const_cast<TTreeNode*>(node));
}

TTreeNode* TTreeModel::NodeOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<TTreeNode*>(index.internalPointer()) : nullptr;
}

void TTreeModel::ForEachNode(const std::function<void(TTreeNode*)>& fn) const {
    std::function<void(TTreeNode*)> walk = [&](TTreeNode* n) {
        for (const auto& c : n->children_) {
            fn(c.get());
            walk(c.get());
        }
    };
    walk(root_.get());
}

QModelIndex TTreeModel::index(int row, int column, const QModelIndex& parent) const {
    TTreeNode* p = parent.isValid() ? NodeOf(parent) : root_.get();
    if (column != 0 || row < 0 || row >= p->ChildCount())
        return QModelIndex();
    return createIndex(row, 0, p->Child(row));
}

QModelIndex TTreeModel::parent(const QModelIndex& child) const {
    TTreeNode* node = NodeOf(child);
    if (!node || !node->parent_ || node->parent_ == root_.get())
        return QModelIndex();
    return IndexOf(node->parent_);
}

int TTreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0)
        return 0;
    const TTreeNode* p = parent.isValid() ? NodeOf(parent) : root_.get();
    return p->ChildCount();
}

int TTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

bool TTreeModel::hasChildren(const QModelIndex& parent) const {
    return rowCount(parent) > 0;
}

QVariant TTreeModel::data(const QModelIndex& index, int role) const {
    if (role == Qt::SizeHintRole && index.isValid())
        return QSize(0, NodeHeight(NodeOf(index)));
    if ((role == Qt::DisplayRole || role == Qt::AccessibleTextRole) && index.isValid() && NodeText)
        return NodeText(NodeOf(index));
    if (role == Qt::AccessibleDescriptionRole && index.isValid() && NodeDescription)
        return NodeDescription(NodeOf(index));
    return QVariant();
}
