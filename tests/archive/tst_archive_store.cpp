// The archive's file: one row per message id, confirmations of sends, read state, clearing,
// one file per account readable by the user only, writes that survive closing, floods of
// messages of one date, files of the former keys brought up to date, and damaged files set
// aside.
#include "ArchiveFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace archive_test;

namespace {
// Runs a script of writes on the archive. One step per line:
//   store ID CONTACT TIME in|out read|unread TEXT...   (ID -1: not confirmed yet)
//   confirm ID CONTACT TIME read|unread TEXT...         (the service confirmed a send)
//   unread ID 0|1
//   clear
//   settle                                              (wait until all of it is in the file)
void RunScript(TMessageArchive& archive, const QStringList& script) {
    for (const QString& step : script) {
        // Empty parts are kept, so mid().join() gives back the text with its own spaces. "store
        // 100 5 1000 in read" splits into six fields, mid(6) is then empty and the message has no
        // text. The fields before the text are read by index without a length check, so a step
        // must spell them all out.
        const QStringList f = step.split(u' ');
        const QString op = f.value(0);
        if (op == u"store") {
            archive.Store(Message(f[1].toInt(), f[2].toInt(), f[3].toInt(), f.mid(6).join(u' '),
                                  f[4] == u"out", f[5] == u"unread"));
        } else if (op == u"confirm") {
            // A confirm step has no in|out field: the message is outgoing by definition, so true
            // is passed and the text starts at field 5 instead of 6.
            archive.Confirm(Message(f[1].toInt(), f[2].toInt(), f[3].toInt(), f.mid(5).join(u' '), true,
                                    f[4] == u"unread"));
        } else if (op == u"unread") {
            archive.SetUnread(f[1].toInt(), f[2] == u"1");
        } else if (op == u"clear") {
            archive.Clear();
        } else if (op == u"settle") {
            // QVERIFY and QFAIL return from RunScript only. The calling test records the failure
            // but goes on with its own next statement.
            QVERIFY(Settle(archive));
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
    }
}

// The mask of every permission bit that does not belong to the owner; a file is private when its
// permissions & this mask give zero.
QFileDevice::Permissions GroupOrOthers() {
    return QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
           QFileDevice::WriteOther | QFileDevice::ExeOther;
}

// Every conversation the archive knows, "contact held whole|part newest", sorted.
QStringList ReachNow(TMessageArchive& archive, bool* ok = nullptr) {
    // The optional tells "no answer came" from "the answer is an empty list", which is a valid
    // result after Clear.
    std::optional<QStringList> answer;
    int ticket = -1;
    QMetaObject::Connection c =
        QObject::connect(&archive, &TMessageArchive::ReachLoaded, &archive,
                         [&](int t, bool read, const QList<TConversationReach>& reaches) {
                             // Answers to other requests on the same archive are passed over. The
                             // ticket is captured by reference, so the value assigned after the
                             // connect is the one compared here.
                             if (t != ticket)
                                 return;
                             // Written only when the answer arrives: on a timeout the caller's
                             // flag keeps its initial value, so it should start as false.
                             if (ok)
                                 *ok = read;
                             QStringList lines;
                             for (const TConversationReach& r : reaches)
                                 lines << QStringLiteral("%1 %2 %3 %4")
                                              .arg(r.ContactID)
                                              .arg(r.Held)
                                              .arg(r.Whole ? QStringLiteral("whole") : QStringLiteral("part"))
                                              .arg(r.Newest);
                             // The order is that of strings, not of numbers: contact 10 would come
                             // before contact 5. Expected lists have to follow the same order.
                             lines.sort();
                             answer = lines;
                         });
    // The connection is made before the request so that the answer cannot slip by unheard.
    ticket = archive.LoadReach();
    WaitFor([&] { return answer.has_value(); });
    // The lambda refers to locals of this function, so it must be disconnected before they go; a
    // late answer would otherwise write to a dead stack frame.
    QObject::disconnect(c);
    // Without an answer the result is a line no test expects, so that a timeout cannot pass for an
    // empty list.
    return answer.value_or(QStringList{QStringLiteral("no answer")});
}

// The pattern also matches companions such as "Archive1.db.bad-20260101-000000-wal", so a count of
// one means that a single file in all was set aside.
QStringList SetAsideFiles(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.bad-*")}, QDir::Files);
}
} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the rows for the slot
// it is named after. Tests share no state: each has its own temporary folder, declared before the
// archives in it, so that the archives close before the folder is deleted.
class TestArchiveStore : public QObject {
    Q_OBJECT
private slots:
    void writes_data() {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("conversation"); // contact 5, oldest first

        // The settle puts the first version into the file, so the second store has to find a
        // written row rather than one still waiting.
        QTest::newRow("a message id already archived updates its row")
            << QStringList{"store 100 5 1000 in unread привет", "settle", "store 100 5 1000 in read привет!"}
            << 1000 << QStringList{"100 5 1000 in read привет!"};
        // The expected line ends in a space: the separator is printed even when the text after it
        // is empty.
        QTest::newRow("a message without text")
            << QStringList{"store 100 5 1000 in read"} << 1000 << QStringList{"100 5 1000 in read "};
        QTest::newRow("same id within one batch, another time: still one row")
            << QStringList{"store 100 5 1000 in unread раз", "store 100 5 1005 in unread два"} << 1000
            << QStringList{"100 5 1005 in unread два"};
        // The id -1 stands for a send without an id yet. After the confirmation there is one row,
        // with id 101, not a pending row beside a confirmed one.
        QTest::newRow("a pending send gets the service's id")
            << QStringList{"store -1 5 1000 out unread как дела?", "settle",
                           "confirm 101 5 1000 unread как дела?"}
            << 1000 << QStringList{"101 5 1000 out unread как дела?"};
        // Both pending rows have the same contact and time, so only the text can tell which of
        // them gets id 102. The other stays at -1.
        QTest::newRow("the confirmation finds its own pending row among two of one second")
            << QStringList{"store -1 5 1000 out unread один", "store -1 5 1000 out unread два",
                           "confirm 102 5 1000 unread два"}
            << 1000 << QStringList{"-1 5 1000 out unread один", "102 5 1000 out unread два"};
        // The message is there twice before the confirmation, once pending and once with id 103.
        // One row remains, and it keeps the "read" of the history page although the confirmation
        // says unread.
        QTest::newRow("a history page brought the sent message first: the pending row goes")
            << QStringList{"store -1 5 1000 out unread hi", "store 103 5 1000 out read hi", "settle",
                           "confirm 103 5 1000 unread hi"}
            << 1000 << QStringList{"103 5 1000 out read hi"};
        QTest::newRow("a confirmation without a pending row files the message")
            << QStringList{"confirm 104 5 1000 unread sent elsewhere"} << 1000
            << QStringList{"104 5 1000 out unread sent elsewhere"};
        // The changes to 101 are applied in the order given: 0, then 1, leaves it unread.
        QTest::newRow("read state follows")
            << QStringList{"store 100 5 1000 in unread a",
                           "store 101 5 1001 in unread b",
                           "settle",
                           "unread 100 0",
                           "unread 101 0",
                           "unread 101 1"}
            << 1000 << QStringList{"100 5 1000 in read a", "101 5 1001 in unread b"};
        QTest::newRow("read state of an unknown id adds nothing")
            << QStringList{"unread 999 0", "unread 998 1"} << 1000 << QStringList{};
        {
            // A pending message and 17 more in one second, one in the next: keys move on.
            QStringList script{"store -1 5 1000 out unread p", "settle"};
            // The confirmed message has the highest id of its second but is expected first: taking
            // an id does not move a row from the place it got when it was stored.
            QStringList conversation{"200 5 1000 out unread p"};
            // Ids 0 to 16 are 17 messages, so with the pending one the second 1000 holds 18. The
            // message of second 1001 must still come after them all.
            for (int i = 0; i <= 16; ++i) {
                script << QStringLiteral("store %1 5 1000 in read a%1").arg(i);
                conversation << QStringLiteral("%1 5 1000 in read a%1").arg(i);
            }
            script << "store 100 5 1001 in read b"
                   << "settle"
                   << "confirm 200 5 1000 unread p";
            conversation << "100 5 1001 in read b";
            QTest::newRow("more messages in one second than it has keys") << script << 1000 << conversation;
        }
        QTest::newRow("history pages arrive newest first; the conversation reads by time")
            << QStringList{"store 300 5 1300 in read c", "store 200 5 1200 out read b",
                           "store 100 5 1100 in read a", "store 400 7 1250 in read other contact"}
            << 1000 << QStringList{"100 5 1100 in read a", "200 5 1200 out read b", "300 5 1300 in read c"};
        // The limit counts from the newest end but the result is in reading order: of 1, 2, 3 with
        // limit 2 come 2, then 3, and the oldest is left out.
        QTest::newRow("the newest messages up to the limit, oldest first")
            << QStringList{"store 1 5 1001 in read a", "store 2 5 1002 in read b", "store 3 5 1003 in read c"}
            << 2 << QStringList{"2 5 1002 in read b", "3 5 1003 in read c"};
        // Three states are covered: 100 is already in the file, 101 may still be queued when Clear
        // is called, and 102 comes after it and must survive.
        QTest::newRow("clear drops what is filed and what waits")
            << QStringList{"store 100 5 1000 in read filed", "settle", "store 101 5 1001 in read queued",
                           "clear", "store 102 5 1002 in read after"}
            << 1000 << QStringList{"102 5 1002 in read after"};
    }

