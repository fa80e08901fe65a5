// The chat view's renderer: headers with state icons, bodies, attachment lines, statuses and
// the separator; empty messages; statuses following the setting; full renders that keep the
// distance from the bottom; clearing; marks that grey and un-grey a body but keep its links;
// smileys only from the newest body on; and the incremental renderer giving exactly the result
// of drawing and passing over the whole view every time.
#include "conversations/uRichViewAdder.h"
#include "conversations/uRichViewUtils.h"
#include "core/uEndpoints.h"
#include "core/uPaths.h"
#include "core/uUserCore.h"
#include "settings/uOptions.h"

#include <QAccessible>
#include <QDateTime>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>

#include <random>

namespace {

// All times in the tests are offsets from this base, so the order of two objects can be read from
// their offsets: T0 + 10 comes before T0 + 20.
constexpr TTimeStamp T0 = 1700000000;

// Expected times go through the same two functions that turn a stamp into local time text, so the
// expected strings hold in whatever time zone the test runs. The wording of the time itself is not
// pinned down here.
QString H(TTimeStamp time) {
    return MessageTimeText(LocalTimeOf(time));
}

// Paragraphs joined by "|"; items: "B<icon>", "T<style>:<text>", "L:<text>=<tag>" (links),
// "[<code>]" (pictures), "R" (break).
QString Shown(const TRVDocument& doc) {
    // Items are walked in document order and each contributes one piece. Since the whole view
    // becomes one string, a test can compare two views or look for a fragment across paragraph
    // borders, such as "|T3:раньше|B44".
    QString out;
    for (const TRVItem& item : doc.Items()) {
        // The first item gets no "|" in front, as there is nothing before it. An item inside a
        // paragraph gets a space, which adds to a space the text already ends in: "два " followed
        // by a picture gives "T3:два  [:)]" with two spaces.
        if (item.ParagraphStart && item.Position > 0)
            out += u'|';
        else if (!item.ParagraphStart)
            out += u' ';
        switch (item.Kind) {
        case TRVItemKind::Text:
            // A link shows its text and its tag but not its style number, so a comparison notices
            // a link lost or aimed elsewhere, not a link in a different link style.
            if (doc.Style()->TextStyle(item.Style).Link)
                out += QStringLiteral("L:%1=%2").arg(item.Text, item.Tag);
            else
                out += QStringLiteral("T%1:%2").arg(item.Style).arg(item.Text);
            break;
        case TRVItemKind::Picture:
            out += u'[' + item.Name + u']';
            break;
        case TRVItemKind::Bullet:
            out += QStringLiteral("B%1").arg(doc.BulletIndex(item));
            break;
        case TRVItemKind::Break:
            out += u'R';
            break;
        }
    }
    return out;
}

} // namespace

// Each test builds its own view and adder on the stack, while the options, style sheet, contact
// and smiley pack are shared by all of them. A test that changes a shared thing has to put it
// back, unless init() resets it. Expected results are mostly written as Shown() strings: T4 and T5
// are header styles, T3 is normal body text and T6 the grey of an outgoing message not yet read.
class TestRenderer : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Declared after the temporary folder it is given, so it is destroyed first, while that folder
    // still exists.
    std::unique_ptr<TOptions> options;
    TRVStyle sheet;
    std::unique_ptr<TUser> contact;
    // Owns whatever Msg, Status and Break make and is not emptied between tests, so the plain
    // pointers given to adders stay valid for the whole run. Growth of the vector moves the owning
    // pointers, not the objects. Two adders can therefore be fed the same message, and a removed
    // message can still be passed around.
    std::vector<std::unique_ptr<TTimedObject>> objects;

    // Makes a message of the shared contact and returns a pointer the caller must not delete. An
    // id of -1 stands for a message not yet confirmed; the default is a confirmed, read, incoming
    // one. The cast back is valid because the element was pushed just before.
    TMessage* Msg(TTimeStamp time, const QString& text, bool outgoing = false, bool unread = false, qint32 id = 1) {
        auto m = std::make_unique<TMessage>(time, text, contact->ID());
        m->SetOutbox(outgoing);
        m->SetUnread(unread);
        m->SetMessageID(id);
        objects.push_back(std::move(m));
        return static_cast<TMessage*>(objects.back().get());
    }
    // As with Msg, the fixture keeps ownership. The returned pointer lets a test ask for the time
    // or hand the same status to two adders.
    TStatus* Status(TTimeStamp time, const QString& text) {
        objects.push_back(std::make_unique<TStatus>(time, text, contact->ID()));
        return static_cast<TStatus*>(objects.back().get());
    }
    TRVBreakLine* Break(TTimeStamp time) {
        objects.push_back(std::make_unique<TRVBreakLine>(time));
        return static_cast<TRVBreakLine*>(objects.back().get());
    }
    // A fixed size gives the scrolling tests a known small window. The view is not shown; tests
    // that depend on a window on screen call show() themselves. The style sheet is passed by
    // address and belongs to the fixture, so it outlives every view made here.
    std::unique_ptr<TRichView> View() {
        auto view = std::make_unique<TRichView>(&sheet);
        view->resize(320, 240);
        return view;
    }
    // The adder works on a plain pointer to the view, so the view has to outlive it. The tests get
    // this by declaring the view first, as locals are destroyed in reverse order. OwnName supplies
    // the name in the headers of outgoing messages.
    std::unique_ptr<TRichViewAdder> Adder(TRichView* view) {
        auto adder = std::make_unique<TRichViewAdder>(view, contact.get());
        adder->OwnName = [] { return QStringLiteral("Я"); };
        return adder;
    }

