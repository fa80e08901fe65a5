// The main window's actions and menus: the contact actions (chat, site pages, histories,
// delete), the group commands, the tray menu and the rich-text menu, the contact they work on,
// and the history search window.
#include "uMain.h"

#include "control/uCoreControl.h"
#include "control/uRosterFile.h"
#include "conversations/fArchiveSearch.h"
#include "conversations/uChatsHost.h"
#include "core/uEndpoints.h"
#include "core/uGroupCore.h"
#include "core/uUserCore.h"
#include "images/uSkins.h"
#include "mainwindow/uBuddyList.h"
#include "platform/os/uOpenLink.h"
#include "platform/richtext/uRichView.h"
#include "platform/tree/uTreeModel.h"
#include "service/ApiCore.h"
#include "settings/fPlacement.h"
#include "settings/uOptions.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

#include <vector>

namespace {
QIcon SkinIcon(int index) { return Skin() ? Skin()->Icon(index) : QIcon(); }
} // namespace

// The actions hold no contact, group or view of their own: each looks up what it works on when it
// is triggered, so one set serves every menu. It must run before CreateMenus, which puts these
// same objects into the menus.
void TfrmMain::CreateActions() {
    auto action = [this](const QString& caption, int icon) {
        auto* a = new QAction(caption, this);
        // A negative index means an action without a picture.
        if (icon >= 0)
            a->setIcon(SkinIcon(icon));
        return a;
    };
    actMessage = action(QStringLiteral("Отправить сообщение"), siMessageBlue);
    actMute = action(QStringLiteral("Без звука"), -1);
    // Checkable, so a click flips the mark first and triggered then carries the new state.
    actMute->setCheckable(true);
    actProfile = action(QStringLiteral("Страница ВКонтакте"), siUser);
    actVideo = action(QStringLiteral("Видео"), siVideo);
    actMusic = action(QStringLiteral("Музыка"), siMusic);
    actPhoto = action(QStringLiteral("Фото"), siPhoto);
    actMessageHistory = action(QStringLiteral("История сообщений"), siHistory);
    actStatusHistory = action(QStringLiteral("История статусов"), siNewsHistory);
    actDeleteContact = action(QStringLiteral("Удалить контакт"), siEraser);
    actExit = action(QStringLiteral("Выход"), -1);
    actSettings = action(QStringLiteral("Настройки"), -1);
    actShowWindow = action(QStringLiteral("Показать Taq"), siMessage);
    actExpandGroups = action(QStringLiteral("Раскрыть группы"), siGroupOpen);
    actCollapseGroups = action(QStringLiteral("Свернуть группы"), siGroup);
    actNewGroup = action(QStringLiteral("Новая группа"), siGroupAdd);
    actRemoveGroup = action(QStringLiteral("Удалить группу"), siGroupDel);
    actRenameGroup = action(QStringLiteral("Переименовать группу"), siGroupRename);
    actClearGroup = action(QStringLiteral("Очистить группу"), siEraser);
    actCut = action(QStringLiteral("Вырезать"), siCut);
    // Copy and paste show the copy and paste pictures (the table's neighbours are erasers).
    actCopy = action(QStringLiteral("Копировать"), siCopy);
    actCopyAll = action(QStringLiteral("Копировать все"), siCopy);
    actPaste = action(QStringLiteral("Вставить"), siPaste);
    actSearchConversation = action(QStringLiteral("Поиск в переписке"), siSearch);
    actSearchHistory = action(QStringLiteral("Поиск по истории"), siSearch);
    actSearchHistory->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    actSearchHistory->setShortcutContext(Qt::WindowShortcut);
    // None of the menus built in CreateMenus holds this action, so it is added to the window
    // itself; a shortcut works only for an action that belongs to some widget.
    addAction(actSearchHistory);
    // The lambda drops the bool that triggered carries and passes no contact, which means every
    // conversation.
    connect(actSearchHistory, &QAction::triggered, this, [this] { ShowArchiveSearch(); });

    // Wraps a contact command so that the contact is looked up at the click, and nothing happens
    // when it no longer exists. The function is captured by value because the connections outlive
    // this method.
    auto withContact = [this](const std::function<void(TUser*)>& fn) {
        return [this, fn] {
            if (TUser* c = ContextContact())
                fn(c);
        };
    };
    connect(actMessage, &QAction::triggered, this, withContact([](TUser* c) {
                if (c->ChatData)
                    c->ChatData->OpenChat(true);
            }));
    // Not wrapped in withContact because it needs the checked state too. When the contact already
    // has that state, the handler returns before the roster is written.
    connect(actMute, &QAction::triggered, this, [this](bool muted) {
        TUser* c = ContextContact();
        if (!c || c->Muted() == muted)
            return;
        c->SetMuted(muted);
        // The roster file is written at once, so the change does not wait for the exit to be
        // stored.
        SaveRoster(*control_, RosterFilePath());
    });
    connect(actProfile, &QAction::triggered, this,
            withContact([this](TUser* c) { OpenSitePage(QStringLiteral("/id%1").arg(c->ID())); }));
    connect(actVideo, &QAction::triggered, this,
            withContact([this](TUser* c) { OpenSitePage(QStringLiteral("/video.php?id=%1").arg(c->ID())); }));
    connect(actMusic, &QAction::triggered, this,
            withContact([this](TUser* c) { OpenSitePage(QStringLiteral("/audio.php?id=%1").arg(c->ID())); }));
    connect(actPhoto, &QAction::triggered, this,
            withContact([this](TUser* c) { OpenSitePage(QStringLiteral("/photos.php?id=%1").arg(c->ID())); }));
    // The callback is tested at the click, not here, so the start-up may set it after the window
    // is built.
    connect(actMessageHistory, &QAction::triggered, this, withContact([this](TUser* c) {
                if (OnShowMessageHistory)
                    OnShowMessageHistory(c);
            }));
    connect(actStatusHistory, &QAction::triggered, this, withContact([this](TUser* c) {
                if (OnShowStatusHistory)
                    OnShowStatusHistory(c);
            }));
    connect(actDeleteContact, &QAction::triggered, this, withContact([this](TUser* c) { DeleteContact(c); }));
    connect(actSearchConversation, &QAction::triggered, this, withContact([this](TUser* c) { ShowArchiveSearch(c); }));

    connect(actExit, &QAction::triggered, this, &TfrmMain::Exit);
    connect(actSettings, &QAction::triggered, this, [this] {
        if (OnShowSettings)
            OnShowSettings();
    });
    // Goes further than ShowAndRaise: the window is also put back at its stored placement, if
    // there are options, and then gets its level from ApplyStayOnTop.
    connect(actShowWindow, &QAction::triggered, this, [this] {
        ShowAndRaise();
        if (TOptions* o = Options())
            ApplyPlacement(o->MainForm, this);
        ApplyStayOnTop();
    });
    connect(actExpandGroups, &QAction::triggered, this, [this] { control_->GroupCommands.ExpandAll(); });
    connect(actCollapseGroups, &QAction::triggered, this, [this] { control_->GroupCommands.CollapseAll(); });
    // The tree is sorted after the dialog returns, so that a new group moves to its place in the
    // order.
    connect(actNewGroup, &QAction::triggered, this, [this] {
        control_->GroupCommands.NewGroupDialog();
        buddyList_->SortContactTree();
    });
    // With a contact selected, SelectedGroup gives the contact's group, so removing and renaming
    // work on that one.
    connect(actRemoveGroup, &QAction::triggered, this, [this] {
        if (TBaseGroup* g = SelectedGroup())
            control_->GroupCommands.RemoveGroup(g->ID());
    });
    connect(actRenameGroup, &QAction::triggered, this, [this] {
        if (TBaseGroup* g = SelectedGroup())
            control_->GroupCommands.RenameGroup(g->ID());
    });
    connect(actClearGroup, &QAction::triggered, this, &TfrmMain::ClearNotInListGroup);

    // The rich-text commands work on the view that PopupRichTextMenu stored last; before its first
    // call the pointer is null and they do nothing.
    connect(actCut, &QAction::triggered, this, [this] {
        if (richMenuView_)
            richMenuView_->cut();
    });
    connect(actCopy, &QAction::triggered, this, [this] {
        if (richMenuView_)
            richMenuView_->copy();
    });
    connect(actCopyAll, &QAction::triggered, this, [this] {
        if (richMenuView_)
            richMenuView_->CopyAll();
    });
    connect(actPaste, &QAction::triggered, this, [this] {
        if (richMenuView_)
            richMenuView_->paste();
    });
}

