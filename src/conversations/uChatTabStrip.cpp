#include "conversations/uChatTabStrip.h"

#include "conversations/uChatTab.h"
#include "core/uDirectionIsolate.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

namespace {
constexpr int CloseSize = 16;
constexpr int Gap = 1;
const char* const PageProperty = "chatPage";
} // namespace

TChatTabStrip::TChatTabStrip(QTabWidget* pages, QWidget* parent) : QWidget(parent), pages_(pages) {
    InstallChatTabAccessibility();
    setObjectName(QStringLiteral("tabStrip"));
    setAccessibleName(QStringLiteral("Чаты"));
    // Rounded, coloured tabs; the active one has a highlight bar of the colour 16637621
    // (B5 DE FD as red, green, blue).
    setStyleSheet(QStringLiteral(
        "QToolButton#chatTab { background: rgb(238, 243, 250); border: 1px solid rgb(190, 200, 215);"
        " border-bottom: none; border-top-left-radius: 4px; border-top-right-radius: 4px; padding: 2px 6px; }"
        "QToolButton#chatTab:checked { background: white; border-top: 3px solid rgb(181, 222, 253); }"
        "QToolButton#btnPageList::menu-indicator { image: none; }"));
    menuButton_ = new TFocusToolButton(this);
    menuButton_->setObjectName(QStringLiteral("btnPageList"));
    menuButton_->setAccessibleName(QStringLiteral("Список чатов"));
    menuButton_->setToolTip(QStringLiteral("Список чатов"));
    menuButton_->setArrowType(Qt::DownArrow);
    menuButton_->setAutoRaise(true);
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    closeButton_ = new TFocusToolButton(this);
    closeButton_->setObjectName(QStringLiteral("btnClosePage"));
    closeButton_->setAccessibleName(QStringLiteral("Закрыть"));
    closeButton_->setToolTip(QStringLiteral("Закрыть"));
    closeButton_->setAutoRaise(true);
    closeButton_->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    closeButton_->setFixedSize(CloseSize, CloseSize);
    closeButton_->hide();
    connect(closeButton_, &QToolButton::clicked, this, &TChatTabStrip::CloseRequested);
    // The tab widget's own bar keeps the order and the active page; the strip shows them.
    pages_->tabBar()->hide();
    // The hidden bar must not take the keyboard focus (the tab widget would hand it on there).
    pages_->tabBar()->setFocusPolicy(Qt::NoFocus);
    pages_->setFocusPolicy(Qt::NoFocus);
    connect(pages_, &QTabWidget::currentChanged, this, [this] {
        UpdateChecked();
        Relayout();
    });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    Rebuild();
}

QToolButton* TChatTabStrip::Tab(int index) const {
    return index >= 0 && index < TabCount() ? tabs_[std::size_t(index)] : nullptr;
}

bool TChatTabStrip::TabShown(int index) const {
    const QToolButton* tab = Tab(index);
    return tab && !tab->isHidden();
}

int TChatTabStrip::IndexOf(const QObject* tab) const {
    for (int i = 0; i < TabCount(); ++i)
        if (tabs_[std::size_t(i)] == tab)
            return i;
    return -1;
}

void TChatTabStrip::Rebuild() {
    // Buttons are kept by page, so a tab being dragged is never replaced under the mouse.
    std::vector<QToolButton*> old;
    old.swap(tabs_);
    for (int i = 0; i < pages_->count(); ++i) {
        QWidget* page = pages_->widget(i);
        QToolButton* tab = nullptr;
        for (QToolButton*& candidate : old)
            if (candidate && candidate->property(PageProperty).value<QWidget*>() == page) {
                tab = candidate;
                candidate = nullptr;
                break;
            }
        if (!tab) {
            tab = new TChatTab(this);
            tab->setObjectName(QStringLiteral("chatTab"));
            // Set, not inherited: under the strip's style sheet the tabs made later did not all
            // come out in the window's font.
            tab->setFont(font());
            tab->setProperty(PageProperty, QVariant::fromValue(page));
            tab->setCheckable(true);
            tab->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            tab->setFocusPolicy(Qt::TabFocus);
            tab->installEventFilter(this);
            connect(tab, &QToolButton::clicked, this, [this, tab] {
                const int index = IndexOf(tab);
                if (index >= 0)
                    pages_->setCurrentIndex(index);
                UpdateChecked();
            });
        }
        tab->setText(pages_->tabText(i));
        tab->setAccessibleName(WithoutIsolates(pages_->tabText(i)).trimmed());
        tab->setToolTip(pages_->tabToolTip(i));
        tab->setIcon(pages_->tabIcon(i));
        tabs_.push_back(tab);
    }
    for (QToolButton* gone : old)
        if (gone) {
            gone->hide();
            gone->deleteLater();
        }
    UpdateChecked();
    Relayout();
}

