// The core controller: filing and announcing messages, read marks, confirmations of sent
// messages, presence with the quiet period, groups, statuses and resets.
#include "ControlFixture.h"
#include "core/uTextBound.h"
#include "images/uImageCache.h"

#include <QtTest>

class TestCoreControl : public QObject {
    Q_OBJECT
private slots:
    void duplicateMessageIsReleased_data() {
        QTest::addColumn<bool>("outbox");
        QTest::newRow("incoming") << false;
        QTest::newRow("outgoing") << true;
    }

    void duplicateMessageIsReleased() {
        QFETCH(bool, outbox);
        TControlFixture f;
        TUser* c = f.control->AddOrUpdateFriend(5, QStringLiteral("Иван Петров"), true);
        f.Picture(c);
        f.control->AddMessage(TControlFixture::Incoming(100, 5, f.control->StartTime + 1, QStringLiteral("hi")));
        std::unique_ptr<TMessage> again =
            TControlFixture::Incoming(100, 5, f.control->StartTime + 2, QStringLiteral("again"));
        again->SetOutbox(outbox);
        f.control->AddMessage(std::move(again));
        QCOMPARE(c->Messages.Count(), 1);
        QCOMPARE(f.control->AllMessages.Count(), 1);
        QCOMPARE(c->Messages.At(0)->Text, QStringLiteral("hi"));
        QVERIFY(f.trace.texts.contains(QStringLiteral("Уже добавленое сообщение!")));
    }

    void unknownSenderIsHeldUntilNamedThenAnnouncedOnce() {
        TControlFixture f;
        const TTimeStamp t = f.control->StartTime + 10;
        f.control->AddMessage(TControlFixture::Incoming(1, 7, t, QStringLiteral("first")));
        f.control->AddMessage(TControlFixture::Incoming(2, 7, t + 1, QStringLiteral("second")));
        TUser* c = FindUser(&f.allUsers, 7);
        QVERIFY(c);
        QCOMPARE(f.control->PendingProfiles, QStringList{QStringLiteral("7")});
        QCOMPARE(c->Unread.Count(), 2);
        QVERIFY(c->HasUnread());
        QVERIFY(f.windows.events.isEmpty()); // held: nothing announced yet

        f.Picture(c); // pictured, still not named: held
        QVERIFY(f.windows.events.isEmpty());
        f.control->AddOrUpdateFriend(7, QStringLiteral("Анна Смирнова"), false);
        QCOMPARE(c->GroupID(), kGroupNotInList);
        QCOMPARE(f.windows.events, (QStringList{QStringLiteral("chat 7"), QStringLiteral("sound 0"),
                                                QStringLiteral("popup Анна Смирнова: second"),
                                                QStringLiteral("unread 7 1")}));
        f.windows.events.clear();
        f.control->Deliver(c); // nothing newer than what was announced
        QVERIFY(f.windows.events.isEmpty());
    }

    // Only an unread incoming message newer than the controller's start is announced. An unread
    // one from before the start (it came while the program was not running) is not announced,
    // but its contact is among the contacts with unread messages.
    void announcementRules_data() {
        QTest::addColumn<int>("age");          // seconds after the controller's start (negative: older)
        QTest::addColumn<bool>("outbox");
        QTest::addColumn<bool>("read");
        QTest::addColumn<bool>("pageActive");
        QTest::addColumn<bool>("windowForeground");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("listedUnread");
        const QStringList all{"chat 3", "sound 0", "popup Олег: text", "unread 3 1"};
        QTest::newRow("new message") << 5 << false << false << false << false << all << false;
        QTest::newRow("at the start itself")
            << 0 << false << false << false << false
            << QStringList{"chat 3", "popup Олег: text", "unread 3 1"} << false;
        QTest::newRow("older than start, unread: not announced")
            << -60 << false << false << false << false << QStringList{} << true;
        QTest::newRow("older than start, read: nothing")
            << -60 << false << true << false << false << QStringList{} << false;
        QTest::newRow("read: nothing") << 5 << false << true << false << false << QStringList{} << false;
        QTest::newRow("chat in front: sound only")
            << 5 << false << false << true << true << QStringList{"chat 3", "sound 0"} << false;
        QTest::newRow("window in front, another page active")
            << 5 << false << false << false << true << all << false;
        QTest::newRow("page active, window behind") << 5 << false << false << true << false << all << false;
        QTest::newRow("outbox: nothing") << 5 << true << false << false << false << QStringList{} << false;
        QTest::newRow("outbox, read: nothing")
            << 5 << true << true << false << false << QStringList{} << false;
    }

    void announcementRules() {
        QFETCH(int, age);
        QFETCH(bool, outbox);
        QFETCH(bool, read);
        QFETCH(bool, pageActive);
        QFETCH(bool, windowForeground);
        QFETCH(QStringList, expected);
        QFETCH(bool, listedUnread);
        TControlFixture f;
        TUser* c = f.control->AddOrUpdateFriend(3, QStringLiteral("Олег"), true);
        f.Picture(c);
        f.Chat(c)->pageActive = pageActive;
        f.Chat(c)->windowForeground = windowForeground;
        std::unique_ptr<TMessage> m = TControlFixture::Incoming(9, 3, f.control->StartTime + age, QStringLiteral("text"));
        m->SetOutbox(outbox);
        m->SetUnread(!read);
        f.control->AddMessage(std::move(m));
        QCOMPARE(f.windows.events, expected);
        QCOMPARE(f.unreadUsers.Contains(c), listedUnread);
    }

