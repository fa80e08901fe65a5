// The popup stack: placing and stacking cards on the work area, the slide animation driven tick
// by tick, expiry, clicks, the full-screen rule, the text rules and the four kinds of card.
#include "../common/ProcessLists.h"
#include "core/uUserCore.h"
#include "images/uImage.h"
#include "notifications/uPopup.h"
#include "notifications/uPopupReply.h"
#include "platform/os/uCompositing.h"
#include "platform/richtext/uRVDocument.h"
#include "settings/uOptions.h"

#include <QAccessible>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>

#include <memory>

namespace {
const QRect kScreen(0, 0, 1280, 1024);
const QRect kWorkArea(0, 0, 1280, 984); // a 40-pixel task bar at the bottom

// The chat side of a contact: counts how often a card opened the chat, records what was sent.
struct TChatOpenings : TUserChatData {
    int* opened;
    QStringList* sent;
    TChatOpenings(int* count, QStringList* texts) : opened(count), sent(texts) {}
    void EnsureChat() override {}
    void OpenChat(bool show) override { *opened += show ? 1 : 0; }
    bool HasChat() const override { return false; }
    bool IsChatPageActive() const override { return false; }
    bool IsChatsWindowForeground() const override { return false; }
    void SendText(const QString& text) override { *sent << text; }
    void SetUnread(bool) override {}
    void UpdateMessageMarks(TMessage*) override {}
    void UpdatePageIcon() override {}
};

// Types text as key events carrying it (QTest's key table knows no Cyrillic).
void Type(QWidget* widget, const QString& text) {
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &release);
    }
}

// Whether the card's window, as the window system has it, refuses the keyboard focus.
bool RefusesFocus(const QWidget* card) {
    const bool widget = card->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus);
    const bool window =
        card->windowHandle() && card->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus);
    return widget && window && card->testAttribute(Qt::WA_X11DoNotAcceptFocus);
}

// "style|paragraph|text" per item, "+" before an item that starts a paragraph.
QStringList Describe(const TRVDocument* document) {
    QStringList out;
    for (const TRVItem& item : document->Items())
        out << QStringLiteral("%1%2|%3|%4")
                   .arg(item.ParagraphStart ? QStringLiteral("+") : QString())
                   .arg(item.Style)
                   .arg(item.Para)
                   .arg(item.Text);
    return out;
}
} // namespace

class TestPopup : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<TOptions> options;
    std::unique_ptr<TProcessLists> lists;
    std::unique_ptr<TPopupCore> core;
    std::optional<QRect> foreground;
    int chatsOpened = 0;
    QStringList sent;

    TUser* Contact(qint32 id, const QString& name) {
        TUser* contact = GetOrCreateUser(id);
        contact->FullName = name;
        if (!contact->ChatData)
            contact->ChatData = std::make_unique<TChatOpenings>(&chatsOpened, &sent);
        return contact;
    }

    TPopupForm* ShowMessage(const QString& text) {
        TPopupForm* card = core->CreateMessageCard(Contact(7, QStringLiteral("Анна Смирнова")), text);
        core->Show(card);
        return card;
    }

