/*
 * Draws, sorts and filters the rows of the contact tree and turns clicks, keys and hovering into
 * actions. The free functions pick a row's look, text and sort key by the kind of its object, and
 * TBuddyList hangs them on the tree model and the view's delegate. A changed option leads to a
 * repaint, new row heights, a new order or another look at which rows are visible. Filter text
 * goes through SetFilterText, which sets or clears the shared hook UserHooks().ListFilter. The
 * tree, the view and the controller are used through plain pointers and are not owned here.
 */
#include "uBuddyList.h"

#include "control/uCoreControl.h"
#include "core/uEndpoints.h"
#include "core/uGroupCore.h"
#include "core/uLog.h"
#include "core/uUserCore.h"
#include "images/uSkins.h"
#include "images/uUserpic.h"
#include "mainwindow/uDrawCursor.h"
#include "platform/os/uFocusFrameWidget.h"
#include "platform/os/uOpenLink.h"
#include "platform/tree/uTreeDelegate.h"
#include "platform/tree/uTreeModel.h"
#include "platform/tree/uTreeView.h"
#include "settings/uOptions.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace {

const QColor kOfflineFriendBackground(254, 233, 234);
// The unread count's badge: blue as the unread-message icon, grey for a muted contact.
const QColor kBadgeFill(42, 110, 187);
const QColor kMutedBadgeFill(150, 150, 150);

QImage UserpicPicture(const TUser& contact) {
    const TUserpic* userpic = UserpicOf(&contact);
    return userpic ? userpic->GetPicture() : DefaultUserpic();
}

int TextLineHeight(int styleIndex) {
    const TSkin* skin = Skin();
    // Without a skin the default font is measured, so row heights can be worked out before a skin
    // is loaded.
    const QFont font = skin ? skin->TextStyle(styleIndex).font : QFont();
    return QFontMetrics(font).height();
}

QFont BadgeFont() {
    const TSkin* skin = Skin();
    QFont font = skin ? skin->TextStyle(tsContactNode).font : QFont();
    font.setBold(true);
    // A point smaller than the name but not below 6: 8 becomes 7, and 6.5 becomes 6. A font sized
    // in pixels reports -1 here and keeps its size.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(std::max(6.0, font.pointSizeF() - 1));
    return font;
}

// The unread count and the mute mark come first, outermost at the row's right edge, whatever the
// layout puts there after them.
void PaintUnreadAndMute(TDrawCursor& cursor, const TUser& contact) {
    // The text is empty for a count of zero or less, and then neither the badge nor its gap takes
    // any room.
    if (const QString badge = UnreadBadgeText(contact.UnreadCount()); !badge.isEmpty()) {
        cursor.Badge(badge, BadgeFont(), contact.Muted() ? kMutedBadgeFill : kBadgeFill, Qt::white,
                     TDrawCursor::Right);
        cursor.Gap(4, TDrawCursor::Right);
    }
    if (contact.Muted()) {
        cursor.Icon(siSoundOff, TDrawCursor::Right, TDrawCursor::VCenter);
        cursor.Gap(4, TDrawCursor::Right);
    }
}