    void writes() {
        QFETCH(QStringList, script);
        QFETCH(int, limit);
        QFETCH(QStringList, conversation);
        QTemporaryDir dir;
        // The catcher is set up before the archive so that trace lines from its opening are
        // collected too.
        TTraceCatcher trace;
        TMessageArchive archive(dir.path(), 1);
        RunScript(archive, script);
        // Waits for the last steps of the script, since a row need not end in settle.
        QVERIFY(Settle(archive));
        QCOMPARE(Lines(LoadNow(archive, 5, limit)), conversation);
        QCOMPARE(trace.lines, QStringList()); // no write failed
    }

    // However many messages share a date, each is filed once, in the order of time.
    // How far back each conversation is held whole: kept in the file in order with the
    // messages, the later one winning, forgotten by Clear; "reach CONTACT HELD whole|part".
    void reachIsKept_data() {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QStringList>("reaches");
        // The last number is the newest message time, taken from the messages: 200 for contact 5.
        // Contact 7 was given no reach and is reported as held 0, part.
        QTest::newRow("with and without a reach")
            << QStringList{"store 1 5 100 in read a", "store 2 5 200 in read b", "reach 5 300 part",
                           "store 3 7 50 out read c"}
            << QStringList{"5 300 part 200", "7 0 part 50"};
        // A reach alone is enough for a conversation to be listed; its newest time is then 0.
        QTest::newRow("a conversation without messages")
            << QStringList{"reach 9 0 whole"} << QStringList{"9 0 whole 0"};
        // The second reach replaces both the time and the whole flag, while the newest time stays
        // 100, as it comes from the stored message.
        QTest::newRow("the later wins")
            << QStringList{"reach 5 100 part", "store 1 5 100 in read a", "reach 5 2500 whole"}
            << QStringList{"5 2500 whole 100"};
        QTest::newRow("clear forgets")
            << QStringList{"store 1 5 100 in read a", "reach 5 1 whole", "settle", "clear"} << QStringList{};
        QTest::newRow("kept after a clear")
            << QStringList{"reach 5 1 whole", "settle", "clear", "reach 6 200 part"}
            << QStringList{"6 200 part 0"};
    }
    void reachIsKept() {
        QFETCH(QStringList, script);
        QFETCH(QStringList, reaches);
        QTemporaryDir dir;
        {
            // This archive closes at the end of the block, so the comparison after it can be met
            // only from the file.
            TMessageArchive archive(dir.path(), 1);
            for (const QString& step : script) {
                const QStringList f = step.split(u' ');
                // RunScript does not know "reach", so that step is handled here and the others are
                // passed on one at a time, which keeps the order of the script.
                if (f[0] == u"reach")
                    archive.SetReach(f[1].toInt(), f[2].toInt(), f[3] == u"whole");
                else
                    RunScript(archive, {step});
            }
            // Answered after everything given before it, and the same from the file.
            bool ok = false;
            QCOMPARE(ReachNow(archive, &ok), reaches);
            QVERIFY(ok);
        }
        TMessageArchive archive(dir.path(), 1);
        QCOMPARE(ReachNow(archive), reaches);
    }

