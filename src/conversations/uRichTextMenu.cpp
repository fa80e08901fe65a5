/*
 * Fills a context menu with clipboard actions for one rich-text view, and can open it as a menu of
 * its own. Which entries are enabled is settled while the menu is built, so it has to be built
 * anew for each opening.
 */
#include "conversations/uRichTextMenu.h"

#include "images/uSkins.h"
#include "platform/richtext/uRichView.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QPointer>

namespace {
// Without a skin the entries show no icon.
QIcon SkinIcon(int index) {
    return Skin() ? Skin()->Icon(index) : QIcon();
}
} // namespace

// The icons are those of the main window's rich-text actions: cut, copy for both copy entries,
// and paste.
void AddRichTextEntries(QMenu* menu, TRichView* view, bool inputBox) {
    const QList<QAction*> existing = menu->actions();
    if (!existing.isEmpty() && !existing.back()->isSeparator())
        menu->addSeparator();
    const bool editable = !view->isReadOnly();
    const bool selection = view->textCursor().hasSelection();
    // The actions hold a guarded pointer, so one triggered after the view is gone does nothing.
    QPointer<TRichView> target(view);
    if (editable) {
        QAction* cut = menu->addAction(SkinIcon(siCut), QStringLiteral("Вырезать"), view, [target] {
            if (target)
                target->cut();
        });
        cut->setEnabled(selection);
        if (inputBox)
            cut->setShortcut(QKeySequence::Cut);
    }
    QAction* copy = menu->addAction(SkinIcon(siCopy),
                                    inputBox ? QStringLiteral("&Копировать") : QStringLiteral("Копировать"),
                                    view, [target] {
                                        if (target)
                                            target->copy();
                                    });
    copy->setEnabled(selection);
    if (inputBox)
        copy->setShortcut(QKeySequence::Copy);
    menu->addAction(SkinIcon(siCopy), QStringLiteral("Копировать все"), view, [target] {
        if (target)
            target->CopyAll();
    });
    if (editable) {
        QAction* paste = menu->addAction(SkinIcon(siPaste), QStringLiteral("Вставить"), view, [target] {
            if (target)
                target->paste();
        });
        // Asked once, as the menu is built; a later change of the clipboard does not update the
        // entry.
        paste->setEnabled(view->canPaste());
        if (inputBox)
            paste->setShortcut(QKeySequence::Paste);
    }
    // Shortcuts shown in a context menu must not fire from the box as window shortcuts.
    for (QAction* action : menu->actions())
        action->setShortcutContext(Qt::WidgetShortcut);
}

void ShowRichTextMenu(TRichView* view, const QPoint& globalPos) {
    auto* menu = new QMenu(view);
    // popup returns at once, so the menu lives on the heap and deletes itself on closing; the
    // view, as its parent, deletes it if the view goes first.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    AddRichTextEntries(menu, view, false);
    menu->popup(globalPos);
}