    // A muted contact's new message plays no sound and shows no card; the chat still turns
    // unread and the contact joins the unread list. Switched on again, it is announced as ever.
    void mutedContactComesQuietly_data() {
        QTest::addColumn<bool>("muted");
        QTest::addColumn<bool>("inFront"); // its chat page active in the chats window in front
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("muted") << true << false << QStringList{"chat 3", "unread 3 1"};
        QTest::newRow("muted, its chat in front") << true << true << QStringList{"chat 3"};
        QTest::newRow("not muted") << false << false
                                   << QStringList{"chat 3", "sound 0", "popup Олег: text", "unread 3 1"};
        QTest::newRow("not muted, its chat in front") << false << true << QStringList{"chat 3", "sound 0"};
    }
    void mutedContactComesQuietly() {
        QFETCH(bool, muted);
        QFETCH(bool, inFront);
        QFETCH(QStringList, expected);
        TControlFixture f;
        TUser* c = f.control->AddOrUpdateFriend(3, QStringLiteral("Олег"), true);
        f.Picture(c);
        f.Chat(c)->pageActive = inFront;
        f.Chat(c)->windowForeground = inFront;
        // Muting, and unmuting, sets the chat's page icon anew.
        c->SetMuted(true);
        c->SetMuted(muted);
        QCOMPARE(f.windows.events.size(), muted ? 1 : 2);
        QVERIFY(f.windows.events.filter(QStringLiteral("icon 3")).size() == f.windows.events.size());
        f.windows.events.clear();
        f.control->AddMessage(
            TControlFixture::Incoming(9, 3, f.control->StartTime + 5, QStringLiteral("text")));
        QCOMPARE(f.windows.events, expected);
        QCOMPARE(c->UnreadCount(), 1);
        QCOMPARE(f.unreadUsers.Contains(c), false); // the chat, not the controller, lists it
    }

    // The service stamps messages and statuses with its own clock: whether they came after the
    // start is told on that clock, whichever way the local clock is off.
    void startOnTheServiceClock_data() {
        QTest::addColumn<int>("offset"); // the service's clock minus the local clock
        QTest::addColumn<int>("age");    // the message's and status's stamp minus the local start
        QTest::addColumn<bool>("news");
        QTest::newRow("clocks agree, after the start") << 0 << 5 << true;
        QTest::newRow("clocks agree, before the start") << 0 << -100 << false;
        QTest::newRow("service behind, sent after the start") << -300 << -100 << true;
        QTest::newRow("service behind, sent before the start") << -300 << -400 << false;
        QTest::newRow("service ahead, sent before the start") << 300 << 100 << false;
        QTest::newRow("service ahead, sent after the start") << 300 << 305 << true;
    }

    void startOnTheServiceClock() {
        QFETCH(int, offset);
        QFETCH(int, age);
        QFETCH(bool, news);
        TControlFixture f;
        TUser* c = f.control->AddOrUpdateFriend(3, QStringLiteral("Олег"), true);
        f.Picture(c);
        f.control->SetServiceClockOffset(offset);
        const TTimeStamp stamp = f.control->StartTime + age;
        f.control->AddMessage(TControlFixture::Incoming(9, 3, stamp, QStringLiteral("text")));
        f.control->AddFeedStatus(3, QStringLiteral("На даче"), stamp);
        const QStringList announced{"chat 3", "sound 0", "popup Олег: text", "unread 3 1", "status Олег: На даче"};
        QCOMPARE(f.windows.events, news ? announced : QStringList{});
    }

    // After a restart a chat's history comes in pages, newest message first: a message read long
    // ago, or one the user wrote, is never announced again; a later new message is.
    void historyAfterRestartIsNotAnnounced() {
        TControlFixture f;
        TUser* c = f.control->AddOrUpdateFriend(3, QStringLiteral("Олег"), true);
        f.Picture(c);
        const TTimeStamp start = f.control->StartTime;
        for (int i = 0; i < 3; ++i) {
            std::unique_ptr<TMessage> m = TControlFixture::Incoming(10 + i, 3, start - 3600 + i * 60,
                                                                    QStringLiteral("давно %1").arg(i));
            m->SetUnread(false);
            m->SetOutbox(i == 1);
            f.control->AddMessageTo(std::move(m), c);
        }
        QCOMPARE(f.windows.events, QStringList{});
        QVERIFY(!f.unreadUsers.Contains(c));
        f.control->AddMessage(TControlFixture::Incoming(20, 3, start + 5, QStringLiteral("новое")));
        QCOMPARE(f.windows.events, (QStringList{"chat 3", "sound 0", "popup Олег: новое", "unread 3 1"}));
    }

    // A contact whose name or picture is missing is asked for once, however many messages come.
    void profileFetchQueuedOnce_data() {
        QTest::addColumn<bool>("named");
        QTest::addColumn<bool>("pictured");
        QTest::addColumn<bool>("queued");
        QTest::newRow("named, no picture") << true << false << true;
        QTest::newRow("unnamed, pictured") << false << true << true;
        QTest::newRow("neither") << false << false << true;
        QTest::newRow("named and pictured") << true << true << false;
    }

    void profileFetchQueuedOnce() {
        QFETCH(bool, named);
        QFETCH(bool, pictured);
        QFETCH(bool, queued);
        // A picture needs the picture cache; it outlives the fixture's contacts.
        struct TCacheInstalled {
            TCachedImageList cache;
            TCacheInstalled() { SetPictureCache(&cache); }
            ~TCacheInstalled() { SetPictureCache(nullptr); }
        } pictures;
        TControlFixture f;
        TUser* c = f.Contact(5);
        if (named) {
            c->FullName = QStringLiteral("Иван");
            c->SetNamed(true);
        }
        if (pictured) {
            f.Picture(c);
            QVERIFY(c->Userpic()->HasPicture());
        }
        f.control->AddMessage(TControlFixture::Incoming(1, 5, 100, QStringLiteral("a")));
        f.control->AddMessage(TControlFixture::Incoming(2, 5, 101, QStringLiteral("b")));
        QCOMPARE(f.control->PendingProfiles, queued ? QStringList{QStringLiteral("5")} : QStringList());
    }

