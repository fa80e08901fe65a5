// The local archive in the running program, signed in to the local service over real HTTP:
// what the program receives, sends and pages through in a long history lands in the archive;
// Ctrl+Shift+F finds a word from the oldest page, and Enter on the hit opens the contact's
// history with that message selected. Started again without a connection, the program reads
// the conversation from the archive and the search still finds it; once the service is back,
// the open history window loads the conversation from it.
#include "ChatFixture.h"

#include "app/uArchiveHost.h"
#include "archive/uMessageArchive.h"
#include "conversations/fArchiveSearch.h"
#include "conversations/fHistory.h"
#include "conversations/uChatsHost.h"
#include "conversations/uPickerList.h"
#include "core/uEndpoints.h"
#include "core/uPaths.h"
#include "mainwindow/uMain.h"
#include "platform/richtext/uRichView.h"
#include "platform/tree/uTreeView.h"
#include "ProcessLists.h"
#include "service/ApiCore.h"
#include "ServiceSession.h"
#include "settings/uOptions.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QtTest>

namespace {
const QString alice = QStringLiteral("alice@taq.local");
constexpr int Wait = 60000;
constexpr qint32 AliceId = 1;
constexpr qint32 VeraId = 3;
// tests/conversations/archive-world.json: two old messages, a recent one and 640 between.
constexpr int Stored = 643;
const QString OldMine = QStringLiteral("Смотри, какая черепаха живёт у нас на даче!");
const QString OldHers = QStringLiteral("Черепахи любят одуванчики");

QStringList Texts(const QList<TArchiveHit>& hits) {
    QStringList out;
    for (const TArchiveHit& h : hits)
        out << h.Message.Text;
    return out;
}

// The hits of a query once the archive has them all (writes are batched, so it asks again).
QList<TArchiveHit> SearchUntil(TfrmArchiveSearch* search, const QString& query,
                               const std::function<bool(const QList<TArchiveHit>&)>& done) {
    search->edtQuery->setText(query);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < Wait) {
        search->Search();
        QTest::qWait(100);
        if (search->PendingTicket() == -1 && done(search->Hits()))
            break;
    }
    return search->Hits();
}
} // namespace

class TestArchiveE2E : public QObject {
    Q_OBJECT
    TServiceSession session;

    QString ArchiveFolder() const { return DataFolder() + QStringLiteral("Archive"); }

private slots:
    void initTestCase() {
        QVERIFY(session.Start(alice, QStringLiteral("пароль"),
                              qEnvironmentVariable("TAQ_SOURCE_DIR") +
                                  QStringLiteral("/tests/conversations/archive-world.json")));
    }
    void cleanupTestCase() { QVERIFY(session.Stop()); }

