// The main window's controls: the page strip, the contacts page (tool bar, filter edit, contact
// tree, feed bar), the statuses page, the log panel and the tray icon, laid out top to bottom.
#include "uMain.h"

#include "core/uPaths.h"
#include "images/uSkins.h"
#include "mainwindow/uBuddyList.h"
#include "mainwindow/uInformIcons.h"
#include "mainwindow/uLogPanel.h"
#include "mainwindow/uNewsPane.h"
#include "mainwindow/uPageStrip.h"
#include "platform/os/uFocusFrameWidget.h"
#include "platform/richtext/uRichView.h"
#include "platform/tree/uTreeView.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Without a skin the icon is empty, so the controls can still be built.
QIcon SkinIcon(int index) { return Skin() ? Skin()->Icon(index) : QIcon(); }

// Makes one tool bar button. The hint is both tooltip and accessible name, as the button has no
// text.
QToolButton* ToolButton(QWidget* parent, const char* name, const QString& hint, int icon) {
    auto* button = new TFocusToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(hint);
    button->setAccessibleName(hint);
    button->setAutoRaise(true);
    button->setFixedSize(24, 22);
    button->setIconSize(QSize(16, 16));
    // Tab reaches the button but a click does not move the focus to it, so the keyboard stays
    // where the person was working.
    button->setFocusPolicy(Qt::TabFocus);
    button->setCursor(Qt::PointingHandCursor);
    // Keeps the picture's index with the button, since a QIcon cannot be asked for it.
    button->setProperty("tag", icon);
    button->setIcon(SkinIcon(icon));
    return button;
}
} // namespace

