/*
 * Draws a row by offering its node to CustomPaint first and, when that declines, to the node
 * object's Paint; the height comes from the model.
 */
#include "uTreeDelegate.h"

#include "platform/tree/uTreeModel.h"

#include <QPainter>

TTreeDelegate::TTreeDelegate(TTreeModel* model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {}

void TTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
    TTreeNode* node = model_->NodeOf(index);
    if (!node)
        return;
    if (CustomPaint && CustomPaint(painter, option, node))
        return;
    if (TTreeNodeObject* object = node->Object()) {
        // The view's painter is used for other rows too, so Paint's changes to it are undone.
        painter->save();
        object->Paint(painter, option.rect);
        painter->restore();
    }
}

QSize TTreeDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    return QSize(option.rect.width(), model_->NodeHeight(model_->NodeOf(index)));
}
