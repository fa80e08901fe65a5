// The history windows of the running program, signed in to the local service over real HTTP:
// the contact menu's message history pages through a conversation of 2,650 messages until it
// shows all of them in order (25 pages in one request, then the last two), and
// the status history shows the service's statuses newest first.
#include "conversations/fHistory.h"
#include "conversations/fNewsHistory.h"
#include "conversations/uUserData.h"
#include "core/uEndpoints.h"
#include "core/uPaths.h"
#include "mainwindow/uMain.h"
#include "platform/richtext/uRichView.h"
#include "ProcessLists.h"
#include "service/ApiCore.h"
#include "ServiceSession.h"
#include "settings/uOptions.h"

#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QtTest>

namespace {
const QString alice = QStringLiteral("alice@taq.local");
constexpr int Wait = 60000;
constexpr qint32 VeraId = 3;
constexpr int Messages = 2650; // tests/conversations/history-world.json

int Bullets(const TRVDocument& doc) {
    int n = 0;
    for (const TRVItem& item : doc.Items())
        n += item.Kind == TRVItemKind::Bullet;
    return n;
}
} // namespace

class TestHistoryE2E : public QObject {
    Q_OBJECT
    TServiceSession session;

private slots:
    void initTestCase() {
        QVERIFY(session.Start(alice, QStringLiteral("пароль"),
                              qEnvironmentVariable("TAQ_SOURCE_DIR") +
                                  QStringLiteral("/tests/conversations/history-world.json")));
    }
    void cleanupTestCase() { QVERIFY(session.Stop()); }

    void historyWindowsShowTheService() {
        TfrmMain main;
        main.show();
        QTRY_COMPARE_WITH_TIMEOUT(main.Api()->State(), int(TApiCore::StateOnline), Wait);
        QTRY_VERIFY_WITH_TIMEOUT(FindUser(&session.lists->allUsers, VeraId) &&
                                     FindUser(&session.lists->allUsers, VeraId)->Named(),
                                 Wait);
        TUser* vera = FindUser(&session.lists->allUsers, VeraId);
        auto* data = static_cast<TUserData*>(vera->ChatData.get());

        // The message history: every page until the service's total, in the service's order.
        QVERIFY(main.OnShowMessageHistory);
        // Pages that brought messages: each is filed and drawn on its own.
        int answers = 0;
        int held = vera->Messages.Count();
        const auto loaded = UserHooks().HistoryLoaded;
        UserHooks().HistoryLoaded = [&](TUser* c) {
            answers += c == vera && c->Messages.Count() > held;
            held = vera->Messages.Count();
            if (loaded)
                loaded(c);
        };
        main.OnShowMessageHistory(vera);
        QPointer<TfrmHistory> history = qobject_cast<TfrmHistory*>(data->MessageHistory());
        QVERIFY(history);
        QVERIFY(history->isVisible());
        QCOMPARE(history->windowTitle(), QStringLiteral("История сообщений | \u2068Вера Друг\u2069"));
        QTRY_COMPARE_WITH_TIMEOUT(history->Label1->text(), QStringLiteral("Загружено %1 сообщений").arg(Messages),
                                  Wait);
        QTRY_VERIFY(!history->Drawing()); // the last answer's older pages are drawn by turns
        UserHooks().HistoryLoaded = loaded;
        QCOMPARE(answers, 27);
        const TRVDocument& doc = *history->rveHistory->Document();
        QCOMPARE(Bullets(doc), Messages);
        const QJsonArray stored =
            session.server
                .Control(QStringLiteral("/messages"), {{"account", alice}, {"with", VeraId}, {"count", Messages}})
                .value("messages")
                .toArray();
        QCOMPARE(stored.size(), Messages);
        // Message by message, oldest first: each body follows its header.
        const QString shown = doc.toPlainText();
        qsizetype at = 0;
        for (const QJsonValue& v : stored) {
            at = shown.indexOf(v.toObject().value("text").toString().trimmed(), at);
            QVERIFY2(at >= 0, qPrintable(v.toObject().value("text").toString()));
        }
        // The page draws left the newest message in view.
        QCOMPARE(history->rveHistory->VScrollPos(), history->rveHistory->VScrollMax());
        // Asking again for the open window only brings it to front.
        main.OnShowMessageHistory(vera);
        QCOMPARE(data->MessageHistory(), history.data());

        // The status history: the service's statuses, newest first, decoded, each with a line.
        main.OnShowStatusHistory(vera);
        auto* statuses = qobject_cast<TfrmNewsHistory*>(data->StatusHistory());
        QVERIFY(statuses);
        QVERIFY(statuses->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(
            statuses->rveNews->Document()->toPlainText().contains(QStringLiteral("На даче")), Wait);
        QStringList texts;
        int lines = 0;
        for (const TRVItem& item : statuses->rveNews->Document()->Items()) {
            if (item.Kind == TRVItemKind::Break)
                ++lines;
            else if (item.Style == 0 && item.ParagraphStart)
                texts << item.Text;
        }
        QCOMPARE(texts,
                 (QStringList{QStringLiteral("Дома & счастлива"),
                              QStringLiteral("Читаю «Мастера и Маргариту» <3"), QStringLiteral("На даче")}));
        QCOMPARE(lines, 3);
        QCOMPARE(vera->Statuses.Count(), 3);

        // Closing frees the window and the contact's record forgets it.
        QVERIFY(history->close());
        QTRY_VERIFY(history.isNull());
        QVERIFY(!data->MessageHistory());
    }
};

QTEST_MAIN(TestHistoryE2E)
#include "tst_history_e2e.moc"
