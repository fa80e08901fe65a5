// The archive filled with the whole history, against the local service: a world whose
// conversations are longer than anything the start loads (up to 2,700 messages, one empty).
// After the filling, a word of each conversation's first message is found; a restart in the
// middle goes on without asking again for the pages it holds (the service's own count of the
// pages it served); switching the setting off stops the requests at once. Also through the real
// program: started on a fresh data folder, it fills its archive by itself.
#include "app/uArchiveHost.h"
#include "app/uHistorySync.h"
#include "archive/uMessageArchive.h"
#include "conversations/fArchiveSearch.h"
#include "core/uPaths.h"
#include "mainwindow/uMain.h"
#include "service/ApiCore.h"
#include "service/uCallbackHttp.h"
#include "service/VKAuth.h"
#include "ServiceSession.h"
#include "settings/uOptions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {
const QString alice = QStringLiteral("alice@taq.local");
constexpr qint32 AliceId = 1;
constexpr int Wait = 120000;

// Each friend's conversation length (uid 10 on); 0: no conversation at all.
const QList<int> Lengths{2700, 60, 0, 2550, 1300, 150, 2500, 1, 900, 2501};
qint32 FriendId(int i) {
    return 10 + i;
}
QString FirstText(qint32 uid) {
    return QStringLiteral("Самое первое сообщение, кодовое слово первый%1").arg(uid);
}

QString WriteWorld(const QString& folder) {
    QJsonArray people{QJsonObject{{"uid", AliceId}, {"first_name", "Алиса"}, {"last_name", "Тестова"}}};
    QJsonArray friends, dialogs;
    for (int i = 0; i < Lengths.size(); ++i) {
        const qint32 uid = FriendId(i);
        people.append(QJsonObject{{"uid", uid}, {"first_name", "Друг"}, {"last_name", QString::number(uid)}});
        friends.append(uid);
        if (Lengths[i] == 0)
            continue;
        dialogs.append(QJsonObject{
            {"with", uid},
            {"messages",
             QJsonArray{QJsonObject{{"from", "peer"}, {"text", FirstText(uid)}, {"ago", 300000000 + i}}}}});
        if (Lengths[i] > 1)
            dialogs.append(QJsonObject{
                {"with", uid},
                {"generate", Lengths[i] - 2},
                {"messages",
                 QJsonArray{QJsonObject{{"from", "me"}, {"text", "Последнее"}, {"ago", 3600 * (i + 1)}}}}});
    }
    const QJsonObject world{
        {"phrases", QJsonArray{"Привет!", "Как дела?", "Завтра в кино?", "Созвонимся вечером"}},
        {"people", people},
        {"accounts", QJsonArray{QJsonObject{{"login", alice},
                                            {"password", "пароль"},
                                            {"uid", AliceId},
                                            {"friends", friends},
                                            {"dialogs", dialogs}}}}};
    const QString path = folder + QStringLiteral("/long-histories.json");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(world).toJson()) < 0)
        return QString();
    return path;
}

// The pages the service served since the last call: (uid, offset) of each messages.getHistory.
using TAsks = QList<std::pair<int, int>>;
using TAskSet = QSet<std::pair<int, int>>;
TAskSet SetOf(const TAsks& asks) {
    return TAskSet(asks.begin(), asks.end());
}

// The offsets a filling from nothing asks of a conversation: each page of 100 once, and for an
// empty conversation the one page that says so.
QSet<std::pair<int, int>> OffsetsOfWholeFill(qint32 uid, int length) {
    QSet<std::pair<int, int>> out;
    const int pages = std::max(1, (length + THistorySync::PageSize - 1) / THistorySync::PageSize);
    for (int page = 0; page < pages; ++page)
        out.insert({uid, page * THistorySync::PageSize});
    return out;
}