    // A file of the former schema (no reach kept) gets the table and keeps its messages.
    void fileWithoutReachGetsIt() {
        QTemporaryDir dir;
        const QString path = TMessageArchive::FilePath(dir.path(), 1);
        {
            TMessageArchive archive(dir.path(), 1);
            archive.Store(Message(1, 5, 100, QStringLiteral("старое")));
            QVERIFY(Settle(archive));
        }
        // With the archive closed, dropping the table and setting the version back to 2 makes a
        // current file look like one of the former schema.
        QCOMPARE(Query(path, QStringLiteral("DROP TABLE reach")), QStringList{});
        QCOMPARE(Query(path, QStringLiteral("PRAGMA user_version=2")), QStringList{});
        TMessageArchive archive(dir.path(), 1);
        // The newest time 100 shows that the message survived; the new table starts without a
        // reach, hence 0 and part.
        QCOMPARE(ReachNow(archive), QStringList{"5 0 part 100"});
        archive.SetReach(5, 1, true);
        QCOMPARE(ReachNow(archive), QStringList{"5 1 whole 100"});
        QCOMPARE(Query(path, QStringLiteral("PRAGMA user_version")), QStringList{"3"});
        QCOMPARE(SearchNow(archive, QStringLiteral("старое")).size(), 1);
    }