private slots:
    // Qt Test runs this once before the other tests. The options object must exist before it is
    // made the global one, and the style sheet is filled before a view refers to it.
    void initTestCase() {
        QVERIFY(dir.isValid());
        options = std::make_unique<TOptions>(dir.path());
        SetOptions(options.get());
        FillMainStyleSheet(sheet);
        // The host in the attachment links expected further down comes from this value; the
        // expected links themselves begin with http.
        Endpoints().site = QStringLiteral("https://vk.test");
        contact = std::make_unique<TUser>(5);
        contact->FullName = QStringLiteral("Иван Петров");
        // The smiley tests need a real pack with codes such as ":)", ";)", ":D" and "xD". The size
        // check after it makes a missing folder fail here, instead of as puzzling text differences
        // later.
        LoadSmileyPackFolder(ProgramFolder() + QStringLiteral("Smiles/Vuvazev"));
        QVERIFY(Smileys().size() > 40);
    }
    // Runs before each test and each data row. Several tests switch these two options, and the
    // long random run leaves them in whatever state it ended in, so each row starts with both on.
    void init() {
        options->ShowStatusesInChat->SetValue(true);
        options->UseUnreadGrayFont->SetValue(true);
    }
    // The global options pointer is cleared here because the object behind it is destroyed
    // together with the fixture.
    void cleanupTestCase() {
        ReleaseSmileyPack();
        contact.reset();
        SetOptions(nullptr);
    }

    // The rows cover how direction, unread mark, id and sending state together choose the icon and
    // the body style. An incoming message gets icon 30 and style 3 whether read or not; the grey
    // style 6 needs a message both outgoing and unread.
    void messages_data() {
        QTest::addColumn<bool>("outgoing");
        QTest::addColumn<bool>("unread");
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("sending");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("read"); // what a screen reader gets, up to the name: no isolate marks
        // The name stands between U+2068, which opens an isolate, and U+2069, which closes it.
        // This keeps the direction of the letters in the name away from the time after it.
        const QString in = QStringLiteral("T5: \u2068Иван Петров\u2069 ") + H(T0);
        const QString out = QStringLiteral("T4: \u2068Я\u2069 ") + H(T0);
        // The sending state travels through the data table as an int and is turned back into the
        // enum in the test.
        const int none = int(TSendState::None);
        // Icon 30 has no words for a screen reader, so the expected reading starts with the space
        // that begins the header text.
        QTest::newRow("incoming") << false << false << 1 << none << "B30 " + in + "|T3:Привет|T3:вторая"
                                  << QStringLiteral(" Иван Петров");
        QTest::newRow("incoming unread")
            << false << true << 1 << none << "B30 " + in + "|T3:Привет|T3:вторая" << QStringLiteral(" Иван Петров");
        // The id of -1 decides here: the same outgoing unread message shows icon 43 without a
        // confirmed id and icon 13 with one. A sending state of Pending changes nothing, as the
        // next row shows.
        QTest::newRow("sent, not confirmed") << true << true << -1 << none << "B43 " + out + "|T6:Привет|T6:вторая"
                                             << QStringLiteral("Отправляется Я");
        QTest::newRow("sent, under way") << true << true << -1 << int(TSendState::Pending)
                                         << "B43 " + out + "|T6:Привет|T6:вторая"
                                         << QStringLiteral("Отправляется Я");
        // Waiting and Failed take precedence over the icon for a missing id, each with its own
        // picture and its own spoken words. The body stays grey in both.
        QTest::newRow("sent, waiting for the next try")
            << true << true << -1 << int(TSendState::Waiting)
            << QStringLiteral("B%1 ").arg(ciMessageWaiting) + out + "|T6:Привет|T6:вторая"
            << QStringLiteral("Не отправлено Я");
        QTest::newRow("sent, refused")
            << true << true << -1 << int(TSendState::Failed)
            << QStringLiteral("B%1 ").arg(ciMessageFailed) + out + "|T6:Привет|T6:вторая"
            << QStringLiteral("Не отправлено: сервис не принял сообщение Я");
        QTest::newRow("confirmed, unread") << true << true << 7 << none << "B13 " + out + "|T6:Привет|T6:вторая"
                                           << QStringLiteral("Не прочитано Я");
        QTest::newRow("read") << true << false << 7 << none << "B42 " + out + "|T3:Привет|T3:вторая"
                              << QStringLiteral("Прочитано Я");
    }
    void messages() {
        QFETCH(bool, outgoing);
        QFETCH(bool, unread);
        QFETCH(int, id);
        QFETCH(int, sending);
        QFETCH(QString, shown);
        QFETCH(QString, read);
        auto view = View();
        auto adder = Adder(view.get());
        // Covers trimming and line ends together: the outer spaces and the final line break go,
        // and "\r\n" splits the rest, leaving the two paragraphs "Привет" and "вторая".
        TMessage* m = Msg(T0, QStringLiteral("  Привет\r\nвторая \n"), outgoing, unread, id);
        m->Sending.State = TSendState(sending);
        adder->AddObject(m);
        adder->Render();
        QCOMPARE(Shown(*view->Document()), shown);
        // Shown() does not print paragraph styles, so they are checked apart: the header paragraph
        // has the head style and the first body paragraph the normal one.
        QCOMPARE(view->Document()->Items(0, 0).front().Para, int(MainMessageHead));
        QCOMPARE(view->Document()->Items(1, 1).front().Para, int(MainParagraph));
        QCOMPARE(adder->Infos().Count(), 1);
        // The header item stored for a message is its icon, not the name beside it. The marks and
        // the hints depend on finding that icon again.
        QCOMPARE(adder->HeaderItem(*adder->Infos().Find(m)).Kind, TRVItemKind::Bullet);
        // The state icon is read as words, never as an object character.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(view.get());
        QVERIFY(a && a->textInterface());
        const QString text = a->textInterface()->text(0, a->textInterface()->characterCount());
        // The space added to the expected words makes sure the name ends there and is followed by
        // the time, with no isolate marks in between.
        QVERIFY2(text.startsWith(read + u' '), qPrintable(text));
        QVERIFY(!text.contains(QChar::ObjectReplacementCharacter));
        QVERIFY(text.endsWith(QStringLiteral("\nПривет\nвторая")));
    }

    // Text of nothing but white space and a null string both come out empty after trimming, so
    // neither gets a header or an info. Both still count as rendered, so RenderedCount() is a
    // number of objects handled, not of messages visible.
    void emptyMessagesDrawNothing() {
        auto view = View();
        auto adder = Adder(view.get());
        adder->AddObject(Msg(T0, QStringLiteral(" \r\n\t ")));
        adder->AddObject(Msg(T0 + 1, QString()));
        adder->Render();
        QVERIFY(view->Document()->Empty());
        QCOMPARE(adder->Infos().Count(), 0);
        QCOMPARE(adder->RenderedCount(), 2);
    }

    // A direction override (or an isolate left open, or a stray closing mark) in the contact's
    // name stays inside the name: the time after it still reads left to right.
    void nameCannotTurnTheTimeAround_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("right-to-left override") << QStringLiteral("\u202Eгнп.exe");
        QTest::newRow("isolate left open") << QStringLiteral("\u202E\u2067имя");
        QTest::newRow("stray closing mark") << QStringLiteral("имя\u2069\u202E");
    }
    void nameCannotTurnTheTimeAround() {
        QFETCH(QString, name);
        const QString saved = contact->FullName;
        contact->FullName = name;
        auto view = View();
        auto adder = Adder(view.get());
        adder->AddObject(Msg(T0, QStringLiteral("Привет")));
        adder->Render();
        // The name is put back before the first check, because a failed check leaves the function
        // at once and the other tests would then run with the odd name. The header already drawn
        // keeps the name it was drawn with.
        contact->FullName = saved;
        // The view is not on screen in this test, so the text is laid out explicitly before its
        // lines are measured.
        view->Format();
        const QTextBlock header = view->document()->firstBlock();
        const QString text = header.text();
        // The last pair of parentheses in the header belongs to the time, so their positions in
        // the text can be compared with their positions on screen.
        const int open = int(text.lastIndexOf(u'(')), close = int(text.lastIndexOf(u')'));
        QVERIFY(open > 0 && close > open);
        QTextLayout* layout = header.layout();
        // Horizontal positions can be compared only within one line, so a wrapped header has to
        // fail here rather than give a meaningless result.
        QVERIFY(layout && layout->lineCount() == 1);
        const QTextLine line = layout->lineAt(0);
        // If an override leaked out of the name, the closing parenthesis would be drawn to the
        // left of the opening one although it comes later in the text.
        QVERIFY2(line.cursorToX(open) < line.cursorToX(close),
                 qPrintable(QStringLiteral("%1 %2").arg(line.cursorToX(open)).arg(line.cursorToX(close))));
    }

    void attachments_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // The attachment line is a link like any address with a scheme.
        QTest::newRow("video") << "смотри <*>[[video12_34]]"
                               << "T3:смотри |L:http://vk.test/video12_34=http://vk.test/video12_34";
        // With nothing before the marker, an empty text item still forms the body paragraph. The
        // two numbers of the code become separate parameters: audio12_34 gives id=12 and
        // audio_id=34.
        QTest::newRow("audio") << "<*>[[audio12_34]]"
                               << "T3:|L:http://vk.test/audio.php?id=12&audio_id=34="
                                  "http://vk.test/audio.php?id=12&audio_id=34";
        // With a minus sign before the first number, the code is not split into parameters but
        // goes into the address as it stands.
        QTest::newRow("audio of a group") << "x<*>[[audio-12_34]]"
                                          << "T3:x|L:http://vk.test/audio-12_34=http://vk.test/audio-12_34";
        // Only the first two parts of the code reach the address: photo-5_6_extra becomes
        // photo-5_6. The space before the marker remains at the end of the text.
        QTest::newRow("photo, rest dropped") << "x <*>[[photo-5_6_extra]]"
                                             << "T3:x |L:http://vk.test/photo-5_6=http://vk.test/photo-5_6";
        // A code without an underscore gives no link, yet the marker is still taken out of the
        // text. In the next row the marker is not at the end, so it stays as ordinary text.
        QTest::newRow("code without underscore") << "x <*>[[video]]" << "T3:x ";
        QTest::newRow("marker not at the end") << "<*>[[video1_2]] x" << "T3:<*>[[video1_2]] x";
        // The marker is recognised in any case, but the address keeps the letters as they were
        // written.
        QTest::newRow("marker in capitals") << "x<*>[[VIDEO1_2]]"
                                            << "T3:x|L:http://vk.test/VIDEO1_2=http://vk.test/VIDEO1_2";
    }
    void attachments() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        auto view = View();
        auto adder = Adder(view.get());
        adder->AddObject(Msg(T0, text));
        adder->Render();
        const QString all = Shown(*view->Document());
        // Everything up to the first "|" is the header and is cut off. This works because a
        // message header holds no "|" of its own, unlike a status header.
        QCOMPARE(all.mid(all.indexOf(u'|') + 1), shown);
    }

    void statusesFollowTheSetting() {
        options->ShowStatusesInChat->SetValue(false);
        auto view = View();
        auto adder = Adder(view.get());
        // The objects are added out of time order on purpose: 30, 10, 0, 20. The result has to
        // come out sorted by time, with the separator last.
        adder->AddObject(Break(T0 + 30));
        TStatus* status = Status(T0 + 10, QStringLiteral("на даче www.dacha.ru"));
        adder->AddObject(status);
        adder->AddObject(Msg(T0, QStringLiteral("раньше")));
        adder->AddObject(Msg(T0 + 20, QStringLiteral("позже")));
        adder->Render();
        QVERIFY(!Shown(*view->Document()).contains(QStringLiteral("на даче")));
        options->ShowStatusesInChat->SetValue(true);
        // The option is changed after the objects were handled, so a full render is asked for to
        // bring the hidden status in at its place between the two messages.
        adder->RenderAll();
        const QString shown = Shown(*view->Document());
        // The "|" after "Новый статус" is part of the header text, not a paragraph border. The
        // address in the status becomes a link whose tag is the address as typed, with no scheme
        // added.
        QVERIFY(shown.contains(QStringLiteral("|T3:раньше|B44 T5: Новый статус | ") + H(status->Time()) +
                               QStringLiteral("|T3:на даче  L:www.dacha.ru=www.dacha.ru|B30")));
        QVERIFY(shown.endsWith(QStringLiteral("|T3:позже|R")));
    }

    void fullRenderKeepsTheDistanceFromTheBottom() {
        auto view = View();
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        auto adder = Adder(view.get());
        // Times start at T0 + 100 so that a message at T0 can later arrive before all of these.
        // Sixty messages are far more than the window of 240 pixels can hold.
        for (int i = 0; i < 60; ++i)
            adder->AddObject(Msg(T0 + 100 + i, QStringLiteral("сообщение %1").arg(i)));
        adder->Render();
        QCOMPARE(view->VScrollPos(), view->VScrollMax()); // a view at the bottom stays there
        adder->AddObject(Msg(T0 + 200, QStringLiteral("новое")));
        adder->Render();
        // Without this check the next comparison would also hold for a view with nothing to
        // scroll, as 0 equals 0.
        QVERIFY(view->VScrollMax() > 0);
        QCOMPARE(view->VScrollPos(), view->VScrollMax());

        view->SetVScrollPos(view->VScrollMax() / 2);
        const int distance = view->VScrollMax() - view->VScrollPos();
        // This message belongs above everything drawn, so it cannot simply be appended and a full
        // render becomes due.
        adder->AddObject(Msg(T0, QStringLiteral("старое\nв две строки")));
        QVERIFY(adder->NeedsFullRender());
        int hookCalls = 0;
        view->OnVScroll = [&](TRichView*) { ++hookCalls; };
        adder->Render();
        QVERIFY(!adder->NeedsFullRender());
        // The new paragraphs at the top make the document longer, so the scroll position itself
        // must grow. Keeping the distance from the bottom is what leaves the same lines under the
        // reader's eyes.
        QCOMPARE(view->VScrollMax() - view->VScrollPos(), distance);
        QCOMPARE(hookCalls, 0); // detached while the view was updated
        QVERIFY(view->OnVScroll);
        QVERIFY(Shown(*view->Document()).contains(QStringLiteral("|T3:старое|T3:в две строки|B30")));
    }

    // A long conversation opens with its newest messages; older ones appear as the user nears
    // the top, and the chat window's hook sees the very top only when everything is drawn.
    void olderMessagesAppearOnScrolling() {
        auto view = View();
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        auto adder = Adder(view.get());
        for (int i = 0; i < 600; ++i)
            adder->AddObject(Msg(T0 + i, QStringLiteral("сообщение %1").arg(i)));
        adder->Render();
        QVERIFY(adder->PendingCount() > 0);
        QCOMPARE(view->VScrollPos(), view->VScrollMax());
        QVERIFY(!Shown(*view->Document()).contains(QStringLiteral("|T3:сообщение 0|")));
        QList<int> seen;
        // Records the position the hook is given on each scroll, which is what the checks below
        // look at.
        view->OnVScroll = [&](TRichView* v) { seen << v->VScrollPos(); };
        int steps = 0;
        // Each jump to the top has to draw some of the waiting messages. The limit of 20 steps
        // keeps the loop finite if drawing ever stalls.
        while (adder->PendingCount() > 0 && steps++ < 20) {
            const int pending = adder->PendingCount();
            view->SetVScrollPos(0);
            QVERIFY(adder->PendingCount() < pending);
            // Although the view was sent to 0, the hook is told a position above 0, because older
            // messages were put in above and the view moved down with them. A hook that loads more
            // history at 0 is thus not set off too early.
            QVERIFY(seen.last() > 0);
        }
        QCOMPARE(adder->PendingCount(), 0);
        // The last step left the view below the top, so this is a real move, and with nothing
        // waiting the hook now gets the 0.
        view->SetVScrollPos(0);
        QCOMPARE(seen.last(), 0);
        QVERIFY(Shown(*view->Document())
                    .startsWith(QStringLiteral("B30 T5: \u2068Иван Петров\u2069 ") + H(T0) +
                                QStringLiteral("|T3:сообщение 0|")));
        QCOMPARE(adder->Infos().Count(), 600);
    }

    void clearThenFullRender() {
        auto view = View();
        auto adder = Adder(view.get());
        adder->AddObject(Msg(T0, QStringLiteral("первое")));
        adder->Render();
        // Clearing empties the view and the infos, but the adder keeps its objects. The next
        // Render() draws just what was added since, hence one header; RenderAll() goes back over
        // everything and brings the first message back.
        adder->ClearView();
        QVERIFY(view->Document()->Empty());
        QCOMPARE(adder->Infos().Count(), 0);
        adder->AddObject(Msg(T0 + 1, QStringLiteral("второе")));
        adder->Render();
        QCOMPARE(Shown(*view->Document()).count(QStringLiteral("B30")), 1);
        QVERIFY(Shown(*view->Document()).endsWith(QStringLiteral("T3:второе")));
        adder->RenderAll();
        QVERIFY(Shown(*view->Document()).contains(QStringLiteral("T3:первое")));
        QCOMPARE(adder->Infos().Count(), 2);
    }

    void marksChangeIconAndColourButKeepLinks() {
        auto view = View();
        auto adder = Adder(view.get());
        TMessage* m = Msg(T0, QStringLiteral("см. www.a.ru и ivan@mail.ru"), true, true, -1);
        adder->AddObject(m);
        adder->AddObject(Status(T0 + 1, QStringLiteral("статус")));
        adder->Render();
        const QString head = QStringLiteral("T4: \u2068Я\u2069 ") + H(T0);
        // The status after the message must come through each change of marks untouched, so it is
        // part of the expected text before and after.
        const QString tail = QStringLiteral("|B44 T5: Новый статус | ") + H(T0 + 1) + QStringLiteral("|T3:статус");
        // The web address keeps its text as its tag, while the mail address gets "mailto:" in
        // front.
        QCOMPARE(Shown(*view->Document()),
                 "B43 " + head + "|T6:см.  L:www.a.ru=www.a.ru T6: и  L:ivan@mail.ru=mailto:ivan@mail.ru" + tail);
        m->SetMessageID(9);
        adder->UpdateMessageMarks(m);
        QVERIFY(Shown(*view->Document()).startsWith("B13 " + head + "|T6:см. "));
        // Reading the message turns the text pieces from style 6 back to 3. The pieces around the
        // links change one by one, and the links stay links with the same tags.
        m->SetUnread(false);
        adder->UpdateMessageMarks(m);
        QCOMPARE(Shown(*view->Document()),
                 "B42 " + head + "|T3:см.  L:www.a.ru=www.a.ru T3: и  L:ivan@mail.ru=mailto:ivan@mail.ru" + tail);
        // A screen reader hears the new state at once.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(view.get());
        QVERIFY(a && a->textInterface());
        // Twelve characters are exactly the expected words: nine letters, a space, the one-letter
        // name and a space.
        QVERIFY(a->textInterface()->text(0, 12).startsWith(QStringLiteral("Прочитано Я ")));
        adder->UpdateMessageMarks(Msg(T0, QStringLiteral("never drawn"))); // nothing happens
        // A render with nothing new to draw must leave the changed marks in place.
        adder->Render();
        QVERIFY(Shown(*view->Document()).startsWith("B42 " + head + "|T3:см.  L:www.a.ru=www.a.ru T3: и "));
    }

    // A sent message marked read or unread after it was drawn: the icon follows the mark, the
    // text turns grey only while "Непрочитанные сообщения отмечать серым" is on.
    void marksFollowTheGreySetting_data() {
        QTest::addColumn<bool>("grey");
        QTest::addColumn<bool>("unread"); // the mark set; the message was drawn with the other one
        QTest::addColumn<QString>("shown");
        const QString head = QStringLiteral(" T4: \u2068Я\u2069 ") + H(T0);
        QTest::newRow("on, marked unread") << true << true << "B13" + head + "|T6:текст";
        QTest::newRow("on, marked read") << true << false << "B42" + head + "|T3:текст";
        QTest::newRow("off, marked unread") << false << true << "B13" + head + "|T3:текст";
        QTest::newRow("off, marked read") << false << false << "B42" + head + "|T3:текст";
    }
    void marksFollowTheGreySetting() {
        QFETCH(bool, grey);
        QFETCH(bool, unread);
        QFETCH(QString, shown);
        options->UseUnreadGrayFont->SetValue(grey);
        auto view = View();
        auto adder = Adder(view.get());
        // The message is drawn with the opposite mark, so the expected result can come only from
        // UpdateMessageMarks and not from the first drawing.
        TMessage* m = Msg(T0, QStringLiteral("текст"), true, !unread, 9);
        adder->AddObject(m);
        adder->Render();
        m->SetUnread(unread);
        adder->UpdateMessageMarks(m);
        QCOMPARE(Shown(*view->Document()), shown);
    }

    // The pictures of the two states of a message not sent are the program folder's own (a
    // clock on yellow, a red mark): they show in the view.
    void stateIconsShow_data() {
        QTest::addColumn<int>("state");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("waiting") << int(TSendState::Waiting) << QColor(0xFF, 0xCF, 0x4A);
        QTest::newRow("refused") << int(TSendState::Failed) << QColor(0xE4, 0x62, 0x5A);
    }
    void stateIconsShow() {
        QFETCH(int, state);
        QFETCH(QColor, colour);
        auto view = View();
        auto adder = Adder(view.get());
        // Grabs the view as an image and looks for a pixel of exactly this colour, which shows
        // that the picture was really painted and not just entered in the document.
        const auto shows = [&] {
            const QImage shot = view->viewport()->grab().toImage();
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    if (shot.pixelColor(x, y) == colour)
                        return true;
            return false;
        };
        TMessage* m = Msg(T0, QStringLiteral("не ушло"), true, true, -1);
        adder->AddObject(m);
        adder->Render();
        // The colour must be absent before the state is set, otherwise finding it afterwards would
        // prove nothing about the icon.
        QVERIFY(!shows());
        m->Sending.State = TSendState(state);
        adder->UpdateMessageMarks(m);
        QVERIFY(shows());
    }

    // The hint of a state icon: when the next try comes, or that the service refused it; the
    // view asks for it when the pointer rests on the icon.
    void stateHints_data() {
        QTest::addColumn<bool>("outgoing");
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("state");
        QTest::addColumn<qint64>("retryInMs");
        QTest::addColumn<QString>("hint");
        const int waiting = int(TSendState::Waiting);
        // The time left is rounded up to whole seconds: 12300 ms gives 13. The next two rows fix
        // the lower end: 1000 ms gives 1, and a try already 500 ms overdue still reads 1 rather
        // than 0 or less.
        QTest::newRow("waiting") << true << -1 << waiting << qint64(12300)
                                 << QStringLiteral("Не отправлено, повтор через 13 с");
        QTest::newRow("waiting, a second to go")
            << true << -1 << waiting << qint64(1000) << QStringLiteral("Не отправлено, повтор через 1 с");
        QTest::newRow("waiting, due")
            << true << -1 << waiting << qint64(-500) << QStringLiteral("Не отправлено, повтор через 1 с");
        QTest::newRow("refused") << true << -1 << int(TSendState::Failed) << qint64(0)
                                 << QStringLiteral("Не отправлено: сервис не принял сообщение");
        // No hint is given for a message under way, confirmed or incoming. An empty hint is the
        // way to say there is nothing to tell.
        QTest::newRow("under way") << true << -1 << int(TSendState::Pending) << qint64(0) << QString();
        QTest::newRow("confirmed") << true << 7 << int(TSendState::None) << qint64(0) << QString();
        QTest::newRow("incoming") << false << 7 << int(TSendState::None) << qint64(0) << QString();
    }
    void stateHints() {
        QFETCH(bool, outgoing);
        QFETCH(int, id);
        QFETCH(int, state);
        QFETCH(qint64, retryInMs);
        QFETCH(QString, hint);
        const qint64 now = 1700000000000;
        TMessage* m = Msg(T0, QStringLiteral("текст"), outgoing, true, id);
        m->Sending.State = TSendState(state);
        m->Sending.RetryAtMs = now + retryInMs;
        // The moment is passed in, so the seconds can be checked exactly without depending on the
        // clock.
        QCOMPARE(TRichViewAdder::StateHint(m, now), hint);

        auto view = View();
        auto adder = Adder(view.get());
        // The view's own hook reads the real clock, so the retry is set an hour ahead of it.
        // Rounding up keeps the answer at 3600 as long as the test gets there within a second.
        m->Sending.RetryAtMs = QDateTime::currentMSecsSinceEpoch() + 3600 * 1000;
        // An earlier message with no hint of its own stands in front, so the hook has to find the
        // right message by its icon and cannot just take the first.
        adder->AddObject(Msg(T0 - 1, QStringLiteral("раньше"), true, true, -1));
        adder->AddObject(m);
        adder->Render();
        const TRVItem header = adder->HeaderItem(*adder->Infos().Find(m));
        // The test sets no such hook itself; it was put on the view by the adder.
        QVERIFY(view->ItemHint);
        QCOMPARE(view->ItemHint(view.get(), header).isEmpty(), hint.isEmpty());
        if (state == int(TSendState::Waiting))
            QCOMPARE(view->ItemHint(view.get(), header),
                     QStringLiteral("Не отправлено, повтор через 3600 с"));
        // Only the icon tells it: not the header's text, nor the body.
        for (const TRVItem& item : view->Document()->Items())
            if (item.Block >= header.Block && item.Kind != TRVItemKind::Bullet)
                QCOMPARE(view->ItemHint(view.get(), item), QString());
    }

    // The message under a point of the view: its header or any line of its body, never a status
    // or the separator.
    void messageAtAPoint() {
        auto view = View();
        // Taller than the usual test view, to give all eight blocks room without scrolling: the
        // points asked about are positions in the visible area.
        view->resize(320, 600);
        auto adder = Adder(view.get());
        TMessage* first = Msg(T0, QStringLiteral("первое\r\nдве строки"), true, true, -1);
        TMessage* second = Msg(T0 + 2, QStringLiteral("второе"), false, false, 3);
        adder->AddObject(first);
        adder->AddObject(Status(T0 + 1, QStringLiteral("статус")));
        adder->AddObject(second);
        adder->AddObject(Break(T0 + 3));
        adder->Render();
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        // Takes the middle of the text cursor at the start of a block, a point certain to lie on
        // that block's first line.
        const auto at = [&](int block) {
            QTextCursor cursor(view->document()->findBlockByNumber(block));
            return adder->MessageAt(view->cursorRect(cursor).center());
        };
        // Blocks: 0 header, 1-2 body, 3 status header, 4 status text, 5 header, 6 body, 7 break.
        QCOMPARE(at(0), first);
        QCOMPARE(at(1), first);
        QCOMPARE(at(2), first);
        QCOMPARE(at(3), nullptr);
        QCOMPARE(at(4), nullptr);
        QCOMPARE(at(5), second);
        QCOMPARE(at(6), second);
        QCOMPARE(at(7), nullptr);
    }

    // A message taken out is gone from the next render, and so is its info.
    void removedMessageIsNotDrawn() {
        auto view = View();
        auto adder = Adder(view.get());
        TMessage* a = Msg(T0, QStringLiteral("раз"), true, true, 1);
        TMessage* b = Msg(T0 + 1, QStringLiteral("два"), true, true, -1);
        TMessage* c = Msg(T0 + 2, QStringLiteral("три"), true, true, 3);
        for (TMessage* m : {a, b, c})
            adder->AddObject(m);
        adder->Render();
        // The message in the middle is removed, so the remaining two must close up around it. The
        // object itself still lives in the fixture, which is why it can be passed again and looked
        // up afterwards.
        adder->RemoveObject(b);
        adder->RemoveObject(b); // twice: nothing more happens
        adder->Render();
        QCOMPARE(Shown(*view->Document()), QStringLiteral("B13 T4: \u2068Я\u2069 ") + H(T0) +
                                               QStringLiteral("|T6:раз|B13 T4: \u2068Я\u2069 ") + H(T0 + 2) +
                                               QStringLiteral("|T6:три"));
        QCOMPARE(adder->Infos().Count(), 2);
        QVERIFY(!adder->Infos().Find(b));
        QCOMPARE(adder->ObjectCount(), 2);
    }

    void smileysFromTheNewestBodyOnward() {
        auto view = View();
        auto adder = Adder(view.get());
        adder->AddObject(Msg(T0, QStringLiteral("раз :)")));
        adder->AddObject(Msg(T0 + 1, QStringLiteral("два :)")));
        adder->Render();
        // Codes in earlier messages of the same render stay text.
        QVERIFY(Shown(*view->Document()).contains(QStringLiteral("|T3:раз :)|")));
        // Both messages came in the same render, but only the newest body had its code replaced by
        // a picture.
        QVERIFY(Shown(*view->Document()).endsWith(QStringLiteral("|T3:два  [:)]")));
        // A screen reader reads the picture as its code.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(view.get());
        QVERIFY(a && a->textInterface());
        QVERIFY(a->textInterface()
                    ->text(0, a->textInterface()->characterCount())
                    .endsWith(QStringLiteral("\nдва :)")));
        // One by one, past 40: the earliest pictures turn back into codes.
        for (int i = 0; i < 45; ++i) {
            // A render after each message makes each of them the newest body once, so each gets
            // its picture.
            adder->AddObject(Msg(T0 + 10 + i, QStringLiteral("%1 ;)").arg(i)));
            adder->Render();
        }
        // One picture from "два :)" and 45 from the loop make 46, six over the limit of 40. The
        // six oldest turn back into codes: "два" and the messages 0 to 4. Message 5 is therefore
        // the first still showing a picture, and 5 to 44 make the 40 counted below.
        QCOMPARE(adder->Smiles().SmileyCount(), 40);
        const QString shown = Shown(*view->Document());
        QVERIFY(shown.contains(QStringLiteral("|T3:два :)|")));
        QVERIFY(shown.contains(QStringLiteral("|T3:4 ;)|")));
        QVERIFY(shown.contains(QStringLiteral("|T3:5  [;)]|")));
        QCOMPARE(shown.count(QStringLiteral("[;)]")), 40);
    }

    // Cases the long run below meets too rarely: content drawn on scrolling that owes several
    // link passes or was marked while it waited, and a smiley inside an address that turns back
    // into its code later.
    void incrementalDirectedCases_data() {
        QTest::addColumn<int>("scenario");
        QTest::newRow("older content owes passes") << 0;
        QTest::newRow("marked while waiting") << 1;
        QTest::newRow("smiley in an address turned back") << 2;
        QTest::newRow("turned back in the newest message") << 3;
    }
    void incrementalDirectedCases() {
        QFETCH(int, scenario);
        auto fastView = View();
        auto plainView = View();
        auto fast = Adder(fastView.get());
        auto plain = Adder(plainView.get());
        // The plain adder is the reference: it works over the whole view each time. Both adders
        // receive the same objects and the same calls, so a difference between the two views
        // points to the incremental path.
        plain->Incremental = false;
        auto both = [&](const std::function<void(TRichViewAdder*)>& fn) {
            fn(fast.get());
            fn(plain.get());
        };
        TTimeStamp t = T0;
        std::vector<TMessage*> waiting;
        for (int i = 0; i < 260; ++i) {
            // Addresses next to dots and braces alternate with attachment lines, so the waiting
            // content holds both kinds of links. Messages with a number divisible by 3 are not
            // confirmed.
            const QString text = i % 2 ? QStringLiteral("www.a.ru.. и {ftp.d.org}.") : QStringLiteral("смотри <*>[[video1_2]]");
            TMessage* m = Msg(t++, text, true, true, i % 3 ? 5 : -1);
            if (i < 40)
                waiting.push_back(m);
            both([&](TRichViewAdder* a) { a->AddObject(m); });
        }
        both([](TRichViewAdder* a) { a->RenderAll(); });
        // The first 40 messages were set aside for marking. With at least 40 waiting, and the
        // oldest drawn last, all of them are still undrawn in the incremental view.
        QVERIFY(fast->PendingCount() >= 40);
        if (scenario == 1) {
            for (TMessage* m : waiting) {
                // Message 0 and each third one after it get an id. The others flip the grey
                // setting before being marked, so 1, 4, 7 and so on are marked with it off and 2,
                // 5, 8 and so on with it on. The incremental adder must give each waiting message
                // the look it had at its own marking, not the one for the setting at drawing time.
                if (m->MessageID() == -1)
                    m->SetMessageID(77); // confirmed, still unread: the attachment line turns grey
                else
                    options->UseUnreadGrayFont->SetValue(!options->UseUnreadGrayFont->Value());
                both([&](TRichViewAdder* a) { a->UpdateMessageMarks(m); });
            }
        }
        if (scenario == 2) {
            TMessage* m = Msg(t++, QStringLiteral("www.xD.ru/ тут"));
            both([&](TRichViewAdder* a) { a->AddObject(m); a->Render(); });
            // In the newest body the smiley is found first: "xD" becomes a picture and splits the
            // address, so no link can be made of it.
            QVERIFY(Shown(*plainView->Document()).endsWith(QStringLiteral("T3:www. [xD] T3:.ru/ тут")));
            // Eleven messages with four codes each add 44 pictures, which with the "xD" makes 45.
            // Being the oldest, "xD" is the first to turn back, and the address, whole again, has
            // to become a link in a message drawn several renders ago.
            for (int i = 0; i < 11; ++i) {
                TMessage* more = Msg(t++, QStringLiteral(":D :D :D :D"));
                both([&](TRichViewAdder* a) { a->AddObject(more); a->Render(); });
            }
            QVERIFY(Shown(*plainView->Document()).contains(QStringLiteral("L:www.xD.ru/=www.xD.ru/ T3: тут")));
        }
        if (scenario == 3) {
            // Here the limit is passed inside a single message: "xD" and 40 times ":D" make 41.
            // The first one turns back in the same render, so the link must already be there after
            // it.
            TMessage* m = Msg(t++, QStringLiteral("www.xD.ru/") + QStringLiteral(" :D").repeated(40));
            both([&](TRichViewAdder* a) { a->AddObject(m); a->Render(); });
            QVERIFY(Shown(*plainView->Document()).contains(QStringLiteral("|L:www.xD.ru/=www.xD.ru/ T3:  [:D]")));
            fast->DrawAllPending();
            // Compared at once, before the renders below get a chance to even out a difference.
            QCOMPARE(Shown(*fastView->Document()), Shown(*plainView->Document()));
        }
        // Three more renders let further link passes go by while the old messages wait, so those
        // owe them when they are drawn at last.
        for (int i = 0; i < 3; ++i) {
            TMessage* m = Msg(t++, QStringLiteral("ещё"));
            both([&](TRichViewAdder* a) { a->AddObject(m); a->Render(); });
        }
        fast->DrawAllPending();
        QCOMPARE(Shown(*fastView->Document()), Shown(*plainView->Document()));
    }

    // Pages of history bring older messages while older ones still wait to be drawn: they join
    // those waiting and nothing drawn is drawn again, unless something else asks for a full
    // render (a changed name, a render since the last full one). Either way, everything drawn
    // at last is what the plain renderer shows.
    void olderPagesJoinWhatWaits_data() {
        QTest::addColumn<int>("between"); // what happens before the second page
        QTest::addColumn<bool>("redrawn");
        QTest::newRow("pages only") << 0 << false;
        QTest::newRow("the contact renamed") << 1 << true;
        QTest::newRow("a new message drawn") << 2 << true;
        // That message draws everything again by itself: the page after it joins those waiting.
        QTest::newRow("an older message among those drawn") << 3 << false;
    }
    void olderPagesJoinWhatWaits() {
        QFETCH(int, between);
        QFETCH(bool, redrawn);
        const QStringList texts = {QStringLiteral("Смотри www.example.org :)"), QStringLiteral("обычный текст"),
                                   QStringLiteral(":D ;) пиши ivan@mail.ru")};
        auto fastView = View();
        auto plainView = View();
        auto fast = Adder(fastView.get());
        auto plain = Adder(plainView.get());
        plain->Incremental = false;
        // Kept because one row renames the shared contact.
        const QString name = contact->FullName;
        TTimeStamp newest = T0 + 100000;
        auto both = [&](TTimedObject* object) {
            if (object) {
                fast->AddObject(object);
                plain->AddObject(object);
            }
            fast->Render();
            plain->Render();
        };
        // The chat opens on 300 messages: the newest are drawn, the others wait.
        for (int i = 0; i < 300; ++i) {
            // The times run from newest - 300 to newest - 1, so the value of newest itself is free
            // for the next message and pages can be placed before the whole block.
            TMessage* m = Msg(newest - 300 + i, texts[i % 3], i % 2 == 0);
            fast->AddObject(m);
            plain->AddObject(m);
        }
        both(nullptr);
        QVERIFY(fast->PendingCount() > 0);
        // A page of 100 older messages, oldest first as a page is filed; the renderers draw
        // once it is filed.
        TTimeStamp oldest = newest - 300;
        auto page = [&] {
            for (int i = 0; i < 100; ++i) {
                TMessage* m = Msg(oldest - 100 + i, texts[i % 3]);
                fast->AddObject(m);
                plain->AddObject(m);
            }
            oldest -= 100;
            both(nullptr);
        };
        // The document's revision number goes up with each edit, so an equal number means that not
        // one character was drawn again.
        const int revision = fastView->document()->revision();
        const int pending = fast->PendingCount();
        page();
        QCOMPARE(fastView->document()->revision(), revision);
        QCOMPARE(fast->PendingCount(), pending + 100);
        if (between == 1)
            contact->FullName = QStringLiteral("Иван Сидоров");
        if (between == 2)
            both(Msg(newest++, texts[0]));
        // Five before the newest lies among the messages already drawn, so it cannot join those
        // waiting.
        if (between == 3)
            both(Msg(newest - 5, texts[1]));
        // Taken after the step in between, so that the drawing this step causes itself is not
        // counted against the page.
        const int before = fastView->document()->revision();
        page();
        QCOMPARE(fastView->document()->revision() != before, redrawn);
        page();
        // The plain view was last drawn under the changed name. Putting the old name back before
        // the rest is drawn checks that waiting headers come out with the name in force at their
        // render, not the contact's current one.
        contact->FullName = name;
        fast->DrawAllPending();
        QCOMPARE(fast->PendingCount(), 0);
        QCOMPARE(Shown(*fastView->Document()), Shown(*plainView->Document()));
        QCOMPARE(fast->Smiles().SmileyCount(), plain->Smiles().SmileyCount());
        // Three hundred messages at the start and three pages of a hundred make 600, and two of
        // the rows add one more.
        QCOMPARE(fast->Infos().Count(), 600 + int(between >= 2));
    }

    // The incremental renderer (new paragraphs only, older content drawn on scrolling) against
    // the plain one over a long run of additions, out-of-order arrivals, marks, setting changes,
    // clears and full renders.
    void incrementalEqualsWholeView() {
        // The texts are picked for their friction: addresses followed by dots or brackets, a
        // smiley inside an address, several smileys, several lines, an attachment, and one of
        // spaces only that draws nothing.
        const QStringList texts = {
            QStringLiteral("Смотри www.example.org."), QStringLiteral("www.a.ru.. и ещё"),
            QStringLiteral("пиши ivan@mail.ru :)"),    QStringLiteral("www.xD.ru/ тут"),
            QStringLiteral(":D :D ;) :P"),             QStringLiteral("(www.b.org) ;)"),
            QStringLiteral("обычный текст"),           QStringLiteral("см. <*>[[video12_34]]"),
            QStringLiteral("строка\nвторая www.c.net\nтретья :P"), QStringLiteral("  "),
            QStringLiteral("{ftp.d.org}. xD"),         QStringLiteral("a@b.c.d :-) www.e.org(1)"),
        };
        auto fastView = View();
        auto plainView = View();
        auto fast = Adder(fastView.get());
        auto plain = Adder(plainView.get());
        plain->Incremental = false;
        std::vector<TMessage*> outgoing;
        // The fixed seed lets a failure be met again by running the same build once more.
        std::mt19937 random(20240307);
        auto pick = [&](int n) { return int(random() % unsigned(n)); };
        // Starts beyond the range used for late arrivals, which fall between T0 and T0 + 89999.
        // Those thus land before everything else.
        TTimeStamp now = T0 + 100000;
        auto add = [&](TTimedObject* object) {
            fast->AddObject(object);
            plain->AddObject(object);
        };
        // Draws what still waits in the incremental view before comparing, so a checkpoint also
        // changes that view: after it nothing is waiting until a full render leaves older content
        // undrawn again.
        auto compare = [&](const char* when) {
            fast->DrawAllPending();
            QCOMPARE(fast->PendingCount(), 0);
            QVERIFY2(Shown(*fastView->Document()) == Shown(*plainView->Document()), when);
            QCOMPARE(fast->Smiles().SmileyCount(), plain->Smiles().SmileyCount());
            QCOMPARE(fast->Infos().Count(), plain->Infos().Count());
        };
        for (int i = 0; i < 230; ++i) {
            TMessage* m = Msg(now++, texts[pick(int(texts.size()))], pick(2) == 0, pick(3) == 0, pick(4) == 0 ? -1 : i);
            if (m->IsOutbox())
                outgoing.push_back(m);
            add(m);
        }
        fast->Render();
        plain->Render();
        compare("first render");
        // The comparison above has just drawn everything, so a full render is needed to have older
        // messages waiting when the random steps begin.
        fast->RenderAll();
        plain->RenderAll();
        QVERIFY(fast->PendingCount() > 0);
        // Checkpoints come often, so that some fall several renders after a full render (older
        // content then owes several link passes) and right after smileys turned back into codes.
        for (int step = 0; step < 260; ++step) {
            // Of 100 values, 62 add a new message, 8 a status, 3 a late message, 15 change a mark,
            // 2 flip the grey setting, 2 flip the statuses, 1 clears and 3 add a separator. The
            // last 4 add nothing, so both adders also render without news.
            const int what = pick(100);
            if (what < 62) {
                TMessage* m = Msg(now++, texts[pick(int(texts.size()))], pick(2) == 0, true, pick(3) == 0 ? -1 : step);
                if (m->IsOutbox())
                    outgoing.push_back(m);
                add(m);
            } else if (what < 70) {
                add(Status(now++, texts[pick(int(texts.size()))]));
            } else if (what < 73) {
                add(Msg(T0 + pick(90000), texts[pick(int(texts.size()))], pick(2) == 0, true));
            } else if (what < 88 && !outgoing.empty()) {
                // The message chosen may be drawn, still waiting, cleared from the view or made of
                // spaces only; the marks have to cope with each of these. An unconfirmed one first
                // gets its id, and later picks switch its unread mark.
                TMessage* m = outgoing[std::size_t(pick(int(outgoing.size())))];
                if (m->MessageID() == -1)
                    m->SetMessageID(100000 + step);
                else
                    m->SetUnread(!m->IsUnread());
                fast->UpdateMessageMarks(m);
                plain->UpdateMessageMarks(m);
                // Marks act on the view directly, so the step ends without a render or a
                // checkpoint.
                continue;
            } else if (what < 90) {
                // Nothing is drawn again here: text already in the view keeps its colour until it
                // is marked or drawn again, and both renderers must agree on which text that is.
                options->UseUnreadGrayFont->SetValue(!options->UseUnreadGrayFont->Value());
                continue;
            } else if (what < 92) {
                // Statuses already drawn or left out are not touched by the setting alone, so both
                // adders do a full render with it.
                options->ShowStatusesInChat->SetValue(!options->ShowStatusesInChat->Value());
                fast->RenderAll();
                plain->RenderAll();
                continue;
            } else if (what < 93) {
                // No further step is skipped: the render below runs on the emptied view and has
                // nothing new to draw.
                fast->ClearView();
                plain->ClearView();

            } else if (what < 96) {
                add(Break(now++));
            }
            fast->Render();
            plain->Render();
            // Falls on steps 12, 25 and so on up to 259, at most 20 times, as a step that ended
            // early with a mark or a setting passes its checkpoint by.
            if (step % 13 == 12)
                compare(qPrintable(QStringLiteral("step %1").arg(step)));
        }
        // The last step may have skipped its checkpoint, so the end state is compared in any case.
        compare("end");
    }
};

// Creates the application object that the widgets need and runs the tests. The moc output is
// included below because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(TestRenderer)
#include "tst_renderer.moc"