// The tree model and the style must exist already, as the tree view and the news pane take them
// here. CreateMenus comes later because it needs Tray.
void TfrmMain::CreateControls() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    PageStrip = new TPageStrip(this);
    PageStrip->OnPageClick = [this](int page) { ShowPage(page); };
    layout->addWidget(PageStrip);

    Pages = new QStackedWidget(this);
    // The stretch of 1 gives the pages all spare height; the strip above and the log panel below
    // keep their own.
    layout->addWidget(Pages, 1);

    // --- contacts page
    auto* contacts = new QWidget(Pages);
    contacts->setAccessibleName(QStringLiteral("Контакты"));
    auto* contactsLayout = new QVBoxLayout(contacts);
    contactsLayout->setContentsMargins(0, 0, 0, 0);
    contactsLayout->setSpacing(0);
    auto* toolBar = new QWidget(contacts);
    toolBar->setFixedHeight(22);
    auto* tools = new QHBoxLayout(toolBar);
    tools->setContentsMargins(2, 0, 2, 0);
    tools->setSpacing(0);
    // The pictures given here are only the first ones; BindOptions later ties the buttons to the
    // settings.
    btnShowOffline = ToolButton(toolBar, "btnShowOffline", QStringLiteral("Показать/скрыть оффлайн контакты"),
                                siOnlyOnlineOff);
    btnFilter = ToolButton(toolBar, "btnFilter", QStringLiteral("Фильтр списка контактов"), siSearch);
    btnFilter->setCheckable(true);
    btnSound = ToolButton(toolBar, "btnSound", QStringLiteral("Вкл./Выкл. звуки"), siSoundOff);
    btnFeeds = ToolButton(toolBar, "btnFeeds", QStringLiteral("Показать/скрыть горячие кнопки"), siOn);
    btnGroups = ToolButton(toolBar, "btnGroups", QStringLiteral("Группы контактов"), siGroupOff);
    btnSettings = ToolButton(toolBar, "btnSettings", QStringLiteral("Настройки"), siOptions);
    for (QToolButton* b : {btnShowOffline, btnFilter, btnSound, btnFeeds, btnGroups, btnSettings})
        tools->addWidget(b);
    // Takes the spare width, so the buttons stay together at the left.
    tools->addStretch(1);
    contactsLayout->addWidget(toolBar);

    edtFilter = new QLineEdit(contacts);
    edtFilter->setObjectName(QStringLiteral("edtFilter"));
    edtFilter->setAccessibleName(QStringLiteral("Фильтр списка контактов"));
    edtFilter->addAction(SkinIcon(siSearch), QLineEdit::LeadingPosition)->setText(QStringLiteral("Фильтр"));
    // Two pictures for one icon: Normal at rest and Active while the mouse is over it. Without a
    // skin the icon stays empty but its action still works.
    QIcon clearIcon;
    if (Skin()) {
        clearIcon.addPixmap(QPixmap::fromImage(Skin()->IconImage(siEraser)), QIcon::Normal);
        clearIcon.addPixmap(QPixmap::fromImage(Skin()->IconImage(siEraserHot)), QIcon::Active);
    }
    QAction* clear = edtFilter->addAction(clearIcon, QLineEdit::TrailingPosition);
    clear->setText(QStringLiteral("Очистить фильтр"));
    // The icon inside the edit runs the same ToggleFilter as the tool bar button.
    connect(clear, &QAction::triggered, this, &TfrmMain::ToggleFilter);
    // The edit's icon buttons are read out by their actions' texts.
    for (QToolButton* button : edtFilter->findChildren<QToolButton*>())
        if (button->defaultAction())
            button->setAccessibleName(button->defaultAction()->text());
    // Lets the window's eventFilter see the edit's events before the edit does.
    edtFilter->installEventFilter(this);
    edtFilter->hide();
    contactsLayout->addWidget(edtFilter);

    treeView_ = new TTreeView(tree_.get(), contacts);
    treeView_->setObjectName(QStringLiteral("vList"));
    contactsLayout->addWidget(treeView_, 1);

    FeedBar = new QWidget(contacts);
    FeedBar->setObjectName(QStringLiteral("FeedBar"));
    FeedBar->setAccessibleName(QStringLiteral("Горячие кнопки"));
    FeedBar->setFixedHeight(22);
    // A plain child widget does not paint its palette's Window brush by itself; without this the
    // tile set below would not show.
    FeedBar->setAutoFillBackground(true);
    QPalette feedPalette = FeedBar->palette();
    // The parts are joined without a separator, so ProgramFolder has to end with one. If the
    // picture cannot be loaded, the palette is left as it was.
    const QPixmap feedTile(ProgramFolder() + QStringLiteral("Images/Main/feed_bar.png"));
    if (!feedTile.isNull())
        feedPalette.setBrush(QPalette::Window, QBrush(feedTile));
    FeedBar->setPalette(feedPalette);
    feeds_ = new TInformIcons(FeedBar);
    // Stays hidden until the connection is online, when OnApiConnected shows it if the setting
    // allows.
    FeedBar->hide();
    contactsLayout->addWidget(FeedBar);
    Pages->addWidget(contacts);

    // --- statuses page
    NewsPane = new TNewsPane(style_.get(), Pages);
    // Both views share one menu; PopupRichTextMenu hides cut and paste for a read-only one.
    NewsPane->StatusBox->OnContextMenu = [this](TRichView* view, const QPoint& pos) { PopupRichTextMenu(view, pos); };
    NewsPane->NewsView->OnContextMenu = [this](TRichView* view, const QPoint& pos) { PopupRichTextMenu(view, pos); };
    // The order of adding gives the page numbers: contacts are 0 and statuses 1.
    Pages->addWidget(NewsPane);

    LogPanel = new TLogPanel(this);
    // ShowLogLine shows the panel with each state line, and coming online hides it again.
    LogPanel->hide();
    layout->addWidget(LogPanel);

    connect(btnFilter, &QToolButton::clicked, this, &TfrmMain::ToggleFilter);
    connect(btnSettings, &QToolButton::clicked, this, [this] {
        if (OnShowSettings)
            OnShowSettings();
    });
    // The edit exists before the contact list does, so the pointer is tested at each change of the
    // text.
    connect(edtFilter, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (buddyList_)
            buddyList_->SetFilterText(text);
    });
    setTabOrder(PageStrip, btnShowOffline);

    Tray = new QSystemTrayIcon(this);
    Tray->setToolTip(QStringLiteral("Taq"));
    // Only a plain click counts. The context menu is opened by the icon itself, through
    // setContextMenu, and other reasons are ignored.
    connect(Tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            TrayClicked();
    });
    // Matches activePage_, which starts at 0.
    Pages->setCurrentIndex(0);
}
