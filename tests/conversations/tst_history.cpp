// The message history window (paging to the service's total, drawing pages at the top the way
// a full redraw draws them, the search) and the status history window (filing the service's
// answer through the controller, newest first, late answers dropped).
#include "../control/ControlFixture.h"

#include "conversations/fHistory.h"
#include "conversations/fNewsHistory.h"
#include "conversations/uFindDialog.h"
#include "conversations/uRichViewUtils.h"
#include "platform/richtext/uRichView.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

namespace {

constexpr qint32 VeraId = 3;
constexpr TTimeStamp Base = 1700000000;

struct TRequest {
    int offset;
    int count;
    int pages;
    bool operator==(const TRequest& o) const { return offset == o.offset && count == o.count && pages == o.pages; }
};

// What a document shows, item by item, with every property a full redraw fixes.
QStringList Signature(const TRVDocument& doc) {
    QStringList out;
    for (const TRVItem& i : doc.Items())
        out << QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                   .arg(int(i.Kind))
                   .arg(i.Style)
                   .arg(i.Para)
                   .arg(i.ParagraphStart)
                   .arg(i.Text, i.Tag)
                   .arg(i.Kind == TRVItemKind::Bullet ? doc.BulletIndex(i) : -1);
    return out;
}

int Bullets(const TRVDocument& doc) {
    int n = 0;
    for (const TRVItem& item : doc.Items())
        n += item.Kind == TRVItemKind::Bullet;
    return n;
}

// Serves the event loop until the window has drawn all it holds; the messages drawn in each turn.
QList<int> DrawTurns(TfrmHistory& window) {
    QList<int> drawn;
    int before = Bullets(*window.rveHistory->Document());
    for (int turn = 0; window.Drawing() && turn < 1000; ++turn) {
        QCoreApplication::processEvents();
        const int now = Bullets(*window.rveHistory->Document());
        drawn << now - before;
        before = now;
    }
    return drawn;
}

} // namespace

class TestHistory : public QObject {
    Q_OBJECT
    // The controller with recorders in place of the chats: only the windows under test ask for history.
    std::unique_ptr<TControlFixture> f;
    std::unique_ptr<TRVStyle> style;
    TUser* vera = nullptr;
    QList<TRequest> requests;
    THistoryRequestId nextRequest = 1;
    QStringList notes;

    // A message of the conversation, filed as the service client files history (with the
    // message id as the minute it was written).
    TMessage* File(int minute, const QString& text, bool outgoing) {
        auto m = std::make_unique<TMessage>(Base + minute * 60, text, VeraId);
        m->SetMessageID(minute + 1);
        m->SetOutbox(outgoing);
        TMessage* filed = m.get();
        f->control->AddMessageTo(std::move(m), vera);
        return filed;
    }
    // Minutes first..last-1, alternately incoming and outgoing.
    void FileRange(int first, int last) {
        vera->Messages.BeginUpdate();
        for (int i = first; i < last; ++i)
            File(i, QStringLiteral("Сообщение %1").arg(i), i % 3 == 0);
        vera->Messages.EndUpdate();
    }
    // The answer to the outstanding request: minutes first..last-1 and the total.
    // A page answered; the window draws it in the next turns of the event loop.
    void AnswerPage(TfrmHistory& window, int first, int last, int total) {
        vera->HistoryReplyArrived(vera->HistoryRequest, [&] {
            vera->Messages.HistoryCount = total;
            FileRange(first, last);
        });
        DrawTurns(window);
    }
    std::unique_ptr<TfrmHistory> Open(bool incremental = true) {
        auto window = std::make_unique<TfrmHistory>(vera, style.get(), [] { return QStringLiteral("Я"); });
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->Incremental = incremental;
        window->ShowNote = [this](QWidget*, const QString& text) { notes << text; };
        UserHooks().HistoryLoaded = [w = window.get()](TUser*) { w->RenderHistory(); };
        // The plain algorithm draws everything at once (the constructor drew as an incremental
        // window: the newest page only).
        if (!incremental)
            window->RenderHistory();
        return window;
    }
    // The window on screen at its design size.
    std::unique_ptr<TfrmHistory> OpenShown() {
        auto window = Open();
        window->resize(369, 315);
        window->show();
        return window;
    }

private slots:
    void init() {
        f = std::make_unique<TControlFixture>();
        style = std::make_unique<TRVStyle>();
        FillMainStyleSheet(*style);
        vera = f->control->AddOrUpdateFriend(VeraId, QStringLiteral("Вера Друг"), true);
        requests.clear();
        notes.clear();
        UserHooks().HistoryRequest = [this](TUser*, int offset, int count, int pages) {
            requests << TRequest{offset, count, pages};
            return nextRequest++;
        };
    }
    void cleanup() {
        UserHooks().HistoryRequest = nullptr;
        UserHooks().HistoryLoaded = nullptr;
        f.reset();
        style.reset();
    }

