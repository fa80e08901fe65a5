// Contacts: creation through the all-contacts list, the hold and its release, visibility by
// ShowOffline, statuses, history requests, release, and the profile record.
#include "core/uPaths.h"
#include "core/uUserCore.h"
#include "images/uImageCache.h"
#include "images/uUserpic.h"
#include "settings/uOptions.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <tuple>

namespace {
// The process-wide pieces a contact needs: data folder, settings, lists, picture cache.
struct TWorld {
    // Declared first and so destroyed last: the folder is still on disk while the settings and the
    // cache are being torn down.
    QTemporaryDir dir;
    std::unique_ptr<TOptions> options;
    TUserList all;
    TUserList unread;
    std::unique_ptr<TCachedImageList> cache;

    // Puts this object's parts into the process-wide settings, lists and cache, which keep plain
    // pointers to them. Two of these objects at once would therefore overwrite each other's
    // globals.
    TWorld() {
        options = std::make_unique<TOptions>(dir.path());
        options->FixDefaults();
        SetDataFolder(dir.path());
        SetOptions(options.get());
        // Saving an image does not create missing folders, so the picture folder must exist before
        // WriteUserpic runs.
        QDir().mkpath(dir.path() + QStringLiteral("/Image"));
        cache = std::make_unique<TCachedImageList>(dir.path() + QStringLiteral("/Cache"));
        SetPictureCache(cache.get());
        all.MakeUserpic = MakeContactUserpic;
        SetAllUsers(&all);
        SetUnreadUsers(&unread);
        // Starts with empty hooks; a test sets just those it listens to.
        UserHooks() = TUserHooks();
    }
    // The contacts go first, while the settings, lists and picture cache are still set. The
    // globals are nulled after that, before the members they point to are destroyed.
    ~TWorld() {
        all.ReleaseAll();
        UserHooks() = TUserHooks();
        SetAllUsers(nullptr);
        SetUnreadUsers(nullptr);
        SetPictureCache(nullptr);
        SetOptions(nullptr);
    }
    // The file name has to match the one the contact's picture looks for, q_<id>.jpg. A failed
    // QVERIFY here ends this helper but does not return from the calling test.
    void WriteUserpic(qint32 id) const {
        QImage image(20, 20, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(dir.path() + QStringLiteral("/Image/q_%1.jpg").arg(id), "JPEG"));
    }
};
} // namespace

class TestUsers : public QObject {
    Q_OBJECT
private slots:
    // The second call with the same ID must find the contact in the all-contacts list and return
    // it, so the pointer is the same, the hook has run once and the count stays at 1.
    void getOrCreateRunsHookOnce() {
        TWorld w;
        int created = 0;
        UserHooks().Created = [&](TUser*) { ++created; };
        TUser* a = GetOrCreateUser(12345);
        TUser* b = GetOrCreateUser(12345);
        QCOMPARE(a, b);
        QCOMPARE(created, 1);
        QCOMPARE(w.all.Count(), 1);
        QCOMPARE(UserpicOf(a)->FileName(), QStringLiteral("q_12345.jpg"));
        QVERIFY(a->Userpic()->FilePath().endsWith(QStringLiteral("/Image/q_12345.jpg")));
        // A new contact has neither a name nor a picture yet, so it starts out held.
        QVERIFY(a->Held());
        QCOMPARE(FindUser(&w.all, 12345), a);
        QVERIFY(FindUser(&w.all, 1) == nullptr);
    }

    // The hold ends when the contact is both named and pictured, whichever comes second;
    // delivery runs exactly then, once.
    void holdReleasedBySecond_data() {
        QTest::addColumn<bool>("pictureFirst");
        // True writes the file before the contact is created, so that the picture is already there
        // when the contact first looks for it.
        QTest::addColumn<bool>("pictureAtStart");
        QTest::newRow("named, then picture arrives") << false << false;
        QTest::newRow("picture arrives, then named") << true << false;
        QTest::newRow("fresh file at creation, then named") << true << true;
    }
    void holdReleasedBySecond() {
        QFETCH(bool, pictureFirst);
        QFETCH(bool, pictureAtStart);
        TWorld w;
        QStringList delivered;
        UserHooks().Delivery = [&](TUser* u) { delivered << QString::number(u->ID()); };
        if (pictureAtStart)
            w.WriteUserpic(7);
        TUser* u = GetOrCreateUser(7);
        QCOMPARE(u->Pictured(), pictureAtStart);
        // Does nothing when the file was there from the start. Otherwise the file is written and
        // has to be loaded explicitly, since the contact was created before it existed.
        auto picture = [&] {
            if (!pictureAtStart) {
                w.WriteUserpic(7);
                u->Userpic()->LoadFromFile();
            }
        };
        if (pictureFirst) {
            picture();
            // One of the two conditions is met, which must neither end the hold nor deliver
            // anything.
            QVERIFY(u->Held());
            QVERIFY(delivered.isEmpty());
            u->SetNamed(true);
        } else {
            u->SetNamed(true);
            QVERIFY(u->Held());
            QVERIFY(delivered.isEmpty());
            picture();
        }
        QVERIFY(!u->Held());
        // Exactly one entry: a second delivery for the same contact would show up as another "7".
        QCOMPARE(delivered, QStringList{"7"});
        QCOMPARE(int(UserpicOf(u)->State()), int(TUserpic::StateLoaded));
    }