// Places the parts from the row's edges inwards and the captions last, once the picture and the
// icons have taken their room. The three positions in the layout are only compared with each
// other, so their order matters and not their values.
void PaintContact(TDrawCursor& cursor, const TUser& contact, const TContactRowLayout& layout) {
    using S = TDrawCursor;
    PaintUnreadAndMute(cursor, contact);
    // A part goes to the right when its position is greater than the captions', otherwise to the
    // left. With userpic 0, state 1 and captions 2, both go left.
    const S::TSide userpicSide = layout.CaptionsPos < layout.UserpicPos ? S::Right : S::Left;
    const S::TSide stateSide = layout.CaptionsPos < layout.StatePos ? S::Right : S::Left;
    // When both parts share a side, the outer one must be placed first. On the left that is the
    // smaller position: userpic 0 and state 1 place the userpic first. On the right it is the
    // greater: userpic 1 and state 2, with captions 0, place the state first. On different sides
    // the order makes no difference.
    bool stateFirst = false;
    if (userpicSide == S::Left && stateSide == S::Left)
        stateFirst = layout.StatePos < layout.UserpicPos;
    else if (userpicSide == S::Right && stateSide == S::Right)
        stateFirst = layout.UserpicPos < layout.StatePos;

    auto placeState = [&] {
        // Switching the state icon off hides it for friends only; a contact who is not a friend
        // keeps it.
        if (!layout.StateShow && contact.Friend())
            return;
        // Adding 1 for an online contact relies on the online icon following siOffline directly in
        // the skin's list. PaintGroup relies on the same for siCollapsed and the expanded icon.
        const int icon = contact.GroupID() == kGroupNotInList ? siUnknown : siOffline + (contact.Online() ? 1 : 0);
        cursor.Icon(icon, stateSide, S::VCenter);
        cursor.Gap(4, stateSide);
    };
    auto placeUserpic = [&] {
        if (!layout.UserpicShow)
            return;
        cursor.Picture(UserpicPicture(contact), layout.UserpicSize, userpicSide, S::VCenter);
        cursor.Gap(4, userpicSide);
    };
    if (stateFirst) {
        placeState();
        placeUserpic();
    } else {
        placeUserpic();
        placeState();
    }

    const TStatus* status = contact.LatestStatus;
    if (layout.ShowStatus && status) {
        const int hn = TextLineHeight(tsContactNode);
        const int hs = TextLineHeight(tsStatusText);
        // Name and status are centred as one block of two lines, so the status is placed by the
        // height of the name's line and not centred by itself.
        const int y = cursor.CenterY(hn + hs);
        cursor.SelectStyle(tsContactNode);
        cursor.TextAt(cursor.Fit(contact.FullName), 0, y);
        cursor.SelectStyle(tsStatusText);
        cursor.TextAt(cursor.Fit(status->Text), 0, y + hn);
    } else {
        cursor.SelectStyle(tsContactNode);
        const QString name = cursor.Fit(contact.FullName);
        cursor.Text(name, S::Left, cursor.CenterY(cursor.TextHeight(name)));
    }
}

void PaintGroup(TDrawCursor& cursor, const TBaseGroup& group) {
    cursor.Icon(siCollapsed + (group.Expanded() ? 1 : 0), TDrawCursor::Left, TDrawCursor::VCenter);
    cursor.SelectStyle(group.ID() == kGroupNotInList ? tsUnknownGroup : tsGroupNode);
    const int y = cursor.CenterY(cursor.TextHeight(group.Caption()));
    cursor.Text(group.Caption(), TDrawCursor::Left, y);
    // Groups with a negative id show only their total, as in " - 12"; the others show online and
    // total, as in " - 3/12".
    const QString counts = group.ID() < 0 ? QStringLiteral(" - %1").arg(group.ChildCount())
                                          : QStringLiteral(" - %1/%2").arg(group.OnlineCount()).arg(group.ChildCount());
    cursor.Text(counts, TDrawCursor::Left, y);
}

void PaintCommunity(TDrawCursor& cursor, const TUserGroup& community) {
    cursor.Icon(community.IconIndex(), TDrawCursor::Left, TDrawCursor::VCenter);
    cursor.Gap(4, TDrawCursor::Left);
    cursor.SelectStyle(tsUserGroup);
    const QString caption = cursor.Fit(community.Caption());
    cursor.Text(caption, TDrawCursor::Left, cursor.CenterY(cursor.TextHeight(caption)));
}

// Puts groups with negative ids after the ordinary ones: 0 and 5 keep their values, while -1
// becomes 1001 and -2 becomes 1002. This holds as long as ordinary ids stay at 1000 or below.
int GroupKey(qint32 id) { return id >= 0 ? id : 1000 - id; }

int Sign(qint64 v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

} // namespace

// 99 is still written out, 100 becomes "99+", and zero or less gives an empty text, which the
// painting code takes as no badge.
QString UnreadBadgeText(int count) {
    if (count <= 0)
        return QString();
    return count > 99 ? QStringLiteral("99+") : QString::number(count);
}

TContactRowLayout TContactRowLayout::FromOptions(const TOptions* o) {
    TContactRowLayout layout;
    // Without options the layout keeps the defaults of its own fields.
    if (!o)
        return layout;
    layout.ShowStatus = o->ShowStatus->Value();
    layout.StateShow = o->StateShow->Value();
    layout.UserpicShow = o->UserpicShow->Value();
    layout.UserpicSize = o->UserpicSize->Value();
    layout.UserpicPos = o->UserpicPos->Value();
    layout.CaptionsPos = o->CaptionsPos->Value();
    layout.StatePos = o->StatePos->Value();
    return layout;
}