// The archive's hits of a query, answered on its thread.
QList<TArchiveHit> Find(TMessageArchive& archive, const QString& query) {
    QSignalSpy found(&archive, &TMessageArchive::Found);
    const int ticket = archive.Search(query);
    for (;;) {
        if (!found.wait(Wait))
            return {};
        for (const QList<QVariant>& answer : found) {
            if (answer.at(0).toInt() == ticket)
                return answer.at(1).value<QList<TArchiveHit>>();
        }
    }
}

// Every conversation's first message is found by its word.
void FindsEveryFirstMessage(TMessageArchive& archive) {
    for (int i = 0; i < Lengths.size(); ++i) {
        if (Lengths[i] == 0)
            continue;
        const qint32 uid = FriendId(i);
        const QList<TArchiveHit> hits = Find(archive, QStringLiteral("первый%1").arg(uid));
        QVERIFY2(hits.size() == 1, qPrintable(QStringLiteral("first message of %1").arg(uid)));
        QCOMPARE(hits[0].Message.ContactID, uid);
        QCOMPARE(hits[0].Message.Text, FirstText(uid));
    }
}
} // namespace

Q_DECLARE_METATYPE(QList<TArchiveHit>)

class TestHistorySyncE2E : public QObject {
    Q_OBJECT
    TServiceSession session;
    QTemporaryDir worldDir;
    int folders_ = 0;

    QString NewArchiveFolder() { return DataFolder() + QStringLiteral("Archive%1").arg(++folders_); }

    TAsks TakeAsks() {
        const QJsonObject answer =
            session.server.Control(QStringLiteral("/history-asks"), {{"account", alice}, {"clear", true}});
        TAsks out;
        for (const QJsonValue& v : answer.value("asks").toArray())
            out.append({v.toArray().at(0).toInt(), v.toArray().at(1).toInt()});
        return out;
    }

    // A main window with its archive host on `folder`, signed in.
    struct TProgram {
        TfrmMain main;
        TArchiveHost host;
        TProgram(const QString& folder, TOptions& options)
            : host(*main.Control(), folder, options.KeepArchive, options.LoadWholeHistory) {
            WireArchive(host, main);
            main.show();
        }
        ~TProgram() {
            main.Exit();
            UnwireArchive(main);
        }
    };

private slots:
    void initTestCase() {
        qRegisterMetaType<QList<TArchiveHit>>();
        const QString world = WriteWorld(worldDir.path());
        QVERIFY(!world.isEmpty());
        QVERIFY(session.Start(alice, QStringLiteral("пароль"), world));
    }
    void cleanupTestCase() { QVERIFY(session.Stop()); }
    void init() {
        session.options->LoadWholeHistory->SetValue(true);
        TakeAsks();
    }

    void fillsTheWholeHistory() {
        TProgram program(NewArchiveFolder(), *session.options);
        QTRY_VERIFY_WITH_TIMEOUT(program.host.Sync() && program.host.Sync()->Pending() >= 0, Wait);
        THistorySync* sync = program.host.Sync();
        TfrmArchiveSearch* search = program.main.ArchiveSearch();
        // While it runs, the search window says so.
        if (!sync->Finished()) {
            QCOMPARE(
                search->ProgressText(),
                QStringLiteral("История: загружено %1 из %2 бесед").arg(sync->Done()).arg(sync->Total()));
            QVERIFY(search->CoverageText().startsWith(QStringLiteral("Поиск по загруженной истории: ")));
        }
        QTRY_VERIFY_WITH_TIMEOUT(sync->Finished(), Wait);
        QCOMPARE(sync->Total(), int(Lengths.size()));
        QCOMPARE(search->ProgressText(), QString());
        QCOMPARE(search->CoverageText(), TfrmArchiveSearch::WholeHistoryText());
        QVERIFY(search->lblCoverage->isVisibleTo(search));
        QVERIFY(!search->lblProgress->isVisibleTo(search));

        // Each page once, 25 to a request: the lengths are not known at first, so the first
        // request may ask one page of each conversation only; every later one is full but the last.
        const TAsks asks = TakeAsks();
        int pages = 0;
        for (int length : Lengths)
            pages += std::max(1, (length + THistorySync::PageSize - 1) / THistorySync::PageSize);
        QVERIFY2(sync->Requests() <=
                     (pages + THistorySync::PagesPerRequest - 1) / THistorySync::PagesPerRequest + 1,
                 qPrintable(QString::number(sync->Requests())));
        QSet<std::pair<int, int>> expected;
        for (int i = 0; i < Lengths.size(); ++i)
            expected |= OffsetsOfWholeFill(FriendId(i), Lengths[i]);
        QCOMPARE(asks.size(), expected.size());
        QCOMPARE(SetOf(asks), expected);

        FindsEveryFirstMessage(*program.host.Archive());
    }

