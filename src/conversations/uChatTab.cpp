/*
 * Presents the chat tab buttons to assistive technology as page tabs inside a page tab list. A
 * factory registered with Qt wraps tabs and strips in accessible interfaces, which read their
 * state from the widget when asked. The tab itself sends events when its checked or unread state
 * changes, so a screen reader knows to ask again.
 */
#include "conversations/uChatTab.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

// A tab as a page tab: its state says "selected" for the active page instead of "checked",
// and pressing it shows its page.
class TChatTabAccessible : public QAccessibleWidget {
public:
    explicit TChatTabAccessible(TChatTab* tab) : QAccessibleWidget(tab, QAccessible::PageTab) {}

    TChatTab* Tab() const { return static_cast<TChatTab*>(widget()); }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = false;
        s.checked = false;
        s.pressed = false;
        s.selectable = true;
        s.selected = Tab()->isChecked();
        return s;
    }

    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Name:
            // An explicitly set accessible name wins over the button's visible text.
            return Tab()->accessibleName().isEmpty() ? Tab()->text().trimmed() : Tab()->accessibleName();
        case QAccessible::Description:
            return Tab()->AccessibleDescription();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        // click() emits the same signals as a mouse click, so the page switch connected to the
        // button runs here as well.
        if (action == pressAction())
            Tab()->click();
        else
            QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface* ChatTabFactory(const QString& className, QObject* object) {
    // Checked before the static casts below, which need a widget. A null result leaves the object
    // to other factories.
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String("TChatTab"))
        return new TChatTabAccessible(static_cast<TChatTab*>(object));
    if (className == QLatin1String("TChatTabStrip"))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::PageTabList);
    return nullptr;
}

void AnnounceState(TChatTab* tab) {
    QAccessible::State changed;
    // The flag names which part of the state changed, not its new value; the listener gets that
    // from state(). It is therefore set on deselection too.
    changed.selected = true;
    QAccessibleStateChangeEvent event(tab, changed);
    QAccessible::updateAccessibility(&event);
}

} // namespace

void InstallChatTabAccessibility() {
    // A static local is initialised once, so the factory is registered a single time however many
    // tabs and strips call this.
    static const bool installed = [] {
        QAccessible::installFactory(ChatTabFactory);
        return true;
    }();
    (void)installed;
}

TChatTab::TChatTab(QWidget* parent) : TFocusToolButton(parent) {
    InstallChatTabAccessibility();
    // The active page's tab is the checked button; a screen reader hears it as selected.
    connect(this, &QAbstractButton::toggled, this, [this] { AnnounceState(this); });
}

void TChatTab::SetUnread(bool unread) {
    if (unread == unread_)
        return;
    // Set before the event goes out, because a listener may read the description while handling
    // it.
    unread_ = unread;
    QAccessibleEvent event(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

QString TChatTab::AccessibleDescription() const {
    return unread_ ? QStringLiteral("непрочитанные сообщения") : QString();
}
