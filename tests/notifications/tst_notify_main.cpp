// The main window's notifications: what the controller announces reaches the popup stack and
// the program's sounds, with the rules for old messages, the quiet period after connecting and
// the switches.
#include "../common/ProcessLists.h"
#include "RecordingSound.h"
#include "control/uCoreControl.h"
#include "conversations/uChatsHost.h"
#include "core/uEndpoints.h"
#include "core/uUserCore.h"
#include "images/uUserpic.h"
#include "mainwindow/uMain.h"
#include "notifications/uPopup.h"
#include "notifications/uSound.h"
#include "settings/uOptions.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
std::unique_ptr<TMessage> Incoming(qint32 id, qint32 from, TTimeStamp time, const QString& text) {
    auto message = std::make_unique<TMessage>(time, text, from);
    message->SetMessageID(id);
    message->SetUnread(true);
    return message;
}

QStringList CardTexts(const TPopupCore* popups) {
    QStringList texts;
    for (const TPopupForm* card : popups->Live())
        texts << card->accessibleName().replace(u'\n', u' ');
    return texts;
}
} // namespace

class TestNotifyMain : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<TOptions> options;
    std::unique_ptr<TProcessLists> lists;
    QList<int> played;

    // A friend with a name and a picture: nothing of theirs is held back.
    TUser* Friend(TCoreControl* control, qint32 id, const QString& name) {
        TUser* contact = control->AddOrUpdateFriend(id, name, true);
        QImage picture(8, 8, QImage::Format_ARGB32);
        picture.fill(Qt::darkCyan);
        picture.save(contact->Userpic()->FilePath(), "PNG");
        contact->Userpic()->LoadFromFile();
        return contact;
    }

private slots:
    void initTestCase() {
        TfrmMain::StartUpdateCheck = false;
        QVERIFY(dir.isValid());
        options = std::make_unique<TOptions>(dir.path());
        SetOptions(options.get());
        QDir().mkpath(options->DataPath + QStringLiteral("Image"));
        lists = std::make_unique<TProcessLists>();
        lists->allUsers.MakeUserpic = MakeContactUserpic;
        Endpoints().site = Endpoints().login = Endpoints().api = QStringLiteral("http://127.0.0.1:9");
        OpenSound(std::make_unique<TRecordingOutput>(&played));
    }
    void cleanupTestCase() {
        CloseSound();
        lists.reset();
        SetOptions(nullptr);
    }

    void announcements() {
        TfrmMain window;
        TCoreControl* control = window.Control();
        TPopupCore* popups = window.Popups();
        QVERIFY(popups);
        popups->WorkArea = [] { return QRect(0, 0, 1280, 984); };
        popups->ScreenRect = [] { return QRect(0, 0, 1280, 1024); };
        TUser* anna = Friend(control, 5, QStringLiteral("Анна Смирнова"));
        TUser* oleg = Friend(control, 6, QStringLiteral("Олег Иванов"));

        // A new message sounds and slides in; one older than the program's start is no news.
        control->AddMessage(Incoming(100, 5, control->StartTime + 1, QStringLiteral("Привет!")));
        control->AddMessage(Incoming(101, 6, control->StartTime - 60, QStringLiteral("Вчерашнее")));
        QCOMPARE(played, QList<int>{0});
        QCOMPARE(CardTexts(popups), (QStringList{"Анна Смирнова: Привет!"}));

        // Right after connecting, presence changes are quiet; afterwards they sound and slide in.
        bool quiet = true;
        control->RecentlyOnline = [&quiet] { return quiet; };
        control->SetOnline(oleg, true);
        QCOMPARE(played, QList<int>{0});
        QCOMPARE(popups->Live().size(), std::size_t(1));
        quiet = false;
        control->SetOnline(oleg, false);
        control->SetOnline(oleg, true);
        QCOMPARE(played, (QList<int>{0, 2}));
        control->AddFeedStatus(5, QStringLiteral("На даче"), control->StartTime + 5);
        QCOMPARE(CardTexts(popups).mid(1), (QStringList{"Олег Иванов Не в сети", "Олег Иванов В сети",
                                                        "Статус [ Анна Смирнова ]: На даче"}));

        // Sending sounds through the same output, silenced by its own switch only.
        options->Sounds[SoundSent] = false;
        window.Chats()->Services().PlaySentSound();
        control->AddMessage(Incoming(102, 5, control->StartTime + 2, QStringLiteral("Ты где?")));
        QCOMPARE(played, (QList<int>{0, 2, 0}));
        options->Sounds[SoundSent] = true;
        window.Chats()->Services().PlaySentSound();
        QCOMPARE(played, (QList<int>{0, 2, 0, 1}));

        // A left click on Anna's first card opens her chat and starts the card's slide-out.
        TPopupForm* first = popups->Live().front();
        QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(120, 20));
        QCOMPARE(first->PopupTick, TPopupCore::kLifeTicks - TPopupCore::kSlideOutTicks);
        QVERIFY(anna->ChatData->HasChat());
        QVERIFY(anna->ChatData->IsChatPageActive());
        played.clear();
    }
};

QTEST_MAIN(TestNotifyMain)
#include "tst_notify_main.moc"