bool PaintContactTreeRow(QPainter* painter, const QRect& rect, TTreeNodeObject* object) {
    return PaintContactTreeRow(painter, rect, object, TContactRowLayout::FromOptions(Options()));
}

// Returns false for an object of no known kind, having drawn nothing, and the delegate's callback
// passes that result on.
bool PaintContactTreeRow(QPainter* painter, const QRect& rect, TTreeNodeObject* object,
                         const TContactRowLayout& layout) {
    TDrawCursor cursor(painter, rect);
    cursor.SetLeftMargin(4);
    cursor.SetRightMargin(4);
    painter->setBrush(Qt::NoBrush);
    if (const auto* contact = dynamic_cast<const TUser*>(object))
        PaintContact(cursor, *contact, layout);
    else if (const auto* group = dynamic_cast<const TBaseGroup*>(object))
        PaintGroup(cursor, *group);
    else if (const auto* community = dynamic_cast<const TUserGroup*>(object))
        PaintCommunity(cursor, *community);
    else
        return false;
    return true;
}

void PaintContactTreeRowBackground(QPainter* painter, const QRect& rect, TTreeNodeObject* object, bool hot,
                                   bool selected) {
    // The fill for an offline friend comes before the skin's drawing; the other way round it would
    // cover the hot and selected marks.
    if (const auto* contact = dynamic_cast<const TUser*>(object); contact && contact->Friend() && !contact->Online())
        painter->fillRect(rect, kOfflineFriendBackground);
    if (TSkin* skin = Skin())
        skin->DrawRowBackground(painter, rect, hot, selected);
}

QString ContactTreeRowText(TTreeNodeObject* object) {
    if (const auto* contact = dynamic_cast<const TUser*>(object))
        return contact->FullName;
    if (const auto* group = dynamic_cast<const TBaseGroup*>(object))
        return group->CaptionWithCounts();
    if (const auto* community = dynamic_cast<const TUserGroup*>(object))
        return community->Caption();
    return QString();
}

// Joins state, status, unread count and mute mark into one line, because the row shows some of
// these only as icons or a badge. Rows other than contacts get an empty text.
QString ContactTreeRowDescription(TTreeNodeObject* object) {
    const auto* contact = dynamic_cast<const TUser*>(object);
    if (!contact)
        return QString();
    QStringList parts{contact->Online() ? QStringLiteral("В сети") : QStringLiteral("Не в сети")};
    if (contact->LatestStatus && !contact->LatestStatus->Text.trimmed().isEmpty())
        parts << contact->LatestStatus->Text.trimmed();
    if (const int count = contact->UnreadCount(); count > 0)
        parts << QStringLiteral("непрочитанные сообщения: %1").arg(count);
    if (contact->Muted())
        parts << QStringLiteral("без звука");
    return parts.join(QStringLiteral(", "));
}

// A positive result means that a belongs above b. Online contacts come first; then listSort 0 puts
// the greater message count higher and 1 sorts by name, with the operands swapped so that A stands
// above B. Objects of different kinds compare as equal. ContactSortKey expresses the same order
// and has to be changed together with this function.
int ContactCompare(TTreeNodeObject* a, TTreeNodeObject* b, int listSort) {
    // The kinds first, without a cast that searches the class tree: sorting a large list makes
    // this comparison hundreds of thousands of times.
    const int kind = a->NodeKind();
    if (kind != b->NodeKind())
        return 0;
    switch (kind) {
    case nkContact: {
        const auto* ca = static_cast<const TUser*>(a);
        const auto* cb = static_cast<const TUser*>(b);
        if (ca->Online() != cb->Online())
            return ca->Online() ? 1 : -1;
        // Widening to 64 bits before subtracting keeps the difference of two large counts from
        // overflowing.
        if (listSort == 0)
            return Sign(qint64(ca->Messages.HistoryCount) - cb->Messages.HistoryCount);
        if (listSort == 1)
            return Sign(cb->FullName.compare(ca->FullName, Qt::CaseSensitive));
        return 0;
    }
    case nkGroup:
        return Sign(qint64(GroupKey(static_cast<const TBaseGroup*>(b)->ID())) -
                    GroupKey(static_cast<const TBaseGroup*>(a)->ID()));
    case nkCommunity: {
        const auto* ua = static_cast<const TUserGroup*>(a);
        const auto* ub = static_cast<const TUserGroup*>(b);
        if (ua->IsOwnCommunity() != ub->IsOwnCommunity())
            return ua->IsOwnCommunity() ? 1 : -1;
        return Sign(ub->Caption().compare(ua->Caption(), Qt::CaseSensitive));
    }
    default:
        return 0;
    }
}

