// Messages and their lists: the lookup by message id (later-positioned wins, follows removal,
// release and id changes), newest incoming, history completeness, and ownership.
#include "core/uMessageCore.h"
#include "core/uStatusCore.h"

#include <QTest>

namespace {
// The caller owns the new message until it is added to a list whose OwnsItems is set. The text is
// made from the id, "m42" for 42, so messages are easy to tell apart.
TMessage* Msg(TTimeStamp t, qint32 mid, bool outbox = false) {
    auto* m = new TMessage(t, QStringLiteral("m%1").arg(mid), 7);
    m->SetMessageID(mid);
    m->SetOutbox(outbox);
    return m;
}
} // namespace

// Lists come in two roles here: one with OwnsItems set deletes its messages, the others merely
// refer to them. A message may stand in several lists, and most tests check that the referring
// lists follow what happens to it.
class TestMessages : public QObject {
    Q_OBJECT
private slots:
    void flags() {
        TMessage m(1);
        QVERIFY(m.IsRead() && m.IsIncoming());
        m.SetUnread(true);
        m.SetOutbox(true);
        QVERIFY(m.IsUnread() && m.IsOutbox());
        // Unread is bit 1 and outbox is bit 2, so both together give 3, and clearing unread leaves
        // 2.
        QCOMPARE(int(m.Flags), 3);
        m.SetUnread(false);
        QCOMPARE(int(m.Flags), 2);
        // -1 is the id of a message that has not been given one.
        QCOMPARE(m.MessageID(), -1);
        QCOMPARE(m.ContactID, -1);
    }

    // Each setter changes its own bit and leaves every other bit as it was.
    void flagSettersTouchOnlyTheirBit_data() {
        QTest::addColumn<int>("before");
        QTest::addColumn<bool>("outboxSetter"); // SetOutbox, else SetUnread
        QTest::addColumn<bool>("value");
        QTest::addColumn<int>("after");
        QTest::newRow("clearing outbox keeps unread") << 3 << true << false << 1;
        QTest::newRow("clearing unread keeps outbox") << 3 << false << false << 2;
        QTest::newRow("setting outbox keeps unread") << 1 << true << true << 3;
        QTest::newRow("setting unread keeps outbox") << 2 << false << true << 3;
        // 0x83 is 0x80 + 2 + 1. Clearing outbox takes away the 2 and leaves 0x81, with the high
        // bit that neither setter knows about.
        QTest::newRow("clearing outbox keeps other bits") << 0x83 << true << false << 0x81;
        QTest::newRow("clearing unread keeps other bits") << 0x83 << false << false << 0x82;
        QTest::newRow("setting outbox again changes nothing") << 2 << true << true << 2;
        QTest::newRow("clearing a clear unread changes nothing") << 2 << false << false << 2;
    }
    void flagSettersTouchOnlyTheirBit() {
        QFETCH(int, before);
        QFETCH(bool, outboxSetter);
        QFETCH(bool, value);
        QFETCH(int, after);
        TMessage m(1);
        // Flags is written directly because the setters could not produce the rows with the high
        // bit.
        m.Flags = quint8(before);
        if (outboxSetter)
            m.SetOutbox(value);
        else
            m.SetUnread(value);
        QCOMPARE(int(m.Flags), after);
    }

    // Two messages share an id: the one placed later in the list is found, whichever way
    // round they were added, and removing it brings back the other.
    void findByMessageIdLaterWins_data() {
        QTest::addColumn<int>("firstTime");
        QTest::addColumn<int>("secondTime");
        QTest::newRow("second later") << 10 << 20;
        QTest::newRow("second earlier") << 20 << 10;
        // With equal times the list decides the order, so the test asks for positions instead of
        // assuming them.
        QTest::newRow("same second") << 10 << 10;
    }
    void findByMessageIdLaterWins() {
        QFETCH(int, firstTime);
        QFETCH(int, secondTime);
        TSimpleMessageList list;
        list.OwnsItems = true;
        // Messages at 5 and 30 surround the pair, so neither of the two is simply the first or
        // last in the list.
        list.Add(Msg(5, 1));
        TMessage* a = Msg(firstTime, 42);
        TMessage* b = Msg(secondTime, 42);
        list.Add(a);
        list.Add(b);
        list.Add(Msg(30, 2));
        // In the row 20/10 the first message added is the later one, so the expected winner comes
        // from the positions, not from the order of adding.
        TMessage* later = list.IndexOf(a) > list.IndexOf(b) ? a : b;
        TMessage* earlier = later == a ? b : a;
        QCOMPARE(list.FindByMessageID(42), later);
        list.Remove(later);
        QCOMPARE(list.FindByMessageID(42), earlier);
        // Remove gives up ownership even in an owning list, so the removed message has to be
        // deleted here. The other one is still deleted by the list.
        delete later;
        QVERIFY(list.FindByMessageID(99) == nullptr);
    }

