/*
 * Holds the pointer to the current contact tree and brackets batches of changes to it with
 * BeginUpdate and EndUpdate.
 */
#include "uNodeTree.h"

#include "core/uMainThread.h"

namespace {
TNodeTree* contactTree = nullptr;
}

void TTreeNodeObject::Paint(QPainter*, const QRect&) {}

void TTreeNodeObject::ExpandedByUser(bool) {}

TNodeTree* ContactTree() {
    return contactTree;
}

void SetContactTree(TNodeTree* tree) {
    AssertInMainThread();
    contactTree = tree;
}

// The tree is remembered here, so EndUpdate reaches the same one even if SetContactTree runs in
// between.
TContactTreeUpdate::TContactTreeUpdate() : tree_(ContactTree()) {
    if (tree_)
        tree_->BeginUpdate();
}

TContactTreeUpdate::~TContactTreeUpdate() {
    if (tree_)
        tree_->EndUpdate();
}
