// The sorted list's insertion rule, find, buffered notification, ownership, and the time helpers.
#include "core/uObjectID.h"

#include <QHash>
#include <QTest>

#include <ctime>

namespace {
// A timed object that counts its releases and carries a name to tell equal times apart.
class TItem : public TTimedObject {
public:
    // The counter is optional and borrowed: when one is given, it has to outlive the item, because
    // the destructor writes to it.
    TItem(TTimeStamp t, char name, int* released = nullptr)
        : TTimedObject(t), Name(name), released_(released) {}
    // The base destructor is virtual, so a list that deletes its items through TObjectID pointers
    // still ends up here and the release is counted.
    ~TItem() override {
        if (released_)
            ++*released_;
    }
    char Name;

private:
    int* released_;
};

// Spells the list out as one letter per item, front to back. The cast is unchecked, so the list
// may hold nothing but TItem objects.
QString Order(const TObjectIDList& list) {
    QString s;
    for (TObjectID* o : list.Items())
        s += QLatin1Char(static_cast<TItem*>(o)->Name);
    return s;
}

// Changing TZ alone is not enough: the C library keeps the zone it has already read until tzset()
// makes it look again.
void SetZone(const char* tz) {
    qputenv("TZ", tz);
    tzset();
}
} // namespace

class TestTimedList : public QObject {
    Q_OBJECT
private slots:
    void insertion_data() {
        QTest::addColumn<QList<int>>("times");
        QTest::addColumn<QString>("order"); // names a, b, c ... in adding order
        // The names follow the adding order, so a is 5, b is 3 and c is 9; sorted by time that
        // reads b, a, c.
        QTest::newRow("5 3 9 sorted") << QList<int>{5, 3, 9} << "bac";
        // Equal items at the end keep arrival order, also when they are all the list has.
        QTest::newRow("lone equal: new goes last") << QList<int>{5, 5} << "ab";
        QTest::newRow("all equal: new goes last") << QList<int>{5, 5, 5, 5} << "abcd";
        QTest::newRow("equal first of two: new goes second") << QList<int>{5, 9, 5} << "acb";
        QTest::newRow("3 5 5 + 5: new goes last") << QList<int>{3, 5, 5, 5} << "abcd";
        // Before the last addition the list is a1 b5 c5 d5 e9. The new f5 is expected right behind
        // c, the middle one of the five, and not behind the whole run of fives. Equal times inside
        // the list therefore do not keep arrival order, unlike those at its end.
        QTest::newRow("equal inside: after the one the search meets")
            << QList<int>{1, 5, 5, 5, 9, 5} << "abcfde";
        QTest::newRow("smaller than all") << QList<int>{4, 6, 2} << "cab";
        QTest::newRow("between, no equal") << QList<int>{1, 3, 5, 7, 4} << "abecd";
    }
    void insertion() {
        QFETCH(QList<int>, times);
        QFETCH(QString, order);
        TObjectIDList list;
        // The list deletes the items when it goes out of scope, so the test keeps no pointers to
        // them.
        list.OwnsItems = true;
        char name = 'a';
        for (int t : times)
            list.Add(new TItem(t, name++));
        QCOMPARE(Order(list), order);
    }

    void findAndRange() {
        TObjectIDList list;
        list.OwnsItems = true;
        for (int t : {3, 5, 9})
            list.Add(new TItem(t, 'x'));
        QVERIFY(list.Find(4) == nullptr);
        QVERIFY(list.Find(5) != nullptr);
        // The time given to the constructor comes back as ID(), which is why Find takes a time.
        QCOMPARE(list.Find(5)->ID(), 5);
        // Three items have the indexes 0 to 2. One past the end and a negative index both give
        // null instead of reading outside the list.
        QVERIFY(list.Item(3) == nullptr);
        QVERIFY(list.Item(-1) == nullptr);
        QCOMPARE(list.Item(2)->ID(), 9);
    }