    void floodsKeepEveryMessage_data() {
        QTest::addColumn<int>("perSecond"); // messages of one date
        QTest::addColumn<int>("before");    // messages of the same dates filed before the flood
        // 10,000 messages at 1250 per second span 10,000 / 1250 = 8 dates.
        QTest::newRow("10,000 in 8 seconds") << 1250 << 0;
        QTest::newRow("10,000 with one date") << 10000 << 0;
        QTest::newRow("10,000 more into a second that holds 20") << 10000 << 20;
    }

    void floodsKeepEveryMessage() {
        QFETCH(int, perSecond);
        QFETCH(int, before);
        const qint32 start = 1'700'000'000;
        const int flood = 10000;
        QTemporaryDir dir;
        TTraceCatcher trace;
        TMessageArchive archive(dir.path(), 1);
        // These get ids 1 to 20, below the flood's 1000 and up, so the order by id within the
        // shared second also puts them first. They are settled before the flood starts, so it
        // meets a second already filled in the file.
        for (int i = 0; i < before; ++i)
            archive.Store(Message(1 + i, 5, start, QStringLiteral("раньше %1").arg(i)));
        QVERIFY(Settle(archive));
        for (int i = 0; i < flood; ++i) {
            // Integer division makes the dates: with 1250 per second, messages 0 to 1249 get
            // start, 1250 gets start + 1 and 9999 gets start + 7.
            archive.Store(Message(1000 + i, 5, start + i / perSecond, QStringLiteral("поток %1").arg(i)));
            if (i % 500 == 499)
                QCoreApplication::processEvents(); // as the long poll hands them over
        }
        QVERIFY(Settle(archive));
        QCOMPARE(CountRows(archive.FilePath()), before + flood);
        // The limit of 20,000 lies above the largest total of 10,020, so a missing message cannot
        // be put down to the limit.
        const QList<TArchivedMessage> all = LoadNow(archive, 5, 2 * flood);
        QCOMPARE(all.size(), before + flood);
        for (qsizetype i = 1; i < all.size(); ++i) { // oldest first; one second in the order of ids
            const TArchivedMessage& a = all[i - 1];
            const TArchivedMessage& b = all[i];
            // Both comparisons are strict, so a message returned twice fails as well as one out of
            // order.
            QVERIFY2(a.Time < b.Time || (a.Time == b.Time && a.MessageID < b.MessageID), qPrintable(Line(b)));
        }
        QCOMPARE(Line(all.last()),
                 QStringLiteral("10999 5 %1 in read поток 9999").arg(start + (flood - 1) / perSecond));
        QCOMPARE(SearchNow(archive, QStringLiteral("поток 9999")).size(), 1);
        QCOMPARE(trace.lines, QStringList()); // no write failed
    }

