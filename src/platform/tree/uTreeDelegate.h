#pragma once
// Paints each row of a TTreeView through the node object the row carries; row heights come
// from the tree's per-node heights.

#include <QStyledItemDelegate>

#include <functional>

class TTreeModel;
class TTreeNode;

class TTreeDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TTreeDelegate(TTreeModel* model, QObject* parent = nullptr);

    // Optional: the list view's own painting (it sees the full style option: hover,
    // selection). Returning false leaves the row to the node object's Paint.
    std::function<bool(QPainter*, const QStyleOptionViewItem&, TTreeNode*)> CustomPaint;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    TTreeModel* model_;
};