    void bufferedNotificationOrder() {
        TTimedList<TItem> list;
        list.OwnsItems = true;
        QStringList heard;
        // The first argument is the key of the subscription, the one Unsubscribe takes. The flag
        // turns into a "!" so that the expected lists show which call closed the batch.
        list.Subscribe(this, [&](TItem* item, bool isLast) {
            heard << QStringLiteral("%1%2").arg(QLatin1Char(item->Name)).arg(isLast ? "!" : "");
        });
        list.BeginUpdate();
        list.Add(new TItem(10, 'A'));
        list.Add(new TItem(20, 'B'));
        list.Add(new TItem(5, 'C'));
        QVERIFY(heard.isEmpty());
        list.EndUpdate();
        // Buffered items are told in the reverse of their adding order, not by time: A, B, C went
        // in with times 10, 20, 5, and C, B, A come out. The last call alone has the flag.
        QCOMPARE(heard, (QStringList{"C", "B", "A!"}));
        heard.clear();
        list.Add(new TItem(30, 'D'));
        // Outside an update one addition is a batch of its own, told at once and flagged as last.
        QCOMPARE(heard, (QStringList{"D!"}));
    }

    // A subscriber joining in the middle of an update reads the list itself (a chat window made
    // while a page of history is being filed): it hears only what is added after it joined.
    void joiningDuringUpdate_data() {
        QTest::addColumn<QString>("before");  // added before the late subscriber joins
        QTest::addColumn<QString>("after");   // added after it joined
        QTest::addColumn<QString>("removed"); // taken out of the list before EndUpdate
        QTest::addColumn<QStringList>("early");
        QTest::addColumn<QStringList>("late");
        // Names are in time order: a later letter is a later time.
        QTest::newRow("joins between additions")
            << "ab" << "cd" << "" << QStringList{"d", "c", "b", "a!"} << QStringList{"d", "c!"};
        // A late subscriber with nothing to hear gets no call whatsoever, not even one that would
        // carry the last flag.
        QTest::newRow("nothing added after it joined") << "ab" << "" << "" << QStringList{"b", "a!"} << QStringList{};
        QTest::newRow("joins before any addition")
            << "" << "ab" << "" << QStringList{"b", "a!"} << QStringList{"b", "a!"};
        // With a gone, the flag has to move to b for the early subscriber, as b is now the final
        // item told. The late one was not going to hear a, so its list is that of the first row.
        QTest::newRow("an addition it found leaves")
            << "ab" << "cd" << "a" << QStringList{"d", "c", "b!"} << QStringList{"d", "c!"};
        QTest::newRow("an addition it would hear leaves")
            << "ab" << "cd" << "c" << QStringList{"d", "b", "a!"} << QStringList{"d!"};
    }
    void joiningDuringUpdate() {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, removed);
        QFETCH(QStringList, early);
        QFETCH(QStringList, late);
        TTimedList<TItem> list;
        list.OwnsItems = true;
        QStringList heardEarly;
        QStringList heardLate;
        // The returned lambda refers to the caller's string list, so that list must exist for as
        // long as the subscription can fire.
        auto recorder = [](QStringList& heard) {
            return [&heard](TItem* item, bool isLast) {
                heard << QStringLiteral("%1%2").arg(QLatin1Char(item->Name)).arg(isLast ? "!" : "");
            };
        };
        // Keeps each item by its letter, so that the removal step below can get back to the
        // pointer.
        QHash<char, TItem*> items;
        auto add = [&](const QString& names) {
            for (QChar name : names) {
                const char c = name.toLatin1();
                // The character code doubles as the time: 'a' is 97 and 'b' is 98, so the letters
                // sort as the times do.
                items.insert(c, new TItem(c, c));
                list.Add(items.value(c));
            }
        };
        list.Subscribe(&heardEarly, recorder(heardEarly));
        list.BeginUpdate();
        add(before);
        list.Subscribe(&heardLate, recorder(heardLate));
        add(after);
        for (QChar name : removed) {
            // Remove hands the item back undeleted although the list owns its items, which is why
            // the test deletes it itself. It happens before EndUpdate, while the item still waits
            // in the buffer, and must take it out of there as well.
            QVERIFY(list.Remove(items.value(name.toLatin1())));
            delete items.value(name.toLatin1());
        }
        list.EndUpdate();
        QCOMPARE(heardEarly, early);
        QCOMPARE(heardLate, late);
        // After the update both hear everything again.
        heardEarly.clear();
        heardLate.clear();
        add(QStringLiteral("z"));
        QCOMPARE(heardEarly, QStringList{"z!"});
        QCOMPARE(heardLate, QStringList{"z!"});
    }

    // The first subscriber drops itself from inside its own call. The second must still hear that
    // same item, so a heard list of "first", "second" for item 1 is followed by a lone "second"
    // for item 2.
    void subscribersInOrderAndUnsubscribeWhileNotifying() {
        TTimedList<TItem> list;
        list.OwnsItems = true;
        QStringList heard;
        // Just the address is used, as a key different from that of the first subscriber.
        int second = 0;
        list.Subscribe(&heard, [&](TItem*, bool) {
            heard << "first";
            list.Unsubscribe(&heard);
        });
        list.Subscribe(&second, [&](TItem*, bool) { heard << "second"; });
        list.Add(new TItem(1, 'a'));
        list.Add(new TItem(2, 'b'));
        QCOMPARE(heard, (QStringList{"first", "second", "second"}));
    }

    void ownership() {
        int released = 0;
        {
            TObjectIDList owning;
            owning.OwnsItems = true;
            owning.Add(new TItem(1, 'a', &released));
            owning.Add(new TItem(2, 'b', &released));
        }
        QCOMPARE(released, 2);
        // This item lives on the stack, so a list that deleted it would break the program. Its own
        // release is counted after the last comparison, when the function ends.
        TItem keep(3, 'c', &released);
        {
            // OwnsItems is left at its default here, which must mean that the items are borrowed.
            TObjectIDList borrowing;
            borrowing.Add(&keep);
        }
        QCOMPARE(released, 2);
    }

    void relativeTime_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        const qint64 h = 3600, d = 86400;
        // Anything below 3600 seconds shares one text without a number.
        QTest::newRow("59 min") << qint64(59 * 60) << QStringLiteral("Меньше часа назад");
        QTest::newRow("60 min") << h << QStringLiteral("1 час назад");
        QTest::newRow("2 h") << 2 * h << QStringLiteral("2 часа назад");
        QTest::newRow("4 h") << 4 * h << QStringLiteral("4 часа назад");
        QTest::newRow("5 h") << 5 * h << QStringLiteral("5 часов назад");
        QTest::newRow("11 h") << 11 * h << QStringLiteral("11 часов назад");
        QTest::newRow("20 h") << 20 * h << QStringLiteral("20 часов назад");
        // The word form goes by the number's ending: 21 is treated like 1, and 22 to 24 like 2 to
        // 4.
        QTest::newRow("21 h") << 21 * h << QStringLiteral("21 час назад");
        QTest::newRow("22 h") << 22 * h << QStringLiteral("22 часа назад");
        QTest::newRow("23 h") << 23 * h << QStringLiteral("23 часа назад");
        // From 86400 seconds on the text counts days; 23 hours is the last row in hours.
        QTest::newRow("1 d") << d << QStringLiteral("1 день назад");
        QTest::newRow("2 d") << 2 * d << QStringLiteral("2 дня назад");
        QTest::newRow("4 d") << 4 * d << QStringLiteral("4 дня назад");
        QTest::newRow("5 d") << 5 * d << QStringLiteral("5 дней назад");
        // 11 to 14 are the exception to the ending rule: they take the form of 5, although they
        // end in 1 to 4.
        QTest::newRow("11 d") << 11 * d << QStringLiteral("11 дней назад");
        QTest::newRow("12 d") << 12 * d << QStringLiteral("12 дней назад");
        QTest::newRow("14 d") << 14 * d << QStringLiteral("14 дней назад");
        QTest::newRow("15 d") << 15 * d << QStringLiteral("15 дней назад");
        QTest::newRow("20 d") << 20 * d << QStringLiteral("20 дней назад");
        QTest::newRow("21 d") << 21 * d << QStringLiteral("21 день назад");
        QTest::newRow("22 d") << 22 * d << QStringLiteral("22 дня назад");
        QTest::newRow("24 d") << 24 * d << QStringLiteral("24 дня назад");
        QTest::newRow("25 d") << 25 * d << QStringLiteral("25 дней назад");
        QTest::newRow("101 d") << 101 * d << QStringLiteral("101 день назад");
        // The exception looks at the last two digits: 111 leaves 11 and takes the plural, while
        // 101 and 121 leave 1 and 21 and take the singular.
        QTest::newRow("111 d") << 111 * d << QStringLiteral("111 дней назад");
        QTest::newRow("112 d") << 112 * d << QStringLiteral("112 дней назад");
        QTest::newRow("121 d") << 121 * d << QStringLiteral("121 день назад");
    }
    void relativeTime() {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        // Both moments are passed in, so the result does not depend on the clock of the machine.
        const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000);
        QCOMPARE(RelativeTimeText(now.addSecs(-seconds), now), text);
    }

    void timeStampRounding() {
        QCOMPARE(TimeStampOf(QDateTime::fromMSecsSinceEpoch(1000499)), 1000);
        QCOMPARE(TimeStampOf(QDateTime::fromMSecsSinceEpoch(1000501)), 1001);
        // 1000.5 seconds goes to the even 1000 and 1001.5 to the even 1002. Rounding halves up
        // would give 1001 for the first.
        QCOMPARE(TimeStampOf(QDateTime::fromMSecsSinceEpoch(1000500)), 1000); // tie to even
        QCOMPARE(TimeStampOf(QDateTime::fromMSecsSinceEpoch(1001500)), 1002);
        QCOMPARE(TimeStampOf(LocalTimeOf(123456789)), 123456789);
    }

    // A winter stamp keeps its winter offset whatever the season now; a stamp from a season
    // with another offset converts back to itself.
    void daylightSaving() {
        const QByteArray oldTz = qgetenv("TZ");
        SetZone("Europe/Berlin");
        // The stamps are built in UTC, so they are the same numbers whatever zone is set; just the
        // conversion to local time depends on it.
        const TTimeStamp winter =
            TTimeStamp(QDateTime(QDate(2023, 1, 15), QTime(12, 0), Qt::UTC).toSecsSinceEpoch());
        const TTimeStamp summer =
            TTimeStamp(QDateTime(QDate(2023, 7, 15), QTime(12, 0), Qt::UTC).toSecsSinceEpoch());
        QCOMPARE(LocalTimeOf(winter).time(), QTime(13, 0)); // CET, +1
        QCOMPARE(LocalTimeOf(summer).time(), QTime(14, 0)); // CEST, +2
        QCOMPARE(TimeStampOf(LocalTimeOf(winter)), winter);
        QCOMPARE(TimeStampOf(LocalTimeOf(summer)), summer);

        // Moscow: +3 in summer 2010 was +4 (daylight), winter 2010 +3; since 2014 +3 all year.
        SetZone("Europe/Moscow");
        const TTimeStamp moscowSummer2010 =
            TTimeStamp(QDateTime(QDate(2010, 7, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch());
        QCOMPARE(LocalTimeOf(moscowSummer2010).time(), QTime(4, 0));

        // Across the autumn change two hours of real time are two hours, not one or three.
        SetZone("Europe/Berlin");
        const QDateTime before = LocalTimeOf(TTimeStamp(
            QDateTime(QDate(2023, 10, 29), QTime(0, 30), Qt::UTC).toSecsSinceEpoch())); // 02:30 CEST
        // The clocks go back at 01:00 UTC. 00:30 UTC shows as 02:30, and two hours later 02:30 UTC
        // shows as 03:30, so the wall clock moves by one hour while two have passed.
        const QDateTime after = before.addSecs(2 * 3600);                               // 03:30 CET
        QCOMPARE(after.time(), QTime(3, 30));
        QCOMPARE(RelativeTimeText(before, after), QStringLiteral("2 часа назад"));

        // A null array means that TZ was not set at all, which differs from being set to an empty
        // value, so it is removed again in that case.
        if (oldTz.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", oldTz);
        // The C library has to read the restored zone too, or later code would still run in Berlin
        // time.
        tzset();
    }
};

QTEST_GUILESS_MAIN(TestTimedList)
#include "tst_timedlist.moc"
