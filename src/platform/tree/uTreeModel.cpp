/*
 * Keeps a tree of nodes and presents the visible ones to Qt's views as a one-column item model. A
 * node owns its children in children_ and lists the visible ones, in the same order, in shown_; a
 * view's row is a place in shown_, while row_ is the place in children_. Outside an update a
 * change announces its own rows. Between BeginUpdate and EndUpdate the first structural change
 * opens a model reset and EndUpdate rebuilds shown_, while visibility changes alone end as one
 * layout change. Node objects are not owned, but are told when their node goes.
 */
#include "uTreeModel.h"

#include "core/uMainThread.h"

#include <QSize>

#include <algorithm>
#include <unordered_set>

namespace {
// Asks the processor to fetch memory it will soon read (a hint only).
inline void Prefetch(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}
} // namespace

TTreeModel::TTreeModel(QObject* parent) : QAbstractItemModel(parent), root_(std::make_unique<TTreeNode>()) {
    // The root stands for the invalid index and has no row that a view could expand.
    root_->expanded_ = true;
}

TTreeModel::~TTreeModel() {
    if (ContactTree() == this)
        SetContactTree(nullptr);
    // The objects outlive the tree; they must not keep pointers into it.
    ForgetSubtree(root_.get(), root_.get());
}

// Has to run before children_ is touched, as a reset must begin before the data changes. In an
// update the first call opens the reset and later ones find it open; outside an update it does
// nothing and the caller announces its own rows.
void TTreeModel::StructureChanging() {
    if (updateDepth_ > 0) {
        changed_ = true;
        if (!resetting_) {
            resetting_ = true;
            beginResetModel();
        }
    }
}

// Rows before from must be right already. With row 2 of five removed, from 2 turns the old rows 3
// and 4 into 2 and 3.
void TTreeModel::Renumber(TTreeNode* parent, int from) {
    for (int i = from; i < parent->ChildCount(); ++i)
        parent->children_[std::size_t(i)]->row_ = i;
}

int TTreeModel::ShownRow(const TTreeNode* node) {
    // The shown rows keep the children's order, so the place follows from the row.
    const auto& shown = node->parent_->shown_;
    // Works for a hidden node too, giving the place it would take. With children 1 and 3 of five
    // hidden, shown_ holds rows 0, 2 and 4, and row 3 finds place 2.
    return int(std::lower_bound(shown.begin(), shown.end(), node->row_,
                                [](const TTreeNode* n, int row) { return n->row_ < row; }) -
               shown.begin());
}

void TTreeModel::RebuildShown(TTreeNode* node) {
    node->shown_.clear();
    for (const auto& c : node->children_) {
        if (c->visible_)
            node->shown_.push_back(c.get());
        // Hidden nodes are walked too, so their lists are right once they are shown again.
        RebuildShown(c.get());
    }
}

// True when the node and its ancestors below the root are visible; whether they are expanded plays
// no part. The root counts as shown, null does not.
bool TTreeModel::Shown(const TTreeNode* node) const {
    for (const TTreeNode* n = node; n && n != root_.get(); n = n->parent_)
        if (!n->visible_)
            return false;
    return node != nullptr;
}

// Must run while the subtree still exists. It clears the hot, focused and selected pointers into
// it without a signal, then tells the objects; except spares one node's object the call, but not
// those below it.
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
    const int shownRow = asFirst ? 0 : int(parent->shown_.size());
    // Under a hidden parent nothing may be announced: IndexOf would give the invalid index, and
    // the view would take the row for a top-level one.
    const bool announce = !resetting_ && Shown(parent);
    if (announce)
        beginInsertRows(IndexOf(parent), shownRow, shownRow);
    parent->children_.insert(parent->children_.begin() + row, std::move(node));
    parent->visibleChildren_ += result->visible_ ? 1 : 0;
    Renumber(parent, row);
    // Kept up for a hidden parent as well, as its list is used again when it is shown. In a reset
    // EndUpdate rebuilds it instead.
    if (!resetting_)
        parent->shown_.insert(parent->shown_.begin() + shownRow, result);
    if (announce)
        endInsertRows();
    return result;
}