TTreeModel::TSortKey ContactSortKey(const TTreeNodeObject* object, int listSort) {
    // ContactCompare's order as keys: online contacts above all offline ones, whatever their
    // message counts.
    constexpr qint64 OnlineAbove = qint64(1) << 33;
    const int kind = object->NodeKind();
    switch (kind) {
    case nkContact: {
        const auto* contact = static_cast<const TUser*>(object);
        const qint64 online = contact->Online() ? OnlineAbove : 0;
        if (listSort == 0)
            return {kind, online + contact->Messages.HistoryCount, {}};
        // For any listSort but 0 and 1 the text is empty too, so contacts differ only by being
        // online or not.
        return {kind, online, listSort == 1 ? contact->FullName : QString()};
    }
    case nkGroup:
        // Negated because the greater number stands higher: group 0 gives 0, group 3 gives -3 and
        // group -1 gives -1001, which puts them in that order from the top.
        return {kind, -qint64(GroupKey(static_cast<const TBaseGroup*>(object)->ID())), {}};
    case nkCommunity: {
        const auto* community = static_cast<const TUserGroup*>(object);
        return {kind, community->IsOwnCommunity() ? 1 : 0, community->Caption()};
    }
    default:
        return {kind, 0, {}};
    }
}

// With a name line of 13 and a status line of 11 the text needs 13 + 6 + 11 = 30. A userpic of 32
// needs 36 and wins, while one of 20 needs 24 and changes nothing.
int ContactRowHeight(const TContactRowLayout& layout) {
    int h = TextLineHeight(tsContactNode) + 6;
    if (layout.ShowStatus)
        h += TextLineHeight(tsStatusText);
    if (layout.UserpicShow)
        h = std::max(h, layout.UserpicSize + 4);
    return h;
}

// lowerFilter must already be in lower case, made with the same locale; it is not converted here.
// An empty filter matches every contact.
bool ContactMatchesFilter(const TUser& contact, const QString& lowerFilter, const QLocale& locale) {
    return lowerFilter.isEmpty() || TContactSearch::TextOf(contact, locale).contains(lowerFilter);
}

// --- TBuddyList

TBuddyList::TBuddyList(TTreeModel* tree, TTreeView* view, TCoreControl* control, QObject* parent)
    : QObject(parent), tree_(tree), view_(view), control_(control) {
    view_->setIndentation(0);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    view_->setAccessibleName(QStringLiteral("Контакты"));
    view_->setFrameShape(QFrame::NoFrame);
    tree_->NodeText = [](const TTreeNode* node) { return ContactTreeRowText(node->Object()); };
    tree_->NodeDescription = [](const TTreeNode* node) { return ContactTreeRowDescription(node->Object()); };
    view_->Delegate()->CustomPaint = [this](QPainter* painter, const QStyleOptionViewItem& option, TTreeNode* node) {
        const bool selected = option.state & QStyle::State_Selected;
        PaintContactTreeRowBackground(painter, option.rect, node->Object(), tree_->HotNode() == node, selected);
        // Painting a row changes the brush, font and pen of a painter that other rows use as well,
        // so its state is put back before the focus frame is drawn.
        painter->save();
        const bool ours = PaintContactTreeRow(painter, option.rect, node->Object(),
                                              TContactRowLayout::FromOptions(options_ ? options_ : Options()));
        painter->restore();
        // The keyboard's row: framed while the list has the focus.
        if (ours && (option.state & QStyle::State_HasFocus))
            PaintFocusFrame(*painter, *view_, option.rect.adjusted(1, 1, -1, -1));
        return ours;
    };
    connect(view_, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) { RowClicked(tree_->NodeOf(index)); });
    connect(view_, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { RowDoubleClicked(tree_->NodeOf(index)); });
    connect(view_, &QWidget::customContextMenuRequested, this, &TBuddyList::ContextMenuAt);
    connect(tree_, &TTreeModel::HotNodeChanged, this,
            [this](TTreeNode*, TTreeNode* node) { HotNodeChanged(node); });
    // Both need the filter: mouse presses arrive at the viewport, key presses at the view itself.
    view_->viewport()->installEventFilter(this);
    view_->installEventFilter(this);
}

