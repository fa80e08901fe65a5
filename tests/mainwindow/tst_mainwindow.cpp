// The main window: the status box rules, the statuses page and its news view, the page strip,
// the filter, the contact actions, the tray, closing and the connection line.
#include "../common/ProcessLists.h"
#include "control/uCoreControl.h"
#include "control/uRosterFile.h"
#include "conversations/fArchiveSearch.h"
#include "core/uEndpoints.h"
#include "core/uGroupCore.h"
#include "core/uObjectID.h"
#include "core/uStatusCore.h"
#include "core/uUserCore.h"
#include "mainwindow/uBuddyList.h"
#include "mainwindow/uLogPanel.h"
#include "mainwindow/uMain.h"
#include "mainwindow/uNewsPane.h"
#include "mainwindow/uPageStrip.h"
#include "mainwindow/uUnreadCounts.h"
#include "platform/richtext/uRichView.h"
#include "platform/tree/uTreeModel.h"
#include "platform/tree/uTreeView.h"
#include "service/ApiCore.h"
#include "settings/fAccount.h"
#include "settings/uOptions.h"
#include "UrlCatcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {
// Records what the windows ask of a contact's chat.
class TChatRecorder : public TUserChatData {
public:
    // Counts the OpenChat calls since the recorder was made; tests compare the running total, so a
    // second opening is expected as 2. The other overrides do nothing, and HasChat stays false
    // even after an opening.
    int opened = 0;
    void EnsureChat() override {}
    void OpenChat(bool) override { ++opened; }
    bool HasChat() const override { return false; }
    bool IsChatPageActive() const override { return false; }
    bool IsChatsWindowForeground() const override { return false; }
    void SendText(const QString&) override {}
    void SetUnread(bool) override {}
    void UpdateMessageMarks(TMessage*) override {}
    void UpdatePageIcon() override {}
};

// Types text that QTest's ASCII key table does not know (Cyrillic) as key events.
void TypeText(QWidget* widget, const QString& text) {
    // One press and one release go out for each UTF-16 unit, with key code 0, so the receiver can
    // only go by the event's text. sendEvent delivers before it returns, so the widget has handled
    // the whole text when the loop ends.
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &release);
    }
}

// QIcon has no comparison of its own. Drawing it at a fixed size and in a fixed pixel format lets
// two icons be compared pixel by pixel with ==.
QImage IconImage(const QIcon& icon) { return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32); }
} // namespace

// One options object, one set of process lists and one URL catcher serve the whole run, while
// tests that need the main window build their own TfrmMain. Qt Test runs the slots in the order
// they are declared, so whatever a test leaves in the shared objects is met by the tests below it.
class TestMainWindow : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Declared after dir, so it is destroyed first, while the folder it was given still exists.
    std::unique_ptr<TOptions> options;
    std::unique_ptr<TProcessLists> lists; // installed from initTestCase to cleanupTestCase
    TUrlCatcher catcher;