void TTreeModel::DeleteNode(TTreeNode* node, bool notifyOwner) {
    AssertInMainThread();
    if (!node || node == root_.get())
        return;
    TTreeNode* parent = node->parent_;
    const int row = node->row_;
    // Without notifyOwner just the node's own object is left out; the objects of its descendants
    // still hear of it.
    ForgetSubtree(node, notifyOwner ? nullptr : node);
    StructureChanging();
    const bool visible = node->visible_;
    // Read after StructureChanging, which may just have opened a reset; from then on shown_ need
    // not match children_.
    const int shownRow = resetting_ ? -1 : ShownRow(node);
    const bool announce = !resetting_ && visible && Shown(parent);
    if (announce)
        beginRemoveRows(IndexOf(parent), shownRow, shownRow);
    if (!resetting_ && visible)
        parent->shown_.erase(parent->shown_.begin() + shownRow);
    // Holds the node until the function returns, so it outlives endRemoveRows and whatever the
    // view does there.
    std::unique_ptr<TTreeNode> doomed = std::move(parent->children_[std::size_t(row)]);
    parent->children_.erase(parent->children_.begin() + row);
    parent->visibleChildren_ -= doomed->visible_ ? 1 : 0;
    Renumber(parent, row);
    if (announce)
        endRemoveRows();
}

