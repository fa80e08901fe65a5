// The history search window over a real archive fed by the controller: typing shows the hits
// newest first with the matched words marked, one conversation or all, the texts shown for no
// query, no hit and no archive, stale answers dropped, the keys, and opening a hit in the
// contact's message history window (selected once its page is there). Also the history
// window's offline reading from the archive.
#include "ChatFixture.h"

#include "archive/uArchiveRecorder.h"
#include "archive/uMessageArchive.h"
#include "conversations/fArchiveSearch.h"
#include "conversations/fHistory.h"
#include "conversations/uArchiveHits.h"
#include "conversations/uPickerList.h"
#include "platform/richtext/uRichView.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QtTest>

namespace {
constexpr qint32 Own = 1;
constexpr qint32 VeraId = 3;
constexpr qint32 IvanId = 4;
constexpr TTimeStamp Base = 1700000000;
constexpr int Wait = 10000;

QStringList Texts(const QList<TArchiveHit>& hits) {
    QStringList out;
    for (const TArchiveHit& h : hits)
        out << h.Message.Text;
    return out;
}

// The marked parts of each hit's text.
QStringList Marked(const QList<TArchiveHit>& hits) {
    QStringList out;
    for (const TArchiveHit& h : hits) {
        QStringList words;
        for (const auto& [start, length] : h.Marks)
            words << h.Message.Text.mid(start, length);
        out << words.join(u'|');
    }
    return out;
}
} // namespace

class TestHistorySearch : public QObject {
    Q_OBJECT
    std::unique_ptr<TChatFixture> f;
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<TMessageArchive> archive;
    std::unique_ptr<TArchiveRecorder> recorder;
    TUser* vera = nullptr;
    TUser* ivan = nullptr;

    // A message as the service client files it (history, long poll), minute m of the day.
    TMessage* File(TUser* contact, int minute, const QString& text, bool outgoing) {
        auto m = std::make_unique<TMessage>(Base + minute * 60, text, contact->ID());
        m->SetMessageID(100 + minute);
        m->SetOutbox(outgoing);
        TMessage* filed = m.get();
        f->control.control->AddMessageTo(std::move(m), contact);
        return filed;
    }
    // Waits until the archive answers a query with the given number of hits.
    bool Archived(const QString& query, int count) {
        QList<TArchiveHit> last;
        int wanted = -1;
        auto connection = connect(archive.get(), &TMessageArchive::Found, this,
                                  [&](int ticket, const QList<TArchiveHit>& hits) {
                                      if (ticket == wanted)
                                          last = hits;
                                  });
        QElapsedTimer clock;
        clock.start();
        bool ok = false;
        while (!ok && clock.elapsed() < Wait) {
            last.clear();
            wanted = archive->Search(query);
            QTest::qWait(50);
            ok = last.size() == count;
        }
        disconnect(connection);
        return ok;
    }
    std::unique_ptr<TfrmArchiveSearch> Window() {
        auto window = std::make_unique<TfrmArchiveSearch>([this] { return archive.get(); });
        window->TypingPauseMs = 20;
        return window;
    }

private slots:
    void init() {
        f = std::make_unique<TChatFixture>();
        folder = std::make_unique<QTemporaryDir>();
        archive = std::make_unique<TMessageArchive>(folder->path(), Own);
        recorder = std::make_unique<TArchiveRecorder>(*f->control.control, *archive);
        f->services.archive = archive.get();
        vera = f->Friend(VeraId, QStringLiteral("Вера Друг"));
        ivan = f->Friend(IvanId, QStringLiteral("Иван Петров"));
        File(vera, 1, QStringLiteral("Поедем на дачу в субботу?"), false);
        File(vera, 2, QStringLiteral("На даче уже тепло"), true);
        File(vera, 3, QStringLiteral("Дача — это надолго\nа баня потом"), false);
        File(ivan, 4, QStringLiteral("ДАЧНЫЙ сезон открыт, <b>приезжай</b> & звони"), false);
        File(ivan, 5, QStringLiteral("Купила билеты в кино"), true);
        QVERIFY(Archived(QStringLiteral("дач"), 4));
    }
    void cleanup() {
        recorder.reset();
        f->services.archive = nullptr;
        archive.reset();
        folder.reset();
        f.reset();
    }