    // A file written with the former keys (time times 16 and a slot, moving into the next
    // seconds in a flood) opens with everything in it, in the same order, and takes floods.
    void fileOfTheFormerKeysKeepsEverything() {
        QTemporaryDir dir;
        const QString path = TMessageArchive::FilePath(dir.path(), 1);
        // If the test data is not found the path is empty, the copy fails and the test stops here.
        QVERIFY(QFile::copy(QFINDTESTDATA("data/archive-schema1.db"), path));
        // QFile::copy carries over the permissions of the source, which may be read-only in a
        // source tree; the archive has to write to the copy.
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        // What the file holds, read as it was written: per conversation, by time, then key.
        const QStringList rows =
            Query(path, QStringLiteral("SELECT coalesce(mid, -1) || ' ' || contact || ' ' || time || ' ' || "
                                       "CASE WHEN flags & 2 THEN 'out' ELSE 'in' END || ' ' || "
                                       "CASE WHEN flags & 1 THEN 'unread' ELSE 'read' END || ' ' || text "
                                       "FROM messages ORDER BY max(time, 0), id"));
        // Makes sure the query really returned the rows; with an empty list the comparisons below
        // would have nothing to check against.
        QCOMPARE(rows.size(), 183);
        // Field 1 of a row is the contact: "100 5 1000 in read a" gives 5. The order of the rows
        // is kept, so each conversation stays in its expected order.
        const auto of = [&](qint32 contact) {
            QStringList lines;
            for (const QString& row : rows)
                if (row.section(u' ', 1, 1).toInt() == contact)
                    lines << row;
            return lines;
        };
        TTraceCatcher trace;
        // The first opening converts the file, the second must find it already converted and show
        // the same content. The single trace line checked after the loop covers both.
        for (int opening = 0; opening < 2; ++opening) {
            TMessageArchive archive(dir.path(), 1);
            QCOMPARE(WaitReady(archive), std::optional<bool>(true));
            QVERIFY(!archive.IsEmpty());
            for (qint32 contact : {5, 7, -3})
                QCOMPARE(Lines(LoadNow(archive, contact)), of(contact));
            QCOMPARE(SearchNow(archive, QStringLiteral("поток дача"), 5).size(), 24);
            QCOMPARE(SearchNow(archive, QStringLiteral("ёлка"), -3).size(),
                     of(-3).filter(QStringLiteral("ёлка")).size());
        }
        QVERIFY2(trace.Has(QStringLiteral("переведён")), qPrintable(trace.lines.join(u'\n')));
        QCOMPARE(trace.lines.size(), 1); // brought up to date once, nothing failed

        TMessageArchive archive(dir.path(), 1);
        // The second of the former flood takes a thousand more.
        for (int i = 0; i < 1000; ++i)
            archive.Store(Message(20000 + i, 5, 1700100000, QStringLiteral("ещё поток %1").arg(i)));
        // A send the former file kept unconfirmed gets its id.
        archive.Confirm(Message(6000, 7, 1700200000, QStringLiteral("ещё не подтверждено"), true, false));
        QVERIFY(Settle(archive));
        // Only the thousand new messages add rows: the confirmation fills in the id of an existing
        // row.
        QCOMPARE(CountRows(path), 183 + 1000);
        QCOMPARE(Lines(LoadNow(archive, 7)).filter(QStringLiteral("ещё не подтверждено")),
                 QStringList{"6000 7 1700200000 out read ещё не подтверждено"});
        const QList<TArchivedMessage> five = LoadNow(archive, 5, 5000);
        // Five rows of this contact sort after the flooded second, so the last of the new messages
        // is at size - 6. Finding 20999 there shows that the thousand did not spill past the later
        // messages.
        QCOMPARE(Line(five.at(five.size() - 1 - 4 - 1)),
                 QStringLiteral("20999 5 1700100000 in read ещё поток 999"));
        QCOMPARE(trace.lines.size(), 1);
    }

