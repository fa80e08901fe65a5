// The API core's reading of answers (start batch, user lists, unread messages, history), the
// sending of a message with its time correction, the long-poll updates and the status feed,
// all fed with answers as the service gives them.
#include "../common/TestFiles.h"
#include "../control/ControlFixture.h"
#include "control/uRosterFile.h"
#include "core/uEndpoints.h"
#include "FakeHttpServer.h"
#include "service/ApiCore.h"
#include "service/uApiRequest.h"
#include "service/uAPIThread.h"
#include "service/uCallbackHttp.h"
#include "service/uNewsAPI.h"
#include "core/uRetryBackoff.h"
#include "service/VKAuth.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QtTest>

namespace {
QJsonArray Array(const char* json) { return QJsonDocument::fromJson(json).array(); }
QJsonValue Value(const char* json) { return QJsonDocument::fromJson(QByteArray("{\"v\":") + json + "}")["v"]; }

struct TCoreFixture : TControlFixture {
    TCoreFixture() {
        // Calls go nowhere: a closed local port answers at once.
        Endpoints().api = QStringLiteral("http://127.0.0.1:9");
        Endpoints().site = QStringLiteral("http://127.0.0.1:9");
        core = std::make_unique<TApiCore>(control.get());
    }
    ~TCoreFixture() { core.reset(); }
    // Points the API at a local server; the errors the core raises are kept.
    void UseApi(const TFakeHttpServer& server) {
        Endpoints().api = server.Base();
        core->OnApiError = [this](TApiCore*, const QString& text) { errors << text; };
    }
    // Online with a listener that asks the server for its poll server.
    void Listen(const TFakeHttpServer& server) {
        UseApi(server);
        core->SetState(TApiCore::StateOnline);
        core->LongPollServer();
    }
    std::unique_ptr<TApiCore> core;
    QStringList errors;
};

// Counts the requests with this path.
int Count(const TFakeHttpServer& server, const QByteArray& path) {
    int n = 0;
    for (const TFakeRequest& r : server.requests)
        n += r.Path() == path ? 1 : 0;
    return n;
}

TFakeResponse Body(const QByteArray& body, int status = 200) {
    TFakeResponse r;
    r.status = status;
    r.body = body;
    return r;
}

// A service whose API names itself as the long-poll server and that answers every poll with
// the given response.
std::unique_ptr<TFakeHttpServer> PollService(const TFakeResponse& poll) {
    auto server = std::make_unique<TFakeHttpServer>();
    TFakeHttpServer* self = server.get();
    server->SetHandler([self, poll](const TFakeRequest& r) {
        if (r.Path() == "/api.php")
            return Body(QStringLiteral(R"({"response":{"key":"k","server":"%1/im","ts":1}})")
                            .arg(self->Base())
                            .toUtf8());
        return poll;
    });
    return server;
}

// The fields of a request body, decoded as the service decodes them.
QHash<QString, QString> FormFields(const QByteArray& body) {
    QHash<QString, QString> fields;
    for (const QByteArray& pair : body.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        QByteArray value = pair.mid(eq + 1);
        fields.insert(QString::fromLatin1(pair.left(eq)), QString::fromUtf8(QByteArray::fromPercentEncoding(value.replace('+', ' '))));
    }
    return fields;
}

// A service holding one conversation of Total messages with contact 20 (message ids 1..Total,
// the oldest first) that answers messages.getHistory and execute codes of such calls. Each call
// is noted as "getHistory <offset> <count>" or "execute <offset> <count> <pages>"; an execute
// command whose key is in failKeys fails (its key is left out of the answer).
struct THistoryService {
    static constexpr int Total = 10000;
    TFakeHttpServer server;
    QStringList calls;
    QStringList failKeys;
    QList<int> failOffsets;         // pages at these offsets fail inside their execute request
    QHash<int, TFakeResponse> byFirstOffset; // an execute request's answer when its first page is here: its
                                             // status other than 200 fails it, a delay holds it back
    TFakeResponse fixed; // answered instead when its status is not 200 or it has a body

