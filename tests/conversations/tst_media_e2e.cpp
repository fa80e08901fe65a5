// The media pickers opened from a chat of the program's main window, signed in to the local
// service over real HTTP: each shows the account's videos, audio or photos with previews
// downloaded into the data folder, and what is chosen lands in the input box; "@" opens the
// chooser, whose rows open the pickers; a picker closed before the answer came survives it.
#include "ChatFixture.h"

#include "conversations/fAudioList.h"
#include "conversations/fMediaSelect.h"
#include "conversations/fPhotoList.h"
#include "conversations/fVideoList.h"
#include "conversations/uChatsHost.h"
#include "conversations/uPickerList.h"
#include "core/uEndpoints.h"
#include "core/uPaths.h"
#include "mainwindow/uMain.h"
#include "ProcessLists.h"
#include "service/ApiCore.h"
#include "ServiceSession.h"
#include "settings/uOptions.h"

#include <QToolButton>
#include <QtTest>

namespace {
const QString alice = QStringLiteral("alice@taq.local");
// Milliseconds, and an upper bound: the waits that use it end as soon as their condition holds.
constexpr int Wait = 30000;

// Runs act on the modal picker of type T as soon as it is open (inside its own event loop).
template <typename T> class TWhenOpen {
public:
    // Construct it before the click that opens the picker: the click does not return while the
    // modal loop runs, so only a timer that is already running can reach the picker. The object
    // must also outlive that loop, since destroying it stops the polling.
    explicit TWhenOpen(std::function<void(T*)> act) {
        QObject::connect(&timer_, &QTimer::timeout, [this, act] {
            // With no modal widget, or one of another type, the cast gives null and polling goes
            // on. This lets a driver for one dialog wait inside the action of another.
            if (auto* picker = qobject_cast<T*>(QApplication::activeModalWidget())) {
                // Stopped before act, because act waits in event loops of its own; a running timer
                // would fire there and start act a second time on the same picker.
                timer_.stop();
                ran = true;
                act(picker);
            }
        });
        timer_.start(20);
    }
    // Set before act runs, so it proves that the picker opened, not that act achieved anything.
    bool ran = false;

private:
    QTimer timer_;
};

// True once the picture is neither missing nor the picker's placeholder. It is fetched on every
// call, so a polling caller sees a preview that arrives later.
bool HasPreview(TMediaSelectForm* picker, const std::function<QImage()>& picture) {
    const QImage image = picture();
    return !image.isNull() && image != picker->Placeholder();
}
} // namespace

// The tests share one session, window and chat, set up once; only the input box is reset between
// them.
class TestMediaE2E : public QObject {
    Q_OBJECT
    TServiceSession session;
    std::unique_ptr<TfrmMain> main;
    // Not owned; obtained from the contact's chat data once the page is open, and used by every
    // test.
    TfrmMsg* chat = nullptr;

private slots:
    void initTestCase() {
        QVERIFY(session.Start(alice, QStringLiteral("пароль")));

        main = std::make_unique<TfrmMain>();
        main->show();
        QTRY_COMPARE_WITH_TIMEOUT(main->Api()->State(), int(TApiCore::StateOnline), Wait);
        // The contact may still be absent while the window signs in, so each poll looks it up
        // again and checks for null before asking for its name.
        QTRY_VERIFY_WITH_TIMEOUT(
            FindUser(&session.lists->allUsers, 3) && FindUser(&session.lists->allUsers, 3)->Named(), Wait);
        auto* data = static_cast<TUserData*>(FindUser(&session.lists->allUsers, 3)->ChatData.get());
        data->OpenChat(true);
        chat = data->Chat();
        QVERIFY(chat);
    }
    void cleanupTestCase() {
        // The window goes first, while the service it talks to is still running.
        main.reset();
        QVERIFY(session.Stop());
    }
    // The tests compare the whole input, so a link left by the previous one would break the next.
    void init() { chat->rveSendText->clear(); }