    // --- paging

    void openingAsksWhileTotalNotReached_data() {
        QTest::addColumn<int>("held");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("label");
        // Pages asked for in the one request; 0: none (-1: all there are).
        QTest::addColumn<int>("pages");
        QTest::newRow("total reached") << 5 << 5 << QStringLiteral("Загружено 5 сообщений") << 0;
        QTest::newRow("more held than reported")
            << 10 << 8 << QStringLiteral("Загружено 10 сообщений") << 0;
        QTest::newRow("250 of which 30 held: the rest at once")
            << 30 << 250 << QStringLiteral("Осталось 220 сообщений") << 3;
        QTest::newRow("one page short of the total") << 30 << 130 << QStringLiteral("Осталось 100 сообщений") << 1;
        QTest::newRow("one message short of the total") << 30 << 31 << QStringLiteral("Осталось 1 сообщений") << 1;
        QTest::newRow("10000, nothing held") << 0 << 10000 << QStringLiteral("Осталось 10000 сообщений") << 100;
        QTest::newRow("total not reported yet: every page")
            << 3 << -1 << QStringLiteral("Идет загрузка сообщений") << int(TUser::AllPages);
        QTest::newRow("nothing at all yet") << 0 << -1 << QStringLiteral("Идет загрузка сообщений") << int(TUser::AllPages);
    }
    void openingAsksWhileTotalNotReached() {
        QFETCH(int, held);
        QFETCH(int, total);
        QFETCH(QString, label);
        QFETCH(int, pages);
        FileRange(1000 - held, 1000);
        vera->Messages.HistoryCount = total;
        auto window = Open();
        QCOMPARE(window->Label1->text(), label);
        const QList<TRequest> expected =
            pages ? QList<TRequest>{{held, TfrmHistory::PageSize, pages}} : QList<TRequest>{};
        QCOMPARE(requests, expected);
        QCOMPARE(window->windowTitle(), QStringLiteral("История сообщений | \u2068Вера Друг\u2069"));
        // A screen reader hears the title without the isolate marks.
        QCOMPARE(QAccessible::queryAccessibleInterface(window.get())->text(QAccessible::Name),
                 QStringLiteral("История сообщений | Вера Друг"));
    }

    void pagesLoadTheWholeHistory() {
        FileRange(220, 250);
        vera->Messages.HistoryCount = 250;
        auto window = OpenShown();
        TRichView* view = window->rveHistory;
        QCOMPARE(window->Label1->text(), QStringLiteral("Осталось 220 сообщений"));
        // The user reads from a little above the bottom: that distance stays. The answers
        // bring one page each of the pages asked for: the rest is asked for again.
        view->SetVScrollPos(view->VScrollMax() - 40);
        AnswerPage(*window, 120, 220, 250);
        QCOMPARE(window->Label1->text(), QStringLiteral("Осталось 120 сообщений"));
        QCOMPARE(view->VScrollMax() - view->VScrollPos(), 40);
        QVERIFY(!view->textCursor().hasSelection());
        // A selection keeps its text while pages arrive above it.
        QTextCursor word(view->document());
        word.setPosition(int(view->document()->toPlainText().lastIndexOf(QStringLiteral("Сообщение 248"))));
        word.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        view->setTextCursor(word);
        AnswerPage(*window, 20, 120, 250);
        QCOMPARE(view->textCursor().selectedText(), QStringLiteral("Сообщение 248"));
        view->MoveCaret(0);
        AnswerPage(*window, 0, 20, 250);
        QVERIFY(!view->textCursor().hasSelection());
        QCOMPARE(window->Label1->text(), QStringLiteral("Загружено 250 сообщений"));
        QCOMPARE(requests, (QList<TRequest>{{30, 100, 3}, {130, 100, 2}, {230, 100, 1}}));
        QCOMPARE(view->VScrollMax() - view->VScrollPos(), 40);
        // Only the opening drew everything; what shows is what a full redraw shows.
        QCOMPARE(window->FullRenders(), 1);
        auto full = Open(false);
        QCOMPARE(Signature(*view->Document()), Signature(*full->rveHistory->Document()));
        QVERIFY(view->Document()->toPlainText().startsWith(u"\uFFFC \u2068Я\u2069 ("));
        QVERIFY(view->Document()->toPlainText().endsWith(QStringLiteral("Сообщение 249")));
    }