    // Typing asks the archive after a short pause; the hits come newest first, each with its
    // matched words marked; the texts without a hit, without a query and without an archive.
    void typingShowsHits_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("marked");
        QTest::addColumn<QString>("info");
        QTest::newRow("prefix, any case, newest first")
            << QStringLiteral("дач")
            << QStringList{QStringLiteral("ДАЧНЫЙ сезон открыт, <b>приезжай</b> & звони"),
                           QStringLiteral("Дача — это надолго\nа баня потом"), QStringLiteral("На даче уже тепло"),
                           QStringLiteral("Поедем на дачу в субботу?")}
            << QStringList{QStringLiteral("ДАЧНЫЙ"), QStringLiteral("Дача"), QStringLiteral("даче"),
                           QStringLiteral("дачу")}
            << QString();
        QTest::newRow("two words") << QStringLiteral("билеты кино")
                                   << QStringList{QStringLiteral("Купила билеты в кино")}
                                   << QStringList{QStringLiteral("билеты|кино")} << QString();
        QTest::newRow("no hit") << QStringLiteral("жираф") << QStringList() << QStringList()
                                << TfrmArchiveSearch::NoHitText();
        QTest::newRow("blank query") << QStringLiteral("   ") << QStringList() << QStringList()
                                     << TfrmArchiveSearch::NoQueryText();
    }
    void typingShowsHits() {
        QFETCH(QString, typed);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, marked);
        QFETCH(QString, info);
        auto window = Window();
        window->ShowAndFocus();
        QCOMPARE(window->windowTitle(), QStringLiteral("Поиск по истории"));
        QCOMPARE(window->InfoText(), TfrmArchiveSearch::NoQueryText());
        TypeText(window->edtQuery, typed);
        // Nothing is asked while the user types.
        QCOMPARE(window->PendingTicket(), -1);
        QTRY_VERIFY_WITH_TIMEOUT(window->PendingTicket() == -1 && window->InfoText() != TfrmArchiveSearch::SearchingText() &&
                                     window->InfoText() == info,
                                 Wait);
        QTRY_COMPARE_WITH_TIMEOUT(Texts(window->Hits()), texts, Wait);
        QCOMPARE(Marked(window->Hits()), marked);
        QCOMPARE(window->vHits->model()->rowCount(), texts.size());
        QCOMPARE(window->pgResults->currentWidget() == window->vHits, !texts.isEmpty());
        if (!texts.isEmpty()) {
            // A screen reader reads the contact, the time and the text of a row.
            const QString row = window->vHits->model()->index(0, 0).data().toString();
            QVERIFY2(row.startsWith(QStringLiteral("Иван Петров, (")), qPrintable(row));
            QVERIFY2(row.endsWith(QString(texts.first()).replace(u'\n', u' ')), qPrintable(row));
        }
    }

    // "Поиск в переписке": one contact's conversation until the box is unchecked.
    void oneConversation() {
        auto window = Window();
        window->SetContact(VeraId);
        window->ShowAndFocus();
        QVERIFY(window->chkThisConversation->isVisible());
        QCOMPARE(window->chkThisConversation->text(), QStringLiteral("Только переписка: Вера Друг"));
        QCOMPARE(window->ContactFilter(), VeraId);
        TypeText(window->edtQuery, QStringLiteral("дач"));
        QTRY_COMPARE_WITH_TIMEOUT(window->Hits().size(), 3, Wait);
        for (const TArchiveHit& h : window->Hits())
            QCOMPARE(h.Message.ContactID, VeraId);
        window->chkThisConversation->setFocus();
        QTest::keyClick(window->chkThisConversation, Qt::Key_Space);
        QCOMPARE(window->ContactFilter(), -1);
        QTRY_COMPARE_WITH_TIMEOUT(window->Hits().size(), 4, Wait);
        window->SetContact(0);
        QVERIFY(window->chkThisConversation->isHidden());
        QCOMPARE(window->ContactFilter(), -1);
    }

    // An answer to a query that is no longer the newest is dropped, as is one from an archive
    // the window no longer uses (tickets count per archive).
    void staleAnswersDropped() {
        auto window = Window();
        window->edtQuery->setText(QStringLiteral("кино"));
        window->Search();
        const int stale = window->PendingTicket();
        QVERIFY(stale >= 0);
        window->edtQuery->setText(QStringLiteral("дач"));
        window->Search();
        const int fresh = window->PendingTicket();
        QVERIFY(fresh != stale);
        TArchiveHit bogus;
        bogus.Message.ContactID = IvanId;
        bogus.Message.Text = QStringLiteral("ответ на старый запрос");
        emit archive->Found(stale, {bogus});
        QCOMPARE(window->Hits().size(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(window->Hits().size(), 4, Wait);
        emit archive->Found(stale, {bogus});
        QCOMPARE(window->Hits().size(), 4);

        QTemporaryDir otherFolder;
        TMessageArchive other(otherFolder.path(), Own + 1);
        window->edtQuery->setText(QStringLiteral("кино"));
        window->Search();
        const int asked = window->PendingTicket();
        emit other.Found(asked, {bogus});
        QVERIFY(!Texts(window->Hits()).contains(bogus.Message.Text));
        QTRY_COMPARE_WITH_TIMEOUT(Texts(window->Hits()), QStringList{QStringLiteral("Купила билеты в кино")}, Wait);
    }

    void noArchive() {
        TfrmArchiveSearch window([] { return nullptr; });
        window.edtQuery->setText(QStringLiteral("дач"));
        window.Search();
        QCOMPARE(window.InfoText(), TfrmArchiveSearch::EmptyArchiveText());
        QCOMPARE(window.PendingTicket(), -1);
    }

    // Under the results: whether the conversations searched (all, or the one of the check box)
    // are held whole, as the archive's filling knows it, and its progress while it runs.
    void coverageLine_data() {
        QTest::addColumn<int>("contact");   // SetContact (0: every conversation)
        QTest::addColumn<bool>("narrowed"); // the check box "Только переписка"
        QTest::addColumn<QString>("progress");
        QTest::addColumn<QString>("coverage");
        const QString partial = TfrmArchiveSearch::PartialHistoryText(3);
        QTest::newRow("all, three loading") << 0 << false << "История: загружено 2 из 5 бесед" << partial;
        QTest::newRow("one loading") << int(VeraId) << true << "История: загружено 2 из 5 бесед"
                                     << TfrmArchiveSearch::PartialHistoryText(1);
        QTest::newRow("one held whole") << int(IvanId) << true << "История: загружено 2 из 5 бесед"
                                        << TfrmArchiveSearch::WholeHistoryText();
        QTest::newRow("widened again")
            << int(IvanId) << false << "История: загружено 2 из 5 бесед" << partial;
        QTest::newRow("done") << 0 << false << "" << TfrmArchiveSearch::WholeHistoryText();
        QTest::newRow("not known") << 0 << false << ""
                                   << "";
    }
    void coverageLine() {
        QFETCH(int, contact);
        QFETCH(bool, narrowed);
        QFETCH(QString, progress);
        QFETCH(QString, coverage);
        auto window = Window();
        window->show();
        const bool done = progress.isEmpty();
        const bool known = !coverage.isEmpty();
        window->SetCoverage(progress, [&](qint32 c) {
            if (!known)
                return -1;
            if (c == -1)
                return done ? 0 : 3;
            return c == VeraId ? 1 : 0;
        });
        window->SetContact(contact);
        if (contact > 0)
            window->chkThisConversation->setChecked(narrowed);
        QCOMPARE(window->CoverageText(), coverage);
        QCOMPARE(window->lblCoverage->isVisible(), !coverage.isEmpty());
        QCOMPARE(window->ProgressText(), progress);
        QCOMPARE(window->lblProgress->isVisible(), !progress.isEmpty());
        if (!coverage.isEmpty()) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(window->lblCoverage);
            QCOMPARE(a->text(QAccessible::Name), coverage);
        }
        // Gone with the filling.
        window->SetCoverage(QString(), nullptr);
        QVERIFY(!window->lblCoverage->isVisible());
        QVERIFY(!window->lblProgress->isVisible());
    }

    // Enter in the query box opens the selected (first) hit, Down moves into the list, Enter
    // there opens the current row, so does a double click; Up on the first row goes back to
    // the query box; Escape closes.
    void keysAndDoubleClick() {
        auto window = Window();
        QList<TArchivedMessage> opened;
        window->OnOpenHit = [&](const TArchivedMessage& m) { opened << m; };
        window->ShowAndFocus();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        TypeText(window->edtQuery, QStringLiteral("дач"));
        QTest::keyClick(window->edtQuery, Qt::Key_Return); // right after typing: searches now
        QTRY_COMPARE_WITH_TIMEOUT(window->Hits().size(), 4, Wait);
        QVERIFY(opened.isEmpty());
        QTest::keyClick(window->edtQuery, Qt::Key_Return);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.last().ContactID, IvanId);
        QTest::keyClick(window->edtQuery, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), window->vHits);
        QTest::keyClick(window->vHits, Qt::Key_Down);
        QTest::keyClick(window->vHits, Qt::Key_Return);
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened.last().Text, QStringLiteral("Дача — это надолго\nа баня потом"));
        QCOMPARE(opened.last().ContactID, VeraId);
        const QRect third = window->vHits->visualRect(window->vHits->model()->index(2, 0));
        // A mouse's double click: a click, then the second press that makes it a double click.
        QTest::mouseClick(window->vHits->viewport(), Qt::LeftButton, {}, third.center());
        QTest::mouseDClick(window->vHits->viewport(), Qt::LeftButton, {}, third.center());
        QCOMPARE(opened.size(), 3);
        QCOMPARE(opened.last().Text, QStringLiteral("На даче уже тепло"));
        QVERIFY(opened.last().Outbox);
        window->vHits->setCurrentIndex(window->vHits->model()->index(0, 0));
        QTest::keyClick(window->vHits, Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), window->edtQuery);
        QTest::keyClick(window->edtQuery, Qt::Key_Escape);
        QVERIFY(!window->isVisible());
    }

    void accessibleNames() {
        auto window = Window();
        window->SetContact(VeraId);
        window->show();
        for (QWidget* w : std::initializer_list<QWidget*>{window->edtQuery, window->chkThisConversation,
                                                          window->vHits, window->lblInfo}) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            QVERIFY(a);
            QVERIFY2(!a->text(QAccessible::Name).isEmpty(), qPrintable(w->objectName()));
        }
    }

    // Opening a hit shows the contact's message history window with the message selected:
    // at once when it is drawn, else once the page that holds it has come.
    void openSelectsTheMessageInHistory() {
        f->services.messageHistory = [this](TUser* c) -> QWidget* {
            return new TfrmHistory(c, &f->services.style, [] { return QStringLiteral("Я"); });
        };
        UserHooks().HistoryLoaded = [](TUser* c) { RefreshMessageHistory(c); };
        // The service knows one more message than the program holds: the window asks for it.
        int asked = 0;
        UserHooks().HistoryRequest = [&](TUser*, int, int, int) -> THistoryRequestId { return ++asked; };
        vera->Messages.HistoryCount = vera->Messages.Count() + 1;

        TArchivedMessage held;
        held.ContactID = VeraId;
        held.Time = Base + 2 * 60;
        held.Text = QStringLiteral("На даче уже тепло");
        held.Outbox = true;
        QVERIFY(TfrmArchiveSearch::OpenInHistory(held));
        QPointer<TfrmHistory> history = qobject_cast<TfrmHistory*>(f->Data(vera)->MessageHistory());
        QVERIFY(history);
        QVERIFY(history->isVisible());
        QCOMPARE(history->rveHistory->textCursor().selectedText(), held.Text);
        QVERIFY(!history->SelectionPending());

        // A message older than those held: selected once its page arrived and is drawn.
        TArchivedMessage older;
        older.ContactID = VeraId;
        older.Time = Base - 600;
        older.Text = QStringLiteral("Старое: первая строка\nвторая строка");
        QVERIFY(TfrmArchiveSearch::OpenInHistory(older));
        QCOMPARE(f->Data(vera)->MessageHistory(), history.data());
        QVERIFY(history->SelectionPending());
        QVERIFY(asked > 0);
        vera->HistoryReplyArrived(vera->HistoryRequest, [&] {
            auto m = std::make_unique<TMessage>(older.Time, older.Text, VeraId);
            m->SetMessageID(50);
            f->control.control->AddMessageTo(std::move(m), vera);
        });
        // Drawn, and selected, in the next turns of the event loop.
        QTRY_VERIFY(!history->SelectionPending());
        QCOMPARE(history->rveHistory->textCursor().selectedText(),
                 QStringLiteral("Старое: первая строка\u2029вторая строка"));

        // A contact nobody knows opens nothing.
        TArchivedMessage stranger = held;
        stranger.ContactID = 999;
        QVERIFY(!TfrmArchiveSearch::OpenInHistory(stranger));
        UserHooks().HistoryRequest = nullptr;
        UserHooks().HistoryLoaded = nullptr;
        delete history.data();
    }

    // Offline, the history window draws what the archive kept of the conversation, and says so;
    // once connected again the next page draws the live conversation.
    void historyReadsTheArchiveOffline() {
        // The program has let go of the conversation (a restart without a connection).
        vera->Messages.Clear();
        f->services.online = false;
        THistoryRequestId nextRequest = 1;
        UserHooks().HistoryRequest = [&](TUser*, int, int, int) { return nextRequest++; };
        f->services.messageHistory = [this](TUser* c) -> QWidget* {
            auto* window = new TfrmHistory(c, &f->services.style, [] { return QStringLiteral("Я"); });
            window->ArchiveSource = [this] { return f->services.Archive(); };
            window->Online = [this] { return f->services.Online(); };
            window->ReadArchiveIfOffline();
            return window;
        };
        UserHooks().HistoryLoaded = [](TUser* c) { RefreshMessageHistory(c); };
        f->Data(vera)->ShowMessageHistory();
        QPointer<TfrmHistory> history = qobject_cast<TfrmHistory*>(f->Data(vera)->MessageHistory());
        QVERIFY(history);
        QTRY_COMPARE_WITH_TIMEOUT(history->Label1->text(), QStringLiteral("Загружено из архива: 3 сообщений"), Wait);
        QVERIFY(history->ShowsArchive());
        const QString shown = history->rveHistory->Document()->toPlainText();
        const int first = int(shown.indexOf(QStringLiteral("Поедем на дачу в субботу?")));
        const int second = int(shown.indexOf(QStringLiteral("На даче уже тепло")));
        const int third = int(shown.indexOf(QStringLiteral("Дача — это надолго")));
        QVERIFY(first >= 0 && first < second && second < third);
        QVERIFY(shown.contains(QStringLiteral(" \u2068Я\u2069 (")));
        QVERIFY(shown.contains(QStringLiteral(" \u2068Вера Друг\u2069 (")));
        // A search hit is found among the archived messages too.
        history->SelectMessage(Base + 3 * 60, QStringLiteral("Дача — это надолго\nа баня потом"), false);
        QCOMPARE(history->rveHistory->textCursor().selectedText(), QStringLiteral("Дача — это надолго\u2029а баня потом"));
        // A failed page while offline leaves the archive's messages drawn.
        history->RenderHistory();
        QVERIFY(history->ShowsArchive());

        // Connected again: a page of the service's history replaces them.
        f->services.online = true;
        vera->HistoryReplyArrived(vera->HistoryRequest, [&] {
            vera->Messages.HistoryCount = 1;
            File(vera, 7, QStringLiteral("Свежее с сервиса"), false);
        });
        QVERIFY(!history->ShowsArchive());
        QCOMPARE(history->Label1->text(), QStringLiteral("Загружено 1 сообщений"));
        QVERIFY(history->rveHistory->Document()->toPlainText().contains(QStringLiteral("Свежее с сервиса")));
        QVERIFY(!history->rveHistory->Document()->toPlainText().contains(QStringLiteral("Поедем на дачу")));
        UserHooks().HistoryLoaded = nullptr;
        UserHooks().HistoryRequest = nullptr;
        delete history.data();
    }

    // A window opened offline whose request failed asks again once the program is connected,
    // and the archive's messages give way.
    void historyAsksAgainWhenConnected() {
        vera->Messages.Clear();
        f->services.online = false;
        int asked = 0;
        UserHooks().HistoryRequest = [&](TUser*, int, int, int) -> THistoryRequestId { return ++asked; };
        UserHooks().HistoryLoaded = [](TUser* c) { RefreshMessageHistory(c); };
        TfrmHistory window(vera, &f->services.style, [] { return QStringLiteral("Я"); });
        window.ArchiveSource = [this] { return archive.get(); };
        window.Online = [this] { return f->services.Online(); };
        window.ReadArchiveIfOffline();
        QTRY_VERIFY_WITH_TIMEOUT(window.ShowsArchive(), Wait);
        QCOMPARE(asked, 1);
        vera->HistoryReplyArrived(vera->HistoryRequest, {}); // failed: no connection
        window.RenderHistory();
        QCOMPARE(asked, 1);
        QVERIFY(window.ShowsArchive());

        f->services.online = true;
        window.Reconnected();
        QCOMPARE(asked, 2);
        QVERIFY(!window.ShowsArchive());
        QCOMPARE(window.Label1->text(), QStringLiteral("Идет загрузка сообщений"));
        UserHooks().HistoryLoaded = nullptr;
        UserHooks().HistoryRequest = nullptr;
    }

    // Online, the window never asks the archive.
    void historyOnlineIgnoresTheArchive() {
        TfrmHistory window(vera, &f->services.style, [] { return QStringLiteral("Я"); });
        int asked = 0;
        window.ArchiveSource = [&] {
            ++asked;
            return archive.get();
        };
        window.Online = [] { return true; };
        window.ReadArchiveIfOffline();
        QCOMPARE(asked, 0);
        QVERIFY(!window.ShowsArchive());
    }

    // What a row shows of a long text: from a little before the first match, line breaks as
    // spaces, marks moved along, bad marks dropped and overlapping ones merged.
    void snippets_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("marks"); // start, length pairs
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("marked");
        const QString longText = QStringLiteral("Сначала было очень много слов про разное и всякое, а потом дача");
        QTest::newRow("match near the start") << QStringLiteral("дача и баня") << QList<int>{0, 4}
                                              << QStringLiteral("дача и баня") << QStringList{QStringLiteral("дача")};
        QTest::newRow("match far in: cut at a word")
            << longText << QList<int>{int(longText.indexOf(QStringLiteral("дача"))), 4}
            << QStringLiteral("…и всякое, а потом дача") << QStringList{QStringLiteral("дача")};
        QTest::newRow("line breaks become spaces") << QStringLiteral("  раз\nдва\r\nдача") << QList<int>{11, 4}
                                                   << QStringLiteral("раз два  дача") << QStringList{QStringLiteral("дача")};
        QTest::newRow("bad marks dropped, overlaps merged")
            << QStringLiteral("абв где") << QList<int>{-1, 2, 4, 10, 0, 2, 1, 2, 5, 0}
            << QStringLiteral("абв где") << QStringList{QStringLiteral("абв")};
    }
    void snippets() {
        QFETCH(QString, text);
        QFETCH(QList<int>, marks);
        QFETCH(QString, shown);
        QFETCH(QStringList, marked);
        QList<std::pair<int, int>> pairs;
        for (int i = 0; i + 1 < marks.size(); i += 2)
            pairs.append({marks[i], marks[i + 1]});
        const THitSnippet snippet = MakeHitSnippet(text, pairs, 20);
        QCOMPARE(snippet.Text, shown);
        QStringList words;
        for (const auto& [start, length] : snippet.Marks)
            words << snippet.Text.mid(start, length);
        QCOMPARE(words, marked);
    }

    // Hundreds of hits: every row is painted by the delegate at its fixed height.
    void manyHitsPaint() {
        auto window = Window();
        QList<TArchiveHit> hits;
        for (int i = 0; i < 500; ++i) {
            TArchiveHit h;
            h.Message.ContactID = i % 2 ? VeraId : IvanId;
            h.Message.Time = Base + i;
            h.Message.Text = QStringLiteral("Сообщение номер %1 про дачу").arg(i);
            h.Marks = {{int(h.Message.Text.indexOf(QStringLiteral("дачу"))), 4}};
            hits << h;
        }
        window->edtQuery->setText(QStringLiteral("дачу"));
        window->Search();
        emit archive->Found(window->PendingTicket(), hits);
        QCOMPARE(window->Hits().size(), 500);
        QCOMPARE(window->Hits().first().Message.Time, Base + 499);
        QCOMPARE(window->vHits->sizeHintForRow(0), TArchiveHitDelegate::RowHeight);
        window->resize(440, 420);
        window->show();
        const QImage shot = window->grab().toImage();
        QVERIFY(!shot.isNull());
        // The marked word's highlight is painted.
        bool highlighted = false;
        for (int y = 0; y < shot.height() && !highlighted; ++y)
            for (int x = 0; x < shot.width() && !highlighted; ++x)
                highlighted = shot.pixelColor(x, y) == TArchiveHitDelegate::MarkColor();
        QVERIFY(highlighted);
    }
};

QTEST_MAIN(TestHistorySearch)
#include "tst_history_search.moc"