    // The user's own messages are never unread messages of the contact.
    void unreadOutgoingNeverJoinsUnreadList_data() {
        QTest::addColumn<bool>("unreadWhenAdded");
        QTest::newRow("added unread") << true;
        QTest::newRow("marked unread later") << false;
    }

    void unreadOutgoingNeverJoinsUnreadList() {
        QFETCH(bool, unreadWhenAdded);
        TControlFixture f;
        TUser* c = f.control->AddOrUpdateFriend(3, QStringLiteral("Олег"), true);
        std::unique_ptr<TMessage> owned = TControlFixture::Incoming(9, 3, 100, QStringLiteral("x"));
        TMessage* m = owned.get();
        m->SetOutbox(true);
        m->SetUnread(unreadWhenAdded);
        f.control->AddMessage(std::move(owned));
        f.control->SetMessageUnreadById(9, true);
        QVERIFY(m->IsUnread());
        QCOMPARE(c->Unread.Count(), 0);
        QVERIFY(!c->HasUnread());
    }

    void switchedOffSoundAndPopup() {
        TControlFixture f;
        f.options->UseSound->SetValue(false);
        f.options->Popups[PopupMessage] = false;
        TUser* c = f.control->AddOrUpdateFriend(3, QStringLiteral("Олег"), true);
        f.Picture(c);
        f.control->AddMessage(TControlFixture::Incoming(9, 3, f.control->StartTime + 5, QStringLiteral("x")));
        QCOMPARE(f.windows.events, (QStringList{"chat 3", "unread 3 1"}));
    }

    void readMarks() {
        TControlFixture f;
        TUser* c = f.control->AddOrUpdateFriend(3, QStringLiteral("Олег"), true);
        f.control->AddMessage(TControlFixture::Incoming(9, 3, f.control->StartTime + 1, QStringLiteral("x")));
        f.windows.events.clear();
        f.control->SetMessageUnreadById(9, false);
        QCOMPARE(c->Unread.Count(), 0);
        QVERIFY(!c->HasUnread());
        QVERIFY(f.windows.events.contains(QStringLiteral("marks 9")));
        QVERIFY(f.trace.texts.contains(QStringLiteral("Сообщение от Олег 9 прочитано")));
        f.control->SetMessageUnreadById(9, true);
        QCOMPARE(c->Unread.Count(), 1);
        f.control->SetMessageUnreadById(9, true); // no change: nothing added twice
        QCOMPARE(c->Unread.Count(), 1);
        f.control->SetMessageUnreadById(404, false);
        QVERIFY(f.trace.texts.contains(QStringLiteral("SetMessageUnread не нашло 404")));
    }