// Needs the actions from CreateActions and the tray icon from CreateControls, so both have to run
// earlier. The menus only refer to the actions, whose owner is the window; that is why one action
// can sit in several places.
void TfrmMain::CreateMenus() {
    ContactMenu = new QMenu(this);
    ContactMenu->setAccessibleName(QStringLiteral("Действия с контактом"));
    ContactMenu->addAction(actMessage);
    ContactMenu->addAction(actMute);
    ContactMenu->addSeparator();
    ContactMenu->addAction(actMessageHistory);
    ContactMenu->addAction(actStatusHistory);
    ContactMenu->addAction(actSearchConversation);
    ContactMenu->addSeparator();
    ContactMenu->addActions({actProfile, actMusic, actVideo, actPhoto});
    ContactMenu->addSeparator();
    // Left empty here: PrepareContactMenu has it filled for the contact each time before the menu
    // opens.
    MoveToGroupMenu = ContactMenu->addMenu(SkinIcon(siGroupChange), QStringLiteral("Переместить в группу"));
    ContactMenu->addAction(actDeleteContact);

    GroupsMenu = new QMenu(this);
    GroupsMenu->setAccessibleName(QStringLiteral("Группы"));
    GroupsMenu->addActions({actExpandGroups, actCollapseGroups});
    GroupsMenu->addSeparator();
    GroupsMenu->addActions({actNewGroup, actRemoveGroup});
    GroupsMenu->addSeparator();
    GroupsMenu->addActions({actRenameGroup, actClearGroup});

    TrayMenu = new QMenu(this);
    TrayMenu->addAction(actShowWindow);
    TrayMenu->addSeparator();
    TrayMenu->addAction(actSettings);
    TrayMenu->addSeparator();
    TrayMenu->addAction(actExit);
    Tray->setContextMenu(TrayMenu);

    RichTextMenu = new QMenu(this);
    RichTextMenu->addActions({actCut, actCopy, actCopyAll, actPaste});
}