void TTreeModel::DeleteNodes(const std::vector<TTreeNode*>& nodes) {
    AssertInMainThread();
    // The set drops duplicates, and null and the root are left out.
    std::unordered_set<TTreeNode*> doomed;
    for (TTreeNode* n : nodes)
        if (n && n != root_.get())
            doomed.insert(n);
    if (doomed.empty())
        return;
    StructureChanging();
    // Outside an update StructureChanging opens no reset, so one is opened and closed here; inside
    // one EndUpdate closes it.
    const bool ownReset = !resetting_;
    if (ownReset)
        beginResetModel();
    std::unordered_set<TTreeNode*> parents;
    for (TTreeNode* n : doomed) {
        bool inside = false; // goes with a doomed ancestor
        for (TTreeNode* p = n->parent_; p && !inside; p = p->parent_)
            inside = doomed.count(p) > 0;
        // With A and its child B both given, A's ForgetSubtree covers B. B's parent must also stay
        // out of parents, since removing A frees it.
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
        parent->shown_.clear();
        for (const auto& c : children) {
            parent->visibleChildren_ += c->visible_ ? 1 : 0;
            if (c->visible_)
                parent->shown_.push_back(c.get());
        }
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
    // Walks up from the new parent to the root; meeting the node on the way would make a cycle.
    for (TTreeNode* p = newParent; p; p = p->parent_)
        if (p == node)
            return; // not into itself or its own children
    TTreeNode* oldParent = node->parent_;
    const int oldRow = node->row_;
    // Already first or last where it should go, so nobody is told of a change.
    if (oldParent == newParent && (asFirst ? oldRow == 0 : oldRow == newParent->ChildCount() - 1))
        return;
    StructureChanging();
    // The view hears of a move between shown places, of a row going or coming when only one
    // side is shown, and of nothing for a hidden node.
    const bool visible = node->visible_;
    const bool fromShown = !resetting_ && visible && Shown(oldParent);
    const bool toShown = !resetting_ && visible && Shown(newParent);
    const int oldShown = resetting_ ? -1 : ShownRow(node);
    // Counted while the node is still in its old place, as beginMoveRows expects: moving shown row
    // 1 of four to the end of the same parent passes 4, though it lands at 3.
    const int destShown = asFirst ? 0 : int(newParent->shown_.size());
    bool moving = false, removing = false;
    // Gives false when the shown place stays the same, as when just hidden siblings follow the
    // node; endMoveRows must then be left out.
    if (fromShown && toShown)
        moving = beginMoveRows(IndexOf(oldParent), oldShown, oldShown, IndexOf(newParent), destShown);
    else if (fromShown)
        removing = (beginRemoveRows(IndexOf(oldParent), oldShown, oldShown), true);
    if (!resetting_ && visible)
        oldParent->shown_.erase(oldParent->shown_.begin() + oldShown);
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
    // The removal ends once shown_ has lost the row. It never overlaps the insertion below, since
    // that needs the old parent to be hidden.
    if (removing)
        endRemoveRows();
    const bool inserting = toShown && !fromShown;
    // Counted again, because within one parent the erase above has shortened the list.
    const int insertAt = asFirst ? 0 : int(newParent->shown_.size());
    // children_ has changed already, but views read their rows from shown_, which still lacks the
    // node here.
    if (inserting)
        beginInsertRows(IndexOf(newParent), insertAt, insertAt);
    if (!resetting_ && visible)
        newParent->shown_.insert(newParent->shown_.begin() + insertAt, node);
    if (inserting)
        endInsertRows();
    if (moving)
        endMoveRows();
}

void TTreeModel::Clear() {
    AssertInMainThread();
    if (root_->children_.empty())
        return;
    // Comes before the children are freed, so that objects and the hot, focused and selected
    // pointers let go of them.
    ForgetSubtree(root_.get(), root_.get());
    StructureChanging();
    // True outside an update only; inside one the reset is open and EndUpdate ends it.
    if (!resetting_)
        beginResetModel();
    root_->children_.clear();
    root_->shown_.clear();
    root_->visibleChildren_ = 0;
    if (!resetting_)
        endResetModel();
}

void TTreeModel::SetVisible(TTreeNode* node, bool visible) {
    AssertInMainThread();
    if (!node || node == root_.get() || node->visible_ == visible)
        return;
    TTreeNode* parent = node->parent_;
    // shown_ stays as it is until EndUpdate, so the rows a view asks for in between still match
    // what it was told. No NodeVisibilityChanged is sent for such a change.
    if (updateDepth_ > 0) {
        // The rows change once, at the end of the update.
        node->visible_ = visible;
        if (parent)
            parent->visibleChildren_ += visible ? 1 : -1;
        changed_ = true;
        visibilityChanged_ = true;
        return;
    }
    // The same place serves both ways: where the node is now, or where it goes in.
    const int shownRow = ShownRow(node);
    const bool announce = Shown(parent);
    if (announce) {
        if (visible)
            beginInsertRows(IndexOf(parent), shownRow, shownRow);
        else
            beginRemoveRows(IndexOf(parent), shownRow, shownRow);
    }
    node->visible_ = visible;
    parent->visibleChildren_ += visible ? 1 : -1;
    // Done under a hidden parent too, where no rows are announced.
    if (visible)
        parent->shown_.insert(parent->shown_.begin() + shownRow, node);
    else
        parent->shown_.erase(parent->shown_.begin() + shownRow);
    if (announce)
        visible ? endInsertRows() : endRemoveRows();
    emit NodeVisibilityChanged(node);
}

void TTreeModel::SetExpanded(TTreeNode* node, bool expanded) {
    AssertInMainThread();
    if (!node || node->expanded_ == expanded)
        return;
    node->expanded_ = expanded;
    // In an update UpdateEnded stands in for the signal per node. No rows come or go either way.
    if (updateDepth_ > 0)
        changed_ = true;
    else
        emit NodeExpandedChanged(node);
}

void TTreeModel::SetHeight(TTreeNode* node, int height) {
    AssertInMainThread();
    if (!node || node->height_ == height)
        return;
    // A negative height gives the node back to the default height, see NodeHeight.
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
    // The default can concern many nodes, so the signal for a whole update is used instead of one
    // per node.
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
    // Zero is a height of its own; a null node or a negative height takes the default.
    return (node && node->height_ >= 0) ? node->height_ : defaultHeight_;
}

void TTreeModel::BeginUpdate() {
    AssertInMainThread();
    ++updateDepth_;
}

void TTreeModel::EndUpdate() {
    AssertInMainThread();
    // Updates nest: after two BeginUpdate calls the second EndUpdate does the work. A call without
    // an open update is ignored.
    if (updateDepth_ == 0 || --updateDepth_ > 0)
        return;
    // Copied and cleared before any signal goes out, so that a handler which starts another update
    // begins with a clean flag.
    const bool changed = changed_;
    changed_ = false;
    if (resetting_) {
        // Has to come before endResetModel, as views read the rows again from there. The reset
        // covers waiting visibility changes too, so their flag is dropped.
        RebuildShown(root_.get());
        resetting_ = false;
        visibilityChanged_ = false;
        endResetModel();
    } else if (visibilityChanged_) {
        ShowVisibilityChanges();
    }
    // Sent after the rows are settled, also when just heights or expansion changed, but not for an
    // update that changed nothing.
    if (changed)
        emit UpdateEnded();
}

// Needs shown_ rebuilt and the nodes still alive: an index is matched by the node pointer it
// carries, not by its row. A node no longer shown gets an invalid index.
void TTreeModel::MovePersistentIndexes(const QModelIndexList& oldIndexes) {
    QModelIndexList newIndexes;
    newIndexes.reserve(oldIndexes.size());
    for (const QModelIndex& old : oldIndexes) {
        auto* node = static_cast<TTreeNode*>(old.internalPointer());
        newIndexes.append(Shown(node) ? createIndex(ShownRow(node), old.column(), node) : QModelIndex());
    }
    changePersistentIndexList(oldIndexes, newIndexes);
}

void TTreeModel::ShowVisibilityChanges() {
    visibilityChanged_ = false;
    emit layoutAboutToBeChanged();
    // Read after the signal, since listeners may make persistent indexes in answer to it, and
    // before the rows change.
    const QModelIndexList oldIndexes = persistentIndexList();
    RebuildShown(root_.get());
    MovePersistentIndexes(oldIndexes);
    emit layoutChanged();
}

bool TTreeModel::InOrder(const TTreeNode* node, const std::function<bool(TTreeNode*, TTreeNode*)>& before) {
    // Only a list of one kind of object can be known to come out of the sort as it is: across
    // kinds the comparison calls everything equal, and the merge may still move rows.
    const auto& v = node->children_;
    if (v.size() < 2)
        return true;
    const int kind = v.front()->object_ ? v.front()->object_->NodeKind() : nkOther;
    // A first node without an object counts as nkOther as well, so such a list is always sorted.
    if (kind == nkOther)
        return false;
    // A long list is mostly waiting for memory: the nodes and their objects ahead are fetched
    // while the ones at hand are compared.
    constexpr std::size_t NodesAhead = 16, ObjectsAhead = 8;
    for (std::size_t i = 1; i < v.size(); ++i) {
        if (i + NodesAhead < v.size())
            Prefetch(v[i + NodesAhead].get());
        if (i + ObjectsAhead < v.size())
            Prefetch(v[i + ObjectsAhead]->object_);
        // Comparing neighbours is enough within one kind. Equal neighbours pass, which fits a
        // stable sort that would leave them alone.
        if (!v[i]->object_ || v[i]->object_->NodeKind() != kind || before(v[i].get(), v[i - 1].get()))
            return false;
    }
    return true;
}

// Gathers lists at every depth, those of hidden nodes included. The pointers stay good during the
// sort, which moves the owning pointers and not the nodes.
void TTreeModel::CollectUnsorted(TTreeNode* node, const std::function<bool(TTreeNode*, TTreeNode*)>& before,
                                 std::vector<TTreeNode*>& unsorted) {
    if (!InOrder(node, before))
        unsorted.push_back(node);
    for (const auto& c : node->children_)
        CollectUnsorted(c.get(), before, unsorted);
}

namespace {
// A plain bottom-up merge sort: stable, and safe with a comparison that calls items of
// different kinds equal (not a strict weak order). Both sorts of the tree use it, so that
// equal comparisons give equal orders.
template <class T, class Before> void MergeSort(std::vector<T>& v, const Before& before) {
    if (v.size() < 2)
        return;
    std::vector<T> buffer(v.size());
    // Sorted runs double with each pass: five items are merged at widths 1, 2 and 4.
    for (std::size_t width = 1; width < v.size(); width *= 2) {
        for (std::size_t lo = 0; lo < v.size(); lo += 2 * width) {
            // Clipped at the end of the list: with five items and width 2, the run at 4 has mid
            // and hi at 5 and is moved over as it is.
            const std::size_t mid = std::min(lo + width, v.size());
            const std::size_t hi = std::min(lo + 2 * width, v.size());
            std::size_t i = lo, j = mid, k = lo;
            // The right run gives an item only when it goes strictly before the left one; taking
            // the left on a tie keeps the sort stable.
            while (i < mid && j < hi)
                buffer[k++] = before(v[j], v[i]) ? std::move(v[j++]) : std::move(v[i++]);
            while (i < mid)
                buffer[k++] = std::move(v[i++]);
            while (j < hi)
                buffer[k++] = std::move(v[j++]);
        }
        // v holds the merged runs for the next pass, and the buffer's moved-from items get
        // overwritten.
        v.swap(buffer);
    }
}

// Positive when a goes before b, negative after, 0 equal.
int CompareKeys(const TTreeModel::TSortKey& a, const TTreeModel::TSortKey& b) {
    if (a.kind != b.kind)
        return 0;
    // Higher numbers go first: 5 against 3 gives 1.
    if (a.number != b.number)
        return a.number > b.number ? 1 : -1;
    // The texts are swapped in the call so that the smaller goes first: a \"A\" and b \"B\" give
    // 1. Upper case comes before lower case.
    const int c = b.text.compare(a.text, Qt::CaseSensitive);
    return c > 0 ? 1 : (c < 0 ? -1 : 0);
}

TTreeModel::TSortKey KeyOf(const TTreeModel::TKeyOf& keyOf, const TTreeNodeObject* object) {
    return object ? keyOf(object) : TTreeModel::TSortKey{};
}
} // namespace

// Leaves shown_ in the old order; SortLists, or EndUpdate in a reset, brings it in line.
void TTreeModel::SortChildren(TTreeNode* node, const std::function<bool(TTreeNode*, TTreeNode*)>& before) {
    if (node->children_.size() < 2)
        return;
    MergeSort(node->children_, [&before](const std::unique_ptr<TTreeNode>& a, const std::unique_ptr<TTreeNode>& b) {
        return before(a.get(), b.get());
    });
    // ShownRow searches by row_, so the numbers must follow the new order before it is used.
    Renumber(node, 0);
}

void TTreeModel::SortChildrenByKey(TTreeNode* node, const TKeyOf& keyOf) {
    auto& v = node->children_;
    if (v.size() < 2)
        return;
    struct TKeyed {
        TSortKey key;
        std::unique_ptr<TTreeNode> node;
    };
    std::vector<TKeyed> keyed;
    keyed.reserve(v.size());
    for (auto& c : v) {
        // The key is made once per child instead of at each comparison, and before the move on the
        // next line empties c.
        TSortKey key = KeyOf(keyOf, c->object_);
        keyed.push_back({std::move(key), std::move(c)});
    }
    MergeSort(keyed, [](const TKeyed& a, const TKeyed& b) { return CompareKeys(a.key, b.key) > 0; });
    // Until this loop v holds null pointers, so nothing may walk the children in between.
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = std::move(keyed[i].node);
    Renumber(node, 0);
}

void TTreeModel::Sort(const TCompare& compare, bool descending) {
    AssertInMainThread();
    if (!compare)
        return;
    auto before = [&](TTreeNode* a, TTreeNode* b) {
        const int c = compare(a, b);
        // Equal nodes give false in both directions, so descending keeps their order instead of
        // turning it round.
        return descending ? c > 0 : c < 0;
    };
    // Lists in order already stay as they are; with nothing out of order the view hears
    // nothing (a layout change makes it lay out every row again).
    std::vector<TTreeNode*> unsorted;
    CollectUnsorted(root_.get(), before, unsorted);
    SortLists(unsorted, [&](TTreeNode* node) { SortChildren(node, before); });
}

void TTreeModel::SortByKey(const TKeyOf& keyOf) {
    AssertInMainThread();
    if (!keyOf)
        return;
    auto before = [&](TTreeNode* a, TTreeNode* b) {
        // Makes two keys per pair, but just for the check of the order; the sort itself keeps its
        // keys. Both use CompareKeys, so they agree on what is in order.
        return CompareKeys(KeyOf(keyOf, a->object_), KeyOf(keyOf, b->object_)) > 0;
    };
    std::vector<TTreeNode*> unsorted;
    CollectUnsorted(root_.get(), before, unsorted);
    SortLists(unsorted, [&](TTreeNode* node) { SortChildrenByKey(node, keyOf); });
}

void TTreeModel::SortLists(const std::vector<TTreeNode*>& unsorted,
                           const std::function<void(TTreeNode*)>& sortChildren) {
    if (unsorted.empty())
        return;
    // The open reset already covers the new order, and EndUpdate rebuilds shown_.
    if (resetting_) {
        for (TTreeNode* node : unsorted)
            sortChildren(node);
        return;
    }
    // One layout change, which takes visibility changes still waiting in an update with it.
    emit layoutAboutToBeChanged();
    // Taken before the sort, while the indexes still have their old rows.
    const QModelIndexList oldIndexes = persistentIndexList();
    for (TTreeNode* node : unsorted)
        sortChildren(node);
    // Visibility may have changed in any list, so the whole tree is rebuilt, and the cleared flag
    // spares EndUpdate a second layout change. Otherwise the sorted lists are enough.
    if (visibilityChanged_) {
        visibilityChanged_ = false;
        RebuildShown(root_.get());
    } else {
        for (TTreeNode* node : unsorted) {
            node->shown_.clear();
            for (const auto& c : node->children_)
                if (c->visible_)
                    node->shown_.push_back(c.get());
        }
    }
    MovePersistentIndexes(oldIndexes);
    emit layoutChanged();
}

void TTreeModel::RepaintNode(TTreeNode* node) {
    AssertInMainThread();
    // In a reset the view reads everything again at the end, and the root has no row to paint.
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
    // May be null, also after the hot node was deleted, since ForgetSubtree clears hot_; a
    // listener is not handed a deleted node as the old one.
    TTreeNode* old = hot_;
    hot_ = node;
    emit HotNodeChanged(old, node);
}

QModelIndex TTreeModel::IndexOf(const TTreeNode* node) const {
    // The invalid index also stands for the root, which is what the calls for a top-level parent
    // rely on.
    if (!node || node == root_.get() || !Shown(node))
        return QModelIndex();
    return createIndex(ShownRow(node), 0, const_cast<TTreeNode*>(node));
}

TTreeNode* TTreeModel::NodeOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<TTreeNode*>(index.internalPointer()) : nullptr;
}