    // "Очистить историю": this account's archive is emptied and goes on; every other archive
    // file of the folder goes at once, files of other kinds stay.
    void clearDeletesEveryArchiveFileOfTheFolder() {
        // Account 2 gets a real archive, closed at the end of its block, so that Clear on account
        // 1 has another account's file to delete.
        QTemporaryDir dir;
        {
            TMessageArchive other(dir.path(), 2);
            other.Store(Message(1, 5, 1000, QStringLiteral("другой аккаунт")));
        }
        // The first four names are forms of archive files and must go. The last three must stay,
        // among them "Archive-notes.txt", which shares only the start of the name.
        const QStringList left = {"Archive1.db.bad-20260101-000000",
                                  "Archive1.db.bad-20260101-000000-wal",
                                  "Archive2.db.bad-20251231-120000.1",
                                  "Archive3.db-journal",
                                  "account",
                                  "Archive-notes.txt",
                                  "Options.xml"};
        for (const QString& name : left) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("старое");
        }
        TMessageArchive archive(dir.path(), 1);
        archive.Store(Message(1, 5, 1000, QStringLiteral("секрет")));
        QVERIFY(Settle(archive));
        archive.Clear();
        // The folder is listed without a Settle: the other files have to be gone when Clear
        // returns.
        QStringList files = QDir(dir.path()).entryList(QDir::Files);
        // SQLite keeps these two beside an open database and may or may not have created them at
        // this moment, so they are left out of the comparison.
        files.removeAll(QStringLiteral("Archive1.db-wal"));
        files.removeAll(QStringLiteral("Archive1.db-shm"));
        files.sort();
        QCOMPARE(files, (QStringList{"Archive-notes.txt", "Archive1.db", "Options.xml", "account"}));
        QCOMPARE(SearchNow(archive, QStringLiteral("секрет")).size(), 0);
        archive.Store(Message(2, 5, 1001, QStringLiteral("после очистки")));
        QCOMPARE(Lines(LoadNow(archive, 5)), QStringList{"2 5 1001 in read после очистки"});
    }

    void clearedTextLeavesTheFile() {
        QTemporaryDir dir;
        const QString secret = QStringLiteral("совершенносекретныйпароль");
        {
            TMessageArchive archive(dir.path(), 1);
            for (int i = 0; i < 2000; ++i)
                archive.Store(Message(i, 5, 1000 + i, secret + QString::number(i)));
            // The text has to reach the file before Clear, or its absence later would prove
            // nothing. The second Settle waits for the clearing itself.
            QVERIFY(Settle(archive));
            archive.Clear();
            QVERIFY(Settle(archive));
            QVERIFY(archive.IsEmpty());
            QCOMPARE(SearchNow(archive, secret).size(), 0);
        }
        const QString path = TMessageArchive::FilePath(dir.path(), 1);
        // Deleted rows can live on in free pages of an SQLite file; a count of 0 means no such
        // pages are left.
        QCOMPARE(Query(path, QStringLiteral("PRAGMA freelist_count")), QStringList{"0"});
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The secret is 25 Cyrillic letters, 50 bytes in UTF-8, so 2000 texts with their numbers
        // take over 106,000 bytes. A file that still held them could not stay below 102,400.
        QVERIFY(file.size() < 100 * 1024);
        QVERIFY(!file.readAll().contains(secret.toUtf8()));
        // The write-ahead log could hold the text as well, so it must be gone once the archive is
        // closed.
        QVERIFY(!QFileInfo::exists(path + QStringLiteral("-wal")));
    }

    void closingWritesWhatIsQueued() {
        QTemporaryDir dir;
        {
            // There is no Settle here on purpose: the destructor at the end of the block has to
            // write whatever is still queued.
            TMessageArchive archive(dir.path(), 1);
            for (int i = 0; i < 3000; ++i)
                archive.Store(Message(i, 5, 1000 + i, QStringLiteral("message %1").arg(i)));
        }
        TMessageArchive archive(dir.path(), 1);
        const QList<TArchivedMessage> all = LoadNow(archive, 5, 10000);
        QCOMPARE(all.size(), 3000);
        QCOMPARE(Line(all.last()), QStringLiteral("2999 5 3999 in read message 2999"));
    }