    // However the pages are grouped into answers (the service client files a request's pages
    // one after the other, up to the first that did not come), the window shows what page by
    // page loading shows, keeps the distance from the bottom and asks only for what is missing.
    void answersOfSeveralPages_data() {
        QTest::addColumn<QList<int>>("pagesPerAnswer");
        // Each request: "<offset> <pages>".
        QTest::addColumn<QStringList>("asked");
        QTest::newRow("all at once") << QList<int>{3} << QStringList{"30 3"};
        QTest::newRow("one, then the other two") << QList<int>{1, 2} << QStringList{"30 3", "130 2"};
        QTest::newRow("two, then the last") << QList<int>{2, 1} << QStringList{"30 3", "230 1"};
    }
    void answersOfSeveralPages() {
        QFETCH(QList<int>, pagesPerAnswer);
        QFETCH(QStringList, asked);
        FileRange(220, 250);
        vera->Messages.HistoryCount = 250;
        auto window = OpenShown();
        TRichView* view = window->rveHistory;
        view->SetVScrollPos(view->VScrollMax() - 40);
        int missing = 220; // minutes 0..missing-1 are not held yet
        for (int pages : pagesPerAnswer) {
            const int shown = Bullets(*view->Document());
            vera->HistoryReplyArrived(vera->HistoryRequest, [&] {
                for (int p = 0; p < pages; ++p) {
                    const int first = std::max(0, missing - TfrmHistory::PageSize);
                    FileRange(first, missing);
                    missing = first;
                }
            });
            // The answer's older messages are drawn in the next turns of the event loop, each
            // keeping the distance from the bottom.
            QCOMPARE(Bullets(*view->Document()), shown);
            QVERIFY(window->Drawing());
            const QList<int> turns = DrawTurns(*window);
            for (int drawn : turns)
                QVERIFY(drawn > 0 && drawn <= TfrmHistory::OlderPerDraw);
            QCOMPARE(Bullets(*view->Document()), 250 - missing);
            QCOMPARE(view->VScrollMax() - view->VScrollPos(), 40);
        }
        QCOMPARE(window->Label1->text(), QStringLiteral("Загружено 250 сообщений"));
        QStringList sent;
        for (const TRequest& r : requests) {
            QCOMPARE(r.count, TfrmHistory::PageSize);
            sent << QStringLiteral("%1 %2").arg(r.offset).arg(r.pages);
        }
        QCOMPARE(sent, asked);
        QCOMPARE(view->VScrollMax() - view->VScrollPos(), 40);
        QCOMPARE(window->FullRenders(), 1);
        auto full = Open(false);
        QCOMPARE(Signature(*view->Document()), Signature(*full->rveHistory->Document()));
    }