    void findFollowsIdChangeAndRelease() {
        TSimpleMessageList all;
        all.OwnsItems = true;
        TMessageList conversation;
        TMessage* sent = Msg(10, -1, true);
        conversation.Add(sent);
        // A message waiting for its id can be found under -1.
        QCOMPARE(conversation.FindByMessageID(-1), sent);
        // The id changes while the message is already in the conversation, so that list's lookup
        // has to move from -1 to 500. The second list receives it after the change.
        sent->SetMessageID(500); // the service confirmed it
        all.Add(sent);
        QVERIFY(conversation.FindByMessageID(-1) == nullptr);
        QCOMPARE(conversation.FindByMessageID(500), sent);
        QCOMPARE(all.FindByMessageID(500), sent);
        // The owning list releases it: the conversation lets go too.
        all.ReleaseAll();
        // The conversation does not own the message, so it has to drop its entry when the owner
        // deletes it; otherwise it would keep a dangling pointer.
        QCOMPARE(conversation.Count(), 0);
        QVERIFY(conversation.FindByMessageID(500) == nullptr);
    }

    void releasedMessageLeavesEveryList() {
        TMessageList conversation;
        TSimpleMessageList unread;
        {
            // The owner lives in this inner block, so its destructor releases the five messages
            // while the two referring lists are still alive.
            TSimpleMessageList all;
            all.OwnsItems = true;
            for (int i = 0; i < 5; ++i) {
                TMessage* m = Msg(100 + i, i);
                all.Add(m);
                conversation.Add(m);
                unread.Add(m);
            }
            QCOMPARE(conversation.Count(), 5);
        }
        QCOMPARE(conversation.Count(), 0);
        QCOMPARE(unread.Count(), 0);
    }

    void newestIncoming() {
        TMessageList list;
        list.OwnsItems = true;
        QVERIFY(list.NewestIncoming() == nullptr);
        list.Add(Msg(1, 1, true));
        list.Add(Msg(2, 2, true));
        // Outgoing messages do not count, so a list holding nothing else gives null, just like an
        // empty one.
        QVERIFY(list.NewestIncoming() == nullptr);
        TMessage* in = Msg(3, 3);
        list.Add(in);
        for (int i = 4; i < 7; ++i)
            list.Add(Msg(i, i, true));
        // The three outgoing messages at times 4 to 6 are newer and must be passed over.
        QCOMPARE(list.NewestIncoming(), in);
    }

    void historyComplete() {
        TMessageList list;
        list.OwnsItems = true;
        for (int i = 0; i < 30; ++i)
            list.Add(Msg(i, i));
        // The list holds 30 messages here: it is not complete before a count is reported or with
        // 31 reported, but is complete with exactly 30.
        QVERIFY(!list.HistoryComplete()); // count never reported
        list.HistoryCount = 31;
        QVERIFY(!list.HistoryComplete());
        list.HistoryCount = 30;
        QVERIFY(list.HistoryComplete());
    }

    void statusesFoundBySecond() {
        TStatusList statuses;
        statuses.OwnsItems = true;
        statuses.Add(new TStatus(100, QStringLiteral("a"), 1));
        statuses.Add(new TStatus(200, QStringLiteral("b"), 1));
        QCOMPARE(statuses.Find(200)->Text, QStringLiteral("b"));
        // The time has to match exactly: 150 lies between the two statuses and finds neither.
        QVERIFY(statuses.Find(150) == nullptr);
    }

    void pendingNotificationDroppedWhenRemoved() {
        TSimpleMessageList list;
        int heard = 0;
        list.Subscribe(this, [&](TMessage*, bool) { ++heard; });
        // From here to EndUpdate notifications are held back, so the addition below is still
        // waiting when its message is deleted.
        list.BeginUpdate();
        {
            TSimpleMessageList owner;
            owner.OwnsItems = true;
            TMessage* m = Msg(1, 1);
            owner.Add(m);
            list.Add(m);
        } // m released: nothing may announce it later
        list.EndUpdate();
        // Zero calls means the waiting entry went with the message; announcing it would have
        // passed the listener a deleted pointer.
        QCOMPARE(heard, 0);
    }
};

QTEST_GUILESS_MAIN(TestMessages)
#include "tst_messages.moc"