    void restartResumesWithoutAskingAgain() {
        const QString folder = NewArchiveFolder();
        TAsks first;
        int doneBefore = 0;
        {
            TProgram program(folder, *session.options);
            QTRY_VERIFY_WITH_TIMEOUT(program.host.Sync() && program.host.Sync()->Done() >= 3, Wait);
            doneBefore = program.host.Sync()->Done();
            QVERIFY2(!program.host.Sync()->Finished(), "the test stops in the middle");
        }
        first = TakeAsks();
        TAsks second;
        {
            TProgram program(folder, *session.options);
            QTRY_VERIFY_WITH_TIMEOUT(program.host.Sync() && program.host.Sync()->Pending() >= 0, Wait);
            // What was held whole is known from the file.
            QVERIFY(program.host.Sync()->Done() >= doneBefore);
            QTRY_VERIFY_WITH_TIMEOUT(program.host.Sync()->Finished(), Wait);
            second = TakeAsks();
            FindsEveryFirstMessage(*program.host.Archive());
        }
        // Asked again: at most the one request the stop cut off (its answer was never filed).
        const QSet<std::pair<int, int>> before(first.begin(), first.end());
        QSet<std::pair<int, int>> again;
        for (const auto& ask : second) {
            if (before.contains(ask))
                again.insert(ask);
        }
        QVERIFY2(again.size() <= THistorySync::PagesPerRequest, qPrintable(QString::number(again.size())));
        // Together exactly what one filling asks, no page twice within a run.
        QSet<std::pair<int, int>> expected;
        for (int i = 0; i < Lengths.size(); ++i)
            expected |= OffsetsOfWholeFill(FriendId(i), Lengths[i]);
        QCOMPARE(SetOf(second).size(), second.size());
        QCOMPARE(before | SetOf(second), expected);
    }

    void switchedOffStopsAtOnce() {
        TProgram program(NewArchiveFolder(), *session.options);
        QTRY_VERIFY_WITH_TIMEOUT(program.host.Sync() && program.host.Sync()->Done() >= 1, Wait);
        QVERIFY(!program.host.Sync()->Finished());
        session.options->LoadWholeHistory->SetValue(false);
        QVERIFY(!program.host.Sync());
        // Nothing of it waits or runs on the API queue.
        for (THttpReq* r : program.main.Api()->Auth().ApiQueue().Requests())
            QVERIFY(!r->Background);
        QCOMPARE(program.main.ArchiveSearch()->ProgressText(), QString());
        QCOMPARE(program.main.ArchiveSearch()->CoverageText(), QString());
        const TAsks before = TakeAsks();
        QVERIFY(!before.isEmpty());
        // A request of the person's, answered after anything the filling could still have sent:
        // the service served nothing else since.
        bool answered = false;
        THttpReq* own = program.main.Api()->MessageHistory(FriendId(0), 0, 20);
        own->OnComplete = [&answered](THttpReq*) { answered = true; };
        QTRY_VERIFY_WITH_TIMEOUT(answered, Wait);
        QCOMPARE(TakeAsks(), (TAsks{{FriendId(0), 0}}));

        // On again: it goes on from what the file holds, and finishes.
        session.options->LoadWholeHistory->SetValue(true);
        QVERIFY(program.host.Sync());
        QTRY_VERIFY_WITH_TIMEOUT(program.host.Sync()->Finished(), Wait);
        const TAsks after = TakeAsks();
        const QSet<std::pair<int, int>> asked(before.begin(), before.end());
        int again = 0;
        for (const auto& ask : after)
            again += asked.contains(ask);
        QVERIFY2(again <= THistorySync::PagesPerRequest, qPrintable(QString::number(again)));
    }