void TChatTabStrip::UpdateIcon(int index) {
    // Only the button of that very page: the strip may not have heard of a new page yet.
    QToolButton* tab = Tab(index);
    if (tab && tab->property(PageProperty).value<QWidget*>() == pages_->widget(index))
        tab->setIcon(pages_->tabIcon(index));
}

void TChatTabStrip::SetTabUnread(int index, bool unread) {
    auto* tab = qobject_cast<TChatTab*>(Tab(index));
    if (tab && tab->property(PageProperty).value<QWidget*>() == pages_->widget(index))
        tab->SetUnread(unread);
}

void TChatTabStrip::UpdateChecked() {
    for (int i = 0; i < TabCount(); ++i)
        tabs_[std::size_t(i)]->setChecked(i == pages_->currentIndex());
}

void TChatTabStrip::Relayout() {
    const int active = pages_->currentIndex() < TabCount() ? pages_->currentIndex() : -1;
    const int width = qMax(this->width(), 1);
    const int menuWidth = menuButton_->sizeHint().width();
    int rowHeight = menuButton_->sizeHint().height();
    for (QToolButton* tab : tabs_)
        rowHeight = qMax(rowHeight, tab->sizeHint().height());
    const auto tabWidth = [&](int i) {
        return qMin(tabs_[std::size_t(i)]->sizeHint().width(), width - CloseSize - 2 * Gap);
    };
    // The active tab carries the close button.
    const auto itemWidth = [&](int i) { return tabWidth(i) + (i == active ? CloseSize + Gap : 0); };
    // The first row leaves room for the menu button at its end.
    const auto limit = [&](int row) { return row == 0 ? width - menuWidth - Gap : width; };

    // In page order, as many tabs as MaxRows rows hold; the others are reached through the menu.
    struct TSlot {
        int row = -1;
        int x = 0;
    };
    std::vector<TSlot> places(static_cast<std::size_t>(TabCount()));
    int row = 0;
    int x = 0;
    int fitting = 0;
    for (; fitting < TabCount(); ++fitting) {
        const int w = itemWidth(fitting);
        if (x > 0 && x + w > limit(row)) {
            if (row + 1 == MaxRows)
                break;
            ++row;
            x = 0;
        }
        places[std::size_t(fitting)] = {row, x};
        x += w + Gap;
    }
    // The active tab is always shown: at the end of the last row, in place of the tabs before
    // it that leave it no room there.
    if (active >= fitting) {
        int last = fitting - 1;
        for (;;) {
            int r = last >= 0 ? places[std::size_t(last)].row : 0;
            int at = last >= 0 ? places[std::size_t(last)].x + itemWidth(last) + Gap : 0;
            if (at > 0 && at + itemWidth(active) > limit(r)) {
                if (r + 1 < MaxRows) {
                    ++r;
                    at = 0;
                } else {
                    places[std::size_t(last--)].row = -1;
                    continue;
                }
            }
            places[std::size_t(active)] = {r, at};
            break;
        }
    }

    int rows = 1;
    closeButton_->hide();
    for (int i = 0; i < TabCount(); ++i) {
        QToolButton* tab = tabs_[std::size_t(i)];
        const TSlot slot = places[std::size_t(i)];
        if (slot.row < 0) {
            tab->hide();
            continue;
        }
        rows = qMax(rows, slot.row + 1);
        const int y = slot.row * (rowHeight + Gap);
        tab->setGeometry(slot.x, y, tabWidth(i), rowHeight);
        tab->show();
        if (i == active) {
            closeButton_->move(slot.x + tabWidth(i) + Gap, y + (rowHeight - CloseSize) / 2);
            closeButton_->show();
            closeButton_->raise();
        }
    }
    menuButton_->setGeometry(width - menuWidth, 0, menuWidth, rowHeight);
    rows_ = rows;
    setFixedHeight(rows * rowHeight + (rows - 1) * Gap);
}

void TChatTabStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Relayout();
}

bool TChatTabStrip::eventFilter(QObject* watched, QEvent* event) {
    const int index = IndexOf(watched);
    if (index < 0)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            pressedTab_ = index;
            pressPos_ = mouse->globalPosition().toPoint();
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint global = mouse->globalPosition().toPoint();
        if (pressedTab_ < 0 || !(mouse->buttons() & Qt::LeftButton) ||
            (global - pressPos_).manhattanLength() < QApplication::startDragDistance())
            break;
        // Dragged onto another tab: the page moves there.
        const int target = IndexOf(childAt(mapFromGlobal(global)));
        if (target >= 0 && target != pressedTab_) {
            QToolButton* moved = tabs_[std::size_t(pressedTab_)];
            tabs_.erase(tabs_.begin() + pressedTab_);
            tabs_.insert(tabs_.begin() + target, moved);
            pages_->tabBar()->moveTab(pressedTab_, target);
            pressedTab_ = target;
            UpdateChecked();
            Relayout();
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        pressedTab_ = -1;
        break;
    default:
        break;
    }
    return false;
}