// --- contact and group actions

TfrmArchiveSearch* TfrmMain::ArchiveSearch() {
    // The window gets a function instead of an archive pointer, so the archive is looked up
    // whenever it is needed, and the answer is null while there is no chats host.
    if (!search_)
        search_ = std::make_unique<TfrmArchiveSearch>(
            [this]() -> TMessageArchive* { return chats_ ? chats_->Services().Archive() : nullptr; });
    return search_.get();
}

void TfrmMain::ShowArchiveSearch(TUser* contact) {
    TfrmArchiveSearch* window = ArchiveSearch();
    // The contact is set on every call, so a search left on one contact returns to all
    // conversations (id 0) when the general command is used.
    window->SetContact(contact ? contact->ID() : 0);
    window->ShowAndFocus();
}

// Only the id is kept between opening the menu and the click. If contact 7 is deleted while its
// menu is open, the lookup for 7 finds nobody and the command is skipped, where a stored pointer
// would dangle.
TUser* TfrmMain::ContextContact() const { return FindUser(AllUsers(), contextContactId_); }

// Sets the contact that ContextContact will find, so it has to run before any contact action. Null
// is allowed: the id becomes 0 and the mute mark is cleared.
void TfrmMain::PrepareContactMenu(TUser* contact) {
    contextContactId_ = contact ? contact->ID() : 0;
    // setChecked does not emit triggered, so showing the state here neither changes the contact
    // nor saves the roster.
    actMute->setChecked(contact && contact->Muted());
    buddyList_->FillMoveToGroupMenu(MoveToGroupMenu, contact);
}

void TfrmMain::PopupContactMenu(TUser* contact, const QPoint& globalPos) {
    PrepareContactMenu(contact);
    ContactMenu->popup(globalPos);
}

// The selection may be a group or a contact, and the casts tell which. A contact stands for the
// group it is in; null comes back when nothing is selected or that group is not found.
TBaseGroup* TfrmMain::SelectedGroup() const {
    TNodeObj* selected = buddyList_->GetSelectedUser();
    if (auto* group = dynamic_cast<TBaseGroup*>(selected))
        return group;
    if (auto* contact = dynamic_cast<TUser*>(selected))
        return control_->Groups.Find(contact->GroupID());
    return nullptr;
}

void TfrmMain::PrepareGroupsMenu() {
    // Looks at the selected node itself and not at SelectedGroup: a selected contact fails the
    // cast, so the clear command shows only when the "not in list" group's own row is selected.
    const auto* group = dynamic_cast<TBaseGroup*>(buddyList_->GetSelectedUser());
    actClearGroup->setVisible(group && group->ID() == kGroupNotInList);
}

void TfrmMain::PopupRichTextMenu(TRichView* view, const QPoint& globalPos) {
    // Stored before the menu opens, since the four actions read it when they are triggered. The
    // view must not be null: it is asked at once whether it is read-only.
    richMenuView_ = view;
    const bool editable = !view->isReadOnly();
    actCut->setVisible(editable);
    actPaste->setVisible(editable);
    RichTextMenu->popup(globalPos);
}

// The path is appended as it is, so it has to bring its leading slash, as in "/id5" for contact 5.
void TfrmMain::OpenSitePage(const QString& path) { OpenLink(Endpoints().site + path); }

void TfrmMain::DeleteContact(TUser* contact) {
    // Read first, because the contact is gone by the time its group is looked up.
    const qint32 groupId = contact->GroupID();
    // Going offline first keeps the group's online count right.
    contact->SetOnline(false);
    delete contact;
    // The group is looked up again by id and may be missing; if found, it is refreshed after the
    // contact has left.
    if (TBaseGroup* group = control_->Groups.Find(groupId))
        group->Update();
}

void TfrmMain::ClearNotInListGroup() {
    TUserList* all = AllUsers();
    if (!all)
        return;
    // The signed-in account's own entry is spared even when it is in this group.
    const qint32 own = api_->OwnMemberId();
    // The contacts are gathered first and deleted afterwards, so nothing is deleted while the list
    // is being walked.
    std::vector<TUser*> doomed;
    for (TUser* c : *all)
        if (c->GroupID() == kGroupNotInList && c->ID() != own)
            doomed.push_back(c);
    // The deletions are bracketed as one tree update. EndUpdate has to follow every BeginUpdate,
    // so an early return must not be put between them.
    tree_->BeginUpdate();
    for (TUser* c : doomed)
        DeleteContact(c);
    tree_->EndUpdate();
}
