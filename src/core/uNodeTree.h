#pragma once
// The contact tree as the model sees it. Contacts, groups and communities are nodes of a tree
// that the windows show; the model keeps a handle to each of its nodes and tells the tree what
// changed. platform/tree's TTreeModel is the tree the program uses.

#include <vector>

class QPainter;
class QRect;
class TTreeNode; // a node of the tree: a handle the model hands back, never looks into

// The kinds of object the contact tree holds (what NodeKind answers).
enum TNodeKind { nkOther = 0, nkContact = 1, nkGroup = 2, nkCommunity = 3 };

// What a node carries. The tree calls NodeDeleted when it deletes the object's node on its own
// (with a parent, by Clear or with the tree itself), and ExpandedByUser when the user opens or
// closes the node in the view. Paint draws the row's content for a view that has no painting
// of its own for the object; the model's objects leave painting to the contact list view.
class TTreeNodeObject {
public:
    virtual ~TTreeNodeObject() = default;
    // What the object is (a TNodeKind); sorting compares objects of one kind with each other.
    virtual int NodeKind() const { return nkOther; }
    virtual void Paint(QPainter* painter, const QRect& rect);
    virtual void NodeDeleted() = 0;
    virtual void ExpandedByUser(bool expanded);
};

// What the model asks of the contact tree. Null nodes stand for the tree's root where a
// parent is asked for.
class TNodeTree {
public:
    virtual ~TNodeTree() = default;

    virtual TTreeNode* Root() const = 0;
    // Adds a node carrying the object under parent, last or first.
    virtual TTreeNode* AddChild(TTreeNode* parent, TTreeNodeObject* object, bool asFirst) = 0;
    // Deletes the node and everything under it; their objects hear NodeDeleted, except the
    // node's own object when it asked for the deletion (notifyOwner false).
    virtual void DeleteNode(TTreeNode* node, bool notifyOwner) = 0;
    // Deletes many nodes at once (every object under them hears NodeDeleted).
    virtual void DeleteNodes(const std::vector<TTreeNode*>& nodes) = 0;
    // Moves a node (with its children) under another parent, first or last.
    virtual void MoveNode(TTreeNode* node, TTreeNode* newParent, bool asFirst) = 0;
    virtual void SetVisible(TTreeNode* node, bool visible) = 0;
    virtual void SetExpanded(TTreeNode* node, bool expanded) = 0;
    virtual void SetHeight(TTreeNode* node, int height) = 0;
    // Asks the view to repaint this node's row only.
    virtual void RepaintNode(TTreeNode* node) = 0;
    // Child nodes under a node, all of them or only the visible ones.
    virtual int ChildCount(const TTreeNode* node) const = 0;
    virtual int VisibleChildCount(const TTreeNode* node) const = 0;
    // Between these (they nest) the view hears nothing node by node; at the end it is told once.
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
};

// The process-wide contact tree (set by the main window). Null when there is none: the node
// objects then simply have no node.
TNodeTree* ContactTree();
void SetContactTree(TNodeTree* tree);

// Brackets a begin/end update of the contact tree, when there is one.
class TContactTreeUpdate {
public:
    TContactTreeUpdate();
    ~TContactTreeUpdate();
    TContactTreeUpdate(const TContactTreeUpdate&) = delete;
    TContactTreeUpdate& operator=(const TContactTreeUpdate&) = delete;

private:
    TNodeTree* tree_;
};