    static QJsonArray Page(int offset, int count) {
        QJsonArray page{Total};
        for (int mid = Total - offset; mid > Total - offset - count && mid > 0; --mid)
            page.append(QJsonObject{{"mid", mid},
                                    {"date", 1000000 + mid * 60},
                                    {"body", QStringLiteral("сообщение %1").arg(mid)},
                                    {"from_id", mid % 3 ? 20 : 1},
                                    {"read_state", mid > Total - 5 ? 0 : 1}});
        return page;
    }
    THistoryService() {
        server.SetHandler([this](const TFakeRequest& r) {
            if (fixed.status != 200 || !fixed.body.isEmpty())
                return fixed;
            const QHash<QString, QString> f = FormFields(r.body);
            QJsonObject answer;
            if (f.value("method") == "messages.getHistory") {
                calls << QStringLiteral("getHistory %1 %2").arg(f.value("offset"), f.value("count"));
                answer.insert("response", Page(f.value("offset").toInt(), f.value("count").toInt()));
            } else if (f.value("method") == "execute") {
                static const QRegularExpression command(QStringLiteral(
                    R"re("(page\d+)": API\.messages\.getHistory\(\{"uid":"20","offset":"(\d+)","count":"(\d+)"\}\))re"));
                QJsonObject pages;
                QList<int> offsets;
                int count = 0;
                for (const QRegularExpressionMatch& m : command.globalMatch(f.value("code"))) {
                    offsets << m.captured(2).toInt();
                    count = m.captured(3).toInt();
                    if (!failKeys.contains(m.captured(1)) && !failOffsets.contains(offsets.last()))
                        pages.insert(m.captured(1), Page(offsets.last(), count));
                }
                calls << QStringLiteral("execute %1 %2 %3").arg(offsets.value(0)).arg(count).arg(offsets.size());
                answer.insert("response", pages);
                if (const auto special = byFirstOffset.constFind(offsets.value(0)); special != byFirstOffset.cend()) {
                    if (special->status != 200)
                        return *special;
                    TFakeResponse delayed = Body(QJsonDocument(answer).toJson(QJsonDocument::Compact));
                    delayed.delayMs = special->delayMs;
                    return delayed;
                }
            }
            return Body(QJsonDocument(answer).toJson(QJsonDocument::Compact));
        });
    }
};

// A conversation as held, message by message.
QStringList Held(const TUser* c) {
    QStringList out;
    for (int i = 0; i < c->Messages.Count(); ++i) {
        const TMessage* m = c->Messages.At(i);
        out << QStringLiteral("%1 %2 %3 %4 %5").arg(m->MessageID()).arg(m->Time()).arg(m->Text).arg(int(m->IsOutbox())).arg(int(m->IsUnread()));
    }
    return out;
}

const char* startBatch = R"({"response":{
 "longpoll":{"key":"k1","server":"127.0.0.1:1/im","ts":77},
 "roster_groups":[{"lid":3,"name":"Работа &amp; учёба"},5],
 "roster":[{"uid":10,"first_name":"Анна","last_name":"Белова","online":1,"lists":[3],"photo_rec":""},
           {"uid":11,"first_name":"Борис","last_name":"Г","online":0},
           "junk"],
 "online_users":[11,"x"],
 "user_groups":[2,{"gid":500,"name":"Клуб &quot;Q&quot;"}],
 "self_info":[{"uid":1,"first_name":"Я","last_name":"Сам","online":1}],
 "unread_messages":[1,{"mid":900,"uid":12,"date":1000,"body":"привет<br>как дела &amp; всё"}],
 "friends_activity":[2,{"uid":10,"text":"на море","timestamp":100},{"uid":11,"text":"","timestamp":200}],
 "self_activity":{"id":5,"activity":"работаю","time":90}
}})";
} // namespace

class TestApiCore : public QObject {
    Q_OBJECT
private slots:
    // Filed at once, or as the program files it: parsed on a worker thread and filed in steps
    // (here as short as they get, one item per turn), with the same result.
    void startBatchFillsTheModel_data() {
        QTest::addColumn<bool>("inSteps");
        QTest::newRow("at once") << false;
        QTest::newRow("in steps") << true;
    }
    void startBatchFillsTheModel() {
        QFETCH(bool, inSteps);
        TCoreFixture f;
        f.control->OwnMemberId = 1;
        if (inSteps) {
            f.core->SetStartBatchTurnMs(0);
            f.core->FileStartBatch(startBatch);
            QVERIFY(f.core->FilingStartBatch());
            // The whole batch is filed in the quiet time after connecting.
            QVERIFY(f.control->RecentlyOnline());
            QTRY_VERIFY(f.trace.texts.contains(QStringLiteral("End apiExecute")));
            QVERIFY(!f.core->FilingStartBatch());
            WaitForRosterSaves();
            QVERIFY(QString::fromUtf8(ReadAll(RosterFilePath())).contains(QStringLiteral("<User UID=\"10\" GID=\"3\"")));
        } else {
            QVERIFY(f.core->ReadStartBatch(startBatch));
        }
        QCOMPARE(f.core->State(), int(TApiCore::StateOnline));
        QVERIFY(f.core->Listener());
        // Given time, the listener's first poll of the batch's server (which answers nothing
        // here) already asked for a new one.
        if (!inSteps)
            QVERIFY(!f.core->Listener()->NeedsServer());
        QCOMPARE(f.core->Listener()->Ts(), qint64(77));

        QCOMPARE(f.control->Groups.Find(3)->Caption(), QStringLiteral("Работа & учёба"));
        TUser* anna = FindUser(&f.allUsers, 10);
        QCOMPARE(anna->FullName, QStringLiteral("Анна Белова"));
        QCOMPARE(anna->GroupID(), 3);
        QVERIFY(anna->Online());
        QVERIFY(anna->Friend());
        TUser* boris = FindUser(&f.allUsers, 11);
        QCOMPARE(boris->GroupID(), kGroupGeneral); // no "lists": general
        QVERIFY(boris->Online());                   // from online_users
        TUser* self = FindUser(&f.allUsers, 1);
        QVERIFY(!self->TreeNode()); // the signed-in user is never placed
        QCOMPARE(self->GroupID(), kGroupGeneral); // own profile without "lists" is not moved

        QCOMPARE(f.control->Communities().size(), std::size_t(2));
        QCOMPARE(f.control->Communities()[0]->Caption(), QStringLiteral("Клуб \"Q\""));

        TUser* stranger = FindUser(&f.allUsers, 12);
        QCOMPARE(stranger->Messages.Count(), 1);
        QCOMPARE(stranger->Messages.At(0)->Text, QStringLiteral("привет\nкак дела & всё"));
        QVERIFY(stranger->Messages.At(0)->IsUnread());
        QVERIFY(f.control->PendingProfiles.isEmpty()); // asked for at once

        QCOMPARE(anna->LatestStatus->Text, QStringLiteral("на море"));
        QCOMPARE(f.core->News().NewestTime(), qint64(100));
        QCOMPARE(f.core->News().Offset(), 20);
        QCOMPARE(self->LatestStatus->Text, QStringLiteral("работаю"));
        QVERIFY(f.trace.texts.contains(QStringLiteral("End apiExecute")));
        // The unknown sender was announced once its picture came: nothing yet.
        QVERIFY(!f.Chat(stranger)->chat);
    }