    void video() {
        // Results are collected here and checked after the picker closes. A failed QVERIFY inside
        // the action would only return from the lambda and leave the modal picker open with nobody
        // to close it.
        QStringList titles;
        bool previews = false;
        TWhenOpen<TfrmVideoList> drive([&](TfrmVideoList* picker) {
            TPickerList* list = picker->List();
            (void)QTest::qWaitFor([&] { return list->RowCount() == 2; }, Wait);
            for (int row = 0; row < list->RowCount(); ++row)
                titles << list->Text(row, 0);
            previews = QTest::qWaitFor(
                [&] {
                    return HasPreview(picker, [&] { return list->Picture(0); }) &&
                           HasPreview(picker, [&] { return list->Picture(1); });
                },
                Wait);
            // Down in the filter leads into the list at its first row, so Return chooses row 0,
            // video 700.
            QTest::keyClick(list->edtFilter, Qt::Key_Down);
            QTest::keyClick(list->vList, Qt::Key_Return);
        });
        QTest::mouseClick(chat->btnAddVideo, Qt::LeftButton);
        QVERIFY(drive.ran);
        QCOMPARE(titles, (QStringList{QStringLiteral("Отпуск на море"), QStringLiteral("Концерт в парке")}));
        QVERIFY(previews);
        // 701 is the second row, not the chosen one: previews are stored for listed videos,
        // whichever is picked.
        QVERIFY(QFile::exists(VideoPreviewFile(701)));
        QCOMPARE(LoadPreview(VideoPreviewFile(701), VideoPreviewSize).size(), QSize(40, 30));
        QCOMPARE(chat->CollectInput(),
                 QStringLiteral("Отпуск на море | ") + session.server.site + QStringLiteral("/video1_700"));
    }

    void audio() {
        int rows = 0;
        TWhenOpen<TfrmAudioList> drive([&](TfrmAudioList* picker) {
            TPickerList* list = picker->List();
            (void)QTest::qWaitFor([&] { return list->RowCount() == 2; }, Wait);
            // Counted before the filter is set, which may shorten the list.
            rows = list->RowCount();
            // Capitals against the title "Сплин" exercise matching that ignores case in Cyrillic.
            list->edtFilter->setText(QStringLiteral("СПЛИН"));
            QTest::keyClick(list->edtFilter, Qt::Key_Down);
            QTest::keyClick(list->vList, Qt::Key_Return);
        });
        QTest::mouseClick(chat->btnAddAudio, Qt::LeftButton);
        QVERIFY(drive.ran);
        QCOMPARE(rows, 2);
        QCOMPARE(chat->CollectInput(), QStringLiteral("Сплин - Осень | ") + session.server.site +
                                           QStringLiteral("/audio.php?id=1&audio_id=501"));
    }

    // 150 photos: two pages, previews into "Image/Photo/<album>_<id>.jpg"; Right, Enter gives
    // the second photo's link alone.
    void photo() {
        int held = 0, total = 0;
        bool previews = false;
        TWhenOpen<TfrmPhotoList> drive([&](TfrmPhotoList* picker) {
            (void)QTest::qWaitFor(
                [&] { return picker->Records().Count() == 150 && !picker->PendingRequest(); }, Wait);
            held = picker->Records().Count();
            total = picker->Total();
            // Index 149 is the last photo, so its preview shows that the second page gets pictures
            // too. Ids here run one ahead of indexes: index 149 is photo 150, whose file is
            // checked below, and index 1, reached by Right, is photo 2.
            previews = QTest::qWaitFor(
                [&] { return HasPreview(picker, [&] { return picker->Grid()->Picture(149); }); }, Wait);
            QTest::keyClick(picker->Grid(), Qt::Key_Right);
            QTest::keyClick(picker->Grid(), Qt::Key_Return);
        });
        QTest::mouseClick(chat->btnAddPhoto, Qt::LeftButton);
        QVERIFY(drive.ran);
        QCOMPARE(held, 150);
        QCOMPARE(total, 150);
        QVERIFY(previews);
        QVERIFY(QFile::exists(PhotoPreviewFile(4, 150)));
        QCOMPARE(chat->CollectInput(), session.server.site + QStringLiteral("/photo1_2"));
    }