    // Read showOffline by its effect, not its name: with true an offline contact in group 0 is
    // hidden, with false it is shown. Group -1 is the exception, shown offline even with true.
    void visibility_data() {
        QTest::addColumn<bool>("showOffline");
        QTest::addColumn<int>("group");
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("visible");
        QTest::newRow("only online: offline in 0 hidden") << true << 0 << false << false;
        QTest::newRow("only online: offline in -1 shown") << true << -1 << false << true;
        QTest::newRow("only online: online in 0 shown") << true << 0 << true << true;
        QTest::newRow("only online: offline in 5 hidden") << true << 5 << false << false;
        QTest::newRow("all: offline in 0 shown") << false << 0 << false << true;
    }
    void visibility() {
        QFETCH(bool, showOffline);
        QFETCH(int, group);
        QFETCH(bool, online);
        QFETCH(bool, visible);
        TWorld w;
        w.options->ShowOffline->SetValue(showOffline);
        TUser* u = GetOrCreateUser(1);
        // At this point neither the group nor the presence has been set, so the contact's initial
        // state is being tested.
        QCOMPARE(u->Visible(), !showOffline); // a new contact: the rule for an offline one
        u->SetGroup(group);
        u->SetOnline(online);
        QCOMPARE(u->Visible(), visible);
        // Going to the other presence and back must give the same answer, so the visibility has to
        // be worked out again on each change in both directions.
        u->SetOnline(!online);
        u->SetOnline(online);
        QCOMPARE(u->Visible(), visible);
    }

    // Runs without TWorld, so there is no settings object to ask and the built-in default decides:
    // an offline contact is hidden until it comes online.
    void visibilityWithoutSettingsObject() {
        TUserList all;
        SetAllUsers(&all);
        SetOptions(nullptr);
        TUser* u = GetOrCreateUser(3); // ShowOffline's default (true) applies
        QVERIFY(!u->Visible());
        u->SetOnline(true);
        QVERIFY(u->Visible());
        // The contact is released while the list is still registered; only then is the global
        // pointer to this local list taken away.
        all.ReleaseAll();
        SetAllUsers(nullptr);
    }

    void statuses() {
        TWorld w;
        TUser* u = GetOrCreateUser(1);
        // This list owns the two statuses, and the contact's own list merely borrows them.
        TStatusList owner;
        owner.OwnsItems = true;
        auto* newer = new TStatus(200, QStringLiteral("new"), 1);
        auto* older = new TStatus(100, QStringLiteral("old"), 1);
        owner.Add(newer);
        owner.Add(older);
        u->AddStatus(newer);
        u->AddStatus(older);
        // The older status was added second but must not replace the newer: the time decides (200
        // against 100), not the order of arrival.
        QCOMPARE(u->LatestStatus, newer);
        QCOMPARE(u->LatestStatusTime, qint64(200));
        QCOMPARE(u->Statuses.Count(), 2);
        u->ForgetLatestStatus();
        QVERIFY(u->LatestStatus == nullptr);
        // Forgetting sets the time to about now instead of zero; five seconds are allowed for a
        // slow run.
        QVERIFY(u->LatestStatusTime >= CurrentTimeStamp() - 5);
        // owner is declared after w and so destroyed before it. Without this the contact would
        // still list statuses that are already deleted when it is released.
        u->Statuses.Clear();
    }