    void searchWhatTheProgramHasSeen() {
        const int total = Stored + 2; // and the message received and the one sent here
        {
            TfrmMain main;
            TArchiveHost host(*main.Control(), ArchiveFolder(), session.options->KeepArchive);
            WireArchive(host, main);
            QVERIFY(!host.Archive());
            main.show();
            QTRY_COMPARE_WITH_TIMEOUT(main.Api()->State(), int(TApiCore::StateOnline), Wait);
            QVERIFY(host.Archive());
            QCOMPARE(host.AccountId(), AliceId);
            QTRY_VERIFY_WITH_TIMEOUT(FindUser(AllUsers(), VeraId) && FindUser(AllUsers(), VeraId)->Named(), Wait);
            TUser* vera = FindUser(AllUsers(), VeraId);

            // Received and sent.
            const qint32 mid = session.server
                                   .Control(QStringLiteral("/message"),
                                            {{"account", alice},
                                             {"from", VeraId},
                                             {"text", QStringLiteral("Привези рассаду помидоров, пожалуйста")}})
                                   .value("mid")
                                   .toInt();
            QVERIFY(mid > 0);
            QTRY_VERIFY_WITH_TIMEOUT(vera->Messages.FindByMessageID(mid), Wait);
            main.Chats()->Services().SendMessage(vera, QStringLiteral("Куплю новую лейку завтра"));
            TMessage* sent = vera->Messages.Last();
            QTRY_VERIFY_WITH_TIMEOUT(sent->MessageID() > 0, Wait);

            // The long history, page by page to the service's total.
            main.OnShowMessageHistory(vera);
            auto* data = static_cast<TUserData*>(vera->ChatData.get());
            QPointer<TfrmHistory> history = qobject_cast<TfrmHistory*>(data->MessageHistory());
            QVERIFY(history);
            QTRY_COMPARE_WITH_TIMEOUT(history->Label1->text(), QStringLiteral("Загружено %1 сообщений").arg(total),
                                      Wait);
            QVERIFY(history->close());
            QTRY_VERIFY(history.isNull());

            // Ctrl+Shift+F in the main window; a word of the oldest page, newest first.
            main.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&main));
            QTest::keyClick(main.TreeView(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
            TfrmArchiveSearch* search = main.ArchiveSearch();
            QVERIFY(search->isVisible());
            QCOMPARE(search->ContactFilter(), -1);
            TypeText(search->edtQuery, QStringLiteral("черепах"));
            QTRY_COMPARE_WITH_TIMEOUT(Texts(search->Hits()), (QStringList{OldHers, OldMine}), Wait);
            const TArchiveHit oldest = search->Hits().at(1);
            QCOMPARE(oldest.Message.ContactID, VeraId);
            QVERIFY(oldest.Message.Outbox);
            QCOMPARE(oldest.Marks.size(), 1);
            QCOMPARE(OldMine.mid(oldest.Marks[0].first, oldest.Marks[0].second), QStringLiteral("черепаха"));

            // What came in and what went out (with the id its confirmation gave).
            QList<TArchiveHit> hits = SearchUntil(search, QStringLiteral("рассаду"),
                                                  [](const QList<TArchiveHit>& h) { return h.size() == 1; });
            QCOMPARE(hits.size(), 1);
            QCOMPARE(hits[0].Message.MessageID, mid);
            QVERIFY(!hits[0].Message.Outbox);
            hits = SearchUntil(search, QStringLiteral("лейку"), [](const QList<TArchiveHit>& h) {
                return h.size() == 1 && h[0].Message.MessageID > 0;
            });
            QCOMPARE(hits.size(), 1);
            QCOMPARE(hits[0].Message.MessageID, sent->MessageID());
            QVERIFY(hits[0].Message.Outbox);

            // Enter on the old hit opens Вера's history with it selected.
            search->edtQuery->clear();
            TypeText(search->edtQuery, QStringLiteral("черепах"));
            QTRY_COMPARE_WITH_TIMEOUT(search->Hits().size(), 2, Wait);
            search->vHits->setFocus();
            search->vHits->setCurrentIndex(search->vHits->model()->index(1, 0));
            QTest::keyClick(search->vHits, Qt::Key_Return);
            history = qobject_cast<TfrmHistory*>(data->MessageHistory());
            QVERIFY(history);
            QVERIFY(history->isVisible());
            QTRY_COMPARE_WITH_TIMEOUT(history->rveHistory->textCursor().selectedText(), OldMine, Wait);
            main.Exit();
            UnwireArchive(main);
        }

        // Started again without a connection: the account that signed in last has its archive.
        Endpoints().site = Endpoints().login = Endpoints().api = QStringLiteral("http://127.0.0.1:9");
        {
            TfrmMain main;
            TArchiveHost host(*main.Control(), ArchiveFolder(), session.options->KeepArchive);
            WireArchive(host, main);
            QVERIFY(host.Archive());
            QCOMPARE(host.AccountId(), AliceId);
            main.show();
            // users.xml is filed in the background after the window shows.
            TUser* vera = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((vera = FindUser(AllUsers(), VeraId)) != nullptr, Wait);
            QCOMPARE(vera->Messages.Count(), 0);
            QVERIFY(main.Api()->State() != TApiCore::StateOnline);
            main.OnShowMessageHistory(vera);
            auto* data = static_cast<TUserData*>(vera->ChatData.get());
            QPointer<TfrmHistory> history = qobject_cast<TfrmHistory*>(data->MessageHistory());
            QVERIFY(history);
            QTRY_COMPARE_WITH_TIMEOUT(history->Label1->text(),
                                      QStringLiteral("Загружено из архива: %1 сообщений").arg(total), Wait);
            const QString shown = history->rveHistory->Document()->toPlainText();
            QVERIFY(shown.indexOf(OldMine) >= 0);
            QVERIFY(shown.indexOf(OldMine) < shown.indexOf(QStringLiteral("Куплю новую лейку завтра")));

            // The search works offline too, and its hit is selected among the archived messages.
            main.PrepareContactMenu(vera);
            main.actSearchConversation->trigger();
            TfrmArchiveSearch* search = main.ArchiveSearch();
            QCOMPARE(search->ContactFilter(), VeraId);
            TypeText(search->edtQuery, QStringLiteral("одуванч"));
            QTRY_COMPARE_WITH_TIMEOUT(Texts(search->Hits()), QStringList{OldHers}, Wait);
            QTest::keyClick(search->edtQuery, Qt::Key_Return);
            QCOMPARE(history->rveHistory->textCursor().selectedText(), OldHers);

            // The service is back: the program connects again by itself, and the open window
            // loads the conversation from the service in place of the archive's copy.
            Endpoints() = session.server.ClientEndpoints();
            QTRY_COMPARE_WITH_TIMEOUT(main.Api()->State(), int(TApiCore::StateOnline), Wait);
            QTRY_COMPARE_WITH_TIMEOUT(history->Label1->text(), QStringLiteral("Загружено %1 сообщений").arg(total),
                                      Wait);
            QVERIFY(!history->ShowsArchive());
            QTRY_VERIFY(!history->Drawing());
            const QString live = history->rveHistory->Document()->toPlainText();
            QVERIFY(live.indexOf(OldMine) >= 0);
            QVERIFY(live.indexOf(OldMine) < live.indexOf(QStringLiteral("Куплю новую лейку завтра")));
            main.Exit();
            UnwireArchive(main);
        }
        Endpoints() = session.server.ClientEndpoints();
    }
};

QTEST_MAIN(TestArchiveE2E)
#include "tst_archive_e2e.moc"