    // The batch that comes while users.xml is still being read waits for it: contacts of the
    // file keep what the file gave them, and what the batch brings comes on top.
    void startBatchAfterTheRoster() {
        TCoreFixture f;
        f.core.reset(); // the fixture's client has no roster to read
        WriteAll(RosterFilePath(), QByteArrayLiteral(
            "<?xml version=\"1.0\"?><root><Groups><Group ID=\"3\" Name=\"Старое имя\" Expanded=\"false\"/></Groups>"
            "<Users><User UID=\"10\" GID=\"3\" Name=\"Аня\" HistoryCount=\"7\">Анна</User>"
            "<User UID=\"20\" HistoryCount=\"2\">Гриша<Unreaded/></User></Users></root>"));
        f.core = std::make_unique<TApiCore>(f.control.get());
        f.control->OwnMemberId = 1;
        f.core->FileStartBatch(startBatch);
        QTRY_VERIFY(f.trace.texts.contains(QStringLiteral("End apiExecute")));
        TUser* anna = FindUser(&f.allUsers, 10);
        QCOMPARE(anna->ShortName, QStringLiteral("Аня"));
        QCOMPARE(anna->FullName, QStringLiteral("Анна Белова"));
        QCOMPARE(anna->Messages.HistoryCount, 7);
        QVERIFY(anna->TreeNode());
        QCOMPARE(f.control->Groups.Find(3)->Caption(), QStringLiteral("Работа & учёба"));
        QVERIFY(!f.control->Groups.Find(3)->Expanded());
        TUser* grisha = FindUser(&f.allUsers, 20);
        QVERIFY(f.unreadUsers.Contains(grisha));
        QCOMPARE(grisha->GroupID(), kGroupNotInList); // not a friend: placed after the friend list
    }