TBuddyList::~TBuddyList() {
    // This hook holds no pointer to the list, but left in place it would go on hiding rows by the
    // last filter text after the list is gone.
    UserHooks().ListFilter = nullptr;
    // These callbacks and subscriptions capture this and would call into a destroyed list. The
    // options and the tree are used here, so both must still exist when the list is destroyed.
    if (options_) {
        options_->RefreshContactVisibility = nullptr;
        options_->UpdateContactRowHeights = nullptr;
        for (TOptionsB* o : {options_->UserpicShow, options_->StateShow})
            o->Unsubscribe(this);
        for (TOptionsI* o : {options_->UserpicSize, options_->UserpicPos, options_->CaptionsPos, options_->StatePos,
                             options_->ListSort})
            o->Unsubscribe(this);
    }
    if (tree_->NodeText)
        tree_->NodeText = nullptr;
    if (tree_->NodeDescription)
        tree_->NodeDescription = nullptr;
}

void TBuddyList::BindOptions(TOptions* options) {
    options_ = options;
    if (!options)
        return;
    // ShowOffline and ShowStatus call these from their own change actions.
    options->RefreshContactVisibility = [this] {
        if (filter_.isEmpty())
            RefreshVisibility();
        else
            ApplyFilter(filter_);
    };
    options->UpdateContactRowHeights = [this] { UpdateNodeHeights(); };
    // The userpic's presence and size enter into ContactRowHeight, so they need new heights. The
    // state icon and the positions only change what is drawn inside a row, and a repaint is
    // enough.
    options->UserpicShow->Subscribe(this, [this](const bool&) { UpdateNodeHeights(); });
    options->UserpicSize->Subscribe(this, [this](const int&) { UpdateNodeHeights(); });
    options->StateShow->Subscribe(this, [this](const bool&) { Repaint(); });
    for (TOptionsI* o : {options->UserpicPos, options->CaptionsPos, options->StatePos})
        o->Subscribe(this, [this](const int&) { Repaint(); });
    options->ListSort->Subscribe(this, [this](const int&) { SortContactTree(); });
}

void TBuddyList::Repaint() { view_->viewport()->update(); }

void TBuddyList::SortContactTree() {
    // The bound options come first, then the program's own, and without either the list is sorted
    // by message count.
    const int listSort = options_ ? options_->ListSort->Value() : (Options() ? Options()->ListSort->Value() : 0);
    tree_->SortByKey([listSort](const TTreeNodeObject* object) { return ContactSortKey(object, listSort); });
}

void TBuddyList::RefreshVisibility() {
    // Cleared first, because UpdateVisibility would otherwise still be answered by the old filter.
    UserHooks().ListFilter = nullptr;
    tree_->BeginUpdate();
    if (TUserList* all = AllUsers())
        for (TUser* contact : *all)
            contact->UpdateVisibility();
    for (const auto& community : control_->Communities())
        community->SetVisible(true);
    for (int i = 0; i < control_->Groups.Count(); ++i)
        control_->Groups.At(i)->Update();
    tree_->EndUpdate();
    SortContactTree();
    for (int i = 0; i < control_->Groups.Count(); ++i)
        control_->Groups.At(i)->Update();
}

void TBuddyList::ApplyFilter(const QString& text) {
    const QLocale locale;
    // The filter text is lowered once here, and both the hook and the search expect it so. The
    // hook keeps its own copies of text and locale, so each new filter text needs a new hook.
    const QString lower = locale.toLower(text);
    // Whatever changes a row's visibility while the filter holds (a friend coming online, a
    // new contact or community) asks the filter too.
    UserHooks().ListFilter = [lower, locale](const TNodeObj* object) {
        if (const auto* contact = dynamic_cast<const TUser*>(object))
            return ContactMatchesFilter(*contact, lower, locale);
        if (const auto* community = dynamic_cast<const TUserGroup*>(object))
            return locale.toLower(community->Caption()).contains(lower);
        return true;
    };
    tree_->BeginUpdate();
    if (TUserList* all = AllUsers()) {
        // All at once from the texts kept between keystrokes: what the filter would answer for
        // each contact.
        const std::vector<char> matches = search_.Match(*all, lower, locale);
        for (int i = 0; i < all->Count(); ++i)
            all->At(i)->SetVisible(matches[std::size_t(i)] != 0);
    }
    for (const auto& community : control_->Communities())
        community->SetVisible(PassesListFilter(community.get()));
    for (int i = 0; i < control_->Groups.Count(); ++i)
        control_->Groups.At(i)->Update();
    tree_->EndUpdate();
    SortContactTree();
}

