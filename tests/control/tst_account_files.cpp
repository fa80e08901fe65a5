// The files of one account in the data folder: the outbox file and the drafts, read back as
// written, damaged or hostile files set aside or skipped entry by entry, the drafts written a
// moment after the last change (or at once), and the account that signed in last.
#include "control/uAccountFiles.h"
#include "control/uDrafts.h"
#include "control/uOutboxFile.h"
#include "core/uPaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
void WriteRaw(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray ReadRaw(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TDraft Draft(std::initializer_list<TDraftPart> parts) {
    return TDraft{std::vector<TDraftPart>(parts)};
}
} // namespace

class TestAccountFiles : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString savedFolder;

private slots:
    void init() {
        savedFolder = DataFolder();
        SetDataFolder(dir.path());
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files))
            QFile::remove(dir.filePath(name));
    }
    void cleanup() { SetDataFolder(savedFolder); }

    void outboxRoundTrip() {
        std::vector<TOutboxRecord> records(3);
        records[0] = {QStringLiteral("a"),
                      3,
                      1000,
                      QStringLiteral("Привет\r\nкак дела? \"кавычки\" \\ <b>"),
                      0,
                      0,
                      false};
        records[1] = {QStringLiteral("b"), -77, 1001, QStringLiteral("сообществу"), 1002, 2, false};
        records[2] = {QStringLiteral("c"), 4, 1003, QString(QChar(0x2028)) + QStringLiteral("😀"), 0, 1, true};
        const QString path = OutboxFilePath(42);
        QCOMPARE(path, dir.filePath(QStringLiteral("Outbox42.json")));
        QVERIFY(SaveOutbox(path, records));
        QCOMPARE(LoadOutbox(path), records);
        // Only the user may read what was written.
        QCOMPARE(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        QVERIFY(SaveOutbox(path, {}));
        QVERIFY(LoadOutbox(path).empty());
    }

    // Entries that cannot be sent as written are skipped, the others kept; a try whose start
    // cannot be read counts as one that may have reached the service since the message was
    // written.
    void outboxEntriesOutOfShape_data() {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<int>("triedSince");
        const QByteArray ok = "\"key\":\"k\",\"contact\":3,\"time\":1000,\"text\":\"t\"";
        QTest::newRow("as written") << QByteArray("{" + ok + ",\"tried_since\":1001}") << true << 1001;
        QTest::newRow("no try yet") << QByteArray("{" + ok + ",\"tried_since\":0}") << true << 0;
        QTest::newRow("try start missing") << QByteArray("{" + ok + "}") << true << 1000;
        QTest::newRow("try start as text")
            << QByteArray("{" + ok + ",\"tried_since\":\"5\"}") << true << 1000;
        QTest::newRow("no key") << QByteArray("{\"contact\":3,\"time\":1000,\"text\":\"t\"}") << false << 0;
        QTest::newRow("no recipient")
            << QByteArray("{\"key\":\"k\",\"contact\":0,\"time\":1000,\"text\":\"t\"}") << false << 0;
        QTest::newRow("recipient past 32 bits")
            << QByteArray("{\"key\":\"k\",\"contact\":4294967299,\"time\":1000,\"text\":\"t\"}") << false
            << 0;
        QTest::newRow("recipient not whole")
            << QByteArray("{\"key\":\"k\",\"contact\":3.5,\"time\":1000,\"text\":\"t\"}") << false << 0;
        QTest::newRow("negative time")
            << QByteArray("{\"key\":\"k\",\"contact\":3,\"time\":-1,\"text\":\"t\"}") << false << 0;
        QTest::newRow("text not a string")
            << QByteArray("{\"key\":\"k\",\"contact\":3,\"time\":1000,\"text\":5}") << false << 0;
        QTest::newRow("not an object") << QByteArray("[1,2]") << false << 0;
    }
    void outboxEntriesOutOfShape() {
        QFETCH(QByteArray, entry);
        QFETCH(bool, kept);
        QFETCH(int, triedSince);
        const QString path = OutboxFilePath(1);
        WriteRaw(path, "{\"version\":1,\"messages\":[" + entry +
                           ",{\"key\":\"z\",\"contact\":9,\"time\":5,\"text\":\"stays\"}]}");
        const std::vector<TOutboxRecord> records = LoadOutbox(path);
        QCOMPARE(records.size(), std::size_t(kept ? 2 : 1));
        QCOMPARE(records.back().Text, QStringLiteral("stays"));
        if (kept)
            QCOMPARE(records.front().TriedSince, triedSince);
    }

    // A file that is not JSON (a crash of the disk, a hand edit) is kept aside, never
    // overwritten, and nothing of it is read.
    void damagedFilesAreSetAside() {
        const QString outbox = OutboxFilePath(1);
        WriteRaw(outbox, "{\"messages\": [");
        QVERIFY(LoadOutbox(outbox).empty());
        QVERIFY(!QFile::exists(outbox));
        QCOMPARE(ReadRaw(outbox + QStringLiteral(".bad")), QByteArray("{\"messages\": ["));
        WriteRaw(outbox, "garbage");
        QVERIFY(LoadOutbox(outbox).empty());
        QCOMPARE(ReadRaw(outbox + QStringLiteral(".bad.1")), QByteArray("garbage"));

        const QString drafts = AccountFilePath(QStringLiteral("Drafts"), 1);
        WriteRaw(drafts, "\xff\xfe not json");
        TDraftStore store;
        store.SetAccount(1);
        QVERIFY(store.Draft(3).IsEmpty());
        QVERIFY(QFile::exists(drafts + QStringLiteral(".bad")));
    }

    void draftsRoundTrip() {
        const TDraft withSmiley = Draft({{QStringLiteral("Привет "), false},
                                         {QStringLiteral(":)"), true},
                                         {QStringLiteral("\r\nпока"), false}});
        {
            TDraftStore store;
            store.SetAccount(7);
            store.SetDraft(3, withSmiley);
            store.SetDraft(-20, Draft({{QStringLiteral("сообществу"), false}}));
            store.SetDraft(4, Draft({{QStringLiteral("уйдёт"), false}}));
            store.SetDraft(4, TDraft()); // emptied: no draft any more
            QCOMPARE(store.Draft(3), withSmiley);
            QCOMPARE(withSmiley.Text(), QStringLiteral("Привет :)\r\nпока"));
        } // written as the store goes
        TDraftStore again;
        again.SetAccount(7);
        QCOMPARE(again.Draft(3), withSmiley);
        QCOMPARE(again.Draft(-20).Text(), QStringLiteral("сообществу"));
        QVERIFY(again.Draft(4).IsEmpty());
        // Another account has drafts of its own.
        again.SetAccount(8);
        QVERIFY(again.Draft(3).IsEmpty());
        QCOMPARE(QFile::permissions(AccountFilePath(QStringLiteral("Drafts"), 7)) &
                     (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
    }

    // Typing does not write; the file follows a moment after the last change, or at once.
    void draftsWrittenAfterTheLastChange() {
        TDraftStore store;
        store.WriteDelayMs = 200;
        store.SetAccount(7);
        const QString path = store.FilePath();
        store.SetDraft(3, Draft({{QStringLiteral("пер"), false}}));
        store.SetDraft(3, Draft({{QStringLiteral("перв"), false}}));
        QVERIFY(!QFile::exists(path));
        QTRY_VERIFY_WITH_TIMEOUT(ReadRaw(path).contains("перв"), 5000);
        store.SetDraft(3, Draft({{QStringLiteral("второй"), false}}));
        store.Flush();
        QVERIFY(ReadRaw(path).contains("второй"));
        // A store without an account keeps nothing.
        TDraftStore none;
        none.SetDraft(3, Draft({{QStringLiteral("x"), false}}));
        QVERIFY(none.Draft(3).IsEmpty());
        QVERIFY(none.FilePath().isEmpty());
    }

    void lastAccount() {
        QCOMPARE(LastAccountId(), 0);
        RememberLastAccount(15);
        QCOMPARE(LastAccountId(), 15);
        RememberLastAccount(-3);
        QCOMPARE(LastAccountId(), 15);
        ForgetLastAccount();
        QCOMPARE(LastAccountId(), 0);
        WriteRaw(DataFolder() + QStringLiteral("LastAccount"), "not a number");
        QCOMPARE(LastAccountId(), 0);
    }
};

QTEST_GUILESS_MAIN(TestAccountFiles)
#include "tst_account_files.moc"