    // A start batch answer that cannot be read, or that brings no user list, files nothing and
    // is a connection error: the main window shows it and signs in again.
    void unreadableStartBatchIsAConnectionError_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("error page") << QByteArray("<html>500</html>");
        QTest::newRow("api error") << QByteArray(R"({"error":{"error_code":4}})");
        QTest::newRow("truncated") << QByteArray(startBatch).left(200);
        QTest::newRow("wrong kinds") << QByteArray(R"({"response":{"roster":5,"online_users":{"a":1},"unread_messages":"x"}})");
    }

    void unreadableStartBatchIsAConnectionError() {
        QFETCH(QByteArray, body);
        TCoreFixture f;
        QStringList errors;
        f.core->OnApiError = [&](TApiCore*, const QString& text) { errors << text; };
        QVERIFY(!f.core->ReadStartBatch(body));
        QCOMPARE(f.allUsers.Count(), 0);
        QCOMPARE(f.core->State(), int(TApiCore::StateOffline));
        QCOMPARE(errors, QStringList{UnexpectedAnswerText()});
        QVERIFY(f.trace.texts.contains(QStringLiteral("Ответ на стартовый запрос не прочитан")));
    }

    // The start batch as sent after signing in: an HTTP error or a dropped connection is never
    // read, even when its body would be.
    void failedStartBatchRequest_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<bool>("online");
        QTest::newRow("answered") << 200 << false << true;
        QTest::newRow("HTTP error with a batch") << 500 << false << false;
        QTest::newRow("dropped") << 200 << true << false;
    }
    void failedStartBatchRequest() {
        QFETCH(int, status);
        QFETCH(bool, drop);
        QFETCH(bool, online);
        TFakeHttpServer api([&](const TFakeRequest&) {
            TFakeResponse r = Body(startBatch, status);
            r.drop = drop;
            return r;
        });
        TCoreFixture f;
        f.UseApi(api);
        f.core->ListenerEnabled = false;
        f.core->Auth().OnConnected(&f.core->Auth());
        QTRY_VERIFY_WITH_TIMEOUT(f.core->State() == TApiCore::StateOnline || !f.errors.isEmpty(), 5000);
        QCOMPARE(f.core->State() == TApiCore::StateOnline, online);
        QCOMPARE(f.errors, online ? QStringList() : QStringList{UnexpectedAnswerText()});
    }

    // A batch without the poll server leaves the listener to ask for one.
    void startBatchWithoutServer() {
        TCoreFixture f;
        QJsonObject batch = QJsonDocument::fromJson(startBatch).object();
        QJsonObject response = batch.value("response").toObject();
        response.remove("longpoll");
        batch.insert("response", response);
        QVERIFY(f.core->ReadStartBatch(QJsonDocument(batch).toJson()));
        QVERIFY(f.core->Listener() && f.core->Listener()->NeedsServer());
        bool asked = false;
        for (const THttpReq* r : f.core->Auth().ApiQueue().Requests())
            asked = asked || r->Body.contains(QStringLiteral("method=messages.getLongPollServer"));
        QVERIFY(asked);
    }

    // The pause before each retry grows from 1 s to 30 s, each drawn from the upper half of its
    // step, and starts over after a success.
    void retryBackoff() {
        TRetryBackoff backoff;
        const QList<int> steps{1000, 2000, 4000, 8000, 16000, 30000, 30000};
        for (int round = 0; round < 2; ++round) {
            for (int step : steps) {
                const int delay = backoff.NextDelayMs();
                QCOMPARE(backoff.StepMs(), step);
                QVERIFY2(delay >= step / 2 && delay <= step, qPrintable(QString::number(delay)));
            }
            backoff.Reset();
            QCOMPARE(backoff.StepMs(), 0);
        }
    }

    // A poll server that answers every poll with an error is polled less and less often,
    // each time after a new server was asked for.
    void failingPollServerBacksOff() {
        const std::unique_ptr<TFakeHttpServer> server = PollService(Body("broken", 500));
        TCoreFixture f;
        f.Listen(*server);
        QTest::qWait(5000);
        QList<qint64> polls;
        for (const TFakeRequest& r : server->requests)
            if (r.Path() == "/im")
                polls << r.atMs;
        // Without a pause: two or three polls a second. With it: at once, then after 0.5-1 s,
        // 1-2 s, 2-4 s...
        QVERIFY2(polls.size() >= 3 && polls.size() <= 5, qPrintable(QString::number(polls.size())));
        QVERIFY(polls[2] - polls[1] >= 500);
        if (polls.size() > 3)
            QVERIFY(polls[3] - polls[2] >= 1000);
        QVERIFY(Count(*server, "/api.php") >= polls.size());
        QVERIFY(!f.trace.texts.filter(QStringLiteral("HTTP error 500")).isEmpty());
    }

    // Destroying the core while a poll hangs stops the listener at once, without running the
    // event loop meanwhile (no event reaches half-destroyed objects).
    void destroyedWhilePollHangs() {
        TFakeResponse hang;
        hang.delayMs = 60000;
        const std::unique_ptr<TFakeHttpServer> server = PollService(hang);
        auto f = std::make_unique<TCoreFixture>();
        f->Listen(*server);
        QTRY_COMPARE_WITH_TIMEOUT(Count(*server, "/im"), 1, 5000);
        bool destroying = true;
        bool eventDuringDestruction = false;
        // The timer goes with this test: had it no context, it would fire in a later test's
        // event loop and read these locals after they are gone.
        QObject context;
        QTimer::singleShot(0, &context, [&] { eventDuringDestruction = destroying; });
        QElapsedTimer clock;
        clock.start();
        f->core.reset();
        const qint64 took = clock.elapsed();
        destroying = false;
        QVERIFY(!eventDuringDestruction);
        QVERIFY2(took < TApiCore::ListenerStopMs, qPrintable(QString::number(took)));
        QVERIFY(f->trace.texts.filter(QStringLiteral("не остановлен")).isEmpty());
    }

    // Only the friend list files a contact without "lists" under "Общие"; other lists (profiles
    // of unknown senders, the user's own) leave it where it is.
    void userListWithoutListsMember_data() {
        QTest::addColumn<bool>("roster");
        QTest::addColumn<int>("group");
        QTest::newRow("friend list") << true << int(kGroupGeneral);
        QTest::newRow("profiles of unknown senders") << false << int(kGroupNotInList);
    }

    void userListWithoutListsMember() {
        QFETCH(bool, roster);
        QFETCH(int, group);
        TCoreFixture f;
        f.core->ListenerEnabled = false;
        f.control->AttachGroups();
        TUser* c = f.Contact(30);
        f.control->PlaceUnplacedContacts(); // an unknown sender: "Не в списке"
        QCOMPARE(c->GroupID(), kGroupNotInList);
        f.core->ReadUserList(Value(R"([{"uid":30,"first_name":"Нина","last_name":"Н","online":0}])"), roster);
        QCOMPARE(c->GroupID(), group);
    }

    void startBatchWritesTheRoster() {
        TCoreFixture f;
        f.core->ListenerEnabled = false;
        f.control->OwnMemberId = 1;
        QVERIFY(!QFile::exists(RosterFilePath()));
        f.core->ReadStartBatch(startBatch);
        const QString text = QString::fromUtf8(ReadAll(RosterFilePath()));
        QVERIFY(text.contains(QStringLiteral("<Group ID=\"3\" Name=\"Работа &amp; учёба\"")));
        QVERIFY(text.contains(QStringLiteral("<User UID=\"10\" GID=\"3\"")));
        QVERIFY(text.contains(QStringLiteral("<User UID=\"11\"")));
    }

    // Every command that changes the groups writes users.xml at once.
    void groupCommandsWriteTheRoster_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("written");
        QTest::newRow("create") << "create"
                                << "<Group ID=\"1\" Name=\"Дача\" Expanded=\"true\"/>";
        QTest::newRow("rename") << "rename"
                                << "<Group ID=\"4\" Name=\"Сад\" Expanded=\"true\"/>";
        QTest::newRow("remove") << "remove"
                                << "<User UID=\"8\" HistoryCount=\"-1\">Пётр</User>";
        QTest::newRow("collapse all") << "collapse"
                                      << "<Group ID=\"4\" Name=\"Работа\" Expanded=\"false\"/>";
    }

    void groupCommandsWriteTheRoster() {
        QFETCH(QString, command);
        QFETCH(QString, written);
        TCoreFixture f;
        f.control->AttachGroups();
        f.control->Groups.Ensure(4, QStringLiteral("Работа"));
        f.control->AttachGroups();
        f.control->MoveToGroup(f.control->AddOrUpdateFriend(8, QStringLiteral("Пётр"), true), 4);
        TBaseGroupsControl& commands = f.control->GroupCommands;
        commands.AskGroupName = [](const QString&, const QString&, const QString&) {
            return std::optional<QString>(QStringLiteral("Сад"));
        };
        QVERIFY(!QFile::exists(RosterFilePath()));
        if (command == QLatin1String("create"))
            commands.CreateGroup(QStringLiteral("Дача"));
        else if (command == QLatin1String("rename"))
            commands.RenameGroup(4);
        else if (command == QLatin1String("remove"))
            commands.RemoveGroup(4);
        else
            commands.CollapseAll();
        QVERIFY(QString::fromUtf8(ReadAll(RosterFilePath())).contains(written));
    }

    // A status with a character XML does not allow (sent escaped in JSON, or as a character
    // reference the entity decoding turns into it) must not cost the roster at the next start.
    void controlCharacterInStatusKeepsTheRoster_data() {
        QTest::addColumn<QByteArray>("page");
        QTest::newRow("escaped in JSON") << QByteArray(R"([1,{"uid":10,"text":"a\u0007b","timestamp":100}])");
        QTest::newRow("character reference")
            << QByteArray("[1,{\"uid\":10,\"text\":\"a&#7;b\",\"timestamp\":100}]");
    }

    void controlCharacterInStatusKeepsTheRoster() {
        QFETCH(QByteArray, page);
        TCoreFixture f;
        f.control->AttachGroups();
        f.control->Groups.Ensure(3, QStringLiteral("Семья"));
        f.control->AttachGroups();
        f.control->MoveToGroup(f.control->AddOrUpdateFriend(10, QStringLiteral("Анна"), true), 3);
        f.core->News().ReadPage(QJsonDocument::fromJson(page).array());
        QCOMPARE(FindUser(&f.allUsers, 10)->LatestStatus->Text, QStringLiteral("a\x07"
                                                                               "b"));

        // The next start: the service client goes (writing the roster) and comes again.
        f.core.reset();
        f.RestartControl();
        f.core = std::make_unique<TApiCore>(f.control.get());
        f.core->WaitForRoster();
        QVERIFY(!QFile::exists(RosterFilePath() + QStringLiteral(".bad")));
        TUser* anna = FindUser(&f.allUsers, 10);
        QVERIFY(anna);
        QCOMPARE(anna->FullName, QStringLiteral("Анна"));
        QCOMPARE(anna->GroupID(), 3);
        QCOMPARE(f.control->Groups.Find(3)->Caption(), QStringLiteral("Семья"));
        QCOMPARE(anna->LatestStatus->Text, QStringLiteral("ab"));
    }

    void historyReading() {
        TCoreFixture f;
        f.control->OwnMemberId = 1;
        TUser* c = f.control->AddOrUpdateFriend(20, QStringLiteral("Вера"), true);
        f.core->ReadHistory(20, Value("[]"));
        f.core->ReadHistory(20, Value("[30]"));
        QCOMPARE(c->Messages.Count(), 0);
        QCOMPARE(c->Messages.HistoryCount, -1);
        f.core->ReadHistory(20, Value(R"([30,{"mid":2,"date":50,"body":"b","from_id":1,"read_state":1},
                                           {"mid":1,"date":40,"body":"a","from_id":20,"read_state":0}])"));
        QCOMPARE(c->Messages.HistoryCount, 30);
        QCOMPARE(c->Messages.Count(), 2);
        QCOMPARE(c->Messages.At(0)->Text, QStringLiteral("a"));
        QVERIFY(c->Messages.At(0)->IsUnread());
        QVERIFY(c->Messages.At(1)->IsOutbox());
        QVERIFY(c->Messages.At(1)->IsRead());
    }

    // A long history: one request of 25 pages first (it tells the total), then the rest with
    // up to 25 pages in each execute request; filed just as page by page filing files it.
    void longHistoryInPagesOfOneRequest() {
        TCoreFixture f;
        THistoryService service;
        f.UseApi(service.server);
        f.core->Auth().ApiQueue().SetStartLimit(0);
        f.control->OwnMemberId = 1;
        TUser* c = f.control->AddOrUpdateFriend(20, QStringLiteral("Вера"), true);
        // As the history window asks: 25 pages until the total is known, then all that remain,
        // which go out at once: one ask queues all three requests, none waiting for the answer
        // to the one before. (The queue's length alone says nothing: the answered request may
        // or may not still be in it, as its pages are filed in one turn or in several.) Each
        // page filed is one answer.
        int answers = 0;
        qsizetype queuedByOneAsk = 0;
        UserHooks().HistoryLoaded = [&](TUser* u) {
            ++answers;
            const int total = u->Messages.HistoryCount;
            const qsizetype before = f.core->Auth().ApiQueue().Requests().size();
            u->LoadMoreHistory(100, total == -1 ? 25 : (total - u->Messages.Count() + 99) / 100);
            queuedByOneAsk = std::max(queuedByOneAsk, f.core->Auth().ApiQueue().Requests().size() - before);
        };
        c->LoadMoreHistory(100, 25);
        QTRY_VERIFY_WITH_TIMEOUT(c->Messages.HistoryComplete() && c->HistoryRequest == 0, 30000);
        UserHooks().HistoryLoaded = nullptr;
        QCOMPARE(service.calls, (QStringList{"execute 0 100 25", "execute 2500 100 25", "execute 5000 100 25",
                                             "execute 7500 100 25"}));
        QCOMPARE(answers, 100);
        QCOMPARE(queuedByOneAsk, 3);
        QCOMPARE(c->Messages.Count(), THistoryService::Total);
        QCOMPARE(c->Messages.HistoryCount, THistoryService::Total);

        // The same pages filed one by one into another contact's conversation.
        TUser* reference = f.control->AddOrUpdateFriend(21, QStringLiteral("Копия"), true);
        for (int offset = 0; offset < THistoryService::Total; offset += 100)
            f.core->ReadHistory(21, THistoryService::Page(offset, 100));
        QCOMPARE(Held(c), Held(reference));
    }

    // The wire form of a request of several pages.
    void historyPagesCode() {
        QCOMPARE(TApiCore::HistoryPagesCode(20, 300, 100, 2),
                 QStringLiteral("code=return {\"page0\": API.messages.getHistory({\"uid\":\"20\",\"offset\":\"300\","
                                "\"count\":\"100\"}),\"page1\": API.messages.getHistory({\"uid\":\"20\","
                                "\"offset\":\"400\",\"count\":\"100\"})};"));
    }

    // A request of several pages that fails as a whole files nothing; one whose page failed
    // files the pages before it only, so what is held stays one run back from the newest.
    // Either way the request is over; the loaded hook runs after each page filed, or once
    // when none was.
    void failedHistoryPages_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("failKeys");
        QTest::addColumn<int>("filedPages");
        QTest::newRow("all came") << 200 << QByteArray() << QStringList{} << 3;
        QTest::newRow("HTTP error") << 500 << QByteArray("oops") << QStringList{} << 0;
        QTest::newRow("API error") << 200 << QByteArray(R"({"error":{"error_code":13,"error_msg":"x"}})")
                                   << QStringList{} << 0;
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << QStringList{} << 0;
        QTest::newRow("middle page failed") << 200 << QByteArray() << QStringList{"page1"} << 1;
        QTest::newRow("first page failed") << 200 << QByteArray() << QStringList{"page0"} << 0;
        QTest::newRow("last page failed") << 200 << QByteArray() << QStringList{"page2"} << 2;
    }
    void failedHistoryPages() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, failKeys);
        QFETCH(int, filedPages);
        TCoreFixture f;
        THistoryService service;
        service.fixed = Body(body, status);
        service.failKeys = failKeys;
        f.UseApi(service.server);
        f.core->Auth().ApiQueue().SetStartLimit(0);
        f.control->OwnMemberId = 1;
        TUser* c = f.control->AddOrUpdateFriend(20, QStringLiteral("Вера"), true);
        int answers = 0;
        UserHooks().HistoryLoaded = [&](TUser*) { ++answers; };
        c->LoadMoreHistory(100, 3);
        QVERIFY(c->HistoryRequest != 0);
        QTRY_COMPARE_WITH_TIMEOUT(c->HistoryRequest, THistoryRequestId(0), 10000);
        UserHooks().HistoryLoaded = nullptr;
        QCOMPARE(answers, std::max(1, filedPages));
        QCOMPARE(c->Messages.Count(), filedPages * 100);
        if (filedPages > 0) {
            QCOMPARE(c->Messages.Last()->MessageID(), THistoryService::Total);
            QCOMPARE(c->Messages.At(0)->MessageID(), THistoryService::Total - filedPages * 100 + 1);
        }
    }

    // A request of more pages than one execute carries goes out in parts, queued at once and
    // filed in the order asked whatever order they are answered in; the request stays
    // outstanding until its last part. A part that lacks a page ends it there: the parts after
    // it are dropped, so what is held stays one run back from the newest message.
    void historyRequestInParts_data() {
        QTest::addColumn<QList<int>>("failOffsets");
        QTest::addColumn<int>("slowFirstOffset"); // this part answers after the others; -1: none
        QTest::addColumn<int>("brokenFirstOffset"); // this part fails with an HTTP error; -1: none
        QTest::addColumn<int>("filedPages");
        // The request ends with an answer that files nothing (the hook runs once more).
        QTest::addColumn<bool>("endsWithoutPage");
        QTest::newRow("all came") << QList<int>{} << -1 << -1 << 60 << false;
        QTest::newRow("the first part answered last") << QList<int>{} << 0 << -1 << 60 << false;
        QTest::newRow("the second part answered last") << QList<int>{} << 2500 << -1 << 60 << false;
        QTest::newRow("a page of the second part failed") << QList<int>{2800} << -1 << -1 << 28 << false;
        QTest::newRow("the second part failed, answered last") << QList<int>{} << 2500 << 2500 << 25 << true;
        QTest::newRow("the first part failed") << QList<int>{} << -1 << 0 << 0 << true;
    }
    void historyRequestInParts() {
        QFETCH(QList<int>, failOffsets);
        QFETCH(int, slowFirstOffset);
        QFETCH(int, brokenFirstOffset);
        QFETCH(int, filedPages);
        QFETCH(bool, endsWithoutPage);
        TCoreFixture f;
        THistoryService service;
        service.failOffsets = failOffsets;
        if (slowFirstOffset >= 0)
            service.byFirstOffset[slowFirstOffset].delayMs = 300;
        if (brokenFirstOffset >= 0) {
            service.byFirstOffset[brokenFirstOffset].status = 500;
            service.byFirstOffset[brokenFirstOffset].body = "oops";
        }
        f.UseApi(service.server);
        f.core->Auth().ApiQueue().SetStartLimit(0);
        f.control->OwnMemberId = 1;
        TUser* c = f.control->AddOrUpdateFriend(20, QStringLiteral("Вера"), true);
        // After each page filed (once if none was): the messages held, and whether the request
        // is still outstanding.
        QStringList seen;
        UserHooks().HistoryLoaded = [&](TUser* u) {
            seen << QStringLiteral("%1 %2").arg(u->Messages.Count()).arg(u->HistoryRequest != 0);
        };
        c->LoadMoreHistory(100, 60);
        QCOMPARE(f.core->Auth().ApiQueue().Requests().size(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(c->HistoryRequest, THistoryRequestId(0), 10000);
        QTest::qWait(400); // a dropped part's answer, had it been kept, would come by now
        UserHooks().HistoryLoaded = nullptr;
        QStringList expected;
        for (int page = 1; page <= filedPages; ++page)
            expected << QStringLiteral("%1 1").arg(page * 100);
        if (endsWithoutPage)
            expected << QStringLiteral("%1 1").arg(filedPages * 100);
        expected.last() = QStringLiteral("%1 0").arg(filedPages * 100);
        QCOMPARE(seen, expected);
        QCOMPARE(c->Messages.Count(), filedPages * 100);
        if (filedPages > 0) {
            QCOMPARE(c->Messages.Last()->MessageID(), THistoryService::Total);
            QCOMPARE(c->Messages.At(0)->MessageID(), THistoryService::Total - filedPages * 100 + 1);
        }
        QVERIFY(f.core->Auth().ApiQueue().Requests().isEmpty());
    }

    void sendingCorrectsTheTime() {
        TCoreFixture f;
        f.core->ListenerEnabled = false;
        f.core->SetState(TApiCore::StateOnline);
        TUser* c = f.control->AddOrUpdateFriend(20, QStringLiteral("Вера"), true);
        const TTimeStamp future = CurrentTimeStamp() + 3600;
        f.control->AddMessage(TControlFixture::Incoming(7, 20, future, QStringLiteral("из будущего")));
        TMessage* sent = f.core->SendMessage(c, QStringLiteral("ответ"));
        QVERIFY(sent);
        QCOMPARE(f.core->Auth().ApiQueue().Requests().size(), 1);
        THttpReq* r = f.core->Auth().ApiQueue().Requests().first();
        QVERIFY(f.trace.texts.contains(QStringLiteral("Неверное время сообщения!")));
        QCOMPARE(c->Outgoing.Count(), 1);
        QCOMPARE(c->Outgoing.At(0), sent);
        QCOMPARE(sent->Time(), future);
        QVERIFY(sent->IsOutbox());
        QVERIFY(sent->IsUnread());
        QCOMPARE(sent->MessageID(), -1);
        QVERIFY(c->Messages.Contains(sent));
        QVERIFY(f.control->Unconfirmed.Contains(sent)); // the controller owns it until confirmed
        QVERIFY(r->Body.contains(QStringLiteral("method=messages.send")));
        QVERIFY(r->Body.contains(QStringLiteral("uid=20")));
        f.control->ConfirmSent(8, 20, QStringLiteral("ответ"));
        QCOMPARE(sent->MessageID(), 8);
    }

    void waitingRequestsTakeWhatArrivesMeanwhile_data() {
        QTest::addColumn<bool>("marks"); // markAsRead of an open chat; else getProfiles of the poll
        QTest::newRow("read marks") << true;
        QTest::newRow("unknown profiles") << false;
    }
    void waitingRequestsTakeWhatArrivesMeanwhile() {
        // A flood of messages into an open chat asks for a read mark at every message, and
        // every poll answer asks for the profiles still missing. The queue starts one call per
        // rate-limit window: each waiting request would name everything unread so far.
        QFETCH(bool, marks);
        TCoreFixture f;
        f.core->Auth().ApiQueue().SetStartLimit(1);
        f.core->Auth().ApiQueue().SetWindowLength(3600 * 1000); // one start, then all wait
        TUser* c = f.control->AddOrUpdateFriend(20, QStringLiteral("Вера"), true);
        const QString method =
            marks ? QStringLiteral("method=messages.markAsRead") : QStringLiteral("method=getProfiles");
        const auto ask = [&](int i) {
            if (marks) {
                f.control->AddMessage(TControlFixture::Incoming(100 + i, 20, 1000 + i, QStringLiteral("x")));
                return f.core->MarkAsRead(c);
            }
            f.control->PendingProfiles << QString::number(1000 + i) << QStringLiteral("1000");
            return f.core->RequestUnknownProfiles();
        };
        THttpReq* first = ask(0);
        QVERIFY(first);
        THttpReq* last = nullptr;
        for (int i = 1; i < 50; ++i)
            last = ask(i);
        int queued = 0;
        for (THttpReq* r : f.core->Auth().ApiQueue().Requests())
            queued += r->Body.contains(method) ? 1 : 0;
        QVERIFY(first->IsRunning() || queued == 1);
        QCOMPARE(queued, first->IsRunning() ? 2 : 1);
        QVERIFY(last && !last->IsRunning());
        // The waiting request names everything there is now, each once, signed for that.
        // Every message is unread still; the profile asked first is being asked already.
        QStringList ids;
        for (int i = marks ? 0 : 1; i < 50; ++i)
            ids << QString::number((marks ? 100 : 1000) + i);
        if (!marks)
            ids.insert(1, QStringLiteral("1000"));
        const QStringList parameters = marks ? QStringList{QStringLiteral("mids=") + ids.join(u',')}
                                             : QStringList{QStringLiteral("uids=") + ids.join(u','),
                                                           QStringLiteral("fields=online,photo_rec")};
        QCOMPARE(last->Body,
                 ComposeApiBody(marks ? QStringLiteral("messages.markAsRead") : QStringLiteral("getProfiles"),
                                parameters, SessionOf(f.core->Auth())));
    }

    void longPollUpdates() {
        TCoreFixture f;
        TAPIThread listener(f.core.get());
        TUser* c = f.control->AddOrUpdateFriend(5, QStringLiteral("Лена"), true);
        f.Picture(c);
        QVERIFY(listener.HandleUpdate(Array(R"([4,100,1,5,1000,"","hi&lt;br&gt;"])")));
        TMessage* m = f.control->AllMessages.FindByMessageID(100);
        QCOMPARE(m->Text, QStringLiteral("hi<br>"));
        QVERIFY(m->IsUnread());
        QVERIFY(m->IsIncoming());
        QCOMPARE(m->Time(), 1000);
        QVERIFY(listener.HandleUpdate(Array(R"([4,101,65,5,1001,"","buy"])")));
        QCOMPARE(f.control->AllMessages.FindByMessageID(101)->Text, QStringLiteral("Spam! Spam! Spam! >.<"));
        QVERIFY(listener.HandleUpdate(Array("[3,100,0]")));
        QVERIFY(m->IsUnread());
        QVERIFY(listener.HandleUpdate(Array("[3,100,1]")));
        QVERIFY(m->IsRead());
        QVERIFY(listener.HandleUpdate(Array("[2,100,1]")));
        QVERIFY(m->IsUnread());
        QVERIFY(listener.HandleUpdate(Array("[8,-5,0]")));
        QVERIFY(c->Online());
        QVERIFY(listener.HandleUpdate(Array("[9,-5,0]")));
        QVERIFY(!c->Online());
        // A negated id that is no person's id changes nothing (and never overflows).
        for (const char* update :
             {"[8,-2147483648,0]", "[9,2147483648,0]", "[8,5,0]", "[8,-9223372036854775808,0]"})
            QVERIFY2(listener.HandleUpdate(Array(update)), update);
        QVERIFY(!c->Online());
        QVERIFY(listener.HandleUpdate(Array("[7]"))); // too short: ignored
        QVERIFY(!listener.HandleUpdate(Array("[0,1]")));
        QVERIFY(!listener.HandleUpdate(Array("[4,102,1,5]")));

        TMessage* pending = f.control->AddOutgoing(TControlFixture::Outgoing(2000, 5, QStringLiteral("ok")), c);
        QVERIFY(listener.HandleUpdate(Array(R"([4,103,3,5,2000,"","ok"])")));
        QCOMPARE(pending->MessageID(), 103);
        QVERIFY(f.trace.texts.contains(QStringLiteral("[4,103,3,5,2000,\"\",\"ok\"]")));
    }

    void longPollAnswers() {
        TCoreFixture f;
        TAPIThread listener(f.core.get());
        listener.FillServerRecord(Value(R"({"key":"k","server":"s/im","ts":10})"));
        QVERIFY(!listener.NeedsServer());
        QVERIFY(listener.HandleAnswer(R"({"ts":42,"updates":[]})"));
        QCOMPARE(listener.Ts(), qint64(42));
        QVERIFY(listener.HandleAnswer(R"({"failed":2})"));
        QVERIFY(listener.NeedsServer());
        listener.FillServerRecord(Value(R"({"key":"k2","server":"s2/im","ts":5})"));
        QCOMPARE(listener.Ts(), qint64(42)); // a new server keeps the time stamp reached
        QVERIFY(!listener.HandleAnswer("not json"));
        QVERIFY(!listener.HandleAnswer(""));
        // An update lacking an element is skipped; the ones after it still count.
        f.control->AddOrUpdateFriend(5, QStringLiteral("Лена"), true);
        QVERIFY(listener.HandleAnswer(R"({"ts":43,"updates":[[4,1,1],[4,2,1,5,10,"","after"]]})"));
        QVERIFY(f.control->AllMessages.FindByMessageID(2));
    }

    void statusFeed() {
        TCoreFixture f;
        int added = 0;
        f.control->OnStatusesAdded = [&] { ++added; };
        f.control->AddOrUpdateFriend(5, QStringLiteral("Лена"), true);
        TNewsAPI& news = f.core->News();
        news.ReadPage(Value(R"([3,{"uid":5,"text":"a&amp;b","timestamp":100},{"uid":6,"text":"","timestamp":200}])"));
        QCOMPARE(added, 1);
        QCOMPARE(news.NewestTime(), qint64(100));
        QCOMPARE(news.Offset(), 20);
        QCOMPARE(FindUser(&f.allUsers, 5)->LatestStatus->Text, QStringLiteral("a&b"));
        QVERIFY(!FindUser(&f.allUsers, 6));
        QVERIFY(!news.PollNewer()); // offline: nothing is sent
        f.core->SetState(TApiCore::StateOnline);
        THttpReq* poll = news.PollNewer();
        QVERIFY(poll && poll->Body.contains(QStringLiteral("timestamp=101")));
        news.ReadPage(Value("[3]"));
        QVERIFY(news.EndReached());
        QCOMPARE(news.Offset(), 40);
        QVERIFY(!news.OlderPage()); // the end was reached
        news.ReadOwnStatus(Value(R"({"id":-1,"activity":"x","time":5})"));
        QCOMPARE(f.control->AllStatuses.Count(), 1);
    }

    // Every answer of the feed clears a pending older-page request, so paging goes on.
    void feedAnswersClearThePendingPage_data() {
        QTest::addColumn<QString>("answer");
        QTest::newRow("poll") << "poll";
        QTest::newRow("refresh") << "refresh";
        QTest::newRow("older page") << "older";
    }
    void feedAnswersClearThePendingPage() {
        QFETCH(QString, answer);
        TCoreFixture f;
        f.core->SetState(TApiCore::StateOnline);
        TNewsAPI& news = f.core->News();
        THttpReq* older = news.OlderPage();
        QVERIFY(older && news.PagePending());
        QVERIFY(!news.OlderPage()); // one at a time
        THttpReq* r = answer == "poll" ? news.PollNewer() : answer == "refresh" ? news.Refresh() : older;
        r->OnComplete(r); // an answer with nothing in it
        QVERIFY(!news.PagePending());
        QVERIFY(news.OlderPage());
    }

    void startBatchCode() {
        const QString code = TApiCore::StartBatchCode(42);
        QVERIFY(code.startsWith(QStringLiteral("code=return {\"longpoll\": API.messages.getLongPollServer({}),"
                                               "\"roster_groups\": API.friends.getLists({}),")));
        QVERIFY(code.contains(QStringLiteral("\"self_info\": API.getProfiles({\"uids\":\"42\",\"fields\":\"online,photo_rec\"})")));
        QVERIFY(code.endsWith(QStringLiteral("\"self_activity\": API.activity.get({})};")));
    }

    // The profile card's request, exactly as the service expects it (no blank before "status").
    void profileCode() {
        QCOMPARE(
            TApiCore::ProfileCode(4207),
            QStringLiteral(
                "code=return {\"user\": "
                "API.getProfiles({\"uids\":\"4207\",\"fields\":\"uid,domain,photo_rec,uid,"
                "first_name,last_name,nickname,domain,sex,bdate,city,country,timezone,photo,photo_medium,"
                "photo_big,has_mobile,rate,contacts,education\"}),\"status\": "
                "API.activity.get({\"uid\":\"4207\"})};"));
    }
};

QTEST_MAIN(TestApiCore)
#include "tst_api_core.moc"