private slots:
    void initTestCase() {
        // A static flag, set here before the first test constructs a window.
        TfrmMain::StartUpdateCheck = false;
        QVERIFY(dir.isValid());
        options = std::make_unique<TOptions>(dir.path());
        // A saved account: a first activation signs in (against a closed port) without asking.
        options->Account.Login = QStringLiteral("user@mail.ru");
        options->Account.Password = QStringLiteral("secret");
        // Only the raw pointer is handed over; the unique_ptr here stays the owner. That is why
        // cleanupTestCase puts nullptr back before this object is destroyed.
        SetOptions(options.get());
        lists = std::make_unique<TProcessLists>();
        // The pages opened by the contact actions are built on this address, so the URLs expected
        // in newsPage and contactActions begin with it.
        Endpoints().site = Endpoints().login = Endpoints().api = QStringLiteral("http://127.0.0.1:9");
    }
    void cleanupTestCase() {
        // The reverse of the order in initTestCase: the lists go while the options are still
        // installed.
        lists.reset();
        SetOptions(nullptr);
    }
    // Runs before each test function and each data row. The tests compare the whole list of caught
    // URLs, so one left from an earlier test would fail them.
    void init() { catcher.urls.clear(); }

    // --- the status box

    void statusBox_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("ownStatus");
        QTest::addColumn<QString>("timeLine");
        QTest::addColumn<bool>("sendShown");
        // The counter is 255 minus the length: 260 characters give -5 and the 6 of "Привет" give
        // 249. Going over the limit neither hides the button nor stops Enter, which is expected to
        // send all 260.
        QTest::newRow("260 characters") << QString(260, QLatin1Char('x')) << true << QStringLiteral("Осталось -5") << true;
        QTest::newRow("short text") << QStringLiteral("Привет") << false << QStringLiteral("Осталось 249") << true;
        // The placeholder counts as no text at all: the line tells of the missing status instead
        // of counting characters, and there is nothing to send.
        QTest::newRow("placeholder, no status") << TNewsPane::Placeholder << false
                                                << QStringLiteral("Статус не установлен") << false;
        QTest::newRow("empty, no status") << QString() << false << QStringLiteral("Статус не установлен") << false;
        // The same text as the current status is not an edit, so the line shows the status's age
        // instead of a count. The status is stamped 60 seconds back, hence "less than an hour".
        QTest::newRow("own status again") << QStringLiteral("На даче") << true << QStringLiteral("Меньше часа назад")
                                          << false;
    }
    void statusBox() {
        QFETCH(QString, typed);
        QFETCH(bool, ownStatus);
        QFETCH(QString, timeLine);
        QFETCH(bool, sendShown);
        // The pane gets this style by address, so the style is declared first and outlives it.
        TRVStyle style;
        TNewsPane pane(&style);
        TStatus own(CurrentTimeStamp() - 60, QStringLiteral("На даче"), 1);
        pane.OwnStatus = [&]() { return ownStatus ? &own : nullptr; };
        QStringList sent;
        pane.OnSendStatus = [&](const QString& text) { sent << text; };
        // Called once both callbacks are in place, since the pane learns its own status through
        // OwnStatus, where null means that none is set.
        pane.ReloadStatus();
        pane.StatusBox->setPlainText(typed);
        QCOMPARE(pane.lblTime->text(), timeLine);
        // isHidden and not isVisible: the pane has not been shown yet, and until then isVisible is
        // false for every child, whatever the pane decided.
        QCOMPARE(!pane.btnSend->isHidden(), sendShown);
        // The panel grows with the text: the document's height plus a fixed 50, in every row,
        // including the long one.
        QCOMPARE(pane.StatusPanel->height(), pane.StatusBox->DocumentHeight() + 50);
        // Enter sends only an edited text and never goes into the box.
        pane.show();
        pane.StatusBox->setFocus();
        // Set again because taking the focus empties a box that holds the placeholder, as
        // placeholderComesBack shows. Without this the placeholder row would press Enter in an
        // empty box.
        pane.StatusBox->setPlainText(typed);
        pane.StatusBox->moveCursor(QTextCursor::End);
        QTest::keyClick(pane.StatusBox, Qt::Key_Return);
        // Rows with the button shown expect exactly one sending with the text unchanged; the
        // others expect none. For those the text is compared too, so a line break added by Enter
        // would be noticed.
        QCOMPARE(sent, sendShown ? QStringList{typed} : QStringList{});
        if (!sendShown)
            QCOMPARE(pane.StatusText(), typed);
    }

    void placeholderComesBack() {
        TRVStyle style;
        TNewsPane pane(&style);
        // A second place for the focus to go. It is a child of the pane but lives on the stack, so
        // it must be declared after the pane: it is then destroyed first and leaves its parent,
        // which would otherwise try to delete it.
        QLineEdit elsewhere(&pane);
        pane.OwnStatus = [] { return nullptr; };
        pane.ReloadStatus();
        QCOMPARE(pane.StatusText(), TNewsPane::Placeholder);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        pane.activateWindow();
        pane.StatusBox->setFocus();
        // The window becomes active through the event loop, and a widget has the focus only in an
        // active window, so this polls instead of checking once.
        QTRY_VERIFY(pane.StatusBox->hasFocus());
        QCOMPARE(pane.StatusText(), QString());
        // Spaces alone count as empty: when the focus leaves, the placeholder replaces them, and
        // the next focus clears it again.
        QTest::keyClicks(pane.StatusBox, QStringLiteral("  "));
        elsewhere.setFocus();
        QTRY_COMPARE(pane.StatusText(), TNewsPane::Placeholder);
        pane.StatusBox->setFocus();
        QTRY_COMPARE(pane.StatusText(), QString());
        TypeText(pane.StatusBox, QStringLiteral("Дома"));
        elsewhere.setFocus();
        // Waits for the focus itself. The text is "Дома" both before and after the move, so
        // waiting for the text would pass at once, before the box had lost the focus.
        QTRY_VERIFY(elsewhere.hasFocus());
        QCOMPARE(pane.StatusText(), QStringLiteral("Дома"));
    }

    // --- the statuses page

    void newsPage() {
        TfrmMain window;
        TCoreControl* control = window.Control();
        TUser* anna = control->AddOrUpdateFriend(21, QStringLiteral("Анна Смирнова"), true);
        TUser* oleg = control->AddOrUpdateFriend(22, QStringLiteral("Олег Кузнецов"), true);
        // Both stamps come from one reading of the clock, so their distance is fixed. The older
        // status is added first, so the order expected below cannot come from the order of adding.
        const TTimeStamp now = CurrentTimeStamp();
        control->AddFeedStatus(anna->ID(), QStringLiteral("Еду в Казань, см. www.kazan.ru"), now - 7200);
        control->AddFeedStatus(oleg->ID(), QStringLiteral("Сдал экзамен!"), now - 60);

        // With a width of 436 each of the two columns is 218 wide, so the click at x = 300 falls
        // in column 1 and the later one at x = 10 in column 0.
        window.PageStrip->resize(436, 32);
        QTest::mouseClick(window.PageStrip, Qt::LeftButton, {}, QPoint(300, 10));
        QCOMPARE(window.ActivePage(), 1);
        QCOMPARE(window.Pages->currentIndex(), 1);
        const QString text = window.NewsPane->NewsView->toPlainText();
        // indexOf gives -1 for a missing text. Requiring olegAt >= 0 and annaAt > olegAt therefore
        // proves that both statuses are there, not only their order.
        const int olegAt = text.indexOf(QStringLiteral("Сдал экзамен!"));
        const int annaAt = text.indexOf(QStringLiteral("Еду в Казань"));
        QVERIFY2(olegAt >= 0 && annaAt > olegAt, qPrintable(text)); // newest first
        QVERIFY(text.contains(QStringLiteral("Олег Кузнецов")));
        QVERIFY(text.contains(QStringLiteral("Подгружаем статусы…")));
        // The address became a link.
        bool link = false;
        TRVItem picture;
        for (const TRVItem& item : window.NewsPane->NewsView->Document()->Items()) {
            link = link || (item.IsText() && item.Tag.contains(QStringLiteral("kazan.ru")));
            // A picture item carries its author's id as text in Tag, so "21" is Anna's. The item
            // is copied so that it can be passed to the click handler after the loop.
            if (item.Kind == TRVItemKind::Picture && item.Tag == QStringLiteral("21"))
                picture = item;
        }
        QVERIFY(link);
        QCOMPARE(picture.Kind, TRVItemKind::Picture);
        QVERIFY(picture.Clickable);

        // A click on an author's picture makes the author the contact of the actions.
        window.NewsPane->NewsView->OnPictureClick(window.NewsPane->NewsView, picture);
        QCOMPARE(window.ContextContact(), anna);
        // Hiding the menu does not drop the contact: the profile action triggered next still opens
        // the page of id 21.
        window.ContactMenu->hide();
        window.actProfile->trigger();
        QCOMPARE(catcher.urls, (QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1:9/id21"))}));

        QTest::mouseClick(window.PageStrip, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(window.ActivePage(), 0);
        // Leaving the statuses page empties its document; the statuses themselves are cleared
        // separately below.
        QVERIFY(window.NewsPane->NewsView->Document()->Empty());
        control->ClearStatuses();
        // The process lists outlive this window and several tests reuse the same ids (41, 51, 61),
        // so contacts are released at the end of a test, while its controller still exists.
        control->ReleaseContacts();
    }

    void pageColumns_data() {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("column");
        // The border lies at half of the width: 436 / 2 = 218, so 217 is the last pixel of column
        // 0 and 218 the first of column 1.
        QTest::newRow("left edge") << 0 << 436 << 0;
        QTest::newRow("last of first") << 217 << 436 << 0;
        QTest::newRow("first of second") << 218 << 436 << 1;
        // 437 is taken as 436, which keeps the border at 218. Rounding up to 438 would move it to
        // 219 and put this x in column 0.
        QTest::newRow("odd width rounds to even") << 218 << 437 << 1;
        // An x past the right edge stays in the last column; plain division by the column width
        // would give 900 / 218 = 4.
        QTest::newRow("beyond") << 900 << 436 << 1;
    }
    void pageColumns() {
        QFETCH(int, x);
        QFETCH(int, width);
        QFETCH(int, column);
        QCOMPARE(TPageStrip::ColumnAt(x, width), column);
    }

    // --- contacts page

    void filterEdit() {
        TfrmMain window;
        TCoreControl* control = window.Control();
        control->AttachGroups();
        TUser* ivan = control->AddOrUpdateFriend(31, QStringLiteral("Иван Петров"), true);
        TUser* maria = control->AddOrUpdateFriend(32, QStringLiteral("Мария Соколова"), true);
        control->SetOnline(maria, true);
        window.BuddyList()->RefreshVisibility();
        // Ivan was never set online, so he starts hidden. This makes the next steps tell more: the
        // filter has to bring out an offline contact as well.
        QVERIFY(!ivan->TreeNode()->Visible());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QTest::mouseClick(window.btnFilter, Qt::LeftButton);
        QVERIFY(!window.edtFilter->isHidden());
        QVERIFY(window.btnFilter->isChecked());
        QCOMPARE(window.focusWidget(), window.edtFilter);
        // "пет" matches "Петров", so the search ignores case and also looks past the first word.
        // Maria is hidden although she is online: while there is a filter, the text decides.
        TypeText(window.edtFilter, QStringLiteral("пет"));
        QVERIFY(ivan->TreeNode()->Visible());
        QVERIFY(!maria->TreeNode()->Visible());
        // Escape does three things at once: it hides the box, releases the button and clears the
        // text. With the text gone the online rule is back, which hides Ivan and shows Maria.
        QTest::keyClick(window.edtFilter, Qt::Key_Escape);
        QVERIFY(window.edtFilter->isHidden());
        QVERIFY(!window.btnFilter->isChecked());
        QCOMPARE(window.edtFilter->text(), QString());
        QVERIFY(!ivan->TreeNode()->Visible());
        QVERIFY(maria->TreeNode()->Visible());
        window.Exit();
        control->ReleaseContacts();
    }

    // The filter box with keys only: Down goes on to the first row shown, Enter opens the chat
    // of the only (or first) match, Escape still closes the box.
    void filterKeys() {
        TfrmMain window;
        TCoreControl* control = window.Control();
        control->AttachGroups();
        TUser* ivan = control->AddOrUpdateFriend(51, QStringLiteral("Иван Петров"), true);
        TUser* maria = control->AddOrUpdateFriend(52, QStringLiteral("Мария Соколова"), true);
        auto* ivanChat = new TChatRecorder;
        auto* mariaChat = new TChatRecorder;
        // ChatData takes ownership. The raw pointers are kept only to read the counters and are
        // good until the contacts are released.
        ivan->ChatData.reset(ivanChat);
        maria->ChatData.reset(mariaChat);
        control->SetOnline(ivan, true);
        control->SetOnline(maria, true);
        window.BuddyList()->RefreshVisibility();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(window.btnFilter, Qt::LeftButton);
        QCOMPARE(window.focusWidget(), window.edtFilter);
        TypeText(window.edtFilter, QStringLiteral("сок"));
        // Enter is pressed in the box itself, with no row chosen. "сок" leaves only "Соколова", so
        // Maria's chat must open and Ivan's counter must stay at 0.
        QTest::keyClick(window.edtFilter, Qt::Key_Return);
        QCOMPARE(mariaChat->opened, 1);
        QCOMPARE(ivanChat->opened, 0);

        QTest::keyClick(window.edtFilter, Qt::Key_Down);
        QCOMPARE(window.focusWidget(), window.TreeView());
        const QModelIndex first = window.TreeView()->currentIndex();
        QVERIFY(first.isValid());
        // The row has to be both current and selected: the current index is where the next Down
        // starts from, the selection is a separate state of the view.
        QVERIFY(window.TreeView()->selectionModel()->isSelected(first));
        // The first row shown is the group of the match; the next one down is the match.
        QTest::keyClick(window.TreeView(), Qt::Key_Down);
        QCOMPARE(window.TreeView()->currentIndex().data(Qt::AccessibleTextRole).toString(),
                 QStringLiteral("Мария Соколова"));
        QTest::keyClick(window.TreeView(), Qt::Key_Return);
        QCOMPARE(mariaChat->opened, 2);

        // The focus went to the list with Down, so it is brought back before Escape is tried. Ivan
        // reappears afterwards because he is online here, unlike in filterEdit.
        window.edtFilter->setFocus();
        QTest::keyClick(window.edtFilter, Qt::Key_Escape);
        QVERIFY(window.edtFilter->isHidden());
        QVERIFY(ivan->TreeNode()->Visible());
        window.Exit();
        control->ReleaseContacts();
    }

    void contactActions() {
        TfrmMain window;
        TCoreControl* control = window.Control();
        control->AttachGroups();
        TUser* ivan = control->AddOrUpdateFriend(41, QStringLiteral("Иван Петров"), true);
        auto* chat = new TChatRecorder;
        ivan->ChatData.reset(chat);
        // Sets the contact that the actions work on. The menu never has to open; each trigger
        // below uses the contact set here.
        window.PrepareContactMenu(ivan);
        window.actMessage->trigger();
        QCOMPARE(chat->opened, 1);
        for (QAction* a : {window.actVideo, window.actMusic, window.actPhoto})
            a->trigger();
        QStringList opened;
        for (const QUrl& url : catcher.urls)
            opened << url.toString();
        // The whole list is compared, in the order of triggering, so this also shows that
        // actMessage before it opened no page.
        QCOMPARE(opened, (QStringList{"http://127.0.0.1:9/video.php?id=41", "http://127.0.0.1:9/audio.php?id=41",
                                      "http://127.0.0.1:9/photos.php?id=41"}));
        QStringList items;
        // actions() returns hidden actions too, so the comparison fixes the full set and order of
        // the menu, not only what this contact would show.
        for (QAction* a : window.ContactMenu->actions())
            items << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(items,
                 (QStringList{"Отправить сообщение", "Без звука", "-", "История сообщений",
                              "История статусов", "Поиск в переписке", "-", "Страница ВКонтакте", "Музыка",
                              "Видео", "Фото", "-", "Переместить в группу", "Удалить контакт"}));

        // "Без звука" is checked for a muted contact; switching it is kept in users.xml at once.
        auto rosterText = [] {
            // Reads the file afresh at each call, so the checks see what is on disk. If it cannot
            // be opened the result is empty and the contains check fails.
            QFile file(RosterFilePath());
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        QVERIFY(window.actMute->isCheckable());
        QVERIFY(!window.actMute->isChecked());
        window.actMute->trigger();
        QVERIFY(ivan->Muted());
        QVERIFY(
            rosterText().contains(QStringLiteral("<User UID=\"41\" HistoryCount=\"-1\" Muted=\"true\">")));
        // The check mark is taken from the contact each time the menu is prepared, so it is
        // prepared again after each switch.
        window.PrepareContactMenu(ivan);
        QVERIFY(window.actMute->isChecked());
        window.actMute->trigger();
        QVERIFY(!ivan->Muted());
        // The closing bracket right after HistoryCount matters: it proves that the Muted attribute
        // is left out for a contact that is not muted, not written as false.
        QVERIFY(rosterText().contains(QStringLiteral("<User UID=\"41\" HistoryCount=\"-1\">")));
        window.PrepareContactMenu(ivan);
        QVERIFY(!window.actMute->isChecked());

        TUser* stranger = control->AddOrUpdateFriend(42, QStringLiteral("Пётр"), false);
        window.PrepareContactMenu(stranger);
        window.actDeleteContact->trigger();
        QCOMPARE(FindUser(AllUsers(), 42), nullptr);
        // The contact of the actions has to go together with the deleted user. Otherwise the
        // actMessage trigger below would work on an object that no longer exists.
        QCOMPARE(window.ContextContact(), nullptr);
        window.actMessage->trigger(); // no contact: nothing happens
        QCOMPARE(chat->opened, 1);
        control->ReleaseContacts();
    }

    // Ctrl+Shift+F anywhere in the window opens "Поиск по истории" over every conversation;
    // the contact menu's "Поиск в переписке" opens it for that contact's conversation only.
    void historySearchWindow() {
        TfrmMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TCoreControl* control = window.Control();
        control->AttachGroups();
        TUser* ivan = control->AddOrUpdateFriend(41, QStringLiteral("Иван Петров"), true);
        QCOMPARE(window.actSearchHistory->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+F")));
        // The keys go to the list, not to the window, to show that the shortcut also works while a
        // child control receives them.
        QTest::keyClick(window.TreeView(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        TfrmArchiveSearch* search = OpenWindow<TfrmArchiveSearch>();
        QVERIFY(search);
        QCOMPARE(search, window.ArchiveSearch());
        QCOMPARE(search->windowTitle(), QStringLiteral("Поиск по истории"));
        // -1 stands for no contact: the search covers every conversation. The contact menu later
        // puts the id, 41, in its place.
        QCOMPARE(search->ContactFilter(), -1);
        // No archive (nobody signed in): the window says the history here is empty.
        search->edtQuery->setText(QStringLiteral("дача"));
        search->Search();
        QCOMPARE(search->InfoText(), TfrmArchiveSearch::EmptyArchiveText());
        // Closing only hides the window. The same pointer is used again below, and the query is
        // expected to survive, so the window must not be deleted on closing.
        search->close();

        window.PrepareContactMenu(ivan);
        window.actSearchConversation->trigger();
        QVERIFY(search->isVisible());
        QCOMPARE(search->ContactFilter(), 41);
        QCOMPARE(search->chkThisConversation->text(), QStringLiteral("Только переписка: Иван Петров"));
        QCOMPARE(search->edtQuery->text(), QStringLiteral("дача")); // the last query stays
        window.Exit();
        control->ReleaseContacts();
    }

    void clearGroupOnlyForStrangers() {
        TfrmMain window;
        TCoreControl* control = window.Control();
        control->AttachGroups();
        control->AddOrUpdateFriend(51, QStringLiteral("Иван"), true);
        control->AddOrUpdateFriend(52, QStringLiteral("Пётр"), false);
        control->AddOrUpdateFriend(53, QStringLiteral("Ольга"), false);
        // The signed-in user, placed among the strangers before the program learnt its own id,
        // is never cleared away.
        control->AddOrUpdateFriend(54, QStringLiteral("Я Сам"), false);
        control->OwnMemberId = 54;
        // PrepareGroupsMenu goes by the tree's current row, so the group is made current first.
        // The friend sits in the general group, where clearing is not offered; the other three are
        // in the group of strangers.
        window.TreeView()->setCurrentIndex(window.Tree()->IndexOf(control->Groups.Find(kGroupGeneral)->TreeNode()));
        window.PrepareGroupsMenu();
        QVERIFY(!window.actClearGroup->isVisible());
        window.TreeView()->setCurrentIndex(window.Tree()->IndexOf(control->Groups.Find(kGroupNotInList)->TreeNode()));
        window.PrepareGroupsMenu();
        QVERIFY(window.actClearGroup->isVisible());
        window.actClearGroup->trigger();
        QVERIFY(FindUser(AllUsers(), 51));
        QCOMPARE(FindUser(AllUsers(), 52), nullptr);
        QCOMPARE(FindUser(AllUsers(), 53), nullptr);
        QVERIFY(FindUser(AllUsers(), 54));
        control->ReleaseContacts();
    }

    // Changing the account empties the contact tree before the sign-in window asks for the
    // other account.
    void changeAccountEmptiesTheTree() {
        // The options are shared by the whole run, so the account is copied here and put back at
        // the end, whatever ChangeAccount does to it.
        const TAccountOptions saved = options->Account;
        TfrmMain window;
        TCoreControl* control = window.Control();
        control->AttachGroups();
        control->AddOrUpdateFriend(51, QStringLiteral("Иван"), true);
        control->AddOrUpdateFriend(52, QStringLiteral("Пётр"), false);
        const auto rows = [&] {
            int n = 0;
            // Counts every node of the tree, groups as well as contacts, so 0 means that the
            // groups are gone too.
            window.Tree()->ForEachNode([&](TTreeNode*) { ++n; });
            return n;
        };
        QVERIFY(rows() > 0);
        // -1 is a count that rows() cannot return. If the sign-in window never appears, the
        // comparison with 0 fails instead of passing by chance.
        int rowsWhenAsked = -1;
        QTimer ask;
        ask.setSingleShot(true);
        // ChangeAccount does not return while the modal window is open, so the test can act only
        // from a timer started beforehand. It fires inside the dialog's own event loop, counts the
        // rows at that moment and rejects the dialog, which lets ChangeAccount go on.
        connect(&ask, &QTimer::timeout, this, [&] {
            if (auto* account = qobject_cast<TfrmAccount*>(QApplication::activeModalWidget())) {
                rowsWhenAsked = rows();
                account->reject();
            }
        });
        ask.start(0);
        window.ChangeAccount();
        QCOMPARE(rowsWhenAsked, 0);
        options->Account = saved;
        control->ReleaseContacts();
    }

    // The keyboard focus shows on every kind of control that takes it: the tool bar's and the
    // feed bar's flat buttons, the page strip and the contact list's row.
    void focusIsVisible_data() {
        QTest::addColumn<QString>("control");
        QTest::newRow("tool bar button") << "btnShowOffline";
        QTest::newRow("settings button") << "btnSettings";
        QTest::newRow("page strip") << "PageStrip";
        QTest::newRow("list row") << "vList";
        QTest::newRow("feed button") << "btnFeed0";
    }
    void focusIsVisible() {
        QFETCH(QString, control);
        TfrmMain window;
        TCoreControl* c = window.Control();
        c->AttachGroups();
        c->SetOnline(c->AddOrUpdateFriend(61, QStringLiteral("Анна Смирнова"), true), true);
        window.BuddyList()->RefreshVisibility();
        window.FeedBar->show();
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QWidget* w = control == QLatin1String("PageStrip") ? static_cast<QWidget*>(window.PageStrip)
                                                           : window.findChild<QWidget*>(control);
        QVERIFY(w);
        QVERIFY(w->isVisible());
        // The list shows its focus on the current row, so there has to be one before the first
        // picture is taken.
        if (w == window.TreeView())
            window.TreeView()->setCurrentIndex(window.Tree()->index(0, 0));
        // The filter box only serves to hold the focus elsewhere, so that the first picture surely
        // shows the control without it.
        window.edtFilter->show();
        window.edtFilter->setFocus();
        QTRY_VERIFY(window.edtFilter->hasFocus());
        // A tree view paints its rows on the viewport. Grabbing that makes the row itself differ,
        // so a change in the frame alone would not do.
        QWidget* painted = w == window.TreeView() ? window.TreeView()->viewport() : w;
        const QImage before = painted->grab().toImage();
        // The reason says that the focus came from the keyboard, the case in which it has to be
        // visible.
        w->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(w->hasFocus());
        QCOMPARE(QApplication::focusWidget(), w);
        const QImage after = painted->grab().toImage();
        QVERIFY2(before != after, qPrintable(control + QStringLiteral(" looks the same with the focus")));
        window.Exit();
        c->ReleaseContacts();
    }

    // Tab walks exactly what a person sees of the contacts page (the page strip, the tool bar,
    // the list, the feed bar) and nothing of the hidden statuses page or filter box, and comes
    // round.
    void tabWalksWhatIsShown() {
        TfrmMain window;
        window.FeedBar->show();
        window.resize(200, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.PageStrip->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(window.PageStrip->hasFocus());
        QList<QWidget*> visited;
        // 40 is only an upper bound for a walk that never repeats; normally the loop ends at the
        // first control met a second time.
        for (int i = 0; i < 40; ++i) {
            QWidget* focus = QApplication::focusWidget();
            QVERIFY(focus);
            if (visited.contains(focus))
                break;
            visited << focus;
            // The control's rectangle in window coordinates. It has to lie wholly inside the
            // window, which was made narrow on purpose by the resize above, so a button pushed out
            // at the edge is caught.
            const QRect inWindow(focus->mapTo(&window, QPoint()), focus->size());
            QVERIFY2(focus->isVisible() && !focus->size().isEmpty() && window.rect().contains(inWindow),
                     qPrintable(focus->objectName()));
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        // The walk must close where it began. If it came round to some control in the middle, the
        // page strip would be out of reach by Tab.
        QCOMPARE(QApplication::focusWidget(), window.PageStrip);
        // The opposite check: every visible, enabled control that accepts Tab must have been
        // visited. Those with a focus proxy are left out, because they pass the focus on and never
        // hold it.
        for (QWidget* w : window.findChildren<QWidget*>())
            if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
                QVERIFY2(visited.contains(w),
                         qPrintable(w->objectName() + u' ' + w->metaObject()->className()));
        QCOMPARE(visited.size(), 1 + 6 + 1 + 6); // strip, tool bar, list, feed buttons
        window.Exit();
    }

    void everyControlIsNamed() {
        TfrmMain window;
        const QList<QAbstractButton*> buttons = window.findChildren<QAbstractButton*>();
        // A lower bound, so that the loop below cannot pass merely because few or no buttons were
        // found. findChildren also returns hidden ones.
        QVERIFY(buttons.size() >= 13);
        for (QAbstractButton* b : buttons)
            QVERIFY2(!b->accessibleName().isEmpty(), qPrintable(b->metaObject()->className() + b->toolTip()));
        const QList<QToolButton*> tools = {window.btnShowOffline, window.btnFilter, window.btnSound,
                                           window.btnFeeds,       window.btnGroups, window.btnSettings};
        QStringList hints;
        for (QToolButton* b : tools) {
            QCOMPARE(b->accessibleName(), b->toolTip());
            hints << b->toolTip();
        }
        QCOMPARE(hints, (QStringList{"Показать/скрыть оффлайн контакты", "Фильтр списка контактов",
                                     "Вкл./Выкл. звуки", "Показать/скрыть горячие кнопки", "Группы контактов",
                                     "Настройки"}));
        QVERIFY(!window.edtFilter->accessibleName().isEmpty());
        QVERIFY(!window.TreeView()->accessibleName().isEmpty());
        QVERIFY(!window.NewsPane->StatusBox->accessibleName().isEmpty());
        QVERIFY(!window.NewsPane->NewsView->accessibleName().isEmpty());
    }

    void optionButtons() {
        TfrmMain window;
        window.BindOptions();
        options->UseSound->SetValue(true);
        QVERIFY(!window.btnSound->isChecked());
        QTest::mouseClick(window.btnSound, Qt::LeftButton);
        QVERIFY(!options->UseSound->Value());
        QVERIFY(window.btnSound->isChecked()); // pressed while the sounds are off
        QCOMPARE(window.btnSound->property("imageIndex").toInt(), 11);
        // The starting value depends on the options, so the checks are relative to it: from true
        // the click leads to false and image 7, from false to true and image 8.
        const bool offline = options->ShowOffline->Value();
        QTest::mouseClick(window.btnShowOffline, Qt::LeftButton);
        QCOMPARE(options->ShowOffline->Value(), !offline);
        QCOMPARE(window.btnShowOffline->property("imageIndex").toInt(), 7 + (offline ? 0 : 1));
        // The options object is shared with the tests that follow, so both settings are left at
        // known values.
        options->UseSound->SetValue(true);
        options->ShowOffline->SetValue(true);
    }

    // --- tray, opacity, closing

    void trayBlinksWhileUnread() {
        TfrmMain window;
        QCOMPARE(window.Tray->toolTip(), QStringLiteral("Taq"));
        const QImage idle = IconImage(window.Tray->icon());
        // Nothing blinks: the timer only looks now and then for a tray.
        QCOMPARE(window.TrayTimer()->interval(), TfrmMain::TrayWatchMs);
        TUser* writer = window.Control()->AddOrUpdateFriend(61, QStringLiteral("Анна"), true);
        // Adding the user to the list is enough: the timer changes to the blinking interval at
        // once, without a message or a call to the window.
        lists->unreadUsers.Add(writer);
        QVERIFY(window.TrayTimer()->isActive());
        QCOMPARE(window.TrayTimer()->interval(), TfrmMain::TrayBlinkMs);
        auto* chat = new TChatRecorder;
        writer->ChatData.reset(chat);
        QList<bool> blinks;
        QList<QImage> images;
        // The ticks are called directly and no event loop runs between them, so the timer cannot
        // add one of its own and the pattern is exact: on, off, on.
        for (int i = 0; i < 3; ++i) {
            window.TrayTick();
            blinks << window.TrayBlinkOn();
            images << IconImage(window.Tray->icon());
        }
        QCOMPARE(blinks, (QList<bool>{true, false, true}));
        QVERIFY(images[0] != images[1] && images[0] == images[2] && images[0] != idle);
        // While somebody's message is unread, a click on the tray opens the writer's chat instead
        // of showing or minimising the window.
        window.TrayClicked();
        QCOMPARE(chat->opened, 1);
        lists->unreadUsers.Clear();
        // The idle picture is checked after one more tick, the tick being what draws the icon; the
        // timer is then back at its slow interval.
        window.TrayTick();
        QCOMPARE(IconImage(window.Tray->icon()), idle);
        QCOMPARE(window.TrayTimer()->interval(), TfrmMain::TrayWatchMs);
        window.Control()->ReleaseContacts();
    }

    // The tray's hint follows the unread messages as the controller files and reads them.
    void trayHintFollowsUnread() {
        TfrmMain window;
        TCoreControl* control = window.Control();
        TUser* anna = control->AddOrUpdateFriend(61, QStringLiteral("Анна"), true);
        TUser* oleg = control->AddOrUpdateFriend(62, QStringLiteral("Олег"), true);
        QList<TMessage*> filed;
        auto write = [&](TUser* from, int count) {
            for (int i = 0; i < count; ++i) {
                // Older than the start: filed unread without a sound or a card.
                auto m = std::make_unique<TMessage>(control->StartTime - 60 + filed.size(),
                                                    QStringLiteral("Привет"), from->ID());
                // filed keeps growing over the calls, so ids and times never repeat: Anna's two
                // messages get 700 and 701, Oleg's three get 702 to 704.
                m->SetMessageID(700 + filed.size());
                m->SetUnread(true);
                // The plain pointer is noted before the message is moved into the controller,
                // which owns it from then on.
                filed << m.get();
                control->AddMessage(std::move(m));
            }
        };
        write(anna, 2);
        // The hint is polled because it may be brought up to date only when the event loop runs.
        QTRY_COMPARE(window.Tray->toolTip(),
                     QStringLiteral("Taq — 2 непрочитанных сообщений от 1 контактов"));
        write(oleg, 3);
        QTRY_COMPARE(window.Tray->toolTip(),
                     QStringLiteral("Taq — 5 непрочитанных сообщений от 2 контактов"));
        // Both of Anna's messages are read, so she leaves the count of contacts as well: 5 - 2 = 3
        // messages, from 1 contact.
        control->SetMessageUnread(filed[0], false);
        control->SetMessageUnread(filed[1], false);
        QTRY_COMPARE(window.Tray->toolTip(),
                     QStringLiteral("Taq — 3 непрочитанных сообщений от 1 контактов"));
        for (TMessage* m : filed.mid(2))
            control->SetMessageUnread(m, false);
        QTRY_COMPARE(window.Tray->toolTip(), QStringLiteral("Taq"));
        QCOMPARE(window.Launcher()->Count(), 0);
        write(anna, 1);
        QTRY_COMPARE(window.Launcher()->Count(), 1);
        // The list outlives this window, so the writer is taken out of it before the contacts are
        // released.
        lists->unreadUsers.Clear();
        control->ReleaseContacts();
    }

    void trayClickShowsAndMinimises() {
        TfrmMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.TrayClicked();
        // Either result is accepted: minimised or hidden. The hide below then gives the second
        // click a definite starting point.
        QTRY_VERIFY(window.isMinimized() || !window.isVisible());
        window.hide();
        window.TrayClicked();
        QVERIFY(window.isVisible());
        QVERIFY(!window.isMinimized());
        window.Exit();
    }

    void closeWithoutTrayExits() {
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable()); // the offscreen desktop has none
        TfrmMain window;
        // Closing to the tray is switched on, yet without a tray closing has to end the program; a
        // hidden window could not be brought back.
        options->CloseToTray->SetValue(true);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.showMinimized();
        // Gives the event loop time to deal with the minimising; checked at once, the window would
        // be visible in any case.
        QTest::qWait(20);
        QVERIFY(window.isVisible()); // nothing to come back from: minimising keeps the window
        window.close();
        QVERIFY(window.Terminating());
        QVERIFY(!window.isVisible());
        QVERIFY(!window.Tray->isVisible());
    }

    void exitFromTrayMenu() {
        TfrmMain window;
        QStringList items;
        for (QAction* a : window.TrayMenu->actions())
            items << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(items, (QStringList{"Показать Taq", "-", "Настройки", "-", "Выход"}));
        window.actExit->trigger();
        QVERIFY(window.Terminating());
    }

    void connectionErrorLine() {
        TfrmMain window;
        // Set before the error is reported, so that the wait for the new attempt is short.
        window.ReconnectDelayMs = 50;
        QStringList lines;
        // An exclamation mark is added to lines shown as errors, so one list of strings records
        // text, kind and order together.
        connect(window.LogPanel, &TLogPanel::LineShown, this,
                [&](const QString& text, bool error) { lines << text + (error ? "!" : ""); });
        // The error handler is called directly, so the test does not depend on how or when a real
        // connection fails.
        window.Api()->OnApiError(window.Api(), QStringLiteral("Сервер не отвечает"));
        QCOMPARE(window.StatusLine(), QStringLiteral("Сервер не отвечает"));
        QVERIFY(window.LogPanel->IsError());
        // 20 ms is well within the delay of 50 ms, so only the error line may have appeared.
        QTest::qWait(20);
        QCOMPARE(lines.size(), 1); // still waiting
        // Then the new attempt: "Соедиенине…" without the error icon, and signing in again.
        QTRY_VERIFY(lines.size() >= 3);
        // Only the first three lines are compared: signing in goes on against a closed port and
        // may add more before the check.
        QCOMPARE(lines.mid(0, 3), (QStringList{"Сервер не отвечает!", "Соедиенине…", "Авторизация…"}));
        window.Exit();
    }

    void logLineEllipsis() {
        const QFontMetrics metrics(QFont(QStringLiteral("Tahoma"), 8));
        const QString line = QStringLiteral("Не удалось подключиться к серверу: превышено время ожидания");
        // The width is measured from the expected result plus 2 pixels, so the test holds
        // whichever font the machine really supplies. The next word does not fit any more, and the
        // ellipsis must follow the last whole word without a space.
        const int width = metrics.horizontalAdvance(QStringLiteral("Не удалось подключиться…")) + 2;
        QCOMPARE(TLogPanel::ElideAtWord(line, metrics, width), QStringLiteral("Не удалось подключиться…"));
        // A line that fits comes back unchanged, without an ellipsis.
        QCOMPARE(TLogPanel::ElideAtWord(line, metrics, 10000), line);
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