private slots:
    void init() {
        options = std::make_unique<TOptions>(dir.path());
        SetOptions(options.get());
        lists = std::make_unique<TProcessLists>();
        core = std::make_unique<TPopupCore>();
        core->WorkArea = [] { return kWorkArea; };
        core->ScreenRect = [] { return kScreen; };
        foreground.reset();
        core->ForegroundWindowRect = [this] { return foreground; };
        chatsOpened = 0;
        sent.clear();
    }
    void cleanup() {
        core.reset();
        lists->allUsers.ReleaseAll();
        lists.reset();
        SetOptions(nullptr);
        options.reset();
    }

    // Cards stack upwards from the work area's bottom; an expiring card leaves the others where
    // they are, and a new card goes above the most recent live one.
    void stackingAndExpiry() {
        TPopupForm* first = ShowMessage(QStringLiteral("один"));
        TPopupForm* second = ShowMessage(QStringLiteral("два\nстроки\nи ещё\nтри\nстроки"));
        TPopupForm* third = ShowMessage(QStringLiteral("три"));
        QCOMPARE(core->Live(), (std::vector<TPopupForm*>{first, second, third}));
        QCOMPARE(first->y() + first->height(), kWorkArea.bottom() + 1);
        QCOMPARE(second->y() + second->height(), first->y());
        QCOMPARE(third->y() + third->height(), second->y());
        QVERIFY(second->height() > first->height()); // five lines make a taller card
        for (TPopupForm* card : core->Live())
            QCOMPARE(card->width(), TPopupCore::kWidth);

        QPointer<TPopupForm> lowest = first;
        const int secondTop = second->y(), thirdTop = third->y();
        first->PopupTick = TPopupCore::kLifeTicks - 1;
        core->Tick();
        QVERIFY(lowest.isNull()); // destroyed at the end of its life
        QCOMPARE(core->Live(), (std::vector<TPopupForm*>{second, third}));
        QCOMPARE(second->y(), secondTop);
        QCOMPARE(third->y(), thirdTop);

        TPopupForm* fourth = ShowMessage(QStringLiteral("четыре"));
        QCOMPARE(fourth->y() + fourth->height(), third->y());
    }

    // Many cards at once never leave the work area: those that do not fit wait, in order, and
    // the topmost card says how many; as the shown cards expire the waiting ones come, from the
    // bottom again, until none waits and the count goes away.
    void cardsStayInsideTheWorkArea_data() {
        QTest::addColumn<int>("cards");
        QTest::addColumn<int>("areaHeight");
        QTest::newRow("16 messages at once") << 16 << 984;
        QTest::newRow("32 unread chats at start") << 32 << 984;
        QTest::newRow("a low work area") << 8 << 300;
    }
    void cardsStayInsideTheWorkArea() {
        QFETCH(int, cards);
        QFETCH(int, areaHeight);
        const QRect area(0, 40, 1280, areaHeight); // a task bar at the top
        core->WorkArea = [area] { return area; };
        std::vector<QPointer<TPopupForm>> all;
        for (int i = 0; i < cards; ++i)
            all.emplace_back(ShowMessage(QStringLiteral("сообщение %1").arg(i + 1)));
        int shown = 0;
        while (shown < cards) {
            const std::vector<TPopupForm*> live = core->Live();
            QVERIFY(!live.empty());
            // Shown in the order they came.
            for (std::size_t i = 0; i < live.size(); ++i)
                QCOMPARE(live[i], all[std::size_t(shown) + i].data());
            shown += int(live.size());
            for (const TPopupForm* card : live) {
                QVERIFY(card->isVisible());
                QVERIFY2(card->y() >= area.top() && card->y() + card->height() <= area.bottom() + 1,
                         qPrintable(QString::number(card->y())));
            }
            const int waiting = cards - shown;
            QCOMPARE(int(core->Waiting().size()), waiting);
            for (const TPopupForm* card : core->Waiting())
                QVERIFY(!card->isVisible());
            TPopupForm* more = core->MoreCard();
            QCOMPARE(more != nullptr, waiting > 0);
            if (more) {
                QCOMPARE(more->accessibleName(), QStringLiteral("Ещё %1").arg(waiting));
                QVERIFY(more->isVisible());
                QCOMPARE(more->y() + more->height(), live.back()->y()); // on top of the stack
                QVERIFY(more->y() >= area.top());
            }
            // The shown cards expire; the stack never moves them meanwhile.
            const int top = live.back()->y();
            live.front()->PopupTick = TPopupCore::kLifeTicks - 1;
            core->Tick();
            if (live.size() > 1)
                QCOMPARE(live.back()->y(), top);
            const TPopupForm* next = shown < cards ? all[std::size_t(shown)].data() : nullptr;
            for (int i = 0;
                 i < TPopupCore::kLifeTicks && !core->Live().empty() && core->Live().front() != next; ++i)
                core->Tick();
        }
        QVERIFY(core->Waiting().empty());
        QVERIFY(!core->MoreCard());
    }

    // The count's card opens the chats window and drops the cards that wait; a right click only
    // drops them. The cards already shown stay.
    void moreCardClicks_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<int>("shownAll");
        QTest::newRow("left: opens the chats") << Qt::LeftButton << 1;
        QTest::newRow("right: only drops the waiting cards") << Qt::RightButton << 0;
    }
    void moreCardClicks() {
        QFETCH(Qt::MouseButton, button);
        QFETCH(int, shownAll);
        int showAll = 0;
        core->OnShowAll = [&] { ++showAll; };
        core->WorkArea = [] { return QRect(0, 0, 1280, 300); };
        for (int i = 0; i < 6; ++i)
            ShowMessage(QStringLiteral("сообщение %1").arg(i + 1));
        const std::vector<TPopupForm*> live = core->Live();
        QVERIFY(!core->Waiting().empty());
        QPointer<TPopupForm> more = core->MoreCard();
        QVERIFY(more);
        QTest::mouseClick(more, button, {}, QPoint(100, 10));
        QTRY_VERIFY(more.isNull());
        QCOMPARE(showAll, shownAll);
        QVERIFY(core->Waiting().empty());
        QCOMPARE(core->Live(), live);
        QCOMPARE(chatsOpened, 0);
    }

    // The timer runs while a card is live and stops with the last one; destroying the stack
    // destroys its cards.
    void timerAndOwnership() {
        QVERIFY(!core->TimerActive());
        QPointer<TPopupForm> card = ShowMessage(QStringLiteral("привет"));
        QVERIFY(core->TimerActive());
        for (int i = 0; i < TPopupCore::kLifeTicks; ++i)
            core->Tick();
        QVERIFY(card.isNull());
        QVERIFY(core->Live().empty());
        QVERIFY(!core->TimerActive());

        QPointer<TPopupForm> shown = ShowMessage(QStringLiteral("раз"));
        QPointer<TPopupForm> unshown = core->CreatePopup();
        const int top = shown->y();
        core->WorkArea = [top] { return QRect(0, top, 1280, 984 - top); }; // room for that card only
        QPointer<TPopupForm> waiting = ShowMessage(QStringLiteral("два"));
        QPointer<TPopupForm> more = core->MoreCard();
        QVERIFY(waiting && more);
        core.reset();
        QVERIFY(shown.isNull());
        QVERIFY(unshown.isNull());
        QVERIFY(waiting.isNull());
        QVERIFY(more.isNull());
    }

    // Ages follow the clock: a frame every tick only while a card slides; at rest the timer
    // waits for the first tick of the slide-out; a late frame puts the card where its age puts it.
    void agesFollowTheClock() {
        qint64 now = 5000;
        core->Clock = [&now] { return now; };
        QPointer<TPopupForm> card = ShowMessage(QStringLiteral("часы"));
        const int right = kScreen.right() + 1;
        QVERIFY(core->Framing());
        for (int i = 0; i < 10; ++i) {
            now += TPopupCore::kTickMs;
            core->Animate();
            QVERIFY(core->Framing());
        }
        QCOMPARE(card->PopupTick, 10);
        QCOMPARE(card->x(), right - 117);
        now += 150; // the main thread was busy: 15 ticks at once
        core->Animate();
        QCOMPARE(card->PopupTick, 25);
        QCOMPARE(card->x(), right - 260); // the slide-in ends where it ends
        QVERIFY(core->TimerActive());
        QVERIFY(!core->Framing());
        QCOMPARE(core->TimerInterval(), (TPopupCore::kLifeTicks - TPopupCore::kSlideOutTicks - 25 + 1) * 10);

        now += core->TimerInterval();
        core->Animate();
        QCOMPARE(card->PopupTick, TPopupCore::kLifeTicks - TPopupCore::kSlideOutTicks + 1);
        QVERIFY(core->Framing());
        now += TPopupCore::kTickMs;
        core->Animate();
        QCOMPARE(card->x(), right - 247); // sliding out
        now += 300;                       // late again: past the end of its life
        core->Animate();
        QVERIFY(card.isNull());
        QVERIFY(core->Live().empty());
        QVERIFY(!core->TimerActive());
    }

    // A card shown while another rests joins at age 0; the resting one aged meanwhile. A click
    // while the timer sleeps starts the slide-out from the card's age as of the click.
    void joiningAndClickingWhileAsleep() {
        qint64 now = 0;
        core->Clock = [&now] { return now; };
        TPopupForm* first = ShowMessage(QStringLiteral("первая"));
        now += 30 * TPopupCore::kTickMs;
        core->Animate();
        QVERIFY(!core->Framing());
        now += 2000;
        TPopupForm* second = ShowMessage(QStringLiteral("вторая"));
        QCOMPARE(first->PopupTick, 230);
        QCOMPARE(second->PopupTick, 0);
        QVERIFY(core->Framing());
        for (int i = 0; i < 30; ++i) {
            now += TPopupCore::kTickMs;
            core->Animate();
        }
        QVERIFY(!core->Framing());
        now += 1000;
        QTest::mouseClick(first, Qt::RightButton, {}, QPoint(100, 20));
        QCOMPARE(first->PopupTick, TPopupCore::kLifeTicks - TPopupCore::kSlideOutTicks);
        QCOMPARE(second->PopupTick, 130);
        QVERIFY(core->Framing());
    }

    // The real timer drives the slide-in, then lets the card rest without frames.
    void timerSlidesTheCardIn() {
        TPopupForm* card = ShowMessage(QStringLiteral("сама"));
        QTRY_COMPARE_WITH_TIMEOUT(card->x(), kScreen.right() + 1 - 260, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!core->Framing(), 10000);
        QVERIFY(core->TimerActive());
        QVERIFY(card->PopupTick > TPopupCore::kSlideInTicks);
        QVERIFY(card->PopupTick < TPopupCore::kLifeTicks - TPopupCore::kSlideOutTicks);
    }

    void slidePositions_data() {
        QTest::addColumn<int>("ticks"); // ticks run since the card was shown
        QTest::addColumn<int>("left");
        const int right = kScreen.right() + 1;
        QTest::newRow("shown: beyond the screen's edge") << 0 << right;
        QTest::newRow("first tick") << 1 << right;
        QTest::newRow("half way in") << 11 << right - 130;
        QTest::newRow("one tick from in") << 20 << right - 247;
        QTest::newRow("in") << 21 << right - 260;
        QTest::newRow("resting") << 400 << right - 260;
        QTest::newRow("slide-out starts") << 681 << right - 260;
        QTest::newRow("half way out") << 691 << right - 130;
        QTest::newRow("last move") << 700 - 1 << right - 26;
    }
    // Driven tick by tick, the card's left edge follows the slide; the top never changes.
    void slidePositions() {
        QFETCH(int, ticks);
        QFETCH(int, left);
        TPopupForm* card = ShowMessage(QStringLiteral("сообщение"));
        const int top = card->y();
        for (int i = 0; i < ticks; ++i)
            core->Tick();
        QCOMPARE(card->PopupTick, ticks);
        QCOMPARE(card->x(), left);
        QCOMPARE(card->y(), top);
    }

    void clicks_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<int>("opened");
        QTest::newRow("left: slides out and opens the chat") << Qt::LeftButton << 1;
        QTest::newRow("right: only slides out") << Qt::RightButton << 0;
    }
    void clicks() {
        QFETCH(Qt::MouseButton, button);
        QFETCH(int, opened);
        TPopupForm* card = ShowMessage(QStringLiteral("нажми"));
        for (int i = 0; i < 100; ++i)
            core->Tick();
        QTest::mouseClick(card, button, {}, QPoint(100, 20));
        QCOMPARE(card->PopupTick, TPopupCore::kLifeTicks - TPopupCore::kSlideOutTicks);
        QCOMPARE(chatsOpened, opened);
        core->Tick();
        core->Tick();
        QCOMPARE(card->x(), kScreen.right() + 1 - 247); // sliding out
    }

    // A card's action finds the contact when it is clicked: one released meanwhile opens nothing.
    void clickAfterContactReleased() {
        TPopupForm* card = ShowMessage(QStringLiteral("пока"));
        delete FindUser(AllUsers(), 7);
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(100, 20));
        QCOMPARE(card->PopupTick, TPopupCore::kLifeTicks - TPopupCore::kSlideOutTicks);
        QCOMPARE(chatsOpened, 0);
    }

    void fullScreen_data() {
        QTest::addColumn<std::optional<QRect>>("window");
        QTest::addColumn<bool>("overFullscreen");
        QTest::addColumn<bool>("topMost");
        QTest::addColumn<bool>("bypassesManager");
        QTest::newRow("no window has the focus") << std::optional<QRect>() << false << true << false;
        QTest::newRow("an ordinary window") << std::optional<QRect>(QRect(100, 80, 800, 600)) << false << true << false;
        QTest::newRow("full screen") << std::optional<QRect>(kScreen) << false << false << false;
        QTest::newRow("one pixel short is still full screen")
            << std::optional<QRect>(QRect(0, 0, 1279, 1023)) << false << false << false;
        QTest::newRow("two pixels short is not")
            << std::optional<QRect>(QRect(0, 0, 1278, 1024)) << false << true << false;
        QTest::newRow("not at the top left") << std::optional<QRect>(QRect(1, 0, 1280, 1024)) << false << true << false;
        // A window manager keeps a focused full-screen window above every "above" window: only
        // a window it does not manage stands over it.
        QTest::newRow("full screen, cards wanted over it") << std::optional<QRect>(kScreen) << true << true << true;
        QTest::newRow("no full screen, cards wanted over it") << std::optional<QRect>() << true << true << true;
    }
    void fullScreen() {
        QFETCH(std::optional<QRect>, window);
        QFETCH(bool, overFullscreen);
        QFETCH(bool, topMost);
        QFETCH(bool, bypassesManager);
        foreground = window;
        options->PopupOverFullscreen->SetValue(overFullscreen);
        TPopupForm* card = core->CreatePopup();
        QCOMPARE(card->windowFlags().testFlag(Qt::WindowStaysOnTopHint), topMost);
        QCOMPARE(card->windowFlags().testFlag(Qt::BypassWindowManagerHint), bypassesManager);
        QVERIFY(card->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
        QVERIFY(card->windowFlags().testFlag(Qt::Tool));
    }

    void textLines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("paragraphs");
        const QString a300 = QString(300, u'a');
        const QString ellipsis(QChar(0x2026));
        QTest::newRow("300 characters") << a300 << QStringList{QString(200, u'a') + ellipsis};
        QTest::newRow("exactly 200") << a300.left(200) << QStringList{QString(200, u'a') + ellipsis};
        QTest::newRow("199 stay whole") << a300.left(199) << QStringList{a300.left(199)};
        QTest::newRow("three lines, trimmed") << QStringLiteral("  первая \r\n\tвторая\n   третья   ")
                                              << QStringList{"первая", "вторая", "третья"};
        QTest::newRow("empty adds nothing") << QString() << QStringList{};
        // The cut never splits a character made of two UTF-16 units.
        QTest::newRow("cut before an emoji")
            << QString(199, u'b') + QString::fromUtf8("😀") + QStringLiteral("xyz")
            << QStringList{QString(199, u'b') + ellipsis};
    }
    void textLines() {
        QFETCH(QString, text);
        QFETCH(QStringList, paragraphs);
        TPopupForm* card = core->CreatePopup();
        card->AddTextLines(text);
        QStringList expected;
        for (const QString& p : paragraphs)
            expected << QStringLiteral("+0|0|") + p;
        if (expected.isEmpty())
            QVERIFY(card->Document()->Empty());
        else
            QCOMPARE(Describe(card->Document()), expected);
    }

    void contentWidth_data() {
        QTest::addColumn<int>("pictureWidth");
        QTest::addColumn<int>("edge");
        QTest::addColumn<int>("contentWidth");
        QTest::newRow("no picture") << 0 << 0 << 230;
        QTest::newRow("edge 32") << 50 << 32 << 194;
        QTest::newRow("the picture's own width") << 50 << 0 << 176;
    }
    void contentWidth() {
        QFETCH(int, pictureWidth);
        QFETCH(int, edge);
        QFETCH(int, contentWidth);
        TPopupForm* card = core->CreatePopup();
        if (pictureWidth > 0) {
            QImage picture(pictureWidth, pictureWidth, QImage::Format_ARGB32);
            picture.fill(Qt::red);
            card->SetPicture(picture, edge);
        }
        QCOMPARE(card->ContentWidth, contentWidth);
    }

    // Composed once: the glass stretched to the card, the picture in its square at (15, 15), the
    // text at the right margin, the shape (alpha) of the glass kept.
    void composition() {
        TPopupForm* card = core->CreatePopup();
        QImage picture(32, 32, QImage::Format_ARGB32);
        picture.fill(QColor(200, 0, 0));
        card->SetPicture(picture, 32);
        card->AddTextLines(QStringLiteral("Текст карточки"));
        core->Show(card);
        QVERIFY(card->Built());
        QVERIFY(card->Document() == nullptr); // released once composed
        const QImage& composed = card->Composed();
        QCOMPARE(composed.size(), QSize(260, 30 + std::max(card->TextHeight(), 32)));
        QCOMPARE(card->size(), composed.size());
        QCOMPARE(QColor(composed.pixel(15 + 16, 15 + 16)), QColor(200, 0, 0));
        QCOMPARE(QColor(composed.pixel(14, 14)).red() == 200, false);
        const QImage glass = NineSliceStretch(PopupBackground(), 260, composed.height(), QMargins(15, 15, 15, 15))
                                 .convertToFormat(QImage::Format_ARGB32);
        for (const QPoint p : {QPoint(0, 0), QPoint(259, 0), QPoint(5, composed.height() - 3), QPoint(130, 20)})
            QCOMPARE(qAlpha(composed.pixel(p)), qAlpha(glass.pixel(p)));
        // Dark text pixels lie right of the picture, none left of it beside the picture square.
        int dark = 0;
        for (int y = 0; y < composed.height(); ++y)
            for (int x = 15 + 32 + 4; x < 260 - 15; ++x)
                dark += qGray(composed.pixel(x, y)) < 100 ? 1 : 0;
        QVERIFY(dark > 20);
        QCOMPARE(card->accessibleName(), QStringLiteral("Текст карточки"));
        // A desktop that does not blend translucent windows gets the card's shape cut out.
        QCOMPARE(!card->mask().isEmpty(), !DesktopCompositesWindows());
        if (!card->mask().isEmpty()) {
            QVERIFY(card->mask().contains(QPoint(130, 20)));
            QVERIFY(!card->mask().contains(QPoint(0, 0)));
        }
    }

    // A direction override in a name stays inside the name on a card: the caption's colon
    // (and the status card's closing bracket) still follow the name on its right.
    void nameCannotTurnTheCaptionAround_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QChar>("after"); // the character that follows the name
        QTest::newRow("message") << int(PopupMessage) << QChar(u':');
        QTest::newRow("status") << int(PopupStatus) << QChar(u']');
    }
    void nameCannotTurnTheCaptionAround() {
        QFETCH(int, kind);
        QFETCH(QChar, after);
        TUser* contact = Contact(8, QStringLiteral("\u202Eгнп.exe"));
        TPopupForm* card = kind == PopupMessage ? core->CreateMessageCard(contact, QStringLiteral("текст"))
                                                : core->CreateStatusCard(contact, QStringLiteral("текст"));
        TRVDocument* doc = card->Document();
        doc->setTextWidth(card->ContentWidth);
        (void)doc->size(); // lays the document out
        const QTextBlock caption = doc->firstBlock();
        const QString text = caption.text();
        const int name = int(text.indexOf(QStringLiteral("гнп"))), follower = int(text.indexOf(after));
        QVERIFY(name >= 0 && follower > name);
        const QTextLine line = caption.layout()->lineAt(0);
        for (int i = name; i < follower; ++i)
            QVERIFY2(line.cursorToX(follower) >= line.cursorToX(i),
                     qPrintable(QStringLiteral("%1: %2 < %3")
                                    .arg(i)
                                    .arg(line.cursorToX(follower))
                                    .arg(line.cursorToX(i))));
    }

    // A screen reader meets a card as a notification named with its text (the desktop tier
    // hears it announced when it appears).
    void cardIsANotification() {
        TPopupForm* card = core->CreatePresenceCard(Contact(7, QStringLiteral("Анна Смирнова")), true);
        QVERIFY(card);
        core->Show(card);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(card);
        QVERIFY(a);
        QCOMPARE(a->role(), QAccessible::Notification);
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Анна Смирнова\nВ сети"));
    }

    void kinds_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<int>("pictureEdge");
        // The name inside its own direction isolate.
        const QString name = QChar(0x2068) + QStringLiteral("Анна Смирнова") + QChar(0x2069);
        QTest::newRow("message") << int(PopupMessage)
                                 << QStringList{"+1|0|" + name + ":", "+0|0|первая строка", "+0|0|вторая"}
                                 << 50;
        QTest::newRow("online") << int(PopupOnline) << QStringList{"+1|1|" + name, "+2|1|В сети"} << 32;
        QTest::newRow("offline") << int(PopupOffline) << QStringList{"+1|1|" + name, "+3|1|Не в сети"} << 32;
        QTest::newRow("status") << int(PopupStatus)
                                << QStringList{"+2|0|Статус [ ", "1|0|" + name,
                                               "2|0| ]:", "+0|0|первая строка", "+0|0|вторая"}
                                << 32;
    }
    // Each kind's content, and its switch: with its own switch or UsePopup off it makes no card,
    // while the other kinds still do.
    void kinds() {
        QFETCH(int, kind);
        QFETCH(QStringList, items);
        QFETCH(int, pictureEdge);
        TUser* contact = Contact(7, QStringLiteral("Анна Смирнова"));
        const QString text = QStringLiteral("первая строка\nвторая");
        auto create = [&](int k) -> TPopupForm* {
            switch (k) {
            case PopupMessage: return core->CreateMessageCard(contact, text);
            case PopupOnline: return core->CreatePresenceCard(contact, true);
            case PopupOffline: return core->CreatePresenceCard(contact, false);
            default: return core->CreateStatusCard(contact, text);
            }
        };
        TPopupForm* card = create(kind);
        QVERIFY(card);
        QCOMPARE(Describe(card->Document()), items);
        QCOMPARE(card->PictureEdge(), pictureEdge);
        QVERIFY(card->OnClickAction);
        card->OnClickAction();
        QCOMPARE(chatsOpened, 1);

        options->Popups[kind] = false;
        QVERIFY(!create(kind));
        for (int other = 0; other < 4; ++other)
            if (other != kind)
                QVERIFY2(create(other), qPrintable(QString::number(other)));
        options->Popups[kind] = true;
        options->UsePopup->SetValue(false);
        for (int any = 0; any < 4; ++any)
            QVERIFY(!create(any));
        core->ShowMessagePopup(contact, text);
        QVERIFY(core->Live().empty());
    }

    // --- answering from a message card

    void replyLinkOnMessageCardsOnly_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("message, one line") << int(PopupMessage) << QStringLiteral("Ты где?");
        QTest::newRow("message, five lines")
            << int(PopupMessage) << QStringLiteral("раз\nдва\nтри\nчетыре\nпять");
        QTest::newRow("online") << int(PopupOnline) << QString();
        QTest::newRow("status") << int(PopupStatus) << QStringLiteral("На работе");
    }
    // A message card shows "Ответить" under its text at the text's right edge, inside the card;
    // the other kinds cannot be answered.
    void replyLinkOnMessageCardsOnly() {
        QFETCH(int, kind);
        QFETCH(QString, text);
        TUser* contact = Contact(7, QStringLiteral("Анна Смирнова"));
        TPopupForm* card = kind == PopupMessage  ? core->CreateMessageCard(contact, text)
                           : kind == PopupStatus ? core->CreateStatusCard(contact, text)
                                                 : core->CreatePresenceCard(contact, true);
        core->Show(card);
        if (kind != PopupMessage) {
            QVERIFY(!card->Reply());
            QCOMPARE(card->height(), 30 + std::max(card->TextHeight(), card->PictureEdge()));
            return;
        }
        QVERIFY(card->Reply());
        const QAbstractButton* link = card->Reply()->Link();
        QVERIFY(link->isVisible());
        QCOMPARE(link->text(), QStringLiteral("Ответить"));
        QCOMPARE(link->accessibleName(), QStringLiteral("Ответить"));
        QCOMPARE(link->focusPolicy(), Qt::NoFocus);
        QVERIFY(!card->Reply()->Box()->isVisible());
        const QRect textArea(card->TextPosition(), QSize(card->ContentWidth, card->TextHeight()));
        QCOMPARE(link->geometry().top(), textArea.bottom() + 1);
        QCOMPARE(link->geometry().right(), textArea.right());
        QVERIFY(QRect(15, 15, 230, card->height() - 30).contains(link->geometry()));
        QCOMPARE(card->height(), 30 + std::max(card->TextHeight() + link->height(), card->PictureEdge()));
    }

    void openingTheBox_data() {
        QTest::addColumn<int>("age");       // the card's age when the link is clicked
        QTest::addColumn<int>("pausedAge"); // its age while the box is open
        QTest::addColumn<bool>("atTheTop"); // the card stands at the work area's top
        QTest::newRow("resting") << 300 << 300 << false;
        QTest::newRow("still sliding in") << 5 << 21 << false;
        QTest::newRow("sliding out already") << 690 << 679 << false;
        QTest::newRow("at the top of the work area") << 300 << 300 << true;
    }
    // Clicking the link turns the card into the reply box: the card grows upwards (never past
    // the work area's top), comes to rest at full width, takes the focus and stops ageing
    // while the cards beside it age on.
    void openingTheBox() {
        QFETCH(int, age);
        QFETCH(int, pausedAge);
        QFETCH(bool, atTheTop);
        QPointer<TPopupForm> other = ShowMessage(QStringLiteral("И ещё"));
        TPopupForm* card = ShowMessage(QStringLiteral("Ты где?"));
        if (atTheTop)
            core->WorkArea = [top = card->y()] { return QRect(0, top, 1280, 984 - top); };
        for (int i = 0; i < age; ++i)
            core->Tick();
        other->PopupTick = 100; // a younger card below, which lives on meanwhile
        const int bottom = card->y() + card->height(), height = card->height();
        QVERIFY(RefusesFocus(card));
        QTest::mouseClick(card->Reply()->Link(), Qt::LeftButton);

        TCardReply* reply = card->Reply();
        QVERIFY(reply->IsOpen());
        QLineEdit* box = reply->Box();
        QVERIFY(box->isVisible());
        QVERIFY(!reply->Link()->isVisible());
        QCOMPARE(box->accessibleName(), QStringLiteral("Ответ"));
        QVERIFY(!RefusesFocus(card));
        QTRY_VERIFY(box->hasFocus());
        QVERIFY(card->isActiveWindow());
        QCOMPARE(chatsOpened, 0);
        QVERIFY(card->height() > height);
        if (atTheTop) {
            QCOMPARE(card->y(), core->WorkArea().y());
        } else {
            QCOMPARE(card->y() + card->height(), bottom);
        }
        const QRect textArea(card->TextPosition(), QSize(card->ContentWidth, card->TextHeight()));
        QCOMPARE(box->geometry().top(), textArea.bottom() + 1 + TCardReply::kBoxGap);
        QCOMPARE(box->geometry().left(), textArea.left());
        QCOMPARE(box->width(), card->ContentWidth);
        QVERIFY(QRect(15, 15, 230, card->height() - 30).contains(box->geometry()));

        QCOMPARE(card->PopupTick, pausedAge);
        const int rest = kScreen.right() + 1 - TPopupCore::kWidth;
        QCOMPARE(card->x(), rest);
        QPointer<TPopupForm> alive = card;
        QVERIFY(other);
        const int otherAge = other->PopupTick;
        core->Tick();
        QCOMPARE(other->PopupTick, otherAge + 1);
        for (int i = 0; i < 5; ++i)
            core->Tick();
        QCOMPARE(card->PopupTick, pausedAge);
        QCOMPARE(card->x(), rest);
        QVERIFY(core->TimerActive()); // the other card still ages
        // Once the other card is gone only a card that does not age is left: no timer.
        while (core->Live().size() > 1)
            core->Tick();
        QVERIFY(alive);
        QVERIFY(!core->TimerActive());
        QVERIFY(reply->IsOpen());
    }

    // While a card's box is open the clock may stop (no other card ages). Once the box closes
    // the card lives on from the age it had, not from the time the box was open; a card shown
    // meanwhile starts at age 0.
    void pausedCardAndTheClock() {
        qint64 now = 1000;
        core->Clock = [&now] { return now; };
        TPopupForm* card = ShowMessage(QStringLiteral("Ты где?"));
        for (int i = 0; i < 300; ++i) {
            now += TPopupCore::kTickMs;
            core->Animate();
        }
        QCOMPARE(card->PopupTick, 300);
        const auto aMinuteWithTheBoxOpen = [&] {
            card->Reply()->Open();
            QVERIFY(!core->TimerActive());
            now += 60000;
        };
        aMinuteWithTheBoxOpen();
        card->Reply()->Close(false);
        QVERIFY(core->TimerActive());
        now += TPopupCore::kTickMs;
        core->Animate();
        QCOMPARE(card->PopupTick, 301);

        aMinuteWithTheBoxOpen();
        QPointer<TPopupForm> later = ShowMessage(QStringLiteral("А вот и я"));
        now += 2 * TPopupCore::kTickMs;
        core->Animate();
        QVERIFY(later);
        QCOMPARE(later->PopupTick, 2);
        QCOMPARE(card->PopupTick, 301);
        card->Reply()->Close(false);
        now += TPopupCore::kTickMs;
        core->Animate();
        QCOMPARE(card->PopupTick, 302);
        QCOMPARE(later->PopupTick, 3);
    }

    void closingTheBox_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QString>("after"); // "open", "card" (lives on), "gone", "sliding out"
        QTest::addColumn<int>("opened");    // chats opened
        const QStringList none;
        QTest::newRow("Enter sends the trimmed answer")
            << "enter"
            << "  Уже еду, буду в семь  " << QStringList{"Уже еду, буду в семь"} << "gone" << 0;
        QTest::newRow("Enter on blanks sends nothing") << "enter"
                                                       << "   " << none << "open" << 0;
        QTest::newRow("Esc closes, nothing sent") << "escape"
                                                  << "Уже еду" << none << "card" << 0;
        QTest::newRow("focus elsewhere closes") << "focus"
                                                << "Уже еду" << none << "card" << 0;
        QTest::newRow("a click on the text opens the chat") << "click"
                                                            << "Уже еду" << none << "sliding out" << 1;
        QTest::newRow("a right click dismisses") << "right"
                                                 << "Уже еду" << none << "sliding out" << 0;
    }
    // Enter sends once and the card goes; Esc or the focus going elsewhere gives the card back,
    // with its life going on and the typed text kept for the next opening; a click beside the
    // box does what it does on every card.
    void closingTheBox() {
        QFETCH(QString, how);
        QFETCH(QString, typed);
        QFETCH(QStringList, sent);
        QFETCH(QString, after);
        QFETCH(int, opened);
        QPointer<TPopupForm> card = ShowMessage(QStringLiteral("Ты где?"));
        for (int i = 0; i < 100; ++i)
            core->Tick();
        const QSize cardSize = card->size();
        const int bottom = card->y() + card->height();
        TCardReply* reply = card->Reply();
        QTest::mouseClick(reply->Link(), Qt::LeftButton);
        QLineEdit* box = reply->Box();
        QTRY_VERIFY(box->hasFocus());
        Type(box, typed);
        QCOMPARE(box->text(), typed);

        QWidget elsewhere;
        if (how == QLatin1String("enter")) {
            QTest::keyClick(box, Qt::Key_Return);
        } else if (how == QLatin1String("escape")) {
            QTest::keyClick(box, Qt::Key_Escape);
        } else if (how == QLatin1String("focus")) {
            elsewhere.resize(200, 100);
            elsewhere.show();
            elsewhere.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
        } else {
            const Qt::MouseButton button = how == QLatin1String("click") ? Qt::LeftButton : Qt::RightButton;
            QTest::mouseClick(card, button, {},
                              QPoint(card->TextPosition().x() + 10, card->TextPosition().y() + 5));
        }
        QTRY_COMPARE(reply->IsOpen(), after == QLatin1String("open"));
        QCOMPARE(this->sent, sent);
        QCOMPARE(chatsOpened, opened);

        if (after == QLatin1String("open")) {
            QVERIFY(box->isVisible());
            QVERIFY(card->LifePaused());
            return;
        }
        if (after == QLatin1String("gone")) {
            QVERIFY(!card->isVisible());
            core->Tick();
            QVERIFY(card.isNull());
            QVERIFY(core->Live().empty());
            return;
        }
        // A card again, as it was, refusing the focus.
        QVERIFY(!box->isVisible());
        QVERIFY(reply->Link()->isVisible());
        QVERIFY(card->isVisible());
        QCOMPARE(card->size(), cardSize);
        QCOMPARE(card->y() + card->height(), bottom);
        QVERIFY(RefusesFocus(card));
        QVERIFY(!card->LifePaused());
        QVERIFY(core->TimerActive());
        if (after == QLatin1String("sliding out")) {
            QCOMPARE(card->PopupTick, TPopupCore::kLifeTicks - TPopupCore::kSlideOutTicks);
            return;
        }
        QTRY_VERIFY(!card->isActiveWindow()); // the focus went back
        const int age = card->PopupTick;
        core->Tick();
        QCOMPARE(card->PopupTick, age + 1);
        QTest::mouseClick(reply->Link(), Qt::LeftButton);
        QVERIFY(reply->IsOpen());
        QCOMPARE(box->text(), typed);
    }
};

QTEST_MAIN(TestPopup)
#include "tst_popup.moc"
