// The chat window and the chats window driven offscreen with QTest: the Enter modes, what is
// sent, the character count, "@" and the attachment buttons, asking for older messages, hidden
// pages for new messages, page order and activation, Ctrl+Tab, Esc, Ctrl+W, the placement,
// blinking until activation, the menus, the splitter, and every control named for screen readers.
#include "ChatFixture.h"

#include "conversations/fMediaSelect.h"
#include "conversations/uChatTabStrip.h"

#include "../common/TestFiles.h"
#include "control/uDrafts.h"
#include "conversations/uRichTextMenu.h"
#include "conversations/uRichViewAdder.h"
#include "conversations/uSmiles.h"
#include "core/uPaths.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

// Separators come back as "-", so a single list comparison checks the order of the entries and
// where the groups are divided.
QStringList ActionTexts(const QMenu* menu) {
    QStringList texts;
    for (const QAction* a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

// processEvents() leaves objects handed to deleteLater() alive when no event loop runs, so the
// deferred deletions are sent explicitly first. Tests call this before they look at what a closed
// page left behind.
void Flush() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace

// QtTest runs init() and cleanup() around every test function and again around every data row, so
// each row gets its own contacts, options, chats window and service counters. A function named
// like a test with "_data" added supplies that test's rows.
class TestChats : public QObject {
    Q_OBJECT
    std::unique_ptr<TChatFixture> f;
    // History requests asked through the contact hook: "<id> <offset> <count> <pages>".
    QStringList historyAsks;

    // Makes the contact and its chat page through EnsureChat(), which, unlike OpenChat(), does not
    // bring the chats window up. Tests that need focus or a real layout show the window themselves
    // afterwards. The returned chat belongs to the window, not to the caller.
    TfrmMsg* OpenHidden(qint32 id, const QString& name, bool online = false) {
        TUser* c = f->Friend(id, name, online);
        f->Data(c)->EnsureChat();
        return f->Chat(c);
    }

private slots:
    void init() {
        historyAsks.clear();
        f = std::make_unique<TChatFixture>();
        // Replaces the real request with one that only writes down its arguments. No answer ever
        // comes by itself: a test that needs a page of history hands it to HistoryReplyArrived().
        UserHooks().HistoryRequest = [this](TUser* c, int offset, int count, int pages) -> THistoryRequestId {
            historyAsks << QStringLiteral("%1 %2 %3 %4").arg(c->ID()).arg(offset).arg(count).arg(pages);
            return 0;
        };
    }
    // The order matters. The fixture goes first, then what its destruction put off with
    // deleteLater(), and only then the hooks, so anything torn down can still call them. The hook
    // set in init() captures this test object and must not outlive the test.
    void cleanup() {
        f.reset();
        Flush();
        UserHooks() = TUserHooks();
    }

    // --- the chat window

    void enterModes_data() {
        QTest::addColumn<bool>("byEnter");
        // Modifiers travel as a plain int and are cast back to Qt::KeyboardModifiers at the key
        // click.
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("sends");
        QTest::newRow("on: Enter sends") << true << int(Qt::NoModifier) << "привет" << true;
        QTest::newRow("on: Shift+Enter sends") << true << int(Qt::ShiftModifier) << "привет" << true;
        QTest::newRow("on: Ctrl+Enter new line") << true << int(Qt::ControlModifier) << "привет" << false;
        QTest::newRow("on: empty box sends empty") << true << int(Qt::NoModifier) << "" << true;
        QTest::newRow("off: Enter new line") << false << int(Qt::NoModifier) << "привет" << false;
        QTest::newRow("off: Shift+Enter new line") << false << int(Qt::ShiftModifier) << "привет" << false;
        QTest::newRow("off: Ctrl+Enter sends") << false << int(Qt::ControlModifier) << "привет" << true;
    }
    // One row is one press of Return on a typed text. Either it sends, and the box, the counter
    // and the view must all follow, or it only breaks the line and the service must hear nothing.
    void enterModes() {
        QFETCH(bool, byEnter);
        QFETCH(int, modifiers);
        QFETCH(QString, typed);
        QFETCH(bool, sends);
        f->control.options->SendMsgByEnter->SetValue(byEnter);
        TfrmMsg* chat = OpenHidden(5, QStringLiteral("Вера Друг"));
        TypeText(chat->rveSendText, typed);
        QTest::keyClick(chat->rveSendText, Qt::Key_Return, Qt::KeyboardModifiers(modifiers));
        if (sends) {
            // A send has four visible effects: the service gets the text once, one sound plays,
            // the box is emptied and the count returns to 0. An empty box passes the same checks,
            // with one empty string in the sent list.
            QCOMPARE(f->services.sent, QStringList{typed});
            QCOMPARE(f->services.sounds, 1);
            QCOMPARE(chat->CollectInput(), QString());
            QCOMPARE(chat->edtCharCount->text(), QStringLiteral("0"));
            // The outgoing message shows at once, not yet confirmed.
            QCOMPARE(chat->Renderer()->Infos().Count(), typed.isEmpty() ? 0 : 1);
            if (typed.isEmpty())
                return; // an empty message is filed but not drawn
            // The bullet of the message's header shows its delivery state. HeaderItem() gives the
            // place of that header in the view's document, and BulletIndex() reads back which icon
            // stands there.
            QCOMPARE(chat->rveHistory->Document()->BulletIndex(
                         chat->Renderer()->HeaderItem(*chat->Renderer()->Infos().At(0))),
                     int(siMessageBlueUnknown));
        } else {
            // A QTextDocument with no text already has one block, so a single line break gives
            // two, and the caret must have moved on into the second, number 1.
            QVERIFY(f->services.sent.isEmpty());
            QCOMPARE(chat->rveSendText->document()->blockCount(), 2);
            QCOMPARE(chat->rveSendText->textCursor().blockNumber(), 1);
        }
    }

    void sendTextFromOutside_data() {
        QTest::addColumn<bool>("chatOpen");
        QTest::newRow("no chat yet: made, not shown") << false;
        QTest::newRow("chat open") << true;
    }
    // An answer from a notification goes the chat's way (the "sent" sound, the service's send,
    // the message shown in the chat), and leaves what the user is typing in the chat alone.
    void sendTextFromOutside() {
        // The draft row types into the box first, because sending through SendText() must not go
        // by way of the box: afterwards "черновик" is still there and only "Уже еду" was sent.
        QFETCH(bool, chatOpen);
        TUser* c = f->Friend(5, QStringLiteral("Вера Друг"));
        if (chatOpen) {
            f->Data(c)->EnsureChat();
            TypeText(f->Chat(c)->rveSendText, QStringLiteral("черновик"));
        }
        // In the row without a chat this call has to make one itself. The checks below find the
        // chat, with the message drawn in it, while the window stays hidden.
        f->Data(c)->SendText(QStringLiteral("Уже еду"));
        QCOMPARE(f->services.sent, QStringList{QStringLiteral("Уже еду")});
        QCOMPARE(f->services.sounds, 1);
        TfrmMsg* chat = f->Chat(c);
        QVERIFY(chat);
        QVERIFY(!f->chats->isVisible());
        QCOMPARE(chat->Renderer()->Infos().Count(), 1);
        QCOMPARE(chat->CollectInput(), chatOpen ? QStringLiteral("черновик") : QString());
        QCOMPARE(c->Messages.Last()->Text, QStringLiteral("Уже еду"));
    }

    // The button shows the mode in three places that must change together: autoRaise (flat while
    // Enter sends), the tooltip and the accessible name, which repeats the tooltip so that a
    // screen reader tells the mode too.
    void returnSwitchFlipsModeAndHint() {
        f->control.options->SendMsgByEnter->SetValue(true);
        TfrmMsg* chat = OpenHidden(5, QStringLiteral("Вера Друг"));
        QVERIFY(chat->btnReturnSwitch->autoRaise());
        QCOMPARE(chat->btnReturnSwitch->toolTip(),
                 QStringLiteral("Отправка по Enter включена. Для новой строки используйте Ctrl+Enter"));
        QTest::mouseClick(chat->btnReturnSwitch, Qt::LeftButton);
        QCOMPARE(f->control.options->SendMsgByEnter->Value(), false);
        QVERIFY(!chat->btnReturnSwitch->autoRaise());
        QCOMPARE(chat->btnReturnSwitch->toolTip(),
                 QStringLiteral("Отправка по Enter отключена. Для отправки используйте Ctrl+Enter"));
        QCOMPARE(chat->btnReturnSwitch->accessibleName(), chat->btnReturnSwitch->toolTip());
    }

    void collectsParagraphsAndPictures() {
        // With sending by Enter off, the Return below starts a second paragraph instead of sending
        // the first.
        f->control.options->SendMsgByEnter->SetValue(false);
        TfrmMsg* chat = OpenHidden(5, QStringLiteral("Вера Друг"));
        TypeText(chat->rveSendText, QStringLiteral("  Привет"));
        QTest::keyClick(chat->rveSendText, Qt::Key_Return);
        TypeText(chat->rveSendText, QStringLiteral("как дела "));
        QImage picture(8, 8, QImage::Format_ARGB32);
        picture.fill(Qt::yellow);
        // The second argument is the text that stands for the picture when the input is collected,
        // so the smiley goes out as ":)".
        chat->rveSendText->InsertPicture(TRVPictureRef::create(picture), QStringLiteral(":)"));
        TypeText(chat->rveSendText, QStringLiteral("  "));
        // Spaces are cut only at the two ends of the whole text: the two before "Привет" and the
        // two after the picture go, the one between "дела" and ":)" stays. Paragraphs are joined
        // with "\r\n", which counts as two characters: 6 + 2 + 11 = 19.
        const QString expected = QStringLiteral("Привет\r\nкак дела :)");
        QCOMPARE(chat->CollectInput(), expected);
        // The counter shows the length of what would be sent, not of what stands in the box, so
        // the trimmed spaces are not counted and the picture counts as its two-character text.
        QCOMPARE(chat->edtCharCount->text(), QString::number(expected.size()));
        QTest::mouseClick(chat->btnSendMessage, Qt::LeftButton);
        QCOMPARE(f->services.sent, QStringList{expected});
        QCOMPARE(chat->edtCharCount->text(), QStringLiteral("0"));
    }

    void ctrlASelectsTheBox() {
        TfrmMsg* chat = OpenHidden(5, QStringLiteral("Вера Друг"));
        TypeText(chat->rveSendText, QStringLiteral("весь текст"));
        QTest::keyClick(chat->rveSendText, Qt::Key_A, Qt::ControlModifier);
        // selectedText() gives a paragraph break as U+2029, not as a newline. With one paragraph
        // in the box the comparison stays plain.
        QCOMPARE(chat->rveSendText->textCursor().selectedText(), QStringLiteral("весь текст"));
    }

    // What is picked replaces the "@". A titled link is written as "title | address" and followed
    // by a space, an untitled one is the bare address with no space after it.
    void mentionChooser_data() {
        QTest::addColumn<QString>("before"); // in the box before typing
        QTest::addColumn<int>("caret");      // where "@" is typed (-1: the end)
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("after");
        QTest::newRow("at the end, titled")
            << "смотри " << -1 << "Песня" << true << "смотри Песня | http://vk.test/audio1_2 ";
        QTest::newRow("at the end, untitled")
            << "смотри " << -1 << "" << true << "смотри http://vk.test/audio1_2";
        // The word that touches the "@" goes with it: "x@" as a whole is replaced by the link,
        // while "смотри " before it stays.
        QTest::newRow("word against it")
            << "смотри x" << -1 << "Песня" << true << "смотри Песня | http://vk.test/audio1_2 ";
        // With text after the caret the "@" is an ordinary character: typed between "a" and "b" it
        // gives "a@b" and no chooser is asked for.
        QTest::newRow("in the middle") << "ab" << 1 << "Песня" << false << "a@b";
    }
    void mentionChooser() {
        QFETCH(QString, before);
        QFETCH(int, caret);
        QFETCH(QString, title);
        QFETCH(bool, opens);
        QFETCH(QString, after);
        // The answer the chooser will give is set before anything is typed. Each time it is asked,
        // its position is added to mentionPoints, which is how the test counts the openings.
        f->services.mention = TMediaLink{title, QStringLiteral("http://vk.test/audio1_2")};
        TfrmMsg* chat = OpenHidden(5, QStringLiteral("Вера Друг"));
        TypeText(chat->rveSendText, before);
        // Events are run before the "@" is typed as well, so that a chooser opened by the text in
        // "before" would be caught here and not be mistaken for the one under test.
        QCoreApplication::processEvents();
        QVERIFY(f->services.mentionPoints.isEmpty());
        if (caret >= 0)
            chat->rveSendText->MoveCaret(caret);
        QSignalSpy opening(chat, &TfrmMsg::PickerOpening);
        TypeText(chat->rveSendText, QStringLiteral("@"));
        // The chooser does not open inside the key press but when events are next processed, so
        // without this call the counts below would still be 0.
        QCoreApplication::processEvents();
        QCOMPARE(opening.count(), opens ? 1 : 0);
        QCOMPARE(f->services.mentionPoints.size(), opens ? 1 : 0);
        QCOMPARE(chat->CollectInput(), after.trimmed());
        // CollectInput() trims its result, so the trailing space after a titled link can only be
        // seen in the document's own text, compared from its third character on.
        QCOMPARE(chat->rveSendText->Document()->ItemsText().mid(2), after);
    }

    // Typing goes on past the real chooser: a key typed while it is open closes it and lands
    // in the box where the caret was. Keys go to whatever has the focus, as a keyboard's do.
    void typingPastTheChooser_data() {
        QTest::addColumn<QString>("before"); // typed up to the "@" that opens the chooser
        QTest::addColumn<QString>("typed");  // typed while it is open ("\b": Backspace)
        QTest::addColumn<QString>("after");
        QTest::newRow("e-mail address") << "ivan@"
                                        << "mail.ru"
                                        << "ivan@mail.ru";
        QTest::newRow("cyrillic") << "почта@"
                                  << "яндекс.рф"
                                  << "почта@яндекс.рф";
        QTest::newRow("a space") << "смотри @"
                                 << " вот"
                                 << "смотри @ вот";
        QTest::newRow("backspace") << "ivan@"
                                   << "\b"
                                   << "ivan";
    }
    void typingPastTheChooser() {
        QFETCH(QString, before);
        QFETCH(QString, typed);
        QFETCH(QString, after);
        // Puts the real chooser in place of the canned answer. It gets the input box as its
        // target, which is where keys typed while it is open must land.
        f->services.chooser = [](const QPoint& at, QWidget* target) {
            return ::ChooseMention(at, nullptr, target);
        };
        TfrmMsg* chat = OpenHidden(5, QStringLiteral("Вера Друг"));
        // Where the keys go depends on the focus, so the chat has to be really open, its window
        // active and the caret in the box before typing starts.
        f->Data(chat->Contact())->OpenChat(true);
        QVERIFY(QTest::qWaitForWindowActive(f->chats.get()));
        QCOMPARE(QApplication::focusWidget(), chat->rveSendText);
        QSignalSpy opening(chat, &TfrmMsg::PickerOpening);
        // The "@" opens the chooser before the event loop turns again: the keys after it go to
        // the open chooser, as a keyboard's would.
        TypeText(chat->rveSendText, before);
        // These keys are not aimed at a widget: they follow the focus. In the e-mail row "mail.ru"
        // has to pass through the chooser without losing its first letter, the one that closes it.
        QVERIFY(TypeLikeAKeyboard(typed));
        // One opening only: the keys that follow must not bring the chooser up a second time.
        QCOMPARE(opening.count(), 1);
        QCOMPARE(chat->CollectInput(), after);
        // Closing the chooser may give the focus back a little later, hence the waiting
        // comparison.
        QTRY_COMPARE(QApplication::focusWidget(), chat->rveSendText);
    }

    // Keys typed before the chooser could open close it before it opens.
    void typedBeforeTheChooserOpens() {
        f->services.chooser = [](const QPoint& at, QWidget* target) {
            return ::ChooseMention(at, nullptr, target);
        };
        TfrmMsg* chat = OpenHidden(5, QStringLiteral("Вера Друг"));
        QSignalSpy opening(chat, &TfrmMsg::PickerOpening);
        // The whole address is typed without a turn of the event loop, so when the postponed
        // opening gets its chance the "@" is no longer the last character and no chooser may
        // appear.
        TypeText(chat->rveSendText, QStringLiteral("ivan@mail.ru"));
        QCoreApplication::processEvents();
        QCOMPARE(opening.count(), 0);
        QCOMPARE(chat->CollectInput(), QStringLiteral("ivan@mail.ru"));
    }

    void attachmentButtons_data() {
        QTest::addColumn<QString>("button");
        // The number the button passes to the service to say what is to be chosen: in these rows 0
        // goes with the video button, 1 with audio and 2 with photo. The canned address is the
        // same for all of them.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("before"); // in the box; "\n" starts a new line
        QTest::addColumn<QString>("after");
        QTest::newRow("video") << "btnAddVideo" << 0 << "Кот"
                               << "привет "
                               << "привет Кот | http://vk.test/video1_2";
        QTest::newRow("audio") << "btnAddAudio" << 1 << ""
                               << "привет "
                               << "привет http://vk.test/video1_2";
        QTest::newRow("photo") << "btnAddPhoto" << 2 << ""
                               << "привет "
                               << "привет http://vk.test/video1_2";
        // A space is put in only when the link would otherwise touch the text before it. The rows
        // below cover the places where none is wanted: an empty box, a fresh line and the position
        // after a tab.
        QTest::newRow("against a word: one space") << "btnAddPhoto" << 2 << ""
                                                   << "привет"
                                                   << "привет http://vk.test/video1_2";
        QTest::newRow("after another attachment")
            << "btnAddVideo" << 0 << "Кот"
            << "Кот | http://vk.test/video1_2"
            << "Кот | http://vk.test/video1_2 Кот | http://vk.test/video1_2";
        QTest::newRow("empty box: no space") << "btnAddPhoto" << 2 << ""
                                             << ""
                                             << "http://vk.test/video1_2";
        QTest::newRow("on a new line: no space") << "btnAddPhoto" << 2 << ""
                                                 << "привет\n"
                                                 << "привет\r\nhttp://vk.test/video1_2";
        QTest::newRow("after a tab: no space") << "btnAddPhoto" << 2 << ""
                                               << "привет\t"
                                               << "привет\thttp://vk.test/video1_2";
    }
    void attachmentButtons() {
        QFETCH(QString, button);
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QString, before);
        QFETCH(QString, after);
        f->services.media = TMediaLink{title, QStringLiteral("http://vk.test/video1_2")};
        TfrmMsg* chat = OpenHidden(5, QStringLiteral("Вера Друг"));
        // The text goes in through a separate cursor, not by key presses, so "\n" can become a new
        // block whatever the Enter mode is, and the box's own caret is not what places it.
        QTextCursor typing(chat->rveSendText->document());
        const QStringList lines = before.split(u'\n');
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0)
                typing.insertBlock();
            typing.insertText(lines[i], chat->rveSendText->Document()->TextFormat(0));
        }
        // The caret is put at the very start to show that its place does not matter: the link is
        // still added at the end.
        chat->rveSendText->MoveCaret(0);
        QTest::mouseClick(chat->findChild<QAbstractButton*>(button), Qt::LeftButton);
        QCOMPARE(f->services.mediaKinds, QList<int>{kind});
        QCOMPARE(chat->CollectInput(), after);
        // characterCount() includes the final paragraph separator, so the last position a caret
        // can take is one less. After adding a link the caret stands there, ready for more typing.
        QCOMPARE(chat->rveSendText->textCursor().position(),
                 chat->rveSendText->document()->characterCount() - 1);
        // Cancelled: nothing changes.
        f->services.media.reset();
        // With no media set the stub answers as a cancelled choice would. The text must stay
        // exactly as it was, without even a separating space added.
        QTest::mouseClick(chat->findChild<QAbstractButton*>(button), Qt::LeftButton);
        QCOMPARE(chat->CollectInput(), after);
    }

    // A chat that opens with fewer than five known messages asks for older ones: four still asks,
    // five does not.
    void olderMessagesAtOpen_data() {
        QTest::addColumn<int>("known");
        QTest::addColumn<bool>("asks");
        QTest::newRow("none") << 0 << true;
        QTest::newRow("four") << 4 << true;
        QTest::newRow("five") << 5 << false;
    }
    void olderMessagesAtOpen() {
        QFETCH(int, known);
        QFETCH(bool, asks);
        TUser* c = f->Friend(5, QStringLiteral("Вера Друг"));
        for (int i = 0; i < known; ++i)
            f->Receive(c, QStringLiteral("сообщение %1").arg(i), 100 + i);
        // Receiving created the chat already: ask again with a fresh one.
        if (f->Chat(c)) {
            // The page made while receiving has to be really gone, deferred deletion included, or
            // EnsureChat() below would find the chat still there and ask nothing.
            f->chats->ClosePage(f->Chat(c));
            Flush();
        }
        historyAsks.clear();
        f->Data(c)->EnsureChat();
        // The number of known messages serves as the offset, so the request continues where the
        // known ones end. With four known for contact 5 it reads "5 4", then the page size, then 1
        // for a single page.
        QCOMPARE(historyAsks,
                 asks ? QStringList{QStringLiteral("5 %1 %2 1").arg(known).arg(TfrmMsg::OlderMessagesPage)}
                      : QStringList{});
    }

    // 60 messages are known in every row. A total of 60 means nothing is left to fetch, 200 means
    // there is more, and -1, an unknown total, has to be treated as if there were more.
    void scrollToTopAsksWhileIncomplete_data() {
        QTest::addColumn<int>("historyCount");
        QTest::addColumn<bool>("toTheTop"); // or one step short of it
        QTest::addColumn<bool>("asks");
        QTest::newRow("complete") << 60 << true << false;
        QTest::newRow("more on the service") << 200 << true << true;
        QTest::newRow("count unknown") << -1 << true << true;
        QTest::newRow("more on the service, short of the top") << 200 << false << false;
    }
    void scrollToTopAsksWhileIncomplete() {
        QFETCH(int, historyCount);
        QFETCH(bool, toTheTop);
        QFETCH(bool, asks);
        TUser* c = f->Friend(5, QStringLiteral("Вера Друг"));
        for (int i = 0; i < 60; ++i)
            f->Receive(c, QStringLiteral("сообщение номер %1").arg(i), 100 + i);
        // Set after the messages are filed, so the total under test is the one in force when the
        // view is scrolled.
        c->Messages.HistoryCount = historyCount;
        TfrmMsg* chat = f->Chat(c);
        // The small window makes 60 messages overflow the view, and showing it gives them a real
        // layout. Without a scroll range there would be no top to scroll to.
        f->chats->resize(400, 300);
        f->chats->show();
        QVERIFY(QTest::qWaitForWindowExposed(f->chats.get()));
        QVERIFY(chat->rveHistory->VScrollMax() > 0);
        // Opening showed the first of the unread messages; the user reads down to the newest.
        chat->rveHistory->SetVScrollPos(chat->rveHistory->VScrollMax());
        // Drops whatever was asked while the chat was made and shown, so only the scroll below is
        // counted.
        historyAsks.clear();
        // Position 1 is the nearest place that is not the top; it must not ask, even though more
        // messages exist.
        chat->rveHistory->SetVScrollPos(toTheTop ? 0 : 1);
        QCOMPARE(historyAsks.size(), asks ? 1 : 0);
    }

    // A page of history filed as the service client files it: in one update of the list,
    // newest first. A new message at the head of the page (unread, incoming, after the start)
    // makes the chat while the list still holds its notifications back; a page of messages
    // read long ago makes none. Message n is "сообщение n" from the base time plus n minutes,
    // outgoing when n is even; all are read but a new head.
    void historyPageShowsEachMessageOnce_data() {
        QTest::addColumn<bool>("chatOpen"); // the chat exists before the page arrives
        QTest::addColumn<bool>("newHead");  // the page's newest message is a new one
        QTest::addColumn<QList<int>>("shown"); // in the list before the page
        QTest::addColumn<QList<int>>("page");  // newest first
        QTest::addColumn<QList<int>>("drawn"); // the chat's messages after the page, top down
        QTest::newRow("read page, newest outgoing: no chat")
            << false << false << QList<int>{} << QList<int>{4, 3, 2, 1} << QList<int>{};
        QTest::newRow("read page, newest incoming: no chat")
            << false << false << QList<int>{} << QList<int>{3, 2, 1} << QList<int>{};
        QTest::newRow("page makes the chat, newest incoming")
            << false << true << QList<int>{} << QList<int>{3, 2, 1} << QList<int>{1, 2, 3};
        QTest::newRow("page makes the chat, one message")
            << false << true << QList<int>{} << QList<int>{1} << QList<int>{1};
        QTest::newRow("open chat, page overlaps what it shows")
            << true << false << QList<int>{5, 6} << QList<int>{6, 5, 4, 3} << QList<int>{3, 4, 5, 6};
        QTest::newRow("open chat, page of older ones")
            << true << false << QList<int>{5, 6} << QList<int>{4, 3} << QList<int>{3, 4, 5, 6};
        QTest::newRow("open chat, page brings a newer one")
            << true << false << QList<int>{3, 4} << QList<int>{6, 5, 4, 3} << QList<int>{3, 4, 5, 6};
        QTest::newRow("open chat, page repeats it all")
            << true << false << QList<int>{3, 4} << QList<int>{4, 3} << QList<int>{3, 4};
    }
    // Runs in three stages: the messages in "shown" are filed one by one, the page is filed inside
    // a single update, and then the chat is read back by header and by text.
    void historyPageShowsEachMessageOnce() {
        QFETCH(bool, chatOpen);
        QFETCH(bool, newHead);
        QFETCH(QList<int>, shown);
        QFETCH(QList<int>, page);
        QFETCH(QList<int>, drawn);
        const TTimeStamp start = f->control.control->StartTime;
        // An hour before the start leaves room for every numbered message: the highest here, 6, is
        // at base plus 360 seconds, still well before the start and so not news.
        const TTimeStamp base = start - 3600;
        // Without a new head no message has the number -1, so all of them count as old and read.
        const int head = newHead ? page.first() : -1;
        auto message = [base, start, head](TUser* c, int n) {
            const QString text = QStringLiteral("сообщение %1").arg(n);
            // In the page {3, 2, 1} with a new head, message 3 gets the start plus 3 seconds and
            // is unread, while message 2 gets the base plus 120 seconds and is read.
            const TTimeStamp time = n == head ? start + n : base + 60 * n;
            // Mind the argument order: Outgoing() takes the time first, Incoming() the message
            // number first. The number is set on both below, so an outgoing message has one too.
            std::unique_ptr<TMessage> m = n % 2 == 0 ? TControlFixture::Outgoing(time, c->ID(), text)
                                                     : TControlFixture::Incoming(n, c->ID(), time, text);
            m->SetMessageID(n);
            m->SetUnread(n == head);
            return m;
        };
        TUser* c = f->Friend(5, QStringLiteral("Дарья Лебедева"));
        if (chatOpen)
            f->Data(c)->OpenChat(true);
        for (int n : shown)
            f->control.control->AddMessageTo(message(c, n), c);
        // Plays the service's answer to the contact's current request. The page holds new objects,
        // also for messages already shown, so an overlap has to be recognised by the message
        // number and not by the pointer.
        c->HistoryReplyArrived(c->HistoryRequest, [&] {
            c->Messages.BeginUpdate();
            for (int n : page)
                f->control.control->AddMessageTo(message(c, n), c);
            c->Messages.EndUpdate();
        });

        TfrmMsg* chat = f->Chat(c);
        // With nothing expected in the view there must be no chat at all, not merely an empty one.
        QCOMPARE(chat != nullptr, !drawn.isEmpty());
        if (!chat)
            return;
        // Comparing the whole list of numbers checks the order and the absence of repeats in one
        // go: 1, 2, 3 arriving as 3, 2, 1 must end up top down by time.
        QList<int> headers;
        for (int i = 0; i < chat->Renderer()->Infos().Count(); ++i)
            headers << chat->Renderer()->Infos().At(i)->Message->MessageID();
        QCOMPARE(headers, drawn);
        // The headers alone would not show a message drawn twice, so the text is counted too. The
        // numbers have one digit here, so no message's text is contained in another's.
        const QString text = chat->rveHistory->toPlainText();
        for (int n : drawn)
            QCOMPARE(text.count(QStringLiteral("сообщение %1").arg(n)), 1);
    }

    // The menu entries show their state by an icon: there is one while the setting is on and none
    // while it is off. Triggering an entry flips the setting itself, and the icon has to follow.
    void optionsMenuShowsSettings() {
        TfrmMsg* chat = OpenHidden(5, QStringLiteral("Вера Друг"));
        QCOMPARE(ActionTexts(chat->popupOptions),
                 (QStringList{QStringLiteral("Статусы в переписке"), QStringLiteral("Проверка орфографии")}));
        f->control.options->SpellCheck->SetValue(true);
        f->control.options->ShowStatusesInChat->SetValue(true);
        QVERIFY(!chat->actSpellCheck->icon().isNull());
        chat->actSpellCheck->trigger();
        QCOMPARE(f->control.options->SpellCheck->Value(), false);
        QVERIFY(chat->actSpellCheck->icon().isNull());
        QVERIFY(!chat->actShowStatuses->icon().isNull());
        chat->actShowStatuses->trigger();
        QCOMPARE(f->control.options->ShowStatusesInChat->Value(), false);
        QVERIFY(chat->actShowStatuses->icon().isNull());
    }

    void statusesFollowTheSetting() {
        TUser* c = f->Friend(5, QStringLiteral("Вера Друг"));
        f->control.options->ShowStatusesInChat->SetValue(true);
        // Uses the same contact id as above, and the test relies on getting the same contact: the
        // status shows in this chat and is counted through the pointer taken first.
        TfrmMsg* chat = OpenHidden(5, QStringLiteral("Вера Друг"));
        QVERIFY(f->control.control->AddStatusIfNew(5, QStringLiteral("На даче"), CurrentTimeStamp() + 10));
        QVERIFY(chat->rveHistory->toPlainText().contains(QStringLiteral("На даче")));
        // Turning the setting off only takes the status out of the view. The contact's own list
        // keeps it, as the count at the end shows.
        f->control.options->ShowStatusesInChat->SetValue(false);
        QVERIFY(!chat->rveHistory->toPlainText().contains(QStringLiteral("На даче")));
        QVERIFY(c->Statuses.Count() == 1);
    }

    void inputMenuEntries() {
        TfrmMsg* chat = OpenHidden(5, QStringLiteral("Вера Друг"));
        // The menu is made anew for the call and the caller has to delete it, hence the
        // unique_ptr.
        std::unique_ptr<QMenu> menu(chat->CreateInputMenu(QPoint(1, 1)));
        QCOMPARE(ActionTexts(menu.get()),
                 (QStringList{QStringLiteral("Вырезать"), QStringLiteral("&Копировать"),
                              QStringLiteral("Копировать все"), QStringLiteral("Вставить")}));
        // "Копировать все" is enabled even though nothing has been typed into the box.
        QVERIFY(menu->actions().at(2)->isEnabled());
        QCOMPARE(menu->actions().at(0)->shortcut(), QKeySequence(QKeySequence::Cut));
    }

    // The view's menu on a message the outbox keeps (one that waits, one the service refused,
    // one whose try is under way) offers to send it now and to delete it, before the rich-text
    // entries; on any other, only those.
    void viewMenuOnAMessageNotSent_data() {
        // The state travels as an int and is turned back into TSendState where it is used.
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<bool>("offered");
        QTest::newRow("waiting") << int(TSendState::Waiting) << true << true;
        QTest::newRow("refused") << int(TSendState::Failed) << true << true;
        QTest::newRow("under way") << int(TSendState::Pending) << true << true;
        QTest::newRow("confirmed") << int(TSendState::None) << false << false;
    }
    void viewMenuOnAMessageNotSent() {
        QFETCH(int, state);
        QFETCH(bool, kept);
        QFETCH(bool, offered);
        TUser* vera = f->Friend(5, QStringLiteral("Вера Друг"));
        f->Data(vera)->OpenChat(true);
        TfrmMsg* chat = f->Chat(vera);
        f->Receive(vera, QStringLiteral("входящее"), 1);
        // The message is filed through the stub service and then given the state under test by
        // hand, which avoids playing through a real refusal or delay.
        f->services.SendMessage(vera, QStringLiteral("не ушло"));
        TMessage* sent = vera->Messages.Last();
        sent->Sending.State = TSendState(state);
        // What the outbox keeps is listed in "unsent". The confirmed message is not listed there
        // and gets a message number instead, as one the service has accepted.
        if (kept)
            f->services.unsent << sent;
        else
            sent->SetMessageID(9);
        // The state was changed behind the view's back, so its marks are renewed and the document
        // laid out again. Otherwise the positions taken below could belong to the old layout.
        chat->UpdateMessageMarks(sent);
        chat->rveHistory->Format();
        const TGUIMessageInfo* info = chat->Renderer()->Infos().Find(sent);
        QVERIFY(info);
        const int header = chat->Renderer()->HeaderItem(*info).Block;
        // The menu is asked for by a point, so a block has to be turned into one: the middle of
        // the caret's rectangle at the start of that block.
        const auto pointAt = [chat](int block) {
            return chat->rveHistory
                ->cursorRect(QTextCursor(chat->rveHistory->document()->findBlockByNumber(block)))
                .center();
        };
        // The ordinary entries are taken from the function that makes them, so this test checks
        // only what stands before them and need not change with their texts.
        QMenu plain;
        AddRichTextEntries(&plain, chat->rveHistory, false);
        const QStringList rest = ActionTexts(&plain);
        QVERIFY(header + 1 < chat->rveHistory->document()->blockCount());
        // The header and the block right under it both belong to the message, and the menu has to
        // be the same over either.
        for (int block : {header, header + 1}) {
            std::unique_ptr<QMenu> menu(chat->CreateViewMenu(pointAt(block)));
            if (!offered) {
                QCOMPARE(ActionTexts(menu.get()), rest);
                continue;
            }
            QCOMPARE(ActionTexts(menu.get()), QStringList({QStringLiteral("Отправить снова"),
                                                           QStringLiteral("Удалить"), QStringLiteral("-")}) +
                                                  rest);
            menu->actions().at(0)->trigger();
            menu->actions().at(1)->trigger();
        }
        // Each of the two blocks triggered both actions once, which makes 2 resends and 2
        // deletions. The stub only records them, so the message was still there for the second
        // block.
        QCOMPARE(f->services.resent.size(), offered ? 2 : 0);
        QCOMPARE(f->services.deleted.size(), offered ? 2 : 0);
        if (offered)
            QCOMPARE(f->services.resent.first(), sent);
        // Over the incoming message, nothing of that kind.
        std::unique_ptr<QMenu> other(chat->CreateViewMenu(
            pointAt(chat->Renderer()->HeaderItem(*chat->Renderer()->Infos().At(0)).Block)));
        QCOMPARE(ActionTexts(other.get()), rest);
    }

    // A message deleted before the service had it leaves the open chat at once.
    void deletedMessageLeavesTheChat() {
        TfrmMsg* chat = OpenHidden(5, QStringLiteral("Вера Друг"));
        TUser* vera = chat->Contact();
        f->services.SendMessage(vera, QStringLiteral("первое"));
        TMessage* first = vera->Messages.Last();
        f->services.SendMessage(vera, QStringLiteral("второе"));
        TMessage* second = vera->Messages.Last();
        // Only the discarded message may go. Both the renderer's list and the text of the document
        // are checked, since the view could drop one and keep the other.
        f->control.control->DiscardOutgoing(first);
        QVERIFY(!chat->Renderer()->Infos().Find(first));
        QVERIFY(chat->Renderer()->Infos().Find(second));
        const QString shown = chat->rveHistory->document()->toPlainText();
        QVERIFY(!shown.contains(QStringLiteral("первое")));
        QVERIFY(shown.contains(QStringLiteral("второе")));
    }

    // What was typed and not sent (a smiley by its code) comes back when the chat opens again,
    // without the "@" chooser opening; sending empties the draft at once.
    void draftComesBackWhenTheChatOpensAgain() {
        // The smiley is taken from a pack on disk, because a draft stores its code and the picture
        // has to be found again from that code.
        LoadSmileyPackFolder(ProgramFolder() + QStringLiteral("Smiles/Vuvazev"));
        QVERIFY(!Smileys().empty());
        const TSmileData smiley = Smileys().front();
        TDraftStore drafts;
        drafts.WriteDelayMs = 600000; // only closing the page writes it here
        drafts.SetAccount(1);
        f->services.drafts = &drafts;
        f->control.options->SendMsgByEnter->SetValue(false);
        TUser* vera = f->Friend(5, QStringLiteral("Вера Друг"));
        f->Data(vera)->OpenChat(true);
        TfrmMsg* chat = f->Chat(vera);
        TypeText(chat->rveSendText, QStringLiteral("Привет "));
        chat->rveSendText->InsertPicture(smiley.Picture, smiley.Code);
        QTest::keyClick(chat->rveSendText, Qt::Key_Return);
        TypeText(chat->rveSendText, QStringLiteral("вторая @"));
        // No link is set for the stub chooser, so it is asked once and the "@" stays in the text.
        // The count of 1 is compared again after the draft has been restored.
        QTRY_COMPARE(f->services.mentionPoints.size(), 1);
        const QString typed = QStringLiteral("Привет ") + smiley.Code + QStringLiteral("\r\nвторая @");
        QCOMPARE(chat->CollectInput(), typed);
        // The store holds the draft as soon as it is typed, while the file does not exist yet
        // because the write is delayed.
        QCOMPARE(drafts.Draft(5).Text(), typed);
        QVERIFY(!QFile::exists(drafts.FilePath()));

        f->chats->ClosePage(chat);
        Flush();
        // Closing the page writes the draft without waiting for the ten-minute delay. The check
        // reads the file itself, not the store in memory.
        QVERIFY(ReadAll(drafts.FilePath()).contains("вторая"));
        f->Data(vera)->OpenChat(true);
        chat = f->Chat(vera);
        QCOMPARE(chat->CollectInput(), typed);
        QCOMPARE(chat->edtCharCount->text(), QString::number(typed.size()));
        // Counts the smiley as a picture item whose name is its code. CollectInput() gives the
        // same string for a picture and for its typed code, so it could not tell the two apart.
        int pictures = 0;
        for (const TRVItem& item : chat->rveSendText->Document()->Items())
            pictures += item.Kind == TRVItemKind::Picture && item.Name == smiley.Code ? 1 : 0;
        QCOMPARE(pictures, 1);
        // The restored text ends with "@", the very thing that opens the chooser when typed.
        // Events are run to give a wrongly planned opening its chance before the count is
        // compared.
        Flush();
        QCOMPARE(f->services.mentionPoints.size(), 1);

        // Sending by Enter is off in this test, so Ctrl+Enter sends.
        QTest::keyClick(chat->rveSendText, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(f->services.sent, QStringList{typed.trimmed()});
        QVERIFY(drafts.Draft(5).IsEmpty());
        // The old text must be gone from the file right after sending, in spite of the long write
        // delay, or it could come back as a draft of something already sent.
        QVERIFY(!ReadAll(drafts.FilePath()).contains("вторая"));
        // The store is a local of this test while the fixture lives on until cleanup(), so the
        // services let go of it here. The smiley pack is shared by the whole program and is
        // released as well.
        f->services.drafts = nullptr;
        ReleaseSmileyPack();
    }

    void clearButtonEmptiesTheView() {
        TUser* c = f->Friend(5, QStringLiteral("Вера Друг"));
        f->Receive(c, QStringLiteral("первое"), 100);
        TfrmMsg* chat = f->Chat(c);
        QVERIFY(chat->rveHistory->toPlainText().contains(QStringLiteral("первое")));
        QTest::mouseClick(chat->btnClear, Qt::LeftButton);
        // Clearing empties the drawn document, not the subscription behind it: the message
        // received next must still be drawn.
        QVERIFY(chat->rveHistory->Document()->Empty());
        // New messages still come in.
        f->Receive(c, QStringLiteral("второе"), 101);
        QVERIFY(chat->rveHistory->toPlainText().contains(QStringLiteral("второе")));
    }

    void splitterStoresInputHeight() {
        TfrmMsg* chat = OpenHidden(5, QStringLiteral("Вера Друг"));
        f->chats->resize(548, 400);
        f->chats->show();
        QVERIFY(QTest::qWaitForWindowExposed(f->chats.get()));
        // 122 is the height the input pane gets when no other has been stored by the user. The
        // drag below starts from it.
        QCOMPARE(chat->pnlInput->height(), 122);
        QSplitterHandle* handle = chat->Splitter1->handle(1);
        const QPoint middle = handle->rect().center();
        // The handle is dragged 40 pixels up with real mouse events, which makes the pane below it
        // higher. A size set from code would not go through the same path as a user's drag.
        QTest::mousePress(handle, Qt::LeftButton, {}, middle);
        QTest::mouseMove(handle, middle - QPoint(0, 40));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, middle - QPoint(0, 40));
        // The option is compared with the pane's real height and not with 122 + 40, as the
        // splitter decides where exactly the drag ends.
        QTRY_COMPARE(f->control.options->HeightSendTextEdit->Value(), chat->pnlInput->height());
        QVERIFY(chat->pnlInput->height() > 122);
    }

    void everyControlIsNamed() {
        TfrmMsg* chat = OpenHidden(5, QStringLiteral("Вера Друг"));
        OpenHidden(6, QStringLiteral("Глеб Друг"));
        QStringList unnamed;
        const QList<QWidget*> widgets = f->chats->findChildren<QWidget*>();
        for (QWidget* w : widgets) {
            // Buttons, line edits, text boxes and tab widgets are what is checked. Other widgets,
            // such as plain panels, may stay without a name.
            const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                                 qobject_cast<QTextEdit*>(w) || qobject_cast<QTabWidget*>(w);
            if (control && w->accessibleName().isEmpty())
                unnamed << w->metaObject()->className() + QStringLiteral(" ") + w->objectName();
        }
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u',')));
        QCOMPARE(chat->btnSmiley->accessibleName(), QStringLiteral("Смайлы"));
        // The name stands between U+2068 and U+2069, which isolate its writing direction, so a
        // right-to-left name cannot reorder the text around it. The leading space is part of the
        // tab's text as well.
        QCOMPARE(f->chats->rzPages->tabBar()->tabText(0), QStringLiteral(" \u2068Вера Друг\u2069"));
    }

    void tabWalksTopToBottom() {
        TfrmMsg* chat = OpenHidden(5, QStringLiteral("Вера Друг"));
        f->Data(chat->Contact())->OpenChat(true);
        QVERIFY(QTest::qWaitForWindowActive(f->chats.get()));
        QCOMPARE(QApplication::focusWidget(), chat->rveSendText);
        // Tab leaves the input box for the buttons below it; Shift+Tab goes back up.
        QTest::keyClick(chat->rveSendText, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), chat->btnAddAudio);
        // Qt delivers Shift+Tab as its own key, Key_Backtab, with the Shift modifier still set.
        QTest::keyClick(chat->btnAddAudio, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), chat->rveSendText);
        QTest::keyClick(chat->rveSendText, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), chat->btnClear);
    }

    // --- TUserData and the chats window

    void newMessageMakesHiddenUnreadPage() {
        TUser* c = f->Friend(5, QStringLiteral("Вера Друг"), true);
        QVERIFY(!f->Data(c)->HasChat());
        f->Receive(c, QStringLiteral("привет"), 100);
        QVERIFY(f->Data(c)->HasChat());
        QVERIFY(!f->chats->isVisible());
        TfrmMsg* chat = f->Chat(c);
        // The chat exists but is not active, so nothing is marked read with the service. The
        // unread state must show in the page icon, the list of unread contacts and the flashing of
        // the window alike.
        QVERIFY(!chat->Active());
        QVERIFY(chat->Unread());
        QCOMPARE(f->services.marks, 0);
        QCOMPARE(f->chats->PageIcon(0), int(TfrmMessagesList::IconUnread));
        QVERIFY(f->control.unreadUsers.Contains(c));
        QVERIFY(f->chats->Flashing());
        QVERIFY(chat->rveHistory->toPlainText().contains(QStringLiteral("привет")));
    }

    void batchOfOlderMessagesDrawsOnce_data() {
        QTest::addColumn<int>("messages");
        QTest::addColumn<int>("statuses");
        QTest::addColumn<bool>("chatBefore"); // the chat was open before the batch came
        // The last two rows start with a chat that has already been drawn, the first two with
        // none, where the batch itself has to bring the chat about.
        QTest::newRow("unread messages open the chat") << 5 << 0 << false;
        QTest::newRow("unread messages and statuses") << 5 << 3 << false;
        QTest::newRow("statuses only, chat open") << 0 << 3 << true;
        QTest::newRow("into an open chat") << 5 << 3 << true;
    }
    void batchOfOlderMessagesDrawsOnce() {
        // A start batch files unread messages and statuses older than the chat it opens: each
        // would draw the whole conversation again, laying every message out again. (Only
        // messages from after the controller's start are news that opens a chat; older ones go
        // into a chat that is open already.)
        QFETCH(int, messages);
        QFETCH(int, statuses);
        QFETCH(bool, chatBefore);
        f->control.options->ShowStatusesInChat->SetValue(true);
        TUser* c = f->Friend(5, QStringLiteral("Вера Друг"), true);
        if (chatBefore)
            f->Data(c)->EnsureChat();
        // FullRenders() is a running count, so only the difference matters. Where there is no chat
        // yet, the counting starts from 0.
        const int before = chatBefore ? f->Chat(c)->Renderer()->FullRenders() : 0;
        TCoreControl& control = *f->control.control;
        // An open chat takes messages from an hour ago. Without one they have to date from the
        // controller's start, or they would not open a chat at all.
        const TTimeStamp old = chatBefore ? CurrentTimeStamp() - 3600 : control.StartTime;
        control.BeginBatch();
        for (int i = 0; i < messages; ++i)
            control.AddMessage(TControlFixture::Incoming(100 + i, c->ID(), old + 60 * i,
                                                         QStringLiteral("письмо %1").arg(i)));
        // The extra 30 seconds put each status between two messages: messages at 0, 60 and 120
        // seconds, statuses at 30, 90 and 150. They cannot simply be appended in the order they
        // were filed.
        for (int i = 0; i < statuses; ++i)
            control.AddFeedStatus(c->ID(), QStringLiteral("статус %1").arg(i), old + 60 * i + 30);
        control.EndBatch();
        TfrmMsg* chat = f->Chat(c);
        QVERIFY(chat);
        // One full drawing for the whole batch, where drawing per entry would give up to eight for
        // five messages and three statuses.
        QCOMPARE(chat->Renderer()->FullRenders() - before, 1);
        const QString text = chat->rveHistory->toPlainText();
        for (int i = 0; i < messages; ++i)
            QCOMPARE(text.count(QStringLiteral("письмо %1").arg(i)), 1);
        for (int i = 0; i < statuses; ++i)
            QCOMPARE(text.count(QStringLiteral("статус %1").arg(i)), 1);
    }

    void chatOpensWithOneDrawing() {
        // Subscribing to "ShowStatusesInChat" calls back at once: no second drawing of all.
        TUser* c = f->Friend(5, QStringLiteral("Вера Друг"), true);
        f->Receive(c, QStringLiteral("привет"), 100);
        QCOMPARE(f->Chat(c)->Renderer()->FullRenders(), 1);
        // A real change of the setting still has to redraw the conversation, and exactly once: the
        // count goes from 1 to 2.
        f->control.options->ShowStatusesInChat->SetValue(!f->control.options->ShowStatusesInChat->Value());
        QCOMPARE(f->Chat(c)->Renderer()->FullRenders(), 2);
    }

    void hiddenPageLaysOutAtItsWidth() {
        // The pages of a hidden chats window get no size of their own until it shows: the view
        // would lay its text out a few characters wide.
        QVERIFY(!f->chats->isVisible());
        TfrmMsg* chat = OpenHidden(5, QStringLiteral("Вера Друг"));
        // Half the window's width is a loose lower bound: it allows for margins and a scroll bar
        // but fails for a view only a few characters wide.
        QVERIFY2(chat->rveHistory->viewport()->width() > f->chats->width() / 2,
                 qPrintable(QStringLiteral("%1 of %2")
                                .arg(chat->rveHistory->viewport()->width())
                                .arg(f->chats->width())));
        // The document has to wrap its text at the width of the viewport, not at some earlier
        // width.
        QCOMPARE(chat->rveHistory->Document()->pageSize().width(),
                 qreal(chat->rveHistory->viewport()->width()));
    }

    void pagesKeepTheFirstActive() {
        TfrmMsg* first = OpenHidden(5, QStringLiteral("Вера Друг"));
        TfrmMsg* second = OpenHidden(6, QStringLiteral("Глеб Друг"));
        OpenHidden(7, QStringLiteral("Дина Друг"));
        // New pages are added behind without taking over: the first one stays the current page
        // however many follow.
        QCOMPARE(f->chats->PageCount(), 3);
        QCOMPARE(f->chats->ActiveChat(), first);
        // Two separate notions: the page can be the current one in its window while the chat is
        // not Active(), which also needs the window in front.
        QVERIFY(f->Data(first->Contact())->IsChatPageActive());
        QVERIFY(!f->Data(second->Contact())->IsChatPageActive());
        // Nothing was activated: the window is not in front.
        QVERIFY(!first->Active() && !second->Active());
        QVERIFY(!f->Data(first->Contact())->IsChatsWindowForeground());
    }

    void openChatShowsAndActivates() {
        TUser* vera = f->Friend(5, QStringLiteral("Вера Друг"), true);
        TUser* gleb = f->Friend(6, QStringLiteral("Глеб Друг"));
        f->Receive(vera, QStringLiteral("привет"), 100);
        f->Receive(gleb, QStringLiteral("ау"), 101);
        // The page of the first message stays current when the second contact's page is added.
        QCOMPARE(f->chats->ActiveChat(), f->Chat(vera));
        f->Data(gleb)->OpenChat(true);
        QVERIFY(f->chats->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(f->chats.get()));
        QCOMPARE(f->chats->ActiveChat(), f->Chat(gleb));
        QVERIFY(f->Chat(gleb)->Active());
        QVERIFY(!f->Chat(gleb)->Unread());
        QVERIFY(!f->control.unreadUsers.Contains(gleb));
        QVERIFY(f->control.unreadUsers.Contains(vera));
        // Gleb is offline and Vera online. Once its chat is read, a page goes back from the unread
        // icon to the contact's presence icon, so this one shows siOffline and the other siOnline
        // later.
        QCOMPARE(f->chats->PageIcon(1), int(siOffline));
        QVERIFY(f->chats->rzPages->currentWidget()->isAncestorOf(QApplication::focusWidget()));
        QVERIFY(!f->chats->Flashing());
        // Going to the other page deactivates this chat and activates that one.
        QTest::keyClick(f->Chat(gleb)->rveSendText, Qt::Key_Tab, Qt::ControlModifier);
        QVERIFY(!f->Chat(gleb)->Active());
        // Gleb's is the second of two pages, so Ctrl+Tab wraps round to Vera's. Arriving there
        // reads her chat and leaves no unread contact.
        QVERIFY(f->Chat(vera)->Active());
        QCOMPARE(f->chats->PageIcon(0), int(siOnline));
        QVERIFY(f->control.unreadUsers.Count() == 0);
        // A message for the chat in front is read at once and raises nothing.
        const int marks = f->services.marks;
        f->Receive(vera, QStringLiteral("ещё"), 102);
        QVERIFY(!f->Chat(vera)->Unread());
        QCOMPARE(f->services.marks, marks + 1);
    }

    // A message for a chat that has a page marks the conversation read only while that page is
    // the active one of the chats window in front; otherwise the page turns unread.
    void newMessageMarksReadOnlyInFront_data() {
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("inFront"); // or another window is active
        QTest::addColumn<int>("activePage");
        QTest::addColumn<bool>("read");
        QTest::newRow("its page active, in front") << true << true << 0 << true;
        QTest::newRow("its page active, another window in front") << true << false << 0 << false;
        QTest::newRow("another page active, in front") << true << true << 1 << false;
        QTest::newRow("window never shown") << false << false << 0 << false;
    }
    void newMessageMarksReadOnlyInFront() {
        QFETCH(bool, shown);
        QFETCH(bool, inFront);
        QFETCH(int, activePage);
        QFETCH(bool, read);
        TfrmMsg* vera = OpenHidden(5, QStringLiteral("Вера Друг"), true);
        OpenHidden(6, QStringLiteral("Глеб Друг"), true);
        // The page is chosen before the window is shown, so that activating the window touches
        // only the chat of that page.
        f->chats->rzPages->setCurrentIndex(activePage);
        QWidget other;
        if (shown) {
            f->chats->ShowAndRaise();
            QVERIFY(QTest::qWaitForWindowActive(f->chats.get()));
        }
        // Activating another window of the same program is enough to take the chats window out of
        // the foreground while it stays visible.
        if (shown && !inFront) {
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
            QVERIFY(!f->chats->isActiveWindow());
        }
        // Showing the window may already have marked something, so only the change caused by the
        // new message is compared.
        const int marks = f->services.marks;
        f->Receive(vera->Contact(), QStringLiteral("ещё"), 102);
        QCOMPARE(f->services.marks, marks + (read ? 1 : 0));
        QCOMPARE(vera->Unread(), !read);
    }

    void unreadPageBlinksUntilActivated() {
        TUser* c = f->Friend(5, QStringLiteral("Вера Друг"), true);
        f->Receive(c, QStringLiteral("привет"), 100);
        TfrmMsg* chat = f->Chat(c);
        QVERIFY(f->chats->tmrFlashIcon->isActive());
        QList<int> seen;
        // The blinking is stepped by calling BlinkIcons() directly, so the result does not depend
        // on the timer's interval.
        for (int i = 0; i < 4; ++i) {
            f->chats->BlinkIcons();
            seen << f->chats->PageIcon(0);
        }
        // The page already shows the unread icon, so the first step hides it and the next one
        // brings it back.
        QCOMPARE(seen, (QList<int>{siNil, siMessageBlue, siNil, siMessageBlue}));
        QVERIFY(f->chats->tmrFlashIcon->isActive());
        // A presence change shows the presence icon; the blinking comes back after it while
        // the chat is still unread.
        f->control.control->SetOnline(c, false);
        QCOMPARE(f->chats->PageIcon(0), int(siOffline));
        seen.clear();
        for (int i = 0; i < 3; ++i) {
            f->chats->BlinkIcons();
            seen << f->chats->PageIcon(0);
        }
        // From the presence icon the first step goes to the message icon, so the sequence starts
        // the other way round than above.
        QCOMPARE(seen, (QList<int>{siMessageBlue, siNil, siMessageBlue}));
        f->control.control->SetOnline(c, true);
        QCOMPARE(f->chats->PageIcon(0), int(siOnline));
        QVERIFY(chat->Unread());
        // Activates the chat directly, without showing the window. Its messages are marked read
        // once, and the presence icon stays through the next blink step.
        chat->WindowActivation(1);
        QCOMPARE(f->chats->PageIcon(0), int(siOnline));
        f->chats->BlinkIcons();
        QCOMPARE(f->chats->PageIcon(0), int(siOnline));
        QCOMPARE(f->services.marks, 1);
        // Nothing blinks any more: the timer no longer wakes the program.
        QVERIFY(!f->chats->tmrFlashIcon->isActive());
    }

    // A muted contact's messages still make its chat unread, but its page keeps the presence
    // icon and the chats window does not flash; unmuted while unread, the page blinks again.
    void mutedPageDoesNotBlink_data() {
        QTest::addColumn<bool>("mutedBefore"); // muted before the message, else while unread
        QTest::addColumn<bool>("unmute");      // unmuted again while still unread
        QTest::addColumn<QList<int>>("icons");
        QTest::addColumn<bool>("flashing");
        // Muting while unread has to bring the presence icon back on its own, without the chat
        // being opened.
        QTest::newRow("muted before the message")
            << true << false << QList<int>{siOnline, siOnline, siOnline} << false;
        QTest::newRow("muted while unread")
            << false << false << QList<int>{siOnline, siOnline, siOnline} << true;
        // After unmuting, the blinking starts from the presence icon, so the message icon comes
        // first.
        QTest::newRow("muted, then unmuted")
            << true << true << QList<int>{siMessageBlue, siNil, siMessageBlue} << false;
    }
    void mutedPageDoesNotBlink() {
        QFETCH(bool, mutedBefore);
        QFETCH(bool, unmute);
        QFETCH(QList<int>, icons);
        QFETCH(bool, flashing);
        TUser* c = f->Friend(5, QStringLiteral("Вера Друг"), true);
        if (mutedBefore)
            c->SetMuted(true);
        f->Receive(c, QStringLiteral("привет"), 100);
        TfrmMsg* chat = f->Chat(c);
        QVERIFY(chat->Unread());
        QVERIFY(f->control.unreadUsers.Contains(c));
        // Read before the contact is muted in the second row, so the window is still flashing
        // there. In the other rows the contact was muted before the message came, and the window
        // did not start.
        QCOMPARE(f->chats->Flashing(), flashing);
        if (!mutedBefore)
            c->SetMuted(true);
        if (unmute)
            c->SetMuted(false);
        QList<int> seen;
        for (int i = 0; i < 3; ++i) {
            f->chats->BlinkIcons();
            seen << f->chats->PageIcon(0);
        }
        QCOMPARE(seen, icons);
        // The chat is unread in every row, but only the unmuted one still counts as blinking.
        QCOMPARE(chat->Blinks(), unmute);
    }

    // Opening a chat with unread incoming messages draws "Новые сообщения" before the first of
    // them and scrolls it near the top of the view. Each letter is a message, oldest first: r an
    // incoming one read before, o the user's own, u an unread incoming one.
    void newMessagesLine_data() {
        QTest::addColumn<QString>("messages");
        QTest::addColumn<int>("lineBefore"); // the message the line goes before; -1: no line
        QTest::newRow("nothing unread") << QStringLiteral("rrorro") << -1;
        // Counting from 0, the first "u" is at place 8, so the line goes before message 8.
        QTest::newRow("two unread after read ones") << QStringLiteral("rrorrorruu") << 8;
        // The user's own answer at place 5 does not move the line: it stays before the first
        // unread message, at place 4.
        QTest::newRow("own answer between unread ones") << QStringLiteral("rrrruouu") << 4;
        // The line is drawn even when no read message stands above it.
        QTest::newRow("all unread") << QStringLiteral("uuuu") << 0;
        QTest::newRow("unread before the first drawn part")
            << QString(QStringLiteral("r")).repeated(30) + QString(QStringLiteral("u")).repeated(250) << 30;
    }
    // Files a conversation of a given pattern, opens it, and checks where the line is drawn and
    // scrolled to, that a further message leaves it alone, and that an answer takes it away.
    void newMessagesLine() {
        QFETCH(QString, messages);
        QFETCH(int, lineBefore);
        TUser* c = f->Friend(5, QStringLiteral("Вера Друг"), true);
        // Far enough back for the longest pattern: 280 messages a minute apart end 16740 seconds
        // after the base, still long before now and before the controller's start.
        const TTimeStamp base = CurrentTimeStamp() - 100000;
        QList<TMessage*> filed;
        for (int i = 0; i < messages.size(); ++i) {
            const QString text = QStringLiteral("сообщение %1").arg(i);
            std::unique_ptr<TMessage> m =
                messages[i] == u'o' ? TControlFixture::Outgoing(base + i * 60, c->ID(), text)
                                    : TControlFixture::Incoming(1000 + i, c->ID(), base + i * 60, text);
            m->SetMessageID(1000 + i);
            m->SetUnread(messages[i] == u'u');
            // The pointer is noted before the message is moved into the controller. It is used
            // below to say which message the line must precede.
            filed << m.get();
            f->control.control->AddMessage(std::move(m));
        }
        // Older than the start: filed without making the chat; the user opens it.
        QVERIFY(!f->Chat(c));
        // A small window, so that the longer patterns overflow the view and the scroll position
        // means something.
        f->chats->resize(400, 300);
        f->Data(c)->OpenChat(true);
        TfrmMsg* chat = f->Chat(c);
        QVERIFY(chat);
        TRichViewAdder* renderer = chat->Renderer();
        QVERIFY(QTest::qWaitForWindowActive(f->chats.get()));
        QTRY_VERIFY(!chat->Unread());
        TRichView* view = chat->rveHistory;
        // Without unread messages there is no line in the renderer, in the block number (-1) or in
        // the text, and the view opens at its end.
        if (lineBefore < 0) {
            QCOMPARE(renderer->NewMessagesLine(), nullptr);
            QCOMPARE(renderer->NewMessagesLineBlock(), -1);
            QVERIFY(!view->Document()->toPlainText().contains(TRichViewAdder::NewMessagesText()));
            QTRY_COMPARE(view->VScrollPos(), view->VScrollMax()); // at the newest, as ever
            return;
        }
        QCOMPARE(renderer->NewMessagesLine(), filed[lineBefore]);
        // Drawn once, right above the message's header: no message's header lies between.
        QTRY_VERIFY(renderer->NewMessagesLineBlock() >= 0);
        const int line = renderer->NewMessagesLineBlock();
        QCOMPARE(view->Document()->toPlainText().count(TRichViewAdder::NewMessagesText()), 1);
        // The block reported for the line may hold the text itself or stand right before the block
        // that does, so both are accepted.
        QVERIFY(
            view->Document()->findBlockByNumber(line).text().contains(TRichViewAdder::NewMessagesText()) ||
            view->Document()->findBlockByNumber(line + 1).text().contains(TRichViewAdder::NewMessagesText()));
        int header = -1;
        // Every drawn message is held against the line: those older than the marked one must have
        // their header above it, later ones below. The marked message's own header is kept for the
        // distance check.
        for (int i = 0; i < renderer->Infos().Count(); ++i) {
            const TGUIMessageInfo* info = renderer->Infos().At(i);
            const int block = renderer->HeaderItem(*info).Block;
            if (info->Message == filed[lineBefore])
                header = block;
            else
                QVERIFY(info->Message->Time() < filed[lineBefore]->Time() ? block < line : block > line);
        }
        // The header has to follow within three blocks, which leaves room for what may be drawn
        // between the line and the header.
        QVERIFY2(header > line && header <= line + 3,
                 qPrintable(QStringLiteral("%1 %2").arg(line).arg(header)));
        // The line stands near the top of the view (or the view cannot scroll so far).
        auto lineTop = [&] {
            return int(
                view->Document()
                    ->documentLayout()
                    ->blockBoundingRect(view->Document()->findBlockByNumber(renderer->NewMessagesLineBlock()))
                    .top());
        };
        // The block's top is measured from the start of the document. Less the scroll position, it
        // becomes the distance from the top of the view.
        const int top = lineTop() - view->VScrollPos();
        // The line should be in the upper quarter of the view. When too little text follows it,
        // the view stops at its lowest position, and then it is enough that the line is not above
        // the top.
        QVERIFY2((top >= 0 && top <= view->viewport()->height() / 4) ||
                     (view->VScrollPos() == view->VScrollMax() && top >= 0),
                 qPrintable(QStringLiteral("%1 of %2").arg(top).arg(view->viewport()->height())));

        // Another message while the chat is in front: the line stays where it was.
        TMessage* later = f->Receive(c, QStringLiteral("ещё одно"), 5000);
        QTRY_VERIFY(!later->IsUnread() || f->services.marks >= 2);
        // The message that came in while the chat was in front starts no line of its own and does
        // not move the old one.
        QCOMPARE(renderer->NewMessagesLine(), filed[lineBefore]);
        QCOMPARE(view->Document()->toPlainText().count(TRichViewAdder::NewMessagesText()), 1);
        // Answering ends it.
        chat->rveSendText->setPlainText(QStringLiteral("отвечаю"));
        // Sending is the moment the line goes, from the renderer's record and from the text alike.
        chat->SendInput();
        QCOMPARE(renderer->NewMessagesLine(), nullptr);
        QVERIFY(!view->Document()->toPlainText().contains(TRichViewAdder::NewMessagesText()));
    }

    void ctrlTabCycles_data() {
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        // Going back from the first page wraps to the last: with three pages, from 0 to 2.
        QTest::addColumn<int>("back"); // with Shift
        QTest::newRow("one page: nothing") << 1 << 0 << 0 << 0;
        QTest::newRow("first to second") << 3 << 0 << 1 << 2;
        QTest::newRow("last wraps to first") << 3 << 2 << 0 << 1;
        QTest::newRow("middle") << 3 << 1 << 2 << 0;
    }
    void ctrlTabCycles() {
        QFETCH(int, pages);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, back);
        for (int i = 0; i < pages; ++i)
            OpenHidden(10 + i, QStringLiteral("Друг %1").arg(i));
        f->chats->rzPages->setCurrentIndex(from);
        QTest::keyClick(f->chats->ChatAt(from)->rveSendText, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(f->chats->rzPages->currentIndex(), to);
        // Ctrl+Shift+Tab goes back (Qt sends it as the back-tab key).
        f->chats->rzPages->setCurrentIndex(from);
        // Sent to the conversation view and not to the input box, to show that the shortcut works
        // from either. The last part sends the other form of the key, Tab with Shift.
        QTest::keyClick(f->chats->ChatAt(from)->rveHistory, Qt::Key_Backtab,
                        Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(f->chats->rzPages->currentIndex(), back);
        f->chats->rzPages->setCurrentIndex(from);
        QTest::keyClick(f->chats->ChatAt(from)->rveSendText, Qt::Key_Tab,
                        Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(f->chats->rzPages->currentIndex(), back);
    }

    // A screen reader meets the tabs as page tabs in a page tab list: the active one selected
    // (none "checked"), an unread one saying so, and pressing one shows its page.
    // Tab walks every control a person can see in the chats window and nothing hidden (the tab
    // widget's own bar is hidden behind the strip), and comes round; each shows its focus.
    void tabWalksWhatIsShown() {
        TfrmMsg* first = OpenHidden(5, QStringLiteral("Вера Друг"));
        OpenHidden(6, QStringLiteral("Глеб Друг"));
        f->chats->resize(548, 400);
        f->chats->ShowAndRaise();
        QVERIFY(QTest::qWaitForWindowActive(f->chats.get()));
        first->rveSendText->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), first->rveSendText);
        QList<QWidget*> visited;
        // The limit ends the walk if the focus should keep going to new widgets. Normally it stops
        // at the first widget met for the second time.
        for (int i = 0; i < 40; ++i) {
            QWidget* focus = QApplication::focusWidget();
            QVERIFY(focus);
            if (visited.contains(focus))
                break;
            visited << focus;
            QVERIFY2(focus->isVisible(),
                     qPrintable(focus->objectName() + u' ' + focus->metaObject()->className()));
            // isVisible() is also true for a widget that is covered or clipped away, so the region
            // that can really be seen is checked as well.
            QVERIFY2(!focus->visibleRegion().isEmpty(), qPrintable(focus->objectName()));
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        // The first widget met twice has to be the one the walk began with. Any other would mean
        // that Tab had fallen into a smaller circle.
        QCOMPARE(QApplication::focusWidget(), first->rveSendText); // round, not stuck
        // Everything that takes Tab and can be seen was reached.
        for (QWidget* w : f->chats->findChildren<QWidget*>())
            if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() &&
                !w->visibleRegion().isEmpty())
                QVERIFY2(visited.contains(w),
                         qPrintable(w->objectName() + u' ' + w->metaObject()->className()));
        QVERIFY(visited.contains(f->chats->tabStrip->Tab(0)));
        QVERIFY(visited.contains(first->rveHistory));
        // The view and a tab show the focus.
        for (QWidget* w : std::initializer_list<QWidget*>{first->rveHistory, f->chats->tabStrip->Tab(0)}) {
            // The picture before is taken with the focus elsewhere. The two pictures must differ,
            // or a keyboard user could not see where the focus is. The focus is given with the
            // reason a Tab press would give.
            first->rveSendText->setFocus();
            QTRY_VERIFY(first->rveSendText->hasFocus());
            const QImage before = w->grab().toImage();
            w->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(w->hasFocus());
            QVERIFY2(w->grab().toImage() != before, qPrintable(w->objectName()));
        }
    }

    void tabsArePageTabs() {
        TUser* vera = f->Friend(5, QStringLiteral("Вера Друг"), true);
        OpenHidden(6, QStringLiteral("Глеб Друг"));
        f->Data(vera)->EnsureChat();
        TChatTabStrip* strip = f->chats->tabStrip;
        QCOMPARE(strip->TabCount(), 2);
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(strip);
        QVERIFY(list);
        QCOMPARE(list->role(), QAccessible::PageTabList);
        QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Чаты"));
        // Asks for the interface anew at each use, so that a state or description read later is
        // the current one.
        auto tab = [&](int i) { return QAccessible::queryAccessibleInterface(strip->Tab(i)); };
        const int veraPage = f->chats->PageOf(f->Chat(vera));
        // There are exactly two pages, so one number gives the other, and the test does not depend
        // on the order in which they were made.
        const int glebPage = 1 - veraPage;
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(tab(i)->role(), QAccessible::PageTab);
            // The strip's tabs are checked buttons underneath, but a screen reader must hear of a
            // selected tab and not of a checked one.
            QVERIFY(!tab(i)->state().checkable);
            QVERIFY(!tab(i)->state().checked);
            QVERIFY(tab(i)->state().selectable);
            QCOMPARE(tab(i)->state().selected, i == f->chats->rzPages->currentIndex());
            QCOMPARE(tab(i)->text(QAccessible::Description), QString());
        }
        // The name read out is the plain one, without the space and the isolating marks that the
        // tab widget's text carries.
        QCOMPARE(tab(veraPage)->text(QAccessible::Name), QStringLiteral("Вера Друг"));

        // A message arrives for the chat behind: its tab says so until it is shown.
        f->chats->rzPages->setCurrentIndex(glebPage);
        f->Receive(vera, QStringLiteral("привет"), 100);
        QVERIFY(f->Chat(vera)->Unread());
        QCOMPARE(tab(veraPage)->text(QAccessible::Description), QStringLiteral("непрочитанные сообщения"));
        f->chats->BlinkIcons(); // blinking does not change what it says
        QCOMPARE(tab(veraPage)->text(QAccessible::Description), QStringLiteral("непрочитанные сообщения"));
        QCOMPARE(tab(glebPage)->text(QAccessible::Description), QString());
        QVERIFY(tab(veraPage)->actionInterface());
        QVERIFY(tab(veraPage)->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::pressAction()));
        // Pressing through the accessibility interface has to do what a click does: change the
        // page and read the chat, which also clears the tab's description.
        tab(veraPage)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(f->chats->rzPages->currentIndex(), veraPage);
        QVERIFY(tab(veraPage)->state().selected);
        QVERIFY(!tab(glebPage)->state().selected);
        QVERIFY(!f->Chat(vera)->Unread());
        QCOMPARE(tab(veraPage)->text(QAccessible::Description), QString());
    }

    void escMinimises() {
        TfrmMsg* chat = OpenHidden(5, QStringLiteral("Вера Друг"));
        f->chats->ShowAndRaise();
        QVERIFY(QTest::qWaitForWindowExposed(f->chats.get()));
        QTest::keyClick(chat->rveSendText, Qt::Key_Escape);
        // Esc only minimises the window. The page stays open, unlike with Ctrl+W.
        QVERIFY(f->chats->isMinimized());
        QCOMPARE(f->chats->PageCount(), 1);
        // Opening the chat brings it back.
        f->Data(chat->Contact())->OpenChat(true);
        QVERIFY(!f->chats->isMinimized());
    }

    void ctrlWClosesTheActivePage() {
        // The subscribers present before any chat are counted first, so that the chats' own share
        // can be told apart.
        const int othersSubscribed = f->control.options->ShowStatusesInChat->SubscriberCount();
        TUser* vera = f->Friend(5, QStringLiteral("Вера Друг"));
        TUser* gleb = f->Friend(6, QStringLiteral("Глеб Друг"));
        f->Data(vera)->OpenChat(true);
        f->Data(gleb)->OpenChat(true);
        QCOMPARE(f->chats->ActiveChat(), f->Chat(gleb));
        // The number of subscriptions a chat makes is worked out from the two open ones and not
        // written down, so the test holds when that number changes.
        const int perChat =
            (f->control.options->ShowStatusesInChat->SubscriberCount() - othersSubscribed) / 2;
        QVERIFY(perChat > 0);
        QTest::keyClick(f->Chat(gleb)->rveSendText, Qt::Key_W, Qt::ControlModifier);
        QVERIFY(!f->Data(gleb)->HasChat());
        QCOMPARE(f->chats->PageCount(), 1);
        QCOMPARE(f->chats->ActiveChat(), f->Chat(vera));
        QVERIFY(f->Chat(vera)->Active());
        QVERIFY(f->chats->isVisible());
        // The closed chat gives up its subscriptions when it is destroyed, and that is deferred,
        // so the counts are compared only after this.
        Flush();
        // The closed chat let go of the contact's lists and the settings.
        QCOMPARE(gleb->Messages.SubscriberCount(), 0);
        QCOMPARE(gleb->Statuses.SubscriberCount(), 0);
        QCOMPARE(f->control.options->ShowStatusesInChat->SubscriberCount(), othersSubscribed + perChat);
        // The last page: the window hides.
        QTest::keyClick(f->Chat(vera)->rveHistory, Qt::Key_W, Qt::ControlModifier);
        // Closing the last page leaves the window alive but hidden, with no subscriptions from
        // chats left.
        QCOMPARE(f->chats->PageCount(), 0);
        QVERIFY(!f->chats->isVisible());
        Flush();
        QCOMPARE(f->control.options->ShowStatusesInChat->SubscriberCount(), othersSubscribed);
        // A chat opened later shows the window again, with a fresh page.
        f->Data(gleb)->OpenChat(true);
        QVERIFY(f->chats->isVisible());
        QCOMPARE(f->chats->PageCount(), 1);
    }

    // Closing the active page of three makes the first remaining page the active one, and its
    // chat active; closing another page leaves the active one as it was.
    void closingPageActivatesTheFirst_data() {
        QTest::addColumn<int>("active");
        QTest::addColumn<int>("closed");
        QTest::addColumn<qint32>("activeAfter"); // the contact of the active page
        // Contacts 5, 6 and 7 stand on pages 0, 1 and 2. With page 0 closed the first one left is
        // 6; with page 1 or 2 closed it is 5.
        QTest::newRow("first, active") << 0 << 0 << qint32(6);
        QTest::newRow("middle, active") << 1 << 1 << qint32(5);
        QTest::newRow("last, active") << 2 << 2 << qint32(5);
        // The closed page is not the active one here, so contact 6 stays active although 5 comes
        // first.
        QTest::newRow("last, another active") << 1 << 2 << qint32(6);
    }
    void closingPageActivatesTheFirst() {
        QFETCH(int, active);
        QFETCH(int, closed);
        QFETCH(qint32, activeAfter);
        OpenHidden(5, QStringLiteral("Вера Друг"));
        OpenHidden(6, QStringLiteral("Глеб Друг"));
        OpenHidden(7, QStringLiteral("Дина Друг"));
        f->chats->ShowAndRaise();
        QVERIFY(QTest::qWaitForWindowActive(f->chats.get()));
        f->chats->rzPages->setCurrentIndex(active);
        f->chats->ClosePage(f->chats->ChatAt(closed));
        QCOMPARE(f->chats->PageCount(), 2);
        QCOMPARE(f->chats->ActiveChat()->Contact()->ID(), activeAfter);
        QVERIFY(f->chats->ActiveChat()->Active());
        // Exactly the current page's chat may be active. A chat still active behind it would mark
        // its messages read without being seen.
        for (int i = 0; i < f->chats->PageCount(); ++i)
            QCOMPARE(f->chats->ChatAt(i)->Active(), f->chats->ChatAt(i) == f->chats->ActiveChat());
    }

    void closeButtonOnActiveTabOnly() {
        OpenHidden(5, QStringLiteral("Вера Друг"));
        OpenHidden(6, QStringLiteral("Глеб Друг"));
        f->chats->show();
        TChatTabStrip* strip = f->chats->tabStrip;
        QToolButton* close = strip->CloseButton();
        // It rides right behind the active tab, on its row.
        const auto ridesOn = [&](int tab) {
            // QRect::right() is the last pixel inside the tab, so a greater x means the two do not
            // overlap, and up to 3 pixels counts as right behind. Vertically the button must stay
            // within the tab.
            const QRect t = strip->Tab(tab)->geometry();
            return close->isVisible() && close->x() > t.right() && close->x() <= t.right() + 3 &&
                   close->y() >= t.top() && close->geometry().bottom() <= t.bottom();
        };
        QVERIFY(ridesOn(0));
        QTest::mouseClick(strip->Tab(1), Qt::LeftButton);
        QCOMPARE(f->chats->rzPages->currentIndex(), 1);
        QVERIFY(strip->Tab(1)->isChecked() && !strip->Tab(0)->isChecked());
        QVERIFY(ridesOn(1));
        // The button follows the active tab, so this click closes the second page, and the button
        // must then go back to the first tab.
        QTest::mouseClick(close, Qt::LeftButton);
        QCOMPARE(f->chats->PageCount(), 1);
        QCOMPARE(f->chats->ChatAt(0)->Contact()->ID(), 5);
        Flush();
        QCOMPARE(strip->TabCount(), 1);
        QVERIFY(ridesOn(0));
    }

    void tabsWrapAndDrag() {
        for (int i = 0; i < 6; ++i)
            OpenHidden(10 + i, QStringLiteral("Друг с длинным именем %1").arg(i));
        f->chats->resize(1600, 300);
        f->chats->show();
        QVERIFY(QTest::qWaitForWindowExposed(f->chats.get()));
        TChatTabStrip* strip = f->chats->tabStrip;
        QCOMPARE(strip->Rows(), 1);
        // Six long names that fit in one row at 1600 pixels have to wrap at 520.
        f->chats->resize(520, 300);
        QTRY_VERIFY(strip->Rows() > 1);
        for (int i = 0; i < strip->TabCount(); ++i) {
            // A tab that is not shown has no place to check; a shown one must lie entirely inside
            // the strip.
            QVERIFY(!strip->TabShown(i) || strip->rect().contains(strip->Tab(i)->geometry()));
            // The accessible name stays the full one, however little of it there is room to draw.
            QCOMPARE(strip->Tab(i)->accessibleName(), QStringLiteral("Друг с длинным именем %1").arg(i));
        }
        // The drag below needs the first and the third tab on screen, and the first one clear of
        // the menu button.
        QVERIFY(strip->TabShown(0) && strip->TabShown(2));
        QVERIFY(!strip->Tab(0)->geometry().intersects(strip->MenuButton()->geometry()));
        // Dragging the first tab onto the third moves its page there.
        TfrmMsg* dragged = f->chats->ChatAt(0);
        QToolButton* tab = strip->Tab(0);
        const QPoint from = tab->mapToGlobal(tab->rect().center());
        const QPoint to = strip->Tab(2)->mapToGlobal(strip->Tab(2)->rect().center());
        // The events are built by hand and sent to the pressed tab throughout, since a widget
        // keeps receiving the mouse while a button is held, even outside its own area. The local
        // position is worked out anew from the global one each time.
        QMouseEvent press(QEvent::MouseButtonPress, tab->mapFromGlobal(from), from, Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tab, &press);
        QMouseEvent move(QEvent::MouseMove, tab->mapFromGlobal(to), to, Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(tab, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, tab->mapFromGlobal(to), to, Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(tab, &release);
        QCOMPARE(f->chats->PageOf(dragged), 2);
        // The button itself has moved along: the same object is now the third tab, and its page
        // went with it.
        QCOMPARE(strip->Tab(2), tab);
        QCOMPARE(f->chats->rzPages->tabText(2), QStringLiteral(" \u2068Друг с длинным именем 0\u2069"));
    }

    // Many chats (every unread one comes back as a page after a restart): the tabs keep to two
    // rows whatever the width, every page stays reachable through the page list, the active
    // page's tab is always shown, and even at the window's smallest size the view, both button
    // strips and the input box stay apart and usable.
    void manyChats_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("design size") << 548 << 282;
        QTest::newRow("narrow") << 300 << 282;
        // A size below the window's minimum, to see that the parts still stay apart at the
        // smallest size the window really takes.
        QTest::newRow("smaller than allowed") << 120 << 120;
    }
    void manyChats() {
        QFETCH(int, width);
        QFETCH(int, height);
        constexpr int Chats = 22;
        for (int i = 0; i < Chats; ++i)
            OpenHidden(10 + i, QStringLiteral("Собеседник %1").arg(i + 1));
        f->chats->show();
        QVERIFY(QTest::qWaitForWindowExposed(f->chats.get()));
        f->chats->resize(width, height);
        TChatTabStrip* strip = f->chats->tabStrip;
        // The first, the last and a middle page, numbers 0, 21 and 11, since the shown tabs have
        // to move along to include the active one.
        for (int active : {0, Chats - 1, Chats / 2}) {
            f->chats->rzPages->setCurrentIndex(active);
            QCoreApplication::processEvents();
            QVERIFY2(strip->Rows() <= TChatTabStrip::MaxRows, qPrintable(QString::number(strip->Rows())));
            QVERIFY(strip->TabShown(active));
            QVERIFY(strip->CloseButton()->isVisible());
            QVERIFY(strip->CloseButton()->geometry().left() >= strip->Tab(active)->geometry().right());
            int shown = 0;
            for (int i = 0; i < Chats; ++i)
                if (strip->TabShown(i)) {
                    ++shown;
                    QVERIFY(strip->rect().contains(strip->Tab(i)->geometry()));
                    QVERIFY(!strip->Tab(i)->geometry().intersects(strip->MenuButton()->geometry()));
                }
            // Some tabs must be left out even at the design size. Were all 22 shown, the page list
            // and the rule about the active tab would not be put to the test.
            QVERIFY(shown < Chats);
        }
        // The list is filled when the menu is about to open. Emitting the signal does that without
        // putting a menu on the screen.
        emit f->chats->popupPages->aboutToShow();
        QCOMPARE(f->chats->popupPages->actions().size(), Chats);

        // The parts of the active chat, top to bottom, inside the window and apart.
        TfrmMsg* chat = f->chats->ActiveChat();
        // The window may come out larger than asked for, but not smaller.
        QVERIFY(f->chats->width() >= qMin(width, 548) && f->chats->height() >= qMin(height, 282));
        // The parts have different parents, so their rectangles are brought to the window's
        // coordinates before they are compared.
        const auto at = [&](QWidget* w) { return QRect(w->mapTo(f->chats.get(), QPoint(0, 0)), w->size()); };
        const QRect window = f->chats->rect();
        const QRect view = at(chat->rveHistory);
        const QRect tools = at(chat->btnSmiley->parentWidget());
        const QRect input = at(chat->rveSendText);
        const QRect bottom = at(chat->btnSendMessage->parentWidget());
        QVERIFY(at(strip).bottom() < view.top());
        QVERIFY(view.height() >= 100); // a few lines of the conversation
        QVERIFY(view.bottom() < tools.top());
        QVERIFY(tools.bottom() < input.top());
        QVERIFY(input.height() >= 20);
        QVERIFY(input.bottom() < bottom.top());
        for (const QRect& part : {view, tools, input, bottom})
            QVERIFY(window.contains(part));
        for (QWidget* button :
             std::initializer_list<QWidget*>{chat->btnSendMessage, chat->btnReturnSwitch, chat->btnAddPhoto,
                                             chat->btnClear, chat->btnOptions})
            QVERIFY2(window.contains(at(button)), qPrintable(button->objectName()));
    }

    void pageMenuListsPages() {
        OpenHidden(5, QStringLiteral("Вера Друг"));
        OpenHidden(6, QStringLiteral("Глеб Друг"));
        emit f->chats->popupPages->aboutToShow();
        QCOMPARE(ActionTexts(f->chats->popupPages),
                 (QStringList{QStringLiteral("Вера Друг"), QStringLiteral("Глеб Друг")}));
        // Triggering an entry shows the page at the same place in the list: entry 1 is page 1.
        f->chats->popupPages->actions().at(1)->trigger();
        QCOMPARE(f->chats->rzPages->currentIndex(), 1);
    }

    void placementAppliedOnShowStoredOnHide() {
        WindowPlacement& stored = f->control.options->MessagesForm;
        // The height comes before the width here: 300 and 500 give a window 500 wide and 300 high.
        stored = WindowPlacement{300, 500, 40, 60, false};
        OpenHidden(5, QStringLiteral("Вера Друг"));
        f->chats->ShowAndRaise();
        QVERIFY(QTest::qWaitForWindowExposed(f->chats.get()));
        QCOMPARE(f->chats->size(), QSize(500, 300));
        f->chats->resize(520, 310);
        // Hiding is what writes the size back into the options, so the two values below are read
        // only after it.
        f->chats->hide();
        QCOMPARE(stored.Width, 520);
        QCOMPARE(stored.Height, 310);
    }

    void contactReleasedClosesItsChat() {
        TUser* c = f->Friend(5, QStringLiteral("Вера Друг"));
        f->Data(c)->OpenChat(true);
        QCOMPARE(f->chats->PageCount(), 1);
        // Releasing the contacts takes their pages out at once. The chat objects themselves go
        // with the deferred deletion, so the window is searched for them only after Flush().
        f->control.control->ReleaseContacts();
        QCOMPARE(f->chats->PageCount(), 0);
        Flush();
        QVERIFY(f->chats->findChildren<TfrmMsg*>().isEmpty());
    }
};

// Makes the QApplication and runs the tests. The class with Q_OBJECT is defined in this .cpp and
// not in a header, which is why its moc output has to be included below.
QTEST_MAIN(TestChats)
#include "tst_chats.moc"
