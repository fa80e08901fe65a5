#pragma once
// The tabs of the chats window: one button per page of a QTabWidget, laid out in rows that wrap
// when they do not fit the width, at most two rows (the tabs beyond them are reached through the
// menu; the active tab is always shown), a close button on the active tab only, and a menu button
// at the end of the first row. A tab can be dragged onto another one to move there. The tab
// widget stays the owner of the pages, their order, captions and icons (its own single-row tab
// bar is hidden); the strip shows them.

#include <QPointer>
#include <QWidget>

#include <vector>

class QTabWidget;
class QToolButton;

class TChatTabStrip : public QWidget {
    Q_OBJECT
public:
    // However many chats are open, the tabs never take more than this many rows.
    static constexpr int MaxRows = 2;

    TChatTabStrip(QTabWidget* pages, QWidget* parent = nullptr);

    // The menu button at the end of the first row (the caller gives it its menu).
    QToolButton* MenuButton() const { return menuButton_; }
    // The close button, riding on the active tab.
    QToolButton* CloseButton() const { return closeButton_; }
    QToolButton* Tab(int index) const;
    // Whether the page's tab has room in the rows (the menu lists every page).
    bool TabShown(int index) const;
    int TabCount() const { return int(tabs_.size()); }
    int Rows() const { return rows_; }

    // The pages were added, removed or renamed: the tabs are made again.
    void Rebuild();
    // A page's icon changed.
    void UpdateIcon(int index);
    // Whether a page's chat holds messages the user has not seen (a screen reader hears it).
    void SetTabUnread(int index, bool unread);

signals:
    void CloseRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Relayout();
    void UpdateChecked();
    int IndexOf(const QObject* tab) const;

    QTabWidget* pages_;
    std::vector<QToolButton*> tabs_;
    QToolButton* menuButton_;
    QToolButton* closeButton_;
    int rows_ = 1;
    int pressedTab_ = -1;
    QPoint pressPos_;
};