    void historyRequests() {
        TWorld w;
        QList<std::tuple<int, int, int>> asked;
        // The recorder returns the number of requests so far as the request's id, so the ids are
        // 1, 2, 3. Zero is what the contact holds when nothing is outstanding.
        UserHooks().HistoryRequest = [&](TUser*, int offset, int count, int pages) {
            asked.append({offset, count, pages});
            return THistoryRequestId(asked.size());
        };
        int loaded = 0;
        UserHooks().HistoryLoaded = [&](TUser*) { ++loaded; };
        TUser* u = GetOrCreateUser(1);
        // Owns the messages; the contact's list holds the same pointers without deleting them.
        TSimpleMessageList all;
        all.OwnsItems = true;
        for (int i = 0; i < 30; ++i) {
            auto* m = new TMessage(i);
            all.Add(m);
            u->Messages.Add(m);
        }
        u->LoadMoreHistory(20);
        QCOMPARE(asked.size(), 1);
        // The offset is the number of messages already held, 30, so the reply continues where the
        // list ends.
        QCOMPARE(asked[0], std::make_tuple(30, 20, 1));
        u->LoadMoreHistory(20); // one outstanding request at a time
        QCOMPARE(asked.size(), 1);
        bool filed = false;
        u->HistoryReplyArrived(1, [&] {
            filed = true;
            // The filing step reports the total of the conversation. With 30 of 90 held more could
            // be asked for, so the call after this is refused because of the outstanding request,
            // not because the history is complete.
            u->Messages.HistoryCount = 90;
            // A window that the filing opens (a new message's chat) asks nothing of its own.
            u->LoadMoreHistory(20);
        });
        QVERIFY(filed);
        QCOMPARE(asked.size(), 1);
        // The loaded hook runs once per reply that arrives.
        QCOMPARE(loaded, 1);
        QCOMPARE(u->HistoryRequest, THistoryRequestId(0));
        // Several pages go out as one request; fewer than one is one.
        u->LoadMoreHistory(20, 3);
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked[1], std::make_tuple(30, 20, 3));
        // An empty filing function is accepted: the reply then just ends request 2.
        u->HistoryReplyArrived(2, {});
        u->LoadMoreHistory(20, 0);
        QCOMPARE(asked.size(), 3);
        QCOMPARE(asked[2], std::make_tuple(30, 20, 1));
        // A part of a request that brings more leaves the request outstanding.
        u->HistoryReplyArrived(3, {}, false);
        QCOMPARE(u->HistoryRequest, THistoryRequestId(3));
        u->LoadMoreHistory(20);
        QCOMPARE(asked.size(), 3);
        u->HistoryReplyArrived(3, [&] { u->Messages.HistoryCount = 30; });
        // Four replies have arrived by now: request 1, request 2, the partial one and the final
        // one of request 3. The partial reply counts as well.
        QCOMPARE(loaded, 4);
        QCOMPARE(u->HistoryRequest, THistoryRequestId(0));
        u->LoadMoreHistory(20, 3); // complete: 30 of 30
        QCOMPARE(asked.size(), 3);
    }

    void releaseRunsHookAndLeavesLists() {
        TWorld w;
        QList<qint32> released;
        // This hook belongs to the list itself, unlike the process-wide ones in UserHooks().
        w.all.OnUserReleased = [&](TUser* u) { released << u->ID(); };
        TUser* a = GetOrCreateUser(1);
        TUser* b = GetOrCreateUser(2);
        w.unread.Add(b);
        TSimpleMessageList all;
        all.OwnsItems = true;
        auto* m = new TMessage(5);
        all.Add(m);
        b->Messages.Add(m);
        b->Unread.Add(m);
        // Deleting a contact directly must also run the hook and take it out of the all-contacts
        // list, so that no pointer to it stays behind.
        delete a;
        QCOMPARE(released, QList<qint32>{1});
        QCOMPARE(w.all.Count(), 1);
        w.all.ReleaseAll();
        QCOMPARE(released, (QList<qint32>{1, 2}));
        // The unread list merely borrowed b, so b had to leave it while being released.
        QCOMPARE(w.unread.Count(), 0);
        QCOMPARE(all.Count(), 1); // messages belong to the controller's list
        QCOMPARE(all.At(0), m);
    }

    void fillProfile() {
        const QByteArray reply =
            R"({"response":{"user":[{"city":1,"country":2,"faculty_name":"ФФ","faculty":3,
            "graduation":2005,"home_phone":"123","mobile_phone":"+7","university":4,"university_name":"МГУ",
            "photo":"https://vk.com/images/question_c.gif","photo_medium":"https://cs1.vk.me/u1/b.jpg"}]}})";
        const QJsonValue users =
            QJsonDocument::fromJson(reply).object().value("response").toObject().value("user");
        TUserFullInfo info;
        QVERIFY(FillProfile(users, info));
        QCOMPARE(info.City, 1);
        QCOMPARE(info.Graduation, 2005);
        QCOMPARE(info.FacultyName, QStringLiteral("ФФ"));
        QCOMPARE(info.UniversityName, QStringLiteral("МГУ"));
        // The stock question-mark picture counts as no picture and leaves the field empty, while
        // the real address in photo_medium is kept.
        QVERIFY(info.Photo.isEmpty());
        QCOMPARE(info.PhotoMedium, QStringLiteral("https://cs1.vk.me/u1/b.jpg"));
        QVERIFY(info.FetchedAt.isValid());

        // An empty array and a value that is no array are both refused, and a refusal must leave
        // the record as it was: City stays 9 and no fetch time is set.
        TUserFullInfo untouched;
        untouched.City = 9;
        QVERIFY(!FillProfile(QJsonArray(), untouched));
        QVERIFY(!FillProfile(QJsonValue(QStringLiteral("x")), untouched));
        QCOMPARE(untouched.City, 9);
        QVERIFY(!untouched.FetchedAt.isValid());
        QVERIFY(IsPlaceholderPicture(QStringLiteral("https://vk.com/images/question_b.gif"),
                                     QStringLiteral("/images/question_b.gif")));
        // The path alone does not make a placeholder: the same path on another host is an ordinary
        // picture.
        QVERIFY(!IsPlaceholderPicture(QStringLiteral("https://evil.example/images/question_b.gif"),
                                      QStringLiteral("/images/question_b.gif")));
    }
};

QTEST_MAIN(TestUsers)
#include "tst_users.moc"
