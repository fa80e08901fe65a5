// The recorder: what the controller files (the long poll's messages, the user's sends and their
// confirmations, history pages, read marks) ends up in the archive, once per message.
#include "../control/ControlFixture.h"
#include "archive/uArchiveRecorder.h"
#include "ArchiveFixture.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace archive_test;

namespace {
// A message as a history page builds it.
std::unique_ptr<TMessage> FromHistory(qint32 mid, qint32 contact, TTimeStamp time, const QString& text,
                                      bool outbox, bool unread) {
    auto m = std::make_unique<TMessage>(time, text, contact);
    m->SetMessageID(mid);
    m->SetOutbox(outbox);
    m->SetUnread(unread);
    return m;
}
} // namespace

class TestArchiveRecorder : public QObject {
    Q_OBJECT
private slots:
    void whatTheControllerFilesIsArchived() {
        TControlFixture f;
        QTemporaryDir dir;
        TMessageArchive archive(dir.path(), 1);
        TUser* c = f.control->AddOrUpdateFriend(5, QStringLiteral("Иван Петров"), true);
        f.Picture(c);
        const TTimeStamp t = 1000;
        {
            TArchiveRecorder recorder(*f.control, archive);
            // The long poll: an incoming message.
            f.control->AddMessage(
                TControlFixture::Incoming(100, 5, t + 10, QStringLiteral("привет, как дача?")));
            // The user sends two; the service confirms the second. The first, never confirmed,
            // is not archived: the archive keeps a sent message once it has its id.
            f.control->AddOutgoing(TControlFixture::Outgoing(t + 20, 5, QStringLiteral("отлично")), c);
            f.control->AddOutgoing(TControlFixture::Outgoing(t + 21, 5, QStringLiteral("приезжай в субботу")),
                                   c);
            f.control->ConfirmSent(102, 5, QStringLiteral("приезжай в субботу"));
            // A history page of older messages, with one the controller has already.
            TMessageList& page = c->Messages;
            page.BeginUpdate();
            f.control->AddMessageTo(
                FromHistory(50, 5, t + 1, QStringLiteral("старое сообщение"), true, false), c);
            f.control->AddMessageTo(FromHistory(51, 5, t + 2, QStringLiteral("ещё одно"), false, true), c);
            f.control->AddMessageTo(
                FromHistory(100, 5, t + 10, QStringLiteral("привет, как дача?"), false, false), c);
            page.EndUpdate();
            // Read marks from the long poll.
            f.control->SetMessageUnreadById(100, false);
            f.control->SetMessageUnreadById(51, false);
            f.control->SetMessageUnreadById(999, false);
            // Another contact, unknown so far.
            f.control->AddMessage(TControlFixture::Incoming(300, 8, t + 5, QStringLiteral("здравствуйте")));
        }
        // Once the recorder is gone nothing more is copied.
        f.control->AddMessage(TControlFixture::Incoming(200, 5, t + 30, QStringLiteral("не в архиве")));

        QVERIFY(Settle(archive));
        QCOMPARE(Lines(LoadNow(archive, 5)), (QStringList{
                                                 "50 5 1001 out read старое сообщение",
                                                 "51 5 1002 in read ещё одно",
                                                 "100 5 1010 in read привет, как дача?",
                                                 "102 5 1021 out unread приезжай в субботу",
                                             }));
        QCOMPARE(Lines(LoadNow(archive, 8)), QStringList{"300 8 1005 in unread здравствуйте"});
        const QList<TArchiveHit> hits = SearchNow(archive, QStringLiteral("дача"));
        QCOMPARE(hits.size(), 1);
        QCOMPARE(hits.first().Message.MessageID, 100);
    }

    void restartedProgramConfirmsIntoTheSameRow() {
        // A send is filed, the program restarts (a new controller and archive object on the same
        // file) and a history page brings the sent message with its id: one row in the end.
        TControlFixture f;
        QTemporaryDir dir;
        TUser* c = f.control->AddOrUpdateFriend(5, QStringLiteral("Иван Петров"), true);
        {
            TMessageArchive archive(dir.path(), 1);
            TArchiveRecorder recorder(*f.control, archive);
            f.control->AddOutgoing(TControlFixture::Outgoing(1000, 5, QStringLiteral("ушло")), c);
            f.control->ConfirmSent(77, 5, QStringLiteral("ушло"));
        }
        f.control->ReleaseContacts();
        f.RestartControl();
        c = f.control->AddOrUpdateFriend(5, QStringLiteral("Иван Петров"), true);
        TMessageArchive archive(dir.path(), 1);
        TArchiveRecorder recorder(*f.control, archive);
        f.control->AddMessageTo(FromHistory(77, 5, 1000, QStringLiteral("ушло"), true, false), c);
        QVERIFY(Settle(archive));
        QCOMPARE(Lines(LoadNow(archive, 5)), QStringList{"77 5 1000 out read ушло"});
    }
};

QTEST_GUILESS_MAIN(TestArchiveRecorder)
#include "tst_archive_recorder.moc"