void TBuddyList::SetFilterText(const QString& text) {
    // Kept so that a change of the options can apply the same filter again instead of bringing
    // back every row.
    filter_ = text;
    if (text.isEmpty())
        RefreshVisibility();
    else
        ApplyFilter(text);
}

void TBuddyList::UpdateNodeHeights() {
    const int h = ContactRowHeight(TContactRowLayout::FromOptions(options_ ? options_ : Options()));
    // The default height is set as well as the height of each existing contact row, as contacts
    // without a tree node are skipped in the loop.
    tree_->SetDefaultNodeHeight(h);
    tree_->BeginUpdate();
    if (TUserList* all = AllUsers())
        for (TUser* contact : *all)
            if (contact->TreeNode())
                tree_->SetHeight(contact->TreeNode(), h);
    tree_->EndUpdate();
    SortContactTree();
}

// Returns the object of whatever row is selected, which can be a group or a community as well as a
// contact, so callers must check the kind. Null when nothing is selected.
TNodeObj* TBuddyList::GetSelectedUser() const {
    TTreeNode* node = tree_->SelectedNode();
    return node ? dynamic_cast<TNodeObj*>(node->Object()) : nullptr;
}

namespace {
// Rows in the order the list shows them, the hidden ones left out; below a collapsed row only
// when withCollapsed.
TTreeNode* FirstShown(TTreeNode* parent, bool withCollapsed, const std::function<bool(TTreeNode*)>& wanted) {
    // Goes depth first and tests a row before the rows below it. A hidden row is skipped together
    // with everything under it, even when withCollapsed is set.
    for (int i = 0; i < parent->ChildCount(); ++i) {
        TTreeNode* node = parent->Child(i);
        if (!node->Visible())
            continue;
        if (wanted(node))
            return node;
        if (node->Expanded() || withCollapsed)
            if (TTreeNode* below = FirstShown(node, withCollapsed, wanted))
                return below;
    }
    return nullptr;
}
} // namespace

// Rows inside collapsed groups are not considered. False means that there is no visible row, and
// the focus then stays where it was.
bool TBuddyList::FocusFirstRow() {
    TTreeNode* first = FirstShown(tree_->Root(), false, [](TTreeNode*) { return true; });
    if (!first)
        return false;
    view_->setFocus(Qt::TabFocusReason);
    view_->setCurrentIndex(tree_->IndexOf(first));
    return true;
}

bool TBuddyList::OpenFirstContact() {
    auto isContact = [](TTreeNode* node) { return dynamic_cast<TUser*>(node->Object()) != nullptr; };
    // A match in a collapsed group counts too, after the ones in sight.
    TTreeNode* node = FirstShown(tree_->Root(), false, isContact);
    if (!node)
        node = FirstShown(tree_->Root(), true, isContact);
    if (!node)
        return false;
    RowDoubleClicked(node);
    return true;
}

// Rebuilds the submenu for one contact. It is hidden for no contact and for one that is in
// kGroupNotInList, and groups with negative ids are not offered as targets.
void TBuddyList::FillMoveToGroupMenu(QMenu* submenu, TUser* contact) {
    submenu->clear();
    submenu->menuAction()->setVisible(contact && contact->GroupID() != kGroupNotInList);
    if (!contact)
        return;
    for (int i = 0; i < control_->Groups.Count(); ++i) {
        TBaseGroup* group = control_->Groups.At(i);
        if (group->ID() < 0)
            continue;
        QAction* item = submenu->addAction(group->Caption());
        item->setData(group->ID());
        // The action keeps ids instead of pointers and looks the contact up when it is chosen,
        // since the contact may be released while the menu is open. In that case nothing is moved.
        const qint32 contactId = contact->ID();
        const qint32 groupId = group->ID();
        connect(item, &QAction::triggered, this, [this, contactId, groupId] {
            if (TUser* c = FindUser(AllUsers(), contactId))
                control_->MoveToGroup(c, groupId);
        });
    }
}

