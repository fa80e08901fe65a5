// The profile card: the 400 ms show delay, switching content and gliding to a new row, the
// fade while the mouse is over the card, the profile answer's rules (status, uid, placeholder
// photos), the table rows, the photo file's freshness and the card staying on the screen.
// Ticks are driven by hand; profile requests are made but never sent.
#include "UrlCatcher.h"
#include "../common/ProcessLists.h"
#include "CardTable.h"
#include "control/uCoreControl.h"
#include "core/uEndpoints.h"
#include "core/uPaths.h"
#include "mainwindow/fUserInfo.h"
#include "platform/richtext/uRichView.h"
#include "service/uCallbackHttp.h"

#include <QCursor>
#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMovie>
#include <QTemporaryDir>
#include <QTextTable>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {
// An answer of the profile request.
QByteArray Answer(const QJsonObject& user, const QJsonValue& status = QJsonValue::Undefined) {
    QJsonObject response{{"user", QJsonArray{user}}};
    if (!status.isUndefined())
        response["status"] = status;
    return QJsonDocument(QJsonObject{{"response", response}}).toJson(QJsonDocument::Compact);
}

// A JPEG of the given size written to a file, dated some seconds ago.
void WritePhoto(const QString& file, const QSize& size, qint64 ageSeconds) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(90, 140, 200));
    QVERIFY(image.save(file, "JPG"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
}
} // namespace