    // "@" at the end of the input opens the chooser; its video row opens the video picker.
    void mention() {
        bool chooserOpen = false;
        TWhenOpen<TfrmMediaSelect> drive([&](TfrmMediaSelect* chooser) {
            chooserOpen = true;
            // This driver lives only until the outer action returns, so the video picker has to
            // open and close while the chooser's Return key is still being handled.
            TWhenOpen<TfrmVideoList> video([](TfrmVideoList* picker) {
                (void)QTest::qWaitFor([&] { return picker->List()->RowCount() == 2; }, Wait);
                QTest::keyClick(picker->List()->edtFilter, Qt::Key_Down);
                // One Down more than in video(): the first enters the list at row 0, this one
                // moves to row 1, video 701.
                QTest::keyClick(picker->List()->vList, Qt::Key_Down);
                QTest::keyClick(picker->List()->vList, Qt::Key_Return);
            });
            QTest::keyClick(chooser->List()->vList, Qt::Key_Down);
            QTest::keyClick(chooser->List()->vList, Qt::Key_Return);
        });
        TypeText(chat->rveSendText, QStringLiteral("Смотри @"));
        // Both halves matter: before the chooser appears there is no modal widget either, and once
        // chooserOpen is set the dialogs are still on screen.
        QTRY_VERIFY_WITH_TIMEOUT(chooserOpen && !QApplication::activeModalWidget(), Wait);
        // The chosen text takes the place of the "@", which must not remain.
        QCOMPARE(chat->CollectInput(), QStringLiteral("Смотри Концерт в парке | ") + session.server.site +
                                           QStringLiteral("/video1_701"));
    }

    // The answer is held back past the picker's life: closing drops it, and the next picker
    // gets its own.
    void closedBeforeTheAnswer() {
        // Count 1 spends the delay on a single API call, leaving the second picker's request to be
        // answered normally.
        QCOMPARE(session.server
                     .Control(QStringLiteral("/fault"),
                              {{"fault", "delay"}, {"what", "api"}, {"ms", 1500}, {"count", 1}})
                     .value("ok")
                     .toBool(),
                 true);
        {
            TWhenOpen<TfrmAudioList> drive([](TfrmAudioList* picker) {
                // Long enough for the request to start, yet well short of the 1500 ms delay, so
                // Escape closes the picker with its answer outstanding.
                QTest::qWait(200);
                QTest::keyClick(picker->List()->edtFilter, Qt::Key_Escape);
            });
            QTest::mouseClick(chat->btnAddAudio, Qt::LeftButton);
            QVERIFY(drive.ran);
        }
        // About 200 ms have passed at closing, so this wait runs to roughly 2700 ms, beyond the
        // delayed answer, which then arrives with its picker gone.
        QTest::qWait(2500);
        QCOMPARE(chat->CollectInput(), QString());
        int rows = 0;
        TWhenOpen<TfrmAudioList> again([&](TfrmAudioList* picker) {
            (void)QTest::qWaitFor([&] { return picker->List()->RowCount() == 2; }, Wait);
            rows = picker->List()->RowCount();
            QTest::keyClick(picker->List()->edtFilter, Qt::Key_Escape);
        });
        QTest::mouseClick(chat->btnAddAudio, Qt::LeftButton);
        // Also covers a picker that never opened, since rows would still be 0.
        QCOMPARE(rows, 2);
    }
};

QTEST_MAIN(TestMediaE2E)
#include "tst_media_e2e.moc"