// Visits parents before their children, hidden nodes included and the root left out. fn must not
// add, remove or move nodes, as the lists are being walked.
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
    // Rows count visible children: with one of three hidden, row 2 is already out of range.
    if (column != 0 || row < 0 || row >= int(p->shown_.size()))
        return QModelIndex();
    return createIndex(row, 0, p->shown_[std::size_t(row)]);
}

QModelIndex TTreeModel::parent(const QModelIndex& child) const {
    TTreeNode* node = NodeOf(child);
    // A top-level node's parent is the root, which views know as the invalid index.
    if (!node || !node->parent_ || node->parent_ == root_.get())
        return QModelIndex();
    return IndexOf(node->parent_);
}

int TTreeModel::rowCount(const QModelIndex& parent) const {
    // By Qt's convention children hang on column 0; the invalid index has column -1 and passes.
    if (parent.column() > 0)
        return 0;
    const TTreeNode* p = parent.isValid() ? NodeOf(parent) : root_.get();
    return int(p->shown_.size());
}

int TTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

bool TTreeModel::hasChildren(const QModelIndex& parent) const {
    // A node whose children are all hidden counts as having none.
    return rowCount(parent) > 0;
}

QVariant TTreeModel::data(const QModelIndex& index, int role) const {
    // The width is left at 0; just the height is told here.
    if (role == Qt::SizeHintRole && index.isValid())
        return QSize(0, NodeHeight(NodeOf(index)));
    // NodeText and NodeDescription are optional; without them these roles give an empty value.
    if ((role == Qt::DisplayRole || role == Qt::AccessibleTextRole) && index.isValid() && NodeText)
        return NodeText(NodeOf(index));
    if (role == Qt::AccessibleDescriptionRole && index.isValid() && NodeDescription)
        return NodeDescription(NodeOf(index));
    return QVariant();
}