class TestUserInfo : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<TProcessLists> lists;
    std::unique_ptr<TCoreControl> control;
    THTTPFileQueue requests; // profile requests are made here and never queued
    QList<qint32> asked;     // uids whose profile was asked, in order
    std::unique_ptr<TfrmUserInfo> card;
    TUser* anna = nullptr;
    TUser* boris = nullptr;

    void ShowFor(TUser* contact, int top = 100) {
        card->ShowCard(contact, QPoint(50, top));
        for (int i = 0; i < TfrmUserInfo::ShowDelayTicks; ++i)
            card->Tick();
        QVERIFY(card->isVisible());
    }
    void Answered(const QByteArray& body) { card->ReadProfileAnswer(card->PendingRequest(), body); }
    QString PhotoOf(TUser* contact) const { return contact->LargePhotoPath(); }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        SetDataFolder(dir.path());
        Endpoints().site = QStringLiteral("http://site.test");
        lists = std::make_unique<TProcessLists>();
    }
    void cleanupTestCase() { lists.reset(); }

    void init() {
        control = std::make_unique<TCoreControl>();
        anna = control->AddOrUpdateFriend(10, QStringLiteral("Анна Смирнова"), true);
        boris = control->AddOrUpdateFriend(11, QStringLiteral("Борис Петров"), true);
        asked.clear();
        card = std::make_unique<TfrmUserInfo>(control.get(), [this](qint32 uid) {
            asked << uid;
            return requests.NewMemoryRequest(QStringLiteral("http://127.0.0.1:9/api.php"));
        });
        QDir(dir.path() + QStringLiteral("/Image")).removeRecursively();
        QCursor::setPos(QPoint(799, 599));
    }
    void cleanup() {
        card.reset();
        control->ClearStatuses();
        control->ReleaseContacts();
        control.reset();
    }

    void window() {
        QCOMPARE(card->size(), QSize(345, 229));
        QCOMPARE(card->minimumHeight(), 50);
        const Qt::WindowFlags flags = card->windowFlags();
        QVERIFY(flags & Qt::FramelessWindowHint);
        QVERIFY(flags & Qt::WindowStaysOnTopHint);
        QVERIFY(flags & Qt::WindowDoesNotAcceptFocus);
        QVERIFY(card->testAttribute(Qt::WA_ShowWithoutActivating));
        QCOMPARE(card->windowOpacity(), 0.0);
        QCOMPARE(card->btnHref->size(), QSize(22, 22));
        QCOMPARE(card->btnMessage->width(),
                 card->btnMessage->fontMetrics().horizontalAdvance(QStringLiteral("Написать сообщение")) + 40);
        for (QWidget* w : std::initializer_list<QWidget*>{card->btnHref, card->btnMessage, card->imgPhoto, card->rveInfo})
            QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
    }

    // Resting on a contact for 40 ticks shows the card; leaving earlier, or moving to another
    // contact, does not (the delay starts again).
    void showDelay_data() {
        QTest::addColumn<int>("ticksOnAnna");
        QTest::addColumn<bool>("thenBoris");
        QTest::addColumn<int>("ticksAfter");
        QTest::addColumn<bool>("shown");
        QTest::newRow("39 ticks") << 39 << false << 0 << false;
        QTest::newRow("40 ticks") << 40 << false << 0 << true;
        QTest::newRow("moved on at 30, 10 more") << 30 << true << 10 << false;
        QTest::newRow("moved on at 30, 40 more") << 30 << true << 40 << true;
    }
    void showDelay() {
        QFETCH(int, ticksOnAnna);
        QFETCH(bool, thenBoris);
        QFETCH(int, ticksAfter);
        QFETCH(bool, shown);
        card->ShowCard(anna, QPoint(50, 100));
        QVERIFY(card->TimerRunning());
        for (int i = 0; i < ticksOnAnna; ++i)
            card->Tick();
        if (thenBoris)
            card->ShowCard(boris, QPoint(50, 140));
        for (int i = 0; i < ticksAfter; ++i)
            card->Tick();
        QCOMPARE(card->isVisible(), shown);
        QCOMPARE(card->ShownContact(), shown ? (thenBoris ? boris : anna) : nullptr);
        QCOMPARE(asked, shown ? QList<qint32>{(thenBoris ? boris : anna)->ID()} : QList<qint32>{});
        // The first row is jumped to; a later one before the card is up is glided to.
        QCOMPARE(card->pos(), QPoint(50, 100));
        QCOMPARE(card->TargetTop(), thenBoris ? 140 : 100);
    }

    void leavingBeforeTheDelayShowsNothing() {
        card->ShowCard(anna, QPoint(50, 100));
        for (int i = 0; i < 20; ++i)
            card->Tick();
        card->HideCard();
        QCOMPARE(card->ShowDelay(), -1);
        QVERIFY(!card->TimerRunning());
        for (int i = 0; i < 100; ++i)
            card->Tick();
        QVERIFY(!card->isVisible());
        QVERIFY(asked.isEmpty());
    }

    // The timer itself drives the card: 400 ms after resting it is up.
    void timerShowsTheCard() {
        card->ShowCard(anna, QPoint(50, 100));
        QTRY_VERIFY_WITH_TIMEOUT(card->isVisible(), 5000);
        QCOMPARE(card->ShownContact(), anna);
    }

    // While the card is up, another contact replaces the content at once, and the card glides a
    // tenth of the remaining distance per tick.
    void switchAndGlide() {
        ShowFor(anna, 100);
        QPointer<THttpReq> annaRequest = card->PendingRequest();
        QVERIFY(annaRequest);
        card->ShowCard(boris, QPoint(50, 300));
        QCOMPARE(card->ShownContact(), boris);
        QCOMPARE(asked, (QList<qint32>{10, 11}));
        QVERIFY(!annaRequest); // not started yet: never sent
        QVERIFY(card->rveInfo->Document()->toPlainText().startsWith(QStringLiteral("Борис Петров")));
        QCOMPARE(card->accessibleName(), QStringLiteral("Борис Петров"));
        QCOMPARE(card->y(), 100);
        QList<int> tops;
        for (int i = 0; i < 4; ++i) {
            card->Tick();
            tops << card->y();
        }
        QCOMPARE(tops, (QList<int>{120, 138, 154, 169}));
    }

    // A window manager places a tool window shown again where it likes (the screen's left
    // edge) and may move it meanwhile: the next step of the glide puts the card back beside the
    // list, also after it was hidden once and shown for another row, and while no glide is left.
    void keepsItsLeftEdge() {
        ShowFor(anna, 100);
        card->move(0, card->y());
        card->Tick();
        QCOMPARE(card->x(), 50);
        for (int i = 0; i < 100; ++i)
            card->Tick(); // the top has arrived
        card->move(0, 140);
        card->Tick();
        QCOMPARE(card->pos(), QPoint(50, 140 + qRound((100 - 140) / 10.0)));

        card->HideCard();
        for (int i = 0; i < 20; ++i)
            card->Tick();
        QVERIFY(!card->isVisible());
        card->ShowCard(boris, QPoint(60, 300));
        for (int i = 0; i < TfrmUserInfo::ShowDelayTicks; ++i)
            card->Tick();
        QVERIFY(card->isVisible());
        card->move(0, 300);
        card->Tick();
        QCOMPARE(card->pos(), QPoint(60, 300));
    }

    // The card fades in over 20 ticks, stays while the mouse is over it, and fades out over 20
    // ticks once neither a contact nor the card is under the mouse; hidden, it forgets its target.
    void fadeAndMouseOverCard() {
        ShowFor(anna, 100);
        for (int i = 1; i <= 25; ++i) {
            card->Tick();
            QCOMPARE(card->FadeStep(), qMin(i, 20));
        }
        QCOMPARE(card->windowOpacity(), 1.0);
        card->HideCard(); // the mouse left the row for the card
        QCursor::setPos(card->geometry().center());
        QCOMPARE(QCursor::pos(), card->geometry().center());
        for (int i = 0; i < 50; ++i)
            card->Tick();
        QVERIFY(card->isVisible());
        QCOMPARE(card->FadeStep(), 20);

        QCursor::setPos(QPoint(799, 599)); // and left the card
        card->Tick();
        QCOMPARE(card->FadeStep(), 19);
        QVERIFY(qAbs(card->windowOpacity() - qRound(19 / 20.0 * 255) / 255.0) < 0.01);
        for (int i = 0; i < 18; ++i)
            card->Tick();
        QVERIFY(card->isVisible());
        card->Tick();
        QVERIFY(!card->isVisible());
        QCOMPARE(card->TargetTop(), -1);
        QVERIFY(!card->TimerRunning());
    }

    // The loading animation plays while the card is up and waits for the photo, never while the
    // card is hidden (each frame would wake the program for nothing).
    void loadingAnimatesOnlyWhileShown() {
        QVERIFY(card->LoadingShown());
        QVERIFY(card->LoadingMovie()->isValid());
        QCOMPARE(card->LoadingMovie()->state(), QMovie::NotRunning);
        ShowFor(anna); // no photo file: the animation stands in
        QVERIFY(card->LoadingShown());
        QCOMPARE(card->LoadingMovie()->state(), QMovie::Running);
        const int first = card->LoadingMovie()->currentFrameNumber();
        QTRY_VERIFY_WITH_TIMEOUT(card->LoadingMovie()->currentFrameNumber() != first, 5000);
        card->HideCard();
        for (int i = 0; i < 2 * TfrmUserInfo::FadeSteps && card->isVisible(); ++i)
            card->Tick();
        QVERIFY(!card->isVisible());
        QCOMPARE(card->LoadingMovie()->state(), QMovie::NotRunning);
        ShowFor(boris);
        QCOMPARE(card->LoadingMovie()->state(), QMovie::Running);
    }

    void table_data() {
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("graduated 2009") << QJsonObject{{"university_name", "НГУ"}, {"graduation", 2009},
                                                       {"faculty_name", "Экономический"}}
                                        << QStringList{"Вуз:|НГУ'09", "Факультет:|Экономический"};
        QTest::newRow("graduated 2000") << QJsonObject{{"university_name", "МГУ"}, {"graduation", 2000}}
                                        << QStringList{"Вуз:|МГУ'00"};
        QTest::newRow("no graduation year") << QJsonObject{{"university_name", "МГУ"}, {"graduation", 0}}
                                            << QStringList{"Вуз:|МГУ"};
        QTest::newRow("faculty without university") << QJsonObject{{"faculty_name", "Физический"}} << QStringList{};
        QTest::newRow("all rows") << QJsonObject{{"mobile_phone", "+7 912 230-85-86"},
                                                 {"home_phone", "(495) 515-49-14"},
                                                 {"university_name", "СПбГУ"},
                                                 {"graduation", 2011},
                                                 {"faculty_name", "Филологический"}}
                                  << QStringList{"Моб. телефон:|+7 912 230-85-86", "Дом. телефон:|(495) 515-49-14",
                                                 "Вуз:|СПбГУ'11", "Факультет:|Филологический"};
        QTest::newRow("nothing") << QJsonObject{{"mobile_phone", ""}, {"home_phone", ""}} << QStringList{};
    }
    void table() {
        QFETCH(QJsonObject, fields);
        QFETCH(QStringList, rows);
        ShowFor(anna);
        QJsonObject user = fields;
        user["uid"] = 10;
        Answered(Answer(user));
        QCOMPARE(CardTableRows(card->rveInfo), rows);
        QVERIFY(!card->rveInfo->textCursor().hasSelection());
        QVERIFY(card->rveInfo->Document()->toPlainText().startsWith(QStringLiteral("Анна Смирнова")));
        // The label cells are 80 pixels wide and the table has no borders.
        for (QTextFrame* frame : card->rveInfo->Document()->rootFrame()->childFrames())
            if (auto* t = qobject_cast<QTextTable*>(frame)) {
                QCOMPARE(t->format().border(), 0.0);
                QCOMPARE(t->format().columnWidthConstraints().at(0), QTextLength(QTextLength::FixedLength, 80));
            }
    }

    // Answers that must leave the name alone on the card (and ask for no photo).
    void ignoredAnswers_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("fromThePendingRequest");
        const QJsonObject full{{"uid", 10}, {"mobile_phone", "+7"}, {"photo_medium", "http://127.0.0.1:9/p.jpg"}};
        QJsonObject other = full;
        other["uid"] = 999;
        QTest::newRow("another uid") << Answer(other) << true;
        QTest::newRow("not the pending request") << Answer(full) << false;
        QTest::newRow("broken JSON") << QByteArray("{\"response\":{\"user\":[{") << true;
        QTest::newRow("no user") << QByteArray("{\"response\":{\"user\":[]}}") << true;
        QTest::newRow("error") << QByteArray("{\"error\":{\"error_code\":4}}") << true;
    }
    void ignoredAnswers() {
        QFETCH(QByteArray, body);
        QFETCH(bool, fromThePendingRequest);
        ShowFor(anna);
        THttpReq* stranger = requests.NewMemoryRequest(QStringLiteral("http://127.0.0.1:9/api.php"));
        card->ReadProfileAnswer(fromThePendingRequest ? card->PendingRequest() : stranger, body);
        QCOMPARE(card->rveInfo->Document()->toPlainText(), QStringLiteral("Анна Смирнова"));
        QVERIFY(!card->Info().FetchedAt.isValid());
        QVERIFY(card->PhotoQueue().Requests().isEmpty());
        QCOMPARE(card->PendingRequest() == nullptr, fromThePendingRequest);
        delete stranger;
    }

    // The status in the answer becomes the contact's latest status (references decoded) and is
    // shown; an empty one clears it.
    void statusRecordedOrCleared() {
        ShowFor(anna);
        const qint64 time = QDateTime::currentSecsSinceEpoch() - 7200;
        Answered(Answer(QJsonObject{{"uid", 10}},
                        QJsonObject{{"id", 5}, {"activity", "Еду на дачу &amp; рыбалку"}, {"time", time}}));
        QVERIFY(anna->LatestStatus);
        QCOMPARE(anna->LatestStatus->Text, QStringLiteral("Еду на дачу & рыбалку"));
        QCOMPARE(qint64(anna->LatestStatus->Time()), time);
        const QString shown = card->rveInfo->Document()->toPlainText();
        QVERIFY2(shown.contains(QStringLiteral("Еду на дачу & рыбалку")), qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral("2 часа назад")), qPrintable(shown));

        card->ShowCard(boris, QPoint(50, 100));
        card->ShowCard(anna, QPoint(50, 100));
        Answered(Answer(QJsonObject{{"uid", 10}}, QJsonObject{{"id", -1}, {"activity", ""}, {"time", 0}}));
        QCOMPARE(anna->LatestStatus, nullptr);
        QVERIFY(!card->rveInfo->Document()->toPlainText().contains(QStringLiteral("рыбалку")));
    }

    // The photo file: a fresh one is shown at once and not asked for again; a missing or stale
    // one shows the loading animation and is downloaded from the medium photo address into
    // "Image/b_<uid>.jpg"; the service's placeholder picture counts as no photo at all.
    void photo_data() {
        QTest::addColumn<int>("ageHours"); // -1: no file
        QTest::addColumn<QString>("photoMedium");
        QTest::addColumn<bool>("loadingAtSwitch");
        QTest::addColumn<bool>("downloaded");
        const QString real = QStringLiteral("http://127.0.0.1:9/pic/u/10_130.jpg");
        QTest::newRow("no file") << -1 << real << true << true;
        QTest::newRow("1 day old") << 24 << real << false << false;
        QTest::newRow("47 hours old") << 47 << real << false << false;
        QTest::newRow("3 days old") << 72 << real << true << true;
        QTest::newRow("placeholder, no file") << -1 << QStringLiteral("http://site.test/images/question_b.gif") << true
                                              << false;
    }
    void photo() {
        QFETCH(int, ageHours);
        QFETCH(QString, photoMedium);
        QFETCH(bool, loadingAtSwitch);
        QFETCH(bool, downloaded);
        if (ageHours >= 0)
            WritePhoto(PhotoOf(anna), QSize(200, 300), qint64(ageHours) * 3600);
        ShowFor(anna);
        QCOMPARE(card->LoadingShown(), loadingAtSwitch);
        Answered(Answer(QJsonObject{
            {"uid", 10}, {"photo", "http://site.test/images/question_c.gif"}, {"photo_medium", photoMedium}}));
        QCOMPARE(card->Info().Photo, QString());
        const QList<THttpReq*>& queued = card->PhotoQueue().Requests();
        QCOMPARE(queued.size(), downloaded ? 1 : 0);
        if (downloaded) {
            QCOMPARE(queued.at(0)->Url(), photoMedium);
            QCOMPARE(queued.at(0)->FileName(), dir.path() + QStringLiteral("/Image/b_10.jpg"));
            QVERIFY(card->LoadingShown());
        } else {
            // A photo, or for nobody's photo the plain default picture: no endless animation.
            QVERIFY(!card->LoadingShown());
            QVERIFY(!card->imgPhoto->pixmap().isNull());
        }
        if (ageHours >= 0 && !downloaded) {
            QCOMPARE(card->imgPhoto->pixmap().width(), 100);
            QCOMPARE(card->imgPhoto->pixmap().height(), 150);
            QCOMPARE(card->TargetHeight(), qMax(card->rveInfo->DocumentHeight() + 40, 150 + 34));
        }
    }

    // A finished download shows the photo; one that does not decode keeps the animation; a
    // download of another contact's file changes nothing.
    void photoDownloaded() {
        ShowFor(anna);
        QVERIFY(card->LoadingShown());
        WritePhoto(PhotoOf(boris), QSize(100, 40), 0);
        card->PhotoDownloaded(PhotoOf(boris));
        QVERIFY(card->LoadingShown());
        QFile broken(PhotoOf(anna));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("not a picture");
        broken.close();
        card->PhotoDownloaded(PhotoOf(anna));
        QVERIFY(card->LoadingShown());
        WritePhoto(PhotoOf(anna), QSize(130, 130), 0);
        card->PhotoDownloaded(PhotoOf(anna));
        QVERIFY(!card->LoadingShown());
        QCOMPARE(card->imgPhoto->pixmap().size(), QSize(100, 100));
        QCOMPARE(card->TargetHeight(), qMax(card->rveInfo->DocumentHeight() + 40, 134));
    }

    // Near the bottom of the screen the card goes up so that all of it stays on the screen,
    // whichever of the row and the height comes first.
    void keptInsideTheScreen_data() {
        QTest::addColumn<bool>("heightFirst");
        QTest::newRow("height known, then a low row") << true;
        QTest::newRow("low row, then the height") << false;
    }
    void keptInsideTheScreen() {
        QFETCH(bool, heightFirst);
        const int bottom = card->ScreenBottom();
        if (heightFirst)
            card->SetTargetHeight(229);
        card->SetTargetTop(bottom - 50);
        if (!heightFirst)
            card->SetTargetHeight(229);
        QCOMPARE(card->TargetTop(), bottom - 229);
        if (heightFirst)
            QCOMPARE(card->y(), bottom - 229);
        // The glide then ends inside the screen, on its target.
        ShowFor(anna, bottom - 50);
        for (int i = 0; i < 100; ++i)
            card->Tick();
        QCOMPARE(card->y(), bottom - 229);
        QCOMPARE(card->y() + card->height(), bottom);
    }

    void buttons() {
        TUrlCatcher catcher;
        QList<TUser*> chats;
        card->OnOpenChat = [&](TUser* contact) { chats << contact; };
        ShowFor(boris);
        QTest::mouseClick(card->btnHref, Qt::LeftButton);
        QTest::mouseClick(card->btnMessage, Qt::LeftButton);
        QCOMPARE(catcher.urls, QList<QUrl>{QUrl(QStringLiteral("http://site.test/id11"))});
        QCOMPARE(chats, QList<TUser*>{boris});
        QVERIFY(!card->isActiveWindow());
    }
};

QTEST_MAIN(TestUserInfo)
#include "tst_userinfo.moc"