void TBuddyList::RowClicked(TTreeNode* node) {
    if (!node)
        return;
    // Only objects that can expand react to a single click. The row is repainted because its icon
    // shows whether it is open.
    if (auto* caption = dynamic_cast<TCaptionNodeObj*>(node->Object())) {
        caption->SetExpanded(!caption->Expanded());
        tree_->RepaintNode(node);
    }
}

void TBuddyList::RowDoubleClicked(TTreeNode* node) {
    if (!node)
        return;
    // A contact opens its chat and a community its page on the site. A group does nothing here, as
    // opening and closing belongs to RowClicked.
    if (auto* contact = dynamic_cast<TUser*>(node->Object())) {
        if (OnOpenChat)
            OnOpenChat(contact);
    } else if (auto* community = dynamic_cast<TUserGroup*>(node->Object())) {
        OpenLink(Endpoints().site + QStringLiteral("/club") + QString::number(community->ID()));
    }
}

void TBuddyList::ContextMenuAt(const QPoint& viewportPos) {
    TTreeNode* node = tree_->NodeOf(view_->indexAt(viewportPos));
    if (!node)
        return;
    const QPoint global = view_->viewport()->mapToGlobal(viewportPos);
    if (auto* contact = dynamic_cast<TUser*>(node->Object())) {
        if (OnContactMenu)
            OnContactMenu(contact, global);
    } else if (auto* group = dynamic_cast<TBaseGroup*>(node->Object())) {
        Log(QStringLiteral("Popup ") + group->Caption());
        if (OnGroupMenu)
            OnGroupMenu(group, global);
    } else if (auto* community = dynamic_cast<TUserGroup*>(node->Object())) {
        Log(QStringLiteral("Popup ") + community->Caption());
    }
}

// The card goes left of the list when the window's left edge lies in the right half of the screen.
// On a screen 1920 wide, a window at 1500 is past 960, so a card 345 wide starts 345 pixels left
// of the list; a window at 200 gets it at the list's right edge.
QPoint TBuddyList::CardPosition(const QRect& row) const {
    const QWidget* window = view_->window();
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->geometry().width() : 0;
    const int cardWidth = Card ? Card->CardWidth() : 0;
    const bool leftOfList = window->frameGeometry().left() >= screenWidth / 2;
    // Beside the whole list, its scroll bar included: the viewport ends before the scroll bar.
    const int x = view_->mapToGlobal(QPoint(leftOfList ? -cardWidth : view_->width(), 0)).x();
    // The two coordinates come from different widgets: the row's top is measured in the viewport,
    // not in the view.
    return QPoint(x, view_->viewport()->mapToGlobal(QPoint(0, row.top())).y());
}

void TBuddyList::HotNodeChanged(TTreeNode* node) {
    if (!Card)
        return;
    auto* contact = node ? dynamic_cast<TUser*>(node->Object()) : nullptr;
    // Groups, communities, empty space and contacts for which Named() is false all take the card
    // away.
    if (contact && contact->Named())
        Card->ShowCard(contact, CardPosition(view_->NodeRect(node)));
    else
        Card->HideCard();
}

bool TBuddyList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_ && event->type() == QEvent::KeyPress) {
        // Enter acts on the focused row as a double click does (a group opens or closes).
        const int key = static_cast<QKeyEvent*>(event)->key();
        TTreeNode* node = tree_->NodeOf(view_->currentIndex());
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && node) {
            if (dynamic_cast<TBaseGroup*>(node->Object()))
                RowClicked(node);
            else
                RowDoubleClicked(node);
            // The key is consumed, so the view does not act on Enter a second time.
            return true;
        }
    }
    if (watched == view_->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A press below the last row drops the selection. The view and the tree model each keep a
        // selected and a current row, so both are cleared, and the press is then passed on as
        // usual.
        if (!view_->indexAt(mouse->position().toPoint()).isValid()) {
            view_->clearSelection();
            view_->setCurrentIndex(QModelIndex());
            tree_->SetFocusedNode(nullptr);
            tree_->SetSelectedNode(nullptr);
        }
    }
    return QObject::eventFilter(watched, event);
}