    void accountsKeepSeparateFiles() {
        QTemporaryDir dir;
        {
            // Both archives are open at once and get the same message id, contact and time, so
            // only the account number keeps the two texts apart.
            TMessageArchive one(dir.path(), 1);
            TMessageArchive two(dir.path(), 2);
            QVERIFY(one.FilePath() != two.FilePath());
            one.Store(Message(10, 5, 1000, QStringLiteral("первый аккаунт")));
            two.Store(Message(10, 5, 1000, QStringLiteral("второй аккаунт")));
            QCOMPARE(Lines(LoadNow(one, 5)), QStringList{"10 5 1000 in read первый аккаунт"});
            QCOMPARE(Lines(LoadNow(two, 5)), QStringList{"10 5 1000 in read второй аккаунт"});
            QCOMPARE(SearchNow(one, QStringLiteral("второй")).size(), 0);
        }
        // A set-aside copy belongs to the account too.
        QFile aside(TMessageArchive::FilePath(dir.path(), 1) + QStringLiteral(".bad-20260101-000000"));
        QVERIFY(aside.open(QIODevice::WriteOnly));
        aside.close();
        // Called after both archives have closed. The check below looks for "Archive1." anywhere
        // in the listing, which covers the database, its companions and the set-aside copy.
        TMessageArchive::RemoveFiles(dir.path(), 1);
        QStringList left = QDir(dir.path()).entryList(QDir::Files);
        QVERIFY2(!left.join(u' ').contains(QStringLiteral("Archive1.")), qPrintable(left.join(u' ')));
        QVERIFY(QFileInfo::exists(TMessageArchive::FilePath(dir.path(), 2)));
        TMessageArchive two(dir.path(), 2);
        QCOMPARE(LoadNow(two, 5).size(), 1);
    }

