#include "uBuddyList.h"

#include "core/uGroupCore.h"
#include "core/uUserCore.h"

#include <QPainter>

namespace {
void PaintContact(QPainter* painter, const QRect& rect, const TUser& contact) {
    painter->drawText(rect.adjusted(4, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, contact.FullName);
}

// Expand mark, then the caption with counts (italic for "Не в списке", bold for the rest).
void PaintGroup(QPainter* painter, const QRect& rect, const TBaseGroup& group) {
    const QRect mark(rect.left() + 2, rect.top() + (rect.height() - 9) / 2, 9, 9);
    painter->drawRect(mark);
    painter->drawLine(mark.left() + 2, mark.center().y(), mark.right() - 2, mark.center().y());
    if (!group.Expanded())
        painter->drawLine(mark.center().x(), mark.top() + 2, mark.center().x(), mark.bottom() - 2);
    QFont font = painter->font();
    if (group.ID() == kGroupNotInList)
        font.setItalic(true);
    else
        font.setBold(true);
    painter->setFont(font);
    painter->drawText(rect.adjusted(16, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, group.CaptionWithCounts());
}

void PaintCommunity(QPainter* painter, const QRect& rect, const TUserGroup& community) {
    painter->drawText(rect.adjusted(20, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, community.Caption());
}
} // namespace

bool PaintContactTreeRow(QPainter* painter, const QRect& rect, TTreeNodeObject* object) {
    if (const auto* contact = dynamic_cast<const TUser*>(object))
        PaintContact(painter, rect, *contact);
    else if (const auto* group = dynamic_cast<const TBaseGroup*>(object))
        PaintGroup(painter, rect, *group);
    else if (const auto* community = dynamic_cast<const TUserGroup*>(object))
        PaintCommunity(painter, rect, *community);
    else
        return false;
    return true;
}