    // The contact's name is traced as it is, also when it looks like a placeholder.
    void readMarkTraceKeepsTheName_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << QStringLiteral("Олег");
        QTest::newRow("placeholder") << QStringLiteral("Олег %1");
        QTest::newRow("placeholders") << QStringLiteral("%2%1 100%");
    }
    void readMarkTraceKeepsTheName() {
        QFETCH(QString, name);
        TControlFixture f;
        f.control->AddOrUpdateFriend(3, name, true);
        f.control->AddMessage(TControlFixture::Incoming(9, 3, 100, QStringLiteral("x")));
        f.control->SetMessageUnreadById(9, false);
        QVERIFY(f.trace.texts.contains(QStringLiteral("Сообщение от ") + name + QStringLiteral(" 9 прочитано")));
    }

    void confirmSent_data() {
        QTest::addColumn<QStringList>("pending");
        QTest::addColumn<QString>("reported");
        QTest::addColumn<int>("confirmedIndex");
        QTest::newRow("letter case, doubled letters, punctuation")
            << QStringList{"Привет", "Как дела?"} << QStringLiteral("КАК деела!!") << 1;
        QTest::newRow("no match takes the oldest") << QStringList{"one", "two"} << QStringLiteral("zzz") << 0;
        QTest::newRow("digits are ignored") << QStringList{"a1", "b2"} << QStringLiteral("b 3") << 1;
        // Normalised, the two beginnings differ in length: both are cut to the shorter.
        QTest::newRow("reported text cut short")
            << QStringList{"Другое", "Привет как дела"} << QStringLiteral("Привет!!! как") << 1;
        QTest::newRow("pending text shorter")
            << QStringList{"Другое", "Привет!!! как"} << QStringLiteral("Привет как дела") << 1;
    }

    void confirmSent() {
        QFETCH(QStringList, pending);
        QFETCH(QString, reported);
        QFETCH(int, confirmedIndex);
        TControlFixture f;
        TUser* c = f.control->AddOrUpdateFriend(4, QStringLiteral("Вера"), true);
        QList<TMessage*> sent;
        for (int i = 0; i < pending.size(); ++i)
            sent << f.control->AddOutgoing(TControlFixture::Outgoing(1000 + i, 4, pending[i]), c);
        f.control->ConfirmSent(555, 4, reported);
        QCOMPARE(sent[confirmedIndex]->MessageID(), 555);
        QVERIFY(!c->Outgoing.Contains(sent[confirmedIndex]));
        QVERIFY(f.control->AllMessages.Contains(sent[confirmedIndex]));
        QCOMPARE(c->Outgoing.Count(), pending.size() - 1);
        // The same confirmation heard again leaves the other pending message alone.
        f.control->ConfirmSent(555, 4, reported);
        QCOMPARE(c->Outgoing.Count(), pending.size() - 1);
    }

    // A sent message the service never confirms belongs to the controller and goes with it;
    // a confirmed one goes with it from the all-messages list.
    void unconfirmedMessageReleasedWithController() {
        TControlFixture f;
        TUser* c = f.control->AddOrUpdateFriend(4, QStringLiteral("Вера"), true);
        f.control->AddOutgoing(TControlFixture::Outgoing(1000, 4, QStringLiteral("никогда")), c);
        f.control->AddOutgoing(TControlFixture::Outgoing(1001, 4, QStringLiteral("дошло")), c);
        f.control->ConfirmSent(7, 4, QStringLiteral("дошло"));
        QCOMPARE(c->Messages.Count(), 2);
        QCOMPARE(c->Outgoing.Count(), 1);
        f.RestartControl();
        // A released message leaves every list that held it.
        QCOMPARE(c->Messages.Count(), 0);
        QCOMPARE(c->Outgoing.Count(), 0);
    }

    // A history page can come between sending and the long poll's confirmation and bring the
    // sent message with its real id: it is the pending message, confirmed by the page, and the
    // confirmation that follows finds it done. Any other message of the page is filed apart.
    void historyPageBeforeConfirmation_data() {
        QTest::addColumn<QString>("pageText");
        QTest::addColumn<bool>("pageOutbox");
        QTest::addColumn<int>("pageAge"); // seconds the page's message is older than the sending
        QTest::addColumn<bool>("samePending");
        QTest::newRow("the sent message") << QStringLiteral("Привет!") << true << 0 << true;
        QTest::newRow("the sent message, the service's clock a little behind")
            << QStringLiteral("ППривет") << true << 20 << true;
        QTest::newRow("another text") << QStringLiteral("Пока") << true << 0 << false;
        QTest::newRow("an incoming message of that text") << QStringLiteral("Привет!") << false << 0 << false;
        QTest::newRow("an older message of that text") << QStringLiteral("Привет!") << true << 3600 << false;
    }
    void historyPageBeforeConfirmation() {
        QFETCH(QString, pageText);
        QFETCH(bool, pageOutbox);
        QFETCH(int, pageAge);
        QFETCH(bool, samePending);
        TControlFixture f;
        TUser* c = f.control->AddOrUpdateFriend(4, QStringLiteral("Вера"), true);
        f.Picture(c);
        c->ChatData->EnsureChat();
        const TTimeStamp sentAt = f.control->StartTime + 100;
        TMessage* sent = f.control->AddOutgoing(TControlFixture::Outgoing(sentAt, 4, QStringLiteral("Привет!")), c);
        // The page: the message read already, as the service files it.
        auto page = std::make_unique<TMessage>(sentAt - pageAge + 1, pageText, 4);
        page->SetMessageID(555);
        page->SetOutbox(pageOutbox);
        f.control->AddMessageTo(std::move(page), c);
        QCOMPARE(c->Messages.Count(), samePending ? 1 : 2);
        QCOMPARE(sent->MessageID(), samePending ? 555 : -1);
        QCOMPARE(c->Outgoing.Count(), samePending ? 0 : 1);
        QCOMPARE(f.control->Unconfirmed.Contains(sent), !samePending);
        QCOMPARE(f.control->AllMessages.Contains(sent), samePending);
        QCOMPARE(sent->IsUnread(), !samePending);
        QCOMPARE(f.Chat(c)->log->contains(QStringLiteral("marks 555")), samePending);

        // The long poll's confirmation of the sent message (a new id when the page brought
        // another message).
        const qint32 confirmed = samePending ? 555 : 556;
        f.control->ConfirmSent(confirmed, 4, QStringLiteral("Привет!"));
        QCOMPARE(c->Messages.Count(), samePending ? 1 : 2);
        QCOMPARE(sent->MessageID(), confirmed);
        QCOMPARE(c->Outgoing.Count(), 0);
        QCOMPARE(f.control->Unconfirmed.Count(), 0);
        QCOMPARE(f.control->AllMessages.Count(), samePending ? 1 : 2);
    }

    // The long poll's report of one of the user's messages confirms a pending message an
    // outbox keeps only once a try may have reached the service, and only by its text; one
    // no outbox keeps is confirmed as ever (the oldest when no text matches).
    void confirmSentAndTheOutbox_data() {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("maybeSent");
        QTest::addColumn<QString>("reported");
        QTest::addColumn<bool>("confirmed");
        const int pending = int(TSendState::Pending), waiting = int(TSendState::Waiting);
        QTest::newRow("kept, not tried yet") << pending << false << QStringLiteral("Привет") << false;
        QTest::newRow("kept, its try never left") << waiting << false << QStringLiteral("Привет") << false;
        QTest::newRow("kept, refused for good")
            << int(TSendState::Failed) << false << QStringLiteral("Привет") << false;
        QTest::newRow("kept, under way") << pending << true << QStringLiteral("ПРИВЕТ!") << true;
        QTest::newRow("kept, waiting after a try without answer")
            << waiting << true << QStringLiteral("Привет") << true;
        QTest::newRow("kept, under way, another text") << pending << true << QStringLiteral("Пока") << false;
        QTest::newRow("not kept, another text")
            << int(TSendState::None) << false << QStringLiteral("Пока") << true;
    }
    void confirmSentAndTheOutbox() {
        QFETCH(int, state);
        QFETCH(bool, maybeSent);
        QFETCH(QString, reported);
        QFETCH(bool, confirmed);
        TControlFixture f;
        TUser* c = f.control->AddOrUpdateFriend(4, QStringLiteral("Вера"), true);
        TMessage* sent =
            f.control->AddOutgoing(TControlFixture::Outgoing(1000, 4, QStringLiteral("Привет")), c);
        sent->Sending.State = TSendState(state);
        sent->Sending.MaybeSent = maybeSent;
        f.control->ConfirmSent(555, 4, reported);
        QCOMPARE(sent->MessageID(), confirmed ? 555 : -1);
        QCOMPARE(c->Outgoing.Contains(sent), !confirmed);
        QCOMPARE(f.control->AllMessages.Contains(sent), confirmed);
        if (confirmed)
            QCOMPARE(sent->Sending.State, TSendState::None);
    }

    // A message the user deleted before the service had it leaves the conversation, the
    // pending lists and its chat, and outlives them in Discarded; a later report matches
    // nothing.
    void discardedMessageLeavesTheConversation() {
        TControlFixture f;
        TUser* c = f.control->AddOrUpdateFriend(4, QStringLiteral("Вера"), true);
        c->ChatData->EnsureChat();
        TMessage* gone =
            f.control->AddOutgoing(TControlFixture::Outgoing(1000, 4, QStringLiteral("лишнее")), c);
        TMessage* stays =
            f.control->AddOutgoing(TControlFixture::Outgoing(1001, 4, QStringLiteral("нужное")), c);
        gone->Sending.State = TSendState::Waiting;
        f.control->DiscardOutgoing(gone);
        QVERIFY(!c->Messages.Contains(gone));
        QVERIFY(!c->Outgoing.Contains(gone));
        QVERIFY(!f.control->Unconfirmed.Contains(gone));
        QVERIFY(f.control->Discarded.Contains(gone));
        QCOMPARE(gone->Sending.State, TSendState::None);
        QVERIFY(f.Chat(c)->log->contains(QStringLiteral("removed лишнее")));
        QCOMPARE(c->Messages.Count(), 1);
        f.control->ConfirmSent(7, 4, QStringLiteral("лишнее"));
        QCOMPARE(gone->MessageID(), -1);
        QCOMPARE(stays->MessageID(), 7);   // not kept by an outbox: the oldest pending takes it
        f.control->DiscardOutgoing(stays); // confirmed already: not a pending message any more
        QVERIFY(c->Messages.Contains(stays));
    }

    // The service names a pending message by an id the conversation holds already (a history
    // page filed the service's copy apart): the pending copy goes, the message shows once.
    void confirmOutgoingWithAnIdHeldAlready() {
        TControlFixture f;
        TUser* c = f.control->AddOrUpdateFriend(4, QStringLiteral("Вера"), true);
        f.Picture(c);
        TMessage* first =
            f.control->AddOutgoing(TControlFixture::Outgoing(1000, 4, QStringLiteral("раз")), c);
        TMessage* second =
            f.control->AddOutgoing(TControlFixture::Outgoing(1001, 4, QStringLiteral("два")), c);
        auto copy = std::make_unique<TMessage>(1000, QStringLiteral("иначе"), 4);
        copy->SetMessageID(555);
        copy->SetOutbox(true);
        QVERIFY(f.control->AddMessageTo(std::move(copy), c));
        f.control->ConfirmOutgoing(first, 555);
        QVERIFY(!c->Messages.Contains(first));
        QVERIFY(f.control->Discarded.Contains(first));
        QCOMPARE(c->Messages.FindByMessageID(555)->Text, QStringLiteral("иначе"));
        f.control->ConfirmOutgoing(second, 556);
        QCOMPARE(second->MessageID(), 556);
        QVERIFY(f.control->AllMessages.Contains(second));
        QCOMPARE(c->Outgoing.Count(), 0);
    }

    // Listeners (the archive) hear of a sent message once, when it is confirmed with its id;
    // a message the service never got is never told.
    void listenersHearOfSentMessagesOnceConfirmed() {
        struct TRecordingListener : TMessageListener {
            QStringList heard;
            void MessageFiled(const TMessage& m) override { heard << QStringLiteral("filed %1").arg(m.Text); }
            void SendConfirmed(const TMessage& m) override {
                heard << QStringLiteral("confirmed %1 %2").arg(m.Text).arg(m.MessageID());
            }
            void ReadStateChanged(const TMessage&) override {}
        } listener;
        TControlFixture f;
        TUser* c = f.control->AddOrUpdateFriend(4, QStringLiteral("Вера"), true);
        f.control->AddMessageListener(&listener);
        TMessage* sent =
            f.control->AddOutgoing(TControlFixture::Outgoing(1000, 4, QStringLiteral("ушло")), c);
        TMessage* dropped =
            f.control->AddOutgoing(TControlFixture::Outgoing(1001, 4, QStringLiteral("нет")), c);
        QVERIFY(listener.heard.isEmpty());
        f.control->ConfirmOutgoing(sent, 70);
        f.control->ConfirmSent(70, 4, QStringLiteral("ушло")); // the long poll's copy, later
        f.control->DiscardOutgoing(dropped);
        QCOMPARE(listener.heard, QStringList{QStringLiteral("confirmed ушло 70")});
        f.control->RemoveMessageListener(&listener);
    }

    void normalisation() {
        QCOMPARE(TCoreControl::NormaliseForMatch(QStringLiteral("  Ну ППривет, мир!!! 123 ")),
                 QStringLiteral("нупривет мир").remove(u' '));
        QCOMPARE(TCoreControl::NormaliseForMatch(QStringLiteral("Ёлка")), QStringLiteral("ёлка"));
    }

    void presenceQuietPeriodAndSwitches() {
        TControlFixture f;
        bool quiet = true;
        f.control->RecentlyOnline = [&] { return quiet; };
        TUser* c = f.control->AddOrUpdateFriend(8, QStringLiteral("Пётр"), true);
        c->ChatData->EnsureChat();
        f.windows.events.clear();
        TBaseGroup* general = f.control->Groups.Find(kGroupGeneral);
        f.control->SetOnlineById(8, true);
        QCOMPARE(general->OnlineCount(), 1);
        QCOMPARE(f.windows.events, QStringList{"icon 8"}); // quiet: no sound, no popup
        quiet = false;
        f.control->SetOnlineById(8, false);
        QCOMPARE(general->OnlineCount(), 0);
        QCOMPARE(f.windows.events, (QStringList{"icon 8", "icon 8", "presence Пётр off"}));
        f.windows.events.clear();
        f.control->SetOnlineById(8, true);
        QCOMPARE(f.windows.events, (QStringList{"icon 8", "sound 2", "presence Пётр on"}));
        f.windows.events.clear();
        f.options->Popups[PopupOffline] = false;
        f.control->SetOnlineById(8, false);
        QCOMPARE(f.windows.events, QStringList{"icon 8"});
        f.control->SetOnlineById(8, false); // no change, nothing
        QCOMPARE(f.windows.events, QStringList{"icon 8"});
    }

    void moveToGroups() {
        TControlFixture f;
        f.control->AttachGroups();
        TBaseGroup* work = f.control->Groups.Ensure(4, QStringLiteral("Работа"));
        f.control->AttachGroups();
        TUser* c = f.control->AddOrUpdateFriend(8, QStringLiteral("Пётр"), true);
        f.control->SetOnline(c, true);
        f.control->MoveToGroup(c, 4);
        QCOMPARE(c->GroupID(), 4);
        QCOMPARE(c->TreeNode()->Parent(), work->TreeNode());
        QCOMPARE(work->OnlineCount(), 1);
        QCOMPARE(f.control->Groups.Find(0)->OnlineCount(), 0);
        f.control->MoveToGroup(c, 99); // no such group: "Общие"
        QCOMPARE(c->GroupID(), kGroupGeneral);
        QCOMPARE(work->OnlineCount(), 0);
        QCOMPARE(f.control->Groups.Find(0)->OnlineCount(), 1);
        f.control->MoveToGroupIfUngrouped(c, 4);
        QCOMPARE(c->GroupID(), 4);
        f.control->MoveToGroupIfUngrouped(c, 0); // already in a group of its own: stays
        QCOMPARE(c->GroupID(), 4);
    }

    // Only an online contact takes its count along to the new group.
    void moveKeepsOnlineCounts_data() {
        QTest::addColumn<bool>("online");
        QTest::newRow("online contact") << true;
        QTest::newRow("offline contact") << false;
    }

    void moveKeepsOnlineCounts() {
        QFETCH(bool, online);
        TControlFixture f;
        f.control->AttachGroups();
        TBaseGroup* work = f.control->Groups.Ensure(4, QStringLiteral("Работа"));
        f.control->AttachGroups();
        TBaseGroup* general = f.control->Groups.Find(kGroupGeneral);
        f.control->SetOnline(f.control->AddOrUpdateFriend(7, QStringLiteral("Анна"), true), true);
        TUser* c = f.control->AddOrUpdateFriend(8, QStringLiteral("Пётр"), true);
        f.control->SetOnline(c, online);
        QCOMPARE(general->OnlineCount(), online ? 2 : 1);
        f.control->MoveToGroup(c, 4);
        QCOMPARE(general->OnlineCount(), 1);
        QCOMPARE(work->OnlineCount(), online ? 1 : 0);
    }

    void groupsShownMovesNodesAndKeepsCounts() {
        TControlFixture f;
        f.control->AttachGroups();
        TUser* a = f.control->AddOrUpdateFriend(1, QStringLiteral("A"), true);
        TUser* b = f.control->AddOrUpdateFriend(2, QStringLiteral("B"), false);
        f.control->SetOnline(a, true);
        TBaseGroup* general = f.control->Groups.Find(kGroupGeneral);
        QCOMPARE(a->TreeNode()->Parent(), general->TreeNode());
        f.options->VisibleGroups->SetValue(false);
        QCOMPARE(a->TreeNode()->Parent(), f.tree.Root());
        QCOMPARE(b->TreeNode()->Parent(), f.tree.Root());
        f.options->VisibleGroups->SetValue(true);
        QCOMPARE(a->TreeNode()->Parent(), general->TreeNode());
        QCOMPARE(b->TreeNode()->Parent(), f.control->Groups.Find(kGroupNotInList)->TreeNode());
        QCOMPARE(general->OnlineCount(), 1); // toggling twice does not count anyone again
        QVERIFY(f.windows.sorts >= 2);
    }

    // Each way a contact turns online or offline, moves or is filed keeps every group's
    // online count equal to its placed online contacts, never below zero.
    void everyWayOfPresenceKeepsCounts_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("workOnline");
        QTest::newRow("start batch's setter, then the poll's offline")
            << QStringList{"setter on", "control off"} << 0;
        // Placing an unplaced contact files it under "Не в списке", where it counts then.
        QTest::newRow("setter before placing") << QStringList{"unplace", "setter on", "place"} << 0;
        QTest::newRow("setter twice") << QStringList{"setter on", "setter on", "control on"} << 1;
        QTest::newRow("moved out while online") << QStringList{"setter on", "move 0", "control off"} << 0;
        QTest::newRow("group removed while online") << QStringList{"control on", "remove 4", "setter off"} << 0;
        QTest::newRow("groups hidden and shown") << QStringList{"hide", "setter on", "show", "control off"} << 0;
        QTest::newRow("groups hidden, online") << QStringList{"hide", "setter on", "show"} << 1;
        QTest::newRow("group changed by the setter") << QStringList{"setter on", "group 0", "setter off"} << 0;
        QTest::newRow("reset with groups hidden") << QStringList{"hide", "control on", "reset", "control off"} << 0;
        QTest::newRow("released") << QStringList{"setter on", "release"} << 0;
    }
    void everyWayOfPresenceKeepsCounts() {
        QFETCH(QStringList, steps);
        QFETCH(int, workOnline);
        TControlFixture f;
        f.control->Groups.Ensure(4, QStringLiteral("Работа"));
        f.control->AttachGroups();
        TUser* c = f.control->AddOrUpdateFriend(8, QStringLiteral("Пётр"), true);
        f.control->MoveToGroup(c, 4);
        f.control->SetOnline(f.control->AddOrUpdateFriend(9, QStringLiteral("Анна"), true), true);
        for (const QString& step : steps) {
            const QString arg = step.section(u' ', 1);
            if (step.startsWith("setter"))
                c->SetOnline(arg == "on");
            else if (step.startsWith("control"))
                f.control->SetOnline(c, arg == "on");
            else if (step.startsWith("move"))
                f.control->MoveToGroup(c, arg.toInt());
            else if (step.startsWith("group"))
                c->SetGroup(arg.toInt());
            else if (step.startsWith("remove"))
                f.control->GroupCommands.RemoveGroup(arg.toInt());
            else if (step == "hide" || step == "show")
                f.options->VisibleGroups->SetValue(step == "show");
            else if (step == "unplace")
                c->DetachFromTree();
            else if (step == "place")
                f.control->PlaceUnplacedContacts();
            else if (step == "reset")
                f.control->ResetGroups();
            else if (step == "release") {
                f.control->ReleaseContacts();
                c = nullptr;
            }
            for (int i = 0; i < f.control->Groups.Count(); ++i) {
                TBaseGroup* g = f.control->Groups.At(i);
                int online = 0;
                for (TUser* u : f.allUsers)
                    online += (u->TreeNode() && u->Online() && u->GroupID() == g->ID()) ? 1 : 0;
                QVERIFY2(g->OnlineCount() == online, qPrintable(step + ": " + g->CaptionWithCounts()));
            }
        }
        TBaseGroup* work = f.control->Groups.Find(4);
        QCOMPARE(work ? work->OnlineCount() : 0, workOnline);
        if (c && work && f.control->GroupsShown() && c->GroupID() == 4)
            QCOMPARE(work->Visible(), c->Online()); // ShowOffline: only online contacts show
    }

    void placeUnplacedSkipsOwnId() {
        TControlFixture f;
        f.control->OwnMemberId = 42;
        f.control->AttachGroups();
        TUser* self = f.Contact(42);
        TUser* stranger = f.Contact(43);
        f.control->PlaceUnplacedContacts();
        QVERIFY(!self->TreeNode());
        QVERIFY(stranger->TreeNode());
        QCOMPARE(stranger->GroupID(), kGroupNotInList);
        QVERIFY(!stranger->Held());
        QCOMPARE(f.control->AddOrUpdateFriend(42, QStringLiteral("Я"), false)->TreeNode(), nullptr);
    }

    void feedStatuses() {
        TControlFixture f;
        TUser* c = f.control->AddOrUpdateFriend(6, QStringLiteral("Катя"), true);
        QVERIFY(f.control->AddFeedStatus(6, QStringLiteral("в отпуске"), f.control->StartTime + 5));
        QCOMPARE(f.windows.events.last(), QStringLiteral("status Катя: в отпуске"));
        QVERIFY(!f.control->AddFeedStatus(6, QStringLiteral("в отпуске"), f.control->StartTime + 5));
        QCOMPARE(f.globalStatuses.Count(), 1);
        QCOMPARE(c->LatestStatus->Text, QStringLiteral("в отпуске"));
        f.windows.events.clear();
        QVERIFY(f.control->AddFeedStatus(6, QStringLiteral("old"), f.control->StartTime - 100));
        QVERIFY(f.windows.events.isEmpty()); // older than the start: no popup
        QCOMPARE(c->LatestStatus->Text, QStringLiteral("в отпуске"));
        QVERIFY(!f.control->AddStatusIfNew(6, QStringLiteral("x"), f.control->StartTime + 5));
        QVERIFY(f.control->AddStatusIfNew(6, QStringLiteral("x"), f.control->StartTime + 6));
        // The feed brings an entry already filed (same contact and time): the popup shows the
        // filed text.
        f.control->FindOrCreateStatus(6, QStringLiteral("записано"), f.control->StartTime + 7);
        QVERIFY(f.control->AddFeedStatus(6, QStringLiteral("передано"), f.control->StartTime + 7));
        QCOMPARE(f.windows.events.last(), QStringLiteral("status Катя: записано"));

        const qint64 latestTime = c->LatestStatusTime;
        f.control->ClearStatuses();
        QCOMPARE(c->Statuses.Count(), 0);
        QCOMPARE(c->LatestStatus, nullptr);
        QCOMPARE(c->LatestStatusTime, latestTime);
        QCOMPARE(f.globalStatuses.Count(), 0);
        QCOMPARE(f.control->AllStatuses.Count(), 0);
    }

    void releaseContactsLeavesNoTrace() {
        TControlFixture f;
        f.control->AttachGroups();
        TUser* c = f.control->AddOrUpdateFriend(6, QStringLiteral("Катя"), true);
        f.unreadUsers.Add(c);
        f.control->AddMessage(TControlFixture::Incoming(1, 6, 100, QStringLiteral("x")));
        f.control->ClearStatuses();
        f.control->ReleaseContacts();
        f.control->ResetGroups();
        QCOMPARE(f.allUsers.Count(), 0);
        QCOMPARE(f.unreadUsers.Count(), 0);
        int contactRows = 0;
        f.tree.ForEachNode([&](TTreeNode* n) {
            if (dynamic_cast<TUser*>(n->Object()))
                ++contactRows;
        });
        QCOMPARE(contactRows, 0);
        QCOMPARE(f.control->Groups.Count(), 3);
        QCOMPARE(f.control->AllMessages.Count(), 1); // messages stay until the controller goes
    }

    void communities() {
        TControlFixture f;
        f.control->AttachGroups();
        for (int round = 0; round < 2; ++round) { // a reconnection sends them again
            f.control->BeginCommunities();
            f.control->AddCommunity(10, QStringLiteral("Клуб"));
            f.control->EndCommunities();
        }
        QCOMPARE(f.control->Communities().size(), std::size_t(2));
        QCOMPARE(f.control->Communities()[1]->ID(), kTaqCommunityId);
        QCOMPARE(f.control->Communities()[1]->Caption(), kTaqCommunityCaption);
        TBaseGroup* groups = f.control->Groups.Find(kGroupCommunities);
        QCOMPARE(groups->TreeNode()->ChildCount(), 2);

        // After a reset of the groups (a reconnection) the communities come again; the
        // program's own one is back under the new "Группы" even when the service leaves it out.
        f.control->ResetGroups();
        f.control->AttachGroups();
        f.control->BeginCommunities();
        f.control->AddCommunity(10, QStringLiteral("Клуб"));
        f.control->EndCommunities();
        groups = f.control->Groups.Find(kGroupCommunities);
        QCOMPARE(groups->TreeNode()->ChildCount(), 2);
        QCOMPARE(f.control->Communities()[1]->TreeNode()->Parent(), groups->TreeNode());
        QCOMPARE(f.control->Communities()[1]->Caption(), kTaqCommunityCaption);
    }

    void longTextsFromOutsideAreCut_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("bound");
        QTest::newRow("contact name") << "name" << NameBound;
        QTest::newRow("status") << "status" << ShortTextBound;
        QTest::newRow("community name") << "community" << NameBound;
        QTest::newRow("friend-list name") << "list" << NameBound;
    }
    void longTextsFromOutsideAreCut() {
        // A name or status of a hundred thousand characters would be laid out in every row,
        // tab, title and card that shows it: it is kept cut.
        QFETCH(QString, what);
        QFETCH(int, bound);
        TControlFixture f;
        f.control->AttachGroups();
        const QString text(100000, QChar(0x416));
        QString kept;
        if (what == QLatin1String("name")) {
            kept = f.control->AddOrUpdateFriend(6, text, true)->FullName;
        } else if (what == QLatin1String("status")) {
            f.control->AddOrUpdateFriend(6, QStringLiteral("Катя"), true);
            QVERIFY(f.control->AddFeedStatus(6, text, f.control->StartTime + 5));
            kept = FindUser(&f.allUsers, 6)->LatestStatus->Text;
            QCOMPARE(f.windows.events.last(), QStringLiteral("status Катя: ") + kept);
        } else if (what == QLatin1String("community")) {
            f.control->BeginCommunities();
            f.control->AddCommunity(10, text);
            f.control->EndCommunities();
            kept = f.control->Communities().front()->Caption();
        } else {
            kept = f.control->Groups.Ensure(7, text)->Caption();
        }
        QCOMPARE(kept.size(), bound);
        QCOMPARE(kept, text.left(bound - 1) + QChar(0x2026));
    }

    void batchTellsTheListsOnceAndAnnouncesAfter() {
        // Between BeginBatch and EndBatch a contact's lists hold their news and the contact is
        // announced only at the end, for its newest message.
        TControlFixture f;
        TUser* c = f.control->AddOrUpdateFriend(6, QStringLiteral("Катя"), true);
        QStringList heard;
        c->Messages.Subscribe(this,
                              [&](TMessage* m, bool isLast) { heard << m->Text + (isLast ? "!" : ""); });
        c->Statuses.Subscribe(this, [&](TStatus* s, bool isLast) { heard << s->Text + (isLast ? "!" : ""); });
        const TTimeStamp t = f.control->StartTime + 10;
        f.control->BeginBatch();
        f.control->AddMessage(TControlFixture::Incoming(2, 6, t + 2, QStringLiteral("второе")));
        f.control->AddMessage(TControlFixture::Incoming(1, 6, t + 1, QStringLiteral("первое")));
        f.control->AddFeedStatus(6, QStringLiteral("дома"), t);
        QVERIFY(heard.isEmpty());
        QVERIFY(!f.windows.events.join(u' ').contains(QStringLiteral("popup")));
        f.control->EndBatch();
        QCOMPARE(heard, (QStringList{"дома!", "первое", "второе!"}));
        QCOMPARE(f.windows.events.filter(QStringLiteral("popup")),
                 QStringList{QStringLiteral("popup Катя: второе")});
        // Outside a batch every addition is told at once.
        f.control->AddMessage(TControlFixture::Incoming(3, 6, t + 3, QStringLiteral("третье")));
        QCOMPARE(heard.last(), QStringLiteral("третье!"));
        c->Messages.Unsubscribe(this);
        c->Statuses.Unsubscribe(this);
    }

    void askCredentials() {
        TControlFixture f;
        QVERIFY(!f.control->AskCredentials());
        f.windows.credentialsAnswer = true;
        QVERIFY(f.control->AskCredentials());
        QCOMPARE(f.windows.events.count(QStringLiteral("credentials")), 2);
    }
};

QTEST_MAIN(TestCoreControl)
#include "tst_core_control.moc"