    void fileIsReadableByTheUserOnly() {
        QTemporaryDir dir;
        // A file left readable by others (an older copy, a restore) is tightened as well.
        const QString loose = TMessageArchive::FilePath(dir.path(), 2);
        QFile file(loose);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The read bits are added to those the file has, so account 2 starts from a file that
        // would fail the check below. It is empty, which SQLite accepts as a new database.
        QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        for (qint32 account : {1, 2}) {
            TMessageArchive archive(dir.path(), account);
            archive.Store(Message(1, 5, 1000, QStringLiteral("secret")));
            QVERIFY(Settle(archive));
            for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
                const QString path = archive.FilePath() + suffix;
                // The empty suffix is the database itself and must exist. The -wal and -shm files
                // may be absent, but if present they hold message data and are checked the same
                // way.
                QVERIFY2(QFileInfo::exists(path) || !suffix.isEmpty(), qPrintable(path));
                if (QFileInfo::exists(path))
                    QVERIFY2(!(QFileInfo(path).permissions() & GroupOrOthers()), qPrintable(path));
            }
        }
    }

    void emptinessIsKnownOnTheMainThread() {
        QTemporaryDir dir;
        {
            TMessageArchive archive(dir.path(), 1);
            // Asked before the archive is ready: until the file has been read, the answer is
            // "empty".
            QVERIFY(archive.IsEmpty());
            QCOMPARE(WaitReady(archive), std::optional<bool>(true));
            QVERIFY(archive.IsEmpty());
            archive.Store(Message(1, 5, 1000, QStringLiteral("a")));
            // No Settle comes before this check or the one after Clear: the answer must follow the
            // call at once, without waiting for the file.
            QVERIFY(!archive.IsEmpty());
            archive.Clear();
            QVERIFY(archive.IsEmpty());
            archive.Store(Message(2, 5, 1000, QStringLiteral("b")));
        }
        TMessageArchive archive(dir.path(), 1);
        // After reopening, emptiness is known only from the file, so the test has to wait before
        // asking.
        QCOMPARE(WaitReady(archive), std::optional<bool>(true));
        QVERIFY(!archive.IsEmpty());
    }

    void damagedFileIsSetAside_data() {
        QTest::addColumn<QString>("damage");
        QTest::newRow("not a database") << QStringLiteral("garbage");
        QTest::newRow("damaged pages") << QStringLiteral("pages");
    }

    void damagedFileIsSetAside() {
        QFETCH(QString, damage);
        QTemporaryDir dir;
        const QString path = TMessageArchive::FilePath(dir.path(), 1);
        if (damage == u"garbage") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(8192, 'x'));
        } else {
            {
                TMessageArchive archive(dir.path(), 1);
                for (int i = 0; i < 3000; ++i)
                    archive.Store(
                        Message(i, i % 7, 1000 + i, QStringLiteral("сообщение номер %1 про дачу").arg(i)));
            }
            // Moves everything from the write-ahead log into the main file, so that the damage
            // hits the only copy of the pages. The first column of the result is the busy flag; 0
            // means the checkpoint was not blocked.
            QCOMPARE(Query(path, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")).value(0),
                     QStringLiteral("0"));
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.size() > 40 * 4096);
            // Pages 2, 5, 8 and so on are overwritten, counted from 0, so the header in page 0
            // stays intact and the file still looks like a database. For page 2 the bytes from
            // 8292 up to 10292 change, and the first 100 bytes of the page are kept.
            for (qint64 page = 2; page < file.size() / 4096; page += 3) {
                file.seek(page * 4096 + 100);
                file.write(QByteArray(2000, '\x5a'));
            }
        }
        // Taken after the damaging QFile has closed and flushed, and before the archive opens the
        // file, to be compared with the set-aside copy.
        const qint64 size = QFileInfo(path).size();

        TTraceCatcher trace;
        TMessageArchive archive(dir.path(), 1);
        // Ready with true although the file was damaged: a fresh archive takes its place and is
        // usable at once.
        QCOMPARE(WaitReady(archive), std::optional<bool>(true));
        const QStringList aside = SetAsideFiles(dir.path());
        QCOMPARE(aside.size(), 1);
        QCOMPARE(QFileInfo(dir.filePath(aside.first())).size(), size); // kept as it was
        QVERIFY2(trace.lines.join(u'\n').contains(QStringLiteral("повреждён")),
                 qPrintable(trace.lines.join(u'\n')));
        QVERIFY(archive.IsEmpty());

        archive.Store(Message(7, 5, 1000, QStringLiteral("новый архив работает")));
        QCOMPARE(Lines(LoadNow(archive, 5)), QStringList{"7 5 1000 in read новый архив работает"});
        QCOMPARE(SearchNow(archive, QStringLiteral("архив")).size(), 1);
    }

    void fileOfANewerVersionIsLeftAlone() {
        QTemporaryDir dir;
        const QString path = TMessageArchive::FilePath(dir.path(), 1);
        // The folder is empty, so this creates a database that holds nothing but a version above
        // the 3 the archive writes.
        Query(path, QStringLiteral("PRAGMA user_version=7"));
        TTraceCatcher trace;
        {
            TMessageArchive archive(dir.path(), 1);
            // The archive reports that it cannot be used, yet calls on it must stay harmless: the
            // store is dropped, and loading and searching still answer, with empty lists.
            QCOMPARE(WaitReady(archive), std::optional<bool>(false));
            archive.Store(Message(1, 5, 1000, QStringLiteral("dropped")));
            QCOMPARE(LoadNow(archive, 5).size(), 0);
            QCOMPARE(SearchNow(archive, QStringLiteral("dropped")).size(), 0);
        }
        // Unlike a damaged file, this one is neither renamed nor given another version number.
        QCOMPARE(SetAsideFiles(dir.path()), QStringList());
        QCOMPARE(Query(path, QStringLiteral("PRAGMA user_version")), QStringList{"7"});
        QVERIFY(trace.lines.join(u'\n').contains(QStringLiteral("не открывается")));
    }
};

// The archive's signals need an event loop but no windows, so the test runs on QCoreApplication.
// The .moc include after it is needed because a class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestArchiveStore)
#include "tst_archive_store.moc"