    // "Очистить историю на компьютере" while it fills: the history is not fetched again behind
    // the person's back, until they turn the setting on again.
    void clearingStopsTheFilling() {
        TProgram program(NewArchiveFolder(), *session.options);
        QTRY_VERIFY_WITH_TIMEOUT(program.host.Sync() && program.host.Sync()->Done() >= 1, Wait);
        QVERIFY(!program.host.Sync()->Finished());
        program.host.ClearAll();
        QVERIFY(!program.host.Sync());
        for (THttpReq* r : program.main.Api()->Auth().ApiQueue().Requests())
            QVERIFY(!r->Background);
        TakeAsks();
        session.options->LoadWholeHistory->SetValue(false);
        session.options->LoadWholeHistory->SetValue(true);
        QVERIFY(program.host.Sync());
        QTRY_VERIFY_WITH_TIMEOUT(program.host.Sync()->Finished(), Wait);
        // From the start again: the cleared file knew nothing.
        QSet<std::pair<int, int>> expected;
        for (int i = 0; i < Lengths.size(); ++i)
            expected |= OffsetsOfWholeFill(FriendId(i), Lengths[i]);
        QCOMPARE(SetOf(TakeAsks()), expected);
        FindsEveryFirstMessage(*program.host.Archive());
    }

    // No archive kept, nothing filled; kept again (empty: turning it off deleted it), filled again.
    void followsTheArchiveSetting() {
        TProgram program(NewArchiveFolder(), *session.options);
        QTRY_VERIFY_WITH_TIMEOUT(program.host.Sync(), Wait);
        session.options->KeepArchive->SetValue(false);
        QVERIFY(!program.host.Sync());
        for (THttpReq* r : program.main.Api()->Auth().ApiQueue().Requests())
            QVERIFY(!r->Background);
        session.options->KeepArchive->SetValue(true);
        QVERIFY(program.host.Sync());
        QTRY_VERIFY_WITH_TIMEOUT(program.host.Sync()->Finished(), Wait);
        FindsEveryFirstMessage(*program.host.Archive());
    }

    // The real program on a fresh data folder fills its archive by itself after signing in.
    void realProgramFillsItsArchive() {
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("TAQ_PASSWORD"), QStringLiteral("пароль"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("taq.archive.sync.info=true"));
        const QString dataDir = home.filePath(QStringLiteral("taqdata"));
        QProcess taq;
        taq.setProcessEnvironment(env);
        taq.start(qEnvironmentVariable("TAQ_PROGRAM_DIR") + QStringLiteral("/taq"),
                  {QStringLiteral("--data-dir"), dataDir, QStringLiteral("--service-url"),
                   session.server.site, QStringLiteral("--update-url"), session.server.update,
                   QStringLiteral("--account"), alice});
        QVERIFY(taq.waitForStarted());
        QByteArray output;
        QElapsedTimer clock;
        clock.start();
        while (!output.contains("every conversation is held whole") && clock.elapsed() < Wait &&
               taq.state() == QProcess::Running) {
            taq.waitForReadyRead(500);
            output += taq.readAllStandardError();
        }
        taq.terminate();
        QVERIFY(taq.waitForFinished(30000));
        output += taq.readAllStandardError();
        QVERIFY2(output.contains("every conversation is held whole"), output.right(2000).constData());
        TMessageArchive archive(dataDir + QStringLiteral("/Archive"), AliceId);
        FindsEveryFirstMessage(archive);
    }
};

QTEST_MAIN(TestHistorySyncE2E)
#include "tst_history_sync_e2e.moc"