    // A window opened on a long conversation held already shows the newest page at once and
    // the older ones in the next turns, a few pages each, keeping the distance from the
    // bottom; in the end it shows what a full redraw shows.
    void openingDrawsTheNewestPageFirst() {
        FileRange(0, 1250);
        vera->Messages.HistoryCount = 1250;
        auto window = OpenShown();
        TRichView* view = window->rveHistory;
        QCOMPARE(Bullets(*view->Document()), TfrmHistory::PageSize);
        QVERIFY(view->Document()->toPlainText().endsWith(QStringLiteral("Сообщение 1249")));
        const int distance = view->VScrollMax() - view->VScrollPos();
        QCOMPARE(DrawTurns(*window), (QList<int>{500, 500, 150}));
        QCOMPARE(view->VScrollMax() - view->VScrollPos(), distance);
        QCOMPARE(window->FullRenders(), 1);
        QVERIFY(requests.isEmpty());
        auto full = Open(false);
        QCOMPARE(Signature(*view->Document()), Signature(*full->rveHistory->Document()));
    }

    void failedPageIsNotAskedAgain() {
        FileRange(220, 250);
        vera->Messages.HistoryCount = 250;
        auto window = Open();
        QCOMPARE(requests.size(), 1);
        // A failed request files nothing: the label stays and nothing is asked again.
        vera->HistoryReplyArrived(vera->HistoryRequest, {});
        QCOMPARE(window->Label1->text(), QStringLiteral("Осталось 220 сообщений"));
        QCOMPARE(requests.size(), 1);
        // A page arriving from elsewhere (the chat's request) starts the paging again.
        vera->HistoryReplyArrived(0, [&] { FileRange(200, 220); });
        QCOMPARE(window->Label1->text(), QStringLiteral("Осталось 200 сообщений"));
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.last(), (TRequest{50, 100, 2}));
    }

    // Whatever changes in the conversation, the incremental window shows what a full redraw shows.
    void changesDrawAsAFullRedraw_data() {
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("redrawsAll");
        QTest::newRow("older page") << 0 << false;
        QTest::newRow("newer messages") << 1 << false;
        QTest::newRow("older and newer together") << 2 << false;
        QTest::newRow("a message between shown ones") << 3 << true;
        QTest::newRow("the contact renamed") << 4 << true;
        QTest::newRow("a message released") << 5 << true;
    }
    void changesDrawAsAFullRedraw() {
        QFETCH(int, change);
        QFETCH(bool, redrawsAll);
        FileRange(50, 60);
        File(70, QStringLiteral("Смотри www.example.com/a и mail@taq.local\n\nвторая строка\r\nтретья"),
             true);
        File(71, QStringLiteral("   "), false);
        vera->Messages.HistoryCount = 500;
        auto window = Open();
        switch (change) {
        case 0:
            FileRange(40, 50);
            break;
        case 1:
            FileRange(80, 85);
            break;
        case 2:
            FileRange(45, 50);
            FileRange(80, 82);
            break;
        case 3:
            File(65, QStringLiteral("Между"), false);
            break;
        case 4:
            vera->FullName = QStringLiteral("Вера Новая");
            break;
        case 5:
            delete vera->Messages.At(3); // it leaves every list, the controller's own too
            break;
        }
        window->RenderHistory();
        DrawTurns(*window);
        QCOMPARE(window->FullRenders(), redrawsAll ? 2 : 1);
        auto full = Open(false);
        QCOMPARE(Signature(*window->rveHistory->Document()), Signature(*full->rveHistory->Document()));
    }

    void messagesAreDrawnAsStored() {
        File(1, QStringLiteral("Привет, см. www.example.com"), false);
        File(2, QStringLiteral("  раз\nдва\r\n\nтри  "), true);
        File(3, QString(), false);
        vera->Messages.HistoryCount = 3;
        auto window = Open();
        const TRVDocument& doc = *window->rveHistory->Document();
        // Paragraph by paragraph: its style, then each item as "style:text" ("icon N" for a bullet).
        QStringList paragraphs;
        for (const TRVItem& item : doc.Items()) {
            const QString shown =
                item.Kind == TRVItemKind::Bullet
                    ? QStringLiteral("icon %1").arg(doc.BulletIndex(item))
                    : QStringLiteral("%1:%2").arg(item.Style).arg(item.Text.section(u'(', 0, 0));
            if (item.ParagraphStart)
                paragraphs << QStringLiteral("P%1 ").arg(item.Para) + shown;
            else
                paragraphs.last() += u'+' + shown;
        }
        // Headers: icon 0 and the contact's name in style 5 for incoming, icon 1 and the own name
        // in style 4 for outgoing; the first in a plain paragraph, the others in "Message Head".
        // Bodies: a paragraph per line feed, even for an empty text.
        const int link = LinkStyleProvider(window->rveHistory->Style())(MainMessageText, true);
        QCOMPARE(paragraphs, (QStringList{
                                 QStringLiteral("P0 icon 0+5: \u2068Вера Друг\u2069 "),
                                 QStringLiteral("P0 3:Привет, см. +%1:www.example.com").arg(link),
                                 QStringLiteral("P2 icon 1+4: \u2068Я\u2069 "),
                                 QStringLiteral("P0 3:раз"),
                                 QStringLiteral("P0 3:два "),
                                 QStringLiteral("P0 3:"),
                                 QStringLiteral("P0 3:три"),
                                 QStringLiteral("P2 icon 0+5: \u2068Вера Друг\u2069 "),
                                 QStringLiteral("P0 3:"),
                             }));
        bool tagged = false;
        for (const TRVItem& item : doc.Items())
            tagged = tagged || (item.Style == link && item.Tag == QStringLiteral("www.example.com"));
        QVERIFY(tagged);
        QCOMPARE(TfrmHistory::StatusIcon(0).size(), QSize(16, 16));
        QVERIFY(TfrmHistory::StatusIcon(0) != TfrmHistory::StatusIcon(1));
        QVERIFY(TfrmHistory::StatusIcon(1).hasAlphaChannel());
    }

    // --- search

    void search_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<bool>("wholeWord");
        QTest::addColumn<bool>("down");
        QTest::addColumn<int>(
            "afterMinute"); // the search starts with this message's body selected (-1: no selection)
        QTest::addColumn<int>("foundMinute"); // -1: nothing found
        QTest::newRow("down from the top") << QStringLiteral("привет") << false << false << true << -1 << 1;
        QTest::newRow("down after a hit") << QStringLiteral("привет") << false << false << true << 1 << 2;
        QTest::newRow("match case") << QStringLiteral("привет") << true << false << true << -1 << 2;
        QTest::newRow("whole word skips a longer word")
            << QStringLiteral("Привет") << false << true << true << 2 << 4;
        QTest::newRow("up from the bottom") << QStringLiteral("привет") << false << false << false << -1 << 4;
        QTest::newRow("up from a hit") << QStringLiteral("привет") << false << false << false << 4 << 3;
        QTest::newRow("no hit") << QStringLiteral("пока") << false << false << true << 2 << -1;
        QTest::newRow("no hit upwards") << QStringLiteral("Привет") << true << false << false << 1 << -1;
    }
    void search() {
        QFETCH(QString, text);
        QFETCH(bool, matchCase);
        QFETCH(bool, wholeWord);
        QFETCH(bool, down);
        QFETCH(int, afterMinute);
        QFETCH(int, foundMinute);
        const QStringList bodies{QStringLiteral("Привет всем"), QStringLiteral("и тебе привет"),
                                 QStringLiteral("Приветствие"), QStringLiteral("снова привет")};
        for (int i = 0; i < bodies.size(); ++i)
            File(i + 1, bodies[i], i % 2 == 1);
        vera->Messages.HistoryCount = 4;
        auto window = Open();
        TRichView* view = window->rveHistory;
        // Selects the hit of the search text inside a message's body.
        const auto hitIn = [&](int minute) {
            QTextCursor c(view->document());
            const QString plain = view->document()->toPlainText();
            const qsizetype body = plain.indexOf(bodies[minute - 1]);
            const qsizetype at = bodies[minute - 1].indexOf(text, 0, Qt::CaseInsensitive);
            c.setPosition(int(body + at));
            c.setPosition(int(body + at + text.size()), QTextCursor::KeepAnchor);
            return c;
        };
        if (afterMinute > 0)
            view->setTextCursor(hitIn(afterMinute));
        const QTextCursor before = view->textCursor();
        window->fd->SetFindText(text);
        window->fd->cbMatchCase->setChecked(matchCase);
        window->fd->cbWholeWord->setChecked(wholeWord);
        (down ? window->fd->rbDown : window->fd->rbUp)->setChecked(true);
        QTest::mouseClick(window->fd->btnFindNext, Qt::LeftButton);
        const QTextCursor after = view->textCursor();
        if (foundMinute < 0) {
            QCOMPARE(notes, QStringList{QStringLiteral("Ничего не найдено")});
            QCOMPARE(after.selectionStart(), before.selectionStart());
            QCOMPARE(after.selectionEnd(), before.selectionEnd());
            return;
        }
        QCOMPARE(notes, QStringList{});
        const QTextCursor expected = hitIn(foundMinute);
        QCOMPARE(after.selectionStart(), expected.selectionStart());
        QCOMPARE(after.selectionEnd(), expected.selectionEnd());
    }

    void searchOpensWithTheSelectionsFirstLine() {
        File(1, QStringLiteral("первая строка\nвторая"), false);
        vera->Messages.HistoryCount = 1;
        auto window = Open();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Nothing selected: the dialog opens empty, with every option off.
        QTest::keyClick(window->rveHistory, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(window->fd->isVisible());
        QCOMPARE(window->fd->FindText(), QString());
        QVERIFY(!window->fd->MatchCase() && !window->fd->WholeWord() && !window->fd->Down());
        window->fd->hide();
        // A selection over two paragraphs gives its text up to the line end.
        QTextCursor c(window->rveHistory->document());
        const int start =
            int(window->rveHistory->document()->toPlainText().indexOf(QStringLiteral("строка")));
        c.setPosition(start);
        c.setPosition(start + 12, QTextCursor::KeepAnchor);
        window->rveHistory->setTextCursor(c);
        QTest::mouseClick(window->btnSearch, Qt::LeftButton);
        QVERIFY(window->fd->isVisible());
        QCOMPARE(window->fd->FindText(), QStringLiteral("строка"));
        // Enter in the text box searches.
        window->fd->rbDown->setChecked(true);
        window->rveHistory->MoveCaret(0);
        QTest::keyClick(window->fd->edtFind, Qt::Key_Return);
        QCOMPARE(window->rveHistory->textCursor().selectedText(), QStringLiteral("строка"));
    }

    void everyControlIsNamed() {
        auto window = Open();
        TfrmNewsHistory statuses(vera, f->control.get(), style.get(), {});
        QList<QWidget*> widgets = window->findChildren<QWidget*>();
        widgets << window->fd->findChildren<QWidget*>() << statuses.findChildren<QWidget*>();
        for (QWidget* w : widgets) {
            if (!qobject_cast<QAbstractButton*>(w) && !qobject_cast<QLineEdit*>(w) &&
                !qobject_cast<TRichView*>(w))
                continue;
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            QVERIFY2(a && !a->text(QAccessible::Name).isEmpty(), qPrintable(w->objectName()));
        }
        QCOMPARE(window->btnSearch->size(), QSize(99, 17));
    }

    // Esc closes both history windows, wherever the focus is in them.
    void escapeCloses_data() {
        QTest::addColumn<bool>("statuses");
        QTest::addColumn<bool>("onButton");
        QTest::newRow("message history, in the view") << false << false;
        QTest::newRow("message history, on the search button") << false << true;
        QTest::newRow("status history") << true << false;
    }
    void escapeCloses() {
        QFETCH(bool, statuses);
        QFETCH(bool, onButton);
        std::unique_ptr<QWidget> window;
        QWidget* focus = nullptr;
        if (statuses) {
            auto news = std::make_unique<TfrmNewsHistory>(vera, f->control.get(), style.get(),
                                                          TStatusHistoryRequest{});
            news->setAttribute(Qt::WA_DeleteOnClose, false);
            focus = news->rveNews;
            window = std::move(news);
        } else {
            auto history = Open();
            focus = onButton ? static_cast<QWidget*>(history->btnSearch) : history->rveHistory;
            window = std::move(history);
        }
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_Escape);
        QVERIFY(!window->isVisible());
    }

    // --- status history

    void statusHistory_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("shown"); // newest first
        const QByteArray entries = R"({"text":"Дома","created":1700000100},{"text":"","created":1700000200},)"
                                   R"({"text":"Кино &amp; пицца","created":1700000300})";
        QTest::newRow("leading count dropped, empty text skipped")
            << QByteArray(R"({"response":[3,)" + entries + "]}")
            << QStringList{QStringLiteral("Кино & пицца"), QStringLiteral("Дома"), QStringLiteral("Уже был")};
        QTest::newRow("without a count")
            << QByteArray(R"({"response":[)" + entries + "]}")
            << QStringList{QStringLiteral("Кино & пицца"), QStringLiteral("Дома"), QStringLiteral("Уже был")};
        QTest::newRow("a status already held is not filed twice")
            << QByteArray(R"({"response":[2,{"text":"Другой текст","created":1600000000},)"
                          R"({"text":"Новый","created":1700000400}]})")
            << QStringList{QStringLiteral("Новый"), QStringLiteral("Уже был")};
        QTest::newRow("an error answer adds nothing")
            << QByteArray(R"({"error":{"error_code":113}})") << QStringList{QStringLiteral("Уже был")};
        QTest::newRow("not json") << QByteArray("<html>") << QStringList{QStringLiteral("Уже был")};
        QTest::newRow("a count only")
            << QByteArray(R"({"response":[0]})") << QStringList{QStringLiteral("Уже был")};
    }
    void statusHistory() {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, shown);
        f->control->AddStatusIfNew(VeraId, QStringLiteral("Уже был"), 1600000000);
        QList<qint32> asked;
        std::function<void(const QByteArray&)> answer;
        TfrmNewsHistory window(vera, f->control.get(), style.get(),
                               [&](qint32 uid, std::function<void(const QByteArray&)> a) {
                                   asked << uid;
                                   answer = std::move(a);
                               });
        QCOMPARE(window.windowTitle(), QStringLiteral("История статусов | \u2068Вера Друг\u2069"));
        QCOMPARE(QAccessible::queryAccessibleInterface(&window)->text(QAccessible::Name),
                 QStringLiteral("История статусов | Вера Друг"));
        QCOMPARE(asked, QList<qint32>{VeraId});
        const TRVDocument& doc = *window.rveNews->Document();
        QCOMPARE(doc.toPlainText(), QStringLiteral("Идет загрузка"));
        QCOMPARE(doc.Items().front().Para, int(MainCentered));
        QVERIFY(!window.rveNews->textCursor().hasSelection());

        answer(body);
        QVERIFY(!window.rveNews->textCursor().hasSelection());
        QCOMPARE(vera->Statuses.Count(), shown.size());
        QCOMPARE(f->control->AllStatuses.Count(), shown.size());
        // Each status: its text, its age in grey, a grey line; newest first.
        QStringList expected;
        for (const QString& text : shown) {
            const TStatus* s = nullptr;
            for (int i = 0; i < vera->Statuses.Count(); ++i)
                if (vera->Statuses.At(i)->Text == text)
                    s = vera->Statuses.At(i);
            QVERIFY(s);
            expected << QStringLiteral("0:%1").arg(text)
                     << QStringLiteral("2:%1").arg(RelativeTimeText(LocalTimeOf(s->Time())))
                     << QStringLiteral("line");
        }
        QStringList items;
        for (const TRVItem& item : doc.Items()) {
            if (item.Kind == TRVItemKind::Break)
                items << QStringLiteral("line");
            else if (item.ParagraphStart)
                items << QStringLiteral("%1:%2").arg(item.Style).arg(item.Text);
        }
        QCOMPARE(items, expected);
    }

    void lateStatusAnswerIsDropped() {
        std::function<void(const QByteArray&)> answer;
        QPointer<TfrmNewsHistory> window = new TfrmNewsHistory(
            vera, f->control.get(), style.get(),
            [&](qint32, std::function<void(const QByteArray&)> a) { answer = std::move(a); });
        window->show();
        QVERIFY(window->close());
        QTRY_VERIFY(window.isNull());
        answer(R"({"response":[1,{"text":"Поздно","created":1700000000}]})");
        QCOMPARE(vera->Statuses.Count(), 0);
    }
};

QTEST_MAIN(TestHistory)
#include "tst_history.moc"
