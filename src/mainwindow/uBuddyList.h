#pragma once
// The contact list view: the first page of the main window. It orders the contact tree's rows
// (contacts, contact groups, communities), decides which are visible (the offline rule or a
// text filter), sizes the contact rows from the layout settings, paints every row, and turns
// clicks, double clicks, hovering and the context menu into the main window's actions.

#include "mainwindow/uContactSearch.h"
#include "platform/tree/uTreeModel.h"

#include <QLocale>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>

class QMenu;
class QPainter;
class QStyleOptionViewItem;
class TBaseGroup;
class TCoreControl;
class TNodeObj;
class TOptions;
class TTreeModel;
class TTreeNode;
class TTreeNodeObject;
class TTreeView;
class TUser;
class TUserGroup;

// The profile card shown beside the list for the contact under the mouse.
class TContactCard {
public:
    virtual ~TContactCard() = default;
    virtual int CardWidth() const = 0;
    // Places the card's top-left corner at a screen point and shows it for the contact.
    virtual void ShowCard(TUser* contact, const QPoint& topLeft) = 0;
    virtual void HideCard() = 0;
};

// The layout of a contact row, as the settings give it.
struct TContactRowLayout {
    bool ShowStatus = true;
    bool StateShow = false;
    bool UserpicShow = true;
    int UserpicSize = 32;
    int UserpicPos = 0;
    int CaptionsPos = 1;
    int StatePos = 2;
    // The settings object's values (the defaults above without one).
    static TContactRowLayout FromOptions(const TOptions* options);
};

// Paints one row's content: a contact, a group or a community. False for any other object.
bool PaintContactTreeRow(QPainter* painter, const QRect& rect, TTreeNodeObject* object);
bool PaintContactTreeRow(QPainter* painter, const QRect& rect, TTreeNodeObject* object,
                         const TContactRowLayout& layout);
// The row's background: an offline friend's pink, then the skin's hover or selection picture.
void PaintContactTreeRowBackground(QPainter* painter, const QRect& rect, TTreeNodeObject* object, bool hot,
                                   bool selected);
// The count on a contact's row badge: empty without unread messages, "99+" beyond 99.
QString UnreadBadgeText(int count);
// What a screen reader reads for a row: the contact's name, the group's caption with counts,
// the community's caption.
QString ContactTreeRowText(TTreeNodeObject* object);
// What a screen reader says of a contact's row after the name: online or not, the status text
// how many messages are unread and whether the contact is muted ("В сети, На работе до шести,
// непрочитанные сообщения: 3, без звука"). Other rows say everything in their text and have none.
QString ContactTreeRowDescription(TTreeNodeObject* object);
// The sort order of rows (descending: a goes before b when the result is positive); rows of
// different kinds are equal.
int ContactCompare(TTreeNodeObject* a, TTreeNodeObject* b, int listSort);
// The same order as keys, which the tree takes once for each row before a sort.
TTreeModel::TSortKey ContactSortKey(const TTreeNodeObject* object, int listSort);
// The contact row height for a layout: the two text lines (or one) plus 6, at least the
// userpic plus 4.
int ContactRowHeight(const TContactRowLayout& layout);
// The filter rule: lower-cased full name + short name + uid contains the lower-cased filter.
bool ContactMatchesFilter(const TUser& contact, const QString& lowerFilter, const QLocale& locale);

class TBuddyList : public QObject {
    Q_OBJECT
public:
    // The view shows the tree; the controller owns the groups and communities.
    TBuddyList(TTreeModel* tree, TTreeView* view, TCoreControl* control, QObject* parent = nullptr);
    ~TBuddyList() override;

    TTreeModel* Tree() const { return tree_; }
    TTreeView* View() const { return view_; }

    void SortContactTree();
    // Visibility by the offline rule (no filter).
    void RefreshVisibility();
    // Only contacts and communities that match the text.
    void ApplyFilter(const QString& text);
    // The filter edit's text changed: a filter, or the offline rule for an empty text.
    void SetFilterText(const QString& text);
    QString FilterText() const { return filter_; }
    void UpdateNodeHeights();
    // The object of the first selected row, or null.
    TNodeObj* GetSelectedUser() const;

    // The keyboard's way in from the filter box: the first row shown becomes the focused and
    // selected one, with the keyboard focus in the list; false when no row is shown.
    bool FocusFirstRow();
    // Opens the chat of the first contact that the list shows (the only or first match of a
    // filter); false when it shows none.
    bool OpenFirstContact();

    // Fills the "Переместить в группу" submenu anew for a contact: one item per group with an id
    // >= 0, in the groups' order, that moves the contact there. Hidden for group -1.
    void FillMoveToGroupMenu(QMenu* submenu, TUser* contact);

    // The hover card (optional, not owned).
    TContactCard* Card = nullptr;
    // What the list asks of the main window.
    std::function<void(TUser*)> OnOpenChat;
    std::function<void(TUser*, const QPoint& globalPos)> OnContactMenu;
    std::function<void(TBaseGroup*, const QPoint& globalPos)> OnGroupMenu;

    // Reacts to the layout settings (every change takes effect at once).
    void BindOptions(TOptions* options);

    // The click rules, public for the view's events and for tests.
    void RowClicked(TTreeNode* node);
    void RowDoubleClicked(TTreeNode* node);
    void ContextMenuAt(const QPoint& viewportPos);
    void HotNodeChanged(TTreeNode* node);
    // Where the card goes for a row (screen coordinates).
    QPoint CardPosition(const QRect& rowInViewport) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Repaint();
    // The texts the filter looks in (ContactMatchesFilter's), kept between keystrokes.
    TContactSearch search_;
    TTreeModel* tree_;
    TTreeView* view_;
    TCoreControl* control_;
    TOptions* options_ = nullptr;
    QString filter_;
};
