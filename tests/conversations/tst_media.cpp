// The media pickers offscreen: the records' titles and links, the service's answers as each
// picker files them (a repeated video, photo paging, previews from their files), the filter
// and keys of the lists, the clamped photo selection, the "@" chooser's rows, and answers and
// downloads that come after a picker closed.
#include "../common/ProcessLists.h"
#include "conversations/fAudioList.h"
#include "conversations/fMediaSelect.h"
#include "conversations/fPhotoList.h"
#include "conversations/fUserPopup.h"
#include "conversations/fVideoList.h"
#include "conversations/uPickerList.h"
#include "core/uEndpoints.h"
#include "core/uPaths.h"

#include <QApplication>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// Declared before its first use as a table column: declared after it, the meta-type id is
// specialized after it was instantiated, which g++ rejects in a Release build.
Q_DECLARE_METATYPE(std::shared_ptr<TMediaFile>)

namespace {
// Records what the pickers ask; gives them a request only when a queue is set.
class TFakeRequests : public TMediaRequests {
public:
    // One entry per request in call order. Tests compare the whole list or its size, which catches
    // a request too many as well as a missing one.
    QStringList asked;
    // While this is null the pickers get no request, and a test feeds them the body through
    // ReadAnswer. The queue is borrowed: whoever sets it must keep it alive as long as the pickers
    // use it.
    THTTPFileQueue* queue = nullptr;
    QString url;

    THttpReq* Videos() override { return Made(QStringLiteral("video.get")); }
    THttpReq* Audio() override { return Made(QStringLiteral("audio.get")); }
    // Count and offset go into the log entry, so "photos.getAll 100 100" is the second page.
    THttpReq* Photos(int count, int offset) override {
        return Made(QStringLiteral("photos.getAll %1 %2").arg(count).arg(offset));
    }

private:
    // The entry is logged before the queue is looked at, so a picker's question is recorded even
    // when it gets no request for it.
    THttpReq* Made(const QString& what) {
        asked << what;
        return queue ? queue->NewMemoryRequestAndQueue(url) : nullptr;
    }
};

// Wraps the array as the service does, in an object under "response", and returns the bytes that
// ReadAnswer takes.
QByteArray Answer(const QJsonArray& response) {
    return QJsonDocument(QJsonObject{{"response", response}}).toJson(QJsonDocument::Compact);
}

// The image is the address a preview is downloaded from; only lateAnswersDropped passes one, so
// the other tests start no download through it.
QJsonObject Video(int vid, const QString& title, const QString& image = QString()) {
    return {{"vid", vid}, {"owner_id", 1}, {"title", title}, {"image", image}};
}

QJsonObject Photo(int pid) {
    return {{"pid", pid}, {"aid", 7}, {"owner_id", 1}, {"src_small", QString()}};
}

// A page of photos pid first .. first + count - 1, headed by the total.
QByteArray PhotoPage(int total, int first, int count) {
    // The total is independent of the photos that follow, so a page can announce more than it
    // brings: PhotoPage(150, 101, 50) is the number 150 followed by pids 101 to 150.
    QJsonArray page{total};
    for (int i = 0; i < count; ++i)
        page.append(Photo(first + i));
    return Answer(page);
}

// The expected links are built from this value, and initTestCase puts the same one into the
// endpoints, so the two sides cannot drift apart.
const QString site = QStringLiteral("http://vk.com");
} // namespace

class TestMedia : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // The endpoints are shared by the whole process; this copy lets cleanupTestCase put them back
    // after the site was replaced.
    TEndpoints saved;

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        // Preview files are looked up below the data folder, so the temporary one keeps the tests
        // away from real files and removes theirs at the end.
        SetDataFolder(dir.path());
        saved = Endpoints();
        Endpoints().site = site;
    }
    void cleanupTestCase() { Endpoints() = saved; }

    // Title, link and code of each kind, and the text a chat inserts for them.
    void records_data() {
        // A table column has to hold a copyable type known to the meta-type system, which is why
        // the records are shared pointers here while the lists use unique ones.
        QTest::addColumn<std::shared_ptr<TMediaFile>>("record");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("inserted");
        // The id comes first in the constructor and the owner second, but a code puts the owner
        // first: (500, 1) gives "audio1_500".
        auto audio = std::make_shared<TAudioFile>(500, 1);
        audio->SetInfo(QStringLiteral("Кино"), QStringLiteral("Звезда по имени Солнце"));
        const QString audioLink = site + QStringLiteral("/audio.php?id=1&audio_id=500");
        QTest::newRow("audio") << std::shared_ptr<TMediaFile>(audio)
                               << QStringLiteral("Кино - Звезда по имени Солнце") << audioLink
                               << QStringLiteral("audio1_500")
                               << QStringLiteral("Кино - Звезда по имени Солнце | ") + audioLink;
        // A negative owner keeps its sign in both link and code. With no title the inserted text
        // is the bare link, without the " | " separator.
        QTest::newRow("audio without track information")
            << std::shared_ptr<TMediaFile>(std::make_shared<TAudioFile>(501, -5)) << QString()
            << site + QStringLiteral("/audio.php?id=-5&audio_id=501") << QStringLiteral("audio-5_501")
            << site + QStringLiteral("/audio.php?id=-5&audio_id=501");
        auto video = std::make_shared<TVideoFile>(700, 1);
        video->VideoTitle = QStringLiteral("Отпуск на море");
        QTest::newRow("video") << std::shared_ptr<TMediaFile>(video) << QStringLiteral("Отпуск на море")
                               << site + QStringLiteral("/video1_700") << QStringLiteral("video1_700")
                               << QStringLiteral("Отпуск на море | ") + site + QStringLiteral("/video1_700");
        // The third argument is the album, which appears in neither link nor code.
        QTest::newRow("photo: only its link")
            << std::shared_ptr<TMediaFile>(std::make_shared<TPhotoFile>(12, 1, 3)) << QString()
            << site + QStringLiteral("/photo1_12") << QStringLiteral("photo1_12")
            << site + QStringLiteral("/photo1_12");
    }
    void records() {
        QFETCH(std::shared_ptr<TMediaFile>, record);
        QFETCH(QString, title);
        QFETCH(QString, link);
        QFETCH(QString, code);
        QFETCH(QString, inserted);
        QCOMPARE(record->Title(), title);
        QCOMPARE(record->Link(), link);
        QCOMPARE(record->Code(), code);
        // The outer parentheses are needed: the macro would otherwise split its arguments at the
        // comma inside the braces.
        QCOMPARE((TMediaLink{record->Title(), record->Link()}.Text()), inserted);
    }

    void listFindsTheFirstAndHandsOver() {
        TMediaList list;
        list.Add(std::make_unique<TPhotoFile>(5, 1, 1));
        // The list owns what is added and returns a plain pointer to it, which stays good after
        // Take because only the ownership moves.
        TMediaFile* second = list.Add(std::make_unique<TPhotoFile>(6, 1, 1));
        // A second record with id 6 but another album, so that the checks can tell which of the
        // two Find returned.
        list.Add(std::make_unique<TPhotoFile>(6, 1, 2));
        QCOMPARE(list.Find(6), second);
        QCOMPARE(list.Find(9), nullptr);
        // Take goes by position, not by id. With the first 6 gone, Find(6) has to reach the one
        // from album 2.
        std::unique_ptr<TMediaFile> taken = list.Take(1);
        QCOMPARE(taken.get(), second);
        QCOMPARE(list.Count(), 2);
        QCOMPARE(static_cast<TPhotoFile*>(list.Find(6))->AlbumID, 2);
        // An index past the end gives null instead of a record; two are left at this point.
        QCOMPARE(list.Take(5), nullptr);
    }

    // A window of 280 x 250 in an area of 1024 x 768 can start at 744, 518 at most (1024 - 280 and
    // 768 - 250). Each axis is limited by itself, so a point that fits on one keeps that
    // coordinate.
    void placeInside_data() {
        QTest::addColumn<QPoint>("wanted");
        QTest::addColumn<QPoint>("placed");
        QTest::newRow("fits") << QPoint(100, 100) << QPoint(100, 100);
        QTest::newRow("past the right edge") << QPoint(900, 100) << QPoint(744, 100);
        QTest::newRow("past the bottom") << QPoint(100, 700) << QPoint(100, 518);
        QTest::newRow("past both") << QPoint(1000, 760) << QPoint(744, 518);
        QTest::newRow("exactly at the corner") << QPoint(744, 518) << QPoint(744, 518);
    }
    void placeInside() {
        QFETCH(QPoint, wanted);
        QFETCH(QPoint, placed);
        QCOMPARE(PlaceInside(wanted, QSize(280, 250), QRect(0, 0, 1024, 768)), placed);
    }

    // A repeated "vid" is shown once; the leading count is no row; a preview file that is
    // there is the preview, fitted into 40 x 30; the others show the placeholder.
    void videoAnswer() {
        // QImage::save does not create folders, so the one for previews has to exist first.
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("Image/Video"))));
        // At a height of 30 this still would be 39.8 wide, not quite the shape of the cell. The
        // picture must nevertheless measure 40 x 30 and have an alpha channel, which the RGB32
        // source lacks.
        QImage still(130, 98, QImage::Format_RGB32);
        still.fill(Qt::darkCyan);
        QVERIFY(still.save(VideoPreviewFile(701), "JPEG"));

        TFakeRequests requests;
        TfrmVideoList picker(&requests);
        // The constructor alone sends the request; the picker need not be shown for it.
        QCOMPARE(requests.asked, QStringList{QStringLiteral("video.get")});
        QVERIFY(!picker.Placeholder().isNull());
        // The third video repeats id 700 under another title. The row checks below prove that the
        // first one stays and the later one is dropped.
        picker.ReadAnswer(Answer({3, Video(700, QStringLiteral("Отпуск на море")),
                                  Video(701, QStringLiteral("День рождения Димы")),
                                  Video(700, QStringLiteral("Отпуск на море (копия)"))}));
        TPickerList* list = picker.List();
        QCOMPARE(list->RowCount(), 2);
        QCOMPARE(list->Text(0, 0), QStringLiteral("Отпуск на море"));
        QCOMPARE(list->Text(1, 0), QStringLiteral("День рождения Димы"));
        QCOMPARE(picker.Records().Count(), 2);
        // Reading the answer also makes the first row current, which Enter in the filter box
        // relies on in listKeys.
        QCOMPARE(list->CurrentRow(), 0);
        QCOMPARE(list->Picture(0), picker.Placeholder());
        const QImage preview = list->Picture(1);
        QCOMPARE(preview.size(), QSize(40, 30));
        QVERIFY(preview.hasAlphaChannel());
    }

    // Each body reaches both a video and a photo picker. Whatever is wrong with it, the result is
    // the same: no rows and no further request.
    void failedAnswerLeavesItEmpty_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("<html>");
        QTest::newRow("an error") << QByteArray(R"({"error":{"error_code":6}})");
        QTest::newRow("only a count") << Answer({0});
    }
    void failedAnswerLeavesItEmpty() {
        QFETCH(QByteArray, body);
        TFakeRequests requests;
        // Each of the two pickers asks once when it is made. That accounts for the two entries
        // counted below; a third would be another page of photos.
        TfrmVideoList videos(&requests);
        videos.ReadAnswer(body);
        QCOMPARE(videos.List()->RowCount(), 0);
        TfrmPhotoList photos(&requests);
        photos.ReadAnswer(body);
        QCOMPARE(photos.Records().Count(), 0);
        QCOMPARE(requests.asked.size(), 2); // no second page either
        // Choosing with nothing there does nothing.
        videos.List()->Choose(videos.List()->CurrentRow());
        QCOMPARE(videos.result(), 0);
        QVERIFY(!videos.Chosen);
    }

    // Audio: artist and title columns; the filter looks in "artist - title".
    void audioAnswer() {
        TFakeRequests requests;
        TfrmAudioList picker(&requests);
        QCOMPARE(requests.asked, QStringList{QStringLiteral("audio.get")});
        // Three entries but two tracks: the last repeats id 500 and gets no row.
        picker.ReadAnswer(
            Answer({QJsonObject{{"aid", 500}, {"owner_id", 1}, {"artist", "Кино"}, {"title", "Звезда"}},
                    QJsonObject{{"aid", 501}, {"owner_id", 1}, {"artist", "Сплин"}, {"title", "Осень"}},
                    QJsonObject{{"aid", 500}, {"owner_id", 1}, {"artist", "Кино"}, {"title", "Звезда"}}}));
        TPickerList* list = picker.List();
        QCOMPARE(list->RowCount(), 2);
        QCOMPARE(list->Text(1, 0), QStringLiteral("Сплин"));
        QCOMPARE(list->Text(1, 1), QStringLiteral("Осень"));
        QVERIFY(!list->vList->isHeaderHidden());
        // This filter runs across both columns, from the end of "Сплин" to the start of "Осень".
        // It can match only in the joined, lower-case "сплин - осень", never in one column alone.
        list->edtFilter->setText(QStringLiteral("лин - ос"));
        QVERIFY(!list->RowShown(0));
        QVERIFY(list->RowShown(1));
    }

    // The filter: lower case on both sides, anywhere in the title; empty shows every row.
    void filter_data() {
        // One value for each of the three videos in filter(), in row order. Hidden rows keep their
        // index, so the positions do not shift.
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QList<bool>>("shown");
        QTest::newRow("empty") << QString() << QList<bool>{true, true, true};
        QTest::newRow("upper case") << QStringLiteral("КОНЦЕРТ") << QList<bool>{false, true, false};
        QTest::newRow("inside a word") << QStringLiteral("рожд") << QList<bool>{false, false, true};
        // Matches the preposition in the second title and, once lowered, the capital of "Вовы" in
        // the third; the first title has no such letter.
        QTest::newRow("in several") << QStringLiteral("в") << QList<bool>{false, true, true};
        QTest::newRow("nowhere") << QStringLiteral("xyz") << QList<bool>{false, false, false};
    }
    void filter() {
        QFETCH(QString, filter);
        QFETCH(QList<bool>, shown);
        TFakeRequests requests;
        TfrmVideoList picker(&requests);
        picker.ReadAnswer(
            Answer({Video(1, QStringLiteral("Отпуск на море")), Video(2, QStringLiteral("Концерт в парке")),
                    Video(3, QStringLiteral("День рождения Вовы"))}));
        picker.List()->edtFilter->setText(filter); // QTest types Latin-1 only
        for (int row = 0; row < 3; ++row)
            QCOMPARE(picker.List()->RowShown(row), shown[row]);
    }

    // Keys of a list picker: focus starts in the filter box, Down goes to the first shown row,
    // Up on it comes back, Enter chooses the current row and hands it over; Esc closes with no.
    void listKeys() {
        TFakeRequests requests;
        TfrmVideoList picker(&requests);
        picker.ReadAnswer(
            Answer({Video(1, QStringLiteral("Отпуск на море")), Video(2, QStringLiteral("Концерт в парке")),
                    Video(3, QStringLiteral("Концерт в клубе"))}));
        picker.show();
        // focusWidget() is null until a window of the application is active, so the focus checks
        // have to wait for this.
        QVERIFY(QTest::qWaitForWindowActive(&picker));
        TPickerList* list = picker.List();
        QCOMPARE(QApplication::focusWidget(), list->edtFilter);
        // Hides row 0, so the first shown row, the target of Down and the one where Up leaves the
        // list, is now row 1.
        list->edtFilter->setText(QStringLiteral("концерт"));
        QTest::keyClick(list->edtFilter, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), list->vList);
        QCOMPARE(list->CurrentRow(), 1);
        QTest::keyClick(list->vList, Qt::Key_Down);
        QCOMPARE(list->CurrentRow(), 2);
        QTest::keyClick(list->vList, Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), list->vList); // row 2 was not the first shown
        QCOMPARE(list->CurrentRow(), 1);
        QTest::keyClick(list->vList, Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), list->edtFilter);
        // Back into the list at row 1, one further to row 2, then Return: the choice is the third
        // video, with id 3.
        QTest::keyClick(list->edtFilter, Qt::Key_Down);
        QTest::keyClick(list->vList, Qt::Key_Down);
        QTest::keyClick(list->vList, Qt::Key_Return);
        QCOMPARE(picker.result(), int(QDialog::Accepted));
        // The chosen record leaves the picker's list together with its ownership, so it outlives
        // the picker and two of three remain.
        std::unique_ptr<TMediaFile> chosen = picker.TakeChosen();
        QVERIFY(chosen);
        QCOMPARE(chosen->ID, 3);
        QCOMPARE(picker.Records().Count(), 2); // the others stay with the picker

        // Enter in the filter box chooses the highlighted row (the first one the answer
        // highlighted), or the first the filter leaves once that one is filtered out.
        TfrmVideoList typed(&requests);
        typed.ReadAnswer(Answer(
            {Video(4, QStringLiteral("Отпуск на море")), Video(5, QStringLiteral("Концерт в парке"))}));
        typed.show();
        QVERIFY(QTest::qWaitForWindowActive(&typed));
        QCOMPARE(QApplication::focusWidget(), typed.List()->edtFilter);
        QCOMPARE(typed.List()->CurrentRow(), 0);
        // The current row 0 disappears under this filter, so Enter must fall to row 1, the video
        // with id 5, and not return a row the user cannot see.
        typed.List()->edtFilter->setText(QStringLiteral("концерт"));
        QTest::keyClick(typed.List()->edtFilter, Qt::Key_Return);
        QCOMPARE(typed.result(), int(QDialog::Accepted));
        QCOMPARE(typed.TakeChosen()->ID, 5);
        TfrmVideoList untouched(&requests);
        untouched.ReadAnswer(Answer({Video(6, QStringLiteral("Отпуск на море"))}));
        untouched.show();
        QVERIFY(QTest::qWaitForWindowActive(&untouched));
        // Key_Enter is the keypad's key, distinct in Qt from Key_Return. Both have to choose, here
        // without anything typed.
        QTest::keyClick(untouched.List()->edtFilter, Qt::Key_Enter);
        QCOMPARE(untouched.result(), int(QDialog::Accepted));
        QCOMPARE(untouched.TakeChosen()->ID, 6);

        // This picker never gets an answer: Esc has to close it while it is still empty.
        TfrmVideoList second(&requests);
        second.show();
        QVERIFY(QTest::qWaitForWindowActive(&second));
        QTest::keyClick(second.List()->edtFilter, Qt::Key_Escape);
        QVERIFY(!second.isVisible());
        QCOMPARE(second.result(), int(QDialog::Rejected));
    }

    // Photos come by pages of 100 while fewer than the total less one are held.
    void photoPaging_data() {
        // The rule in numbers: with 100 held, a total of 150 asks again as 100 < 149, from offset
        // 100. A total of 101 does not, as 100 < 100 is false.
        QTest::addColumn<int>("total");
        QTest::addColumn<QStringList>("asked");
        const QString first = QStringLiteral("photos.getAll 100 0");
        QTest::newRow("150") << 150 << QStringList{first, QStringLiteral("photos.getAll 100 100")};
        QTest::newRow("101") << 101 << QStringList{first};
        QTest::newRow("100") << 100 << QStringList{first};
    }
    void photoPaging() {
        QFETCH(int, total);
        QFETCH(QStringList, asked);
        TFakeRequests requests;
        TfrmPhotoList picker(&requests);
        picker.ReadAnswer(PhotoPage(total, 1, 100));
        QCOMPARE(picker.Total(), total);
        QCOMPARE(picker.Records().Count(), 100);
        // Six photos stand in a row: 100 / 6 is 16 full rows, plus one for the remaining four, 17
        // in all.
        QCOMPARE(picker.Grid()->Rows(), 100 / 6 + 1);
        QCOMPARE(requests.asked, asked);
    }

    // The last page of 150 ends the paging; a page that repeats what is held ends it too.
    void photoPagingEnds() {
        TFakeRequests requests;
        TfrmPhotoList picker(&requests);
        picker.ReadAnswer(PhotoPage(150, 1, 100));
        // Now 150 are held and the paging condition is false, so the list stays at the first
        // request and the one for offset 100.
        picker.ReadAnswer(PhotoPage(150, 101, 50));
        QCOMPARE(picker.Records().Count(), 150);
        QCOMPARE(requests.asked.size(), 2);

        // The total of 500 would justify asking on, but the second page brings no new photo.
        // Without that stop the picker would request the same offset forever.
        TFakeRequests repeating;
        TfrmPhotoList stuck(&repeating);
        stuck.ReadAnswer(PhotoPage(500, 1, 100));
        stuck.ReadAnswer(PhotoPage(500, 1, 100));
        QCOMPARE(stuck.Records().Count(), 100);
        QCOMPARE(repeating.asked.size(), 2);
    }

    // The photo selection moves by the arrow keys and stays on a photo.
    void photoSelection_data() {
        // The grid is six wide, so Up and Down move the selection by 6 and Left and Right by 1;
        // the result is then held between 0 and the last photo.
        QTest::addColumn<int>("photos");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("selected");
        QTest::newRow("right") << 8 << QList<int>{Qt::Key_Right, Qt::Key_Right} << 2;
        // The parentheses make a list of nine equal keys; braces would make a list of two numbers.
        // Nine steps over eight photos stop at index 7.
        QTest::newRow("right on the last stays") << 8 << QList<int>(9, Qt::Key_Right) << 7;
        QTest::newRow("left at the first stays") << 8 << QList<int>{Qt::Key_Left} << 0;
        QTest::newRow("down a row") << 8 << QList<int>{Qt::Key_Down} << 6;
        // Three steps right and one down would be 9, beyond the last index 7. Up from index 2 in
        // the next row would be -4 and ends at 0.
        QTest::newRow("down past the last")
            << 8 << QList<int>{Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Down} << 7;
        QTest::newRow("up from the first row")
            << 8 << QList<int>{Qt::Key_Right, Qt::Key_Right, Qt::Key_Up} << 0;
        // The selection goes 6, 12, 13 and then 7.
        QTest::newRow("up a row") << 20 << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Right, Qt::Key_Up}
                                  << 7;
        QTest::newRow("no photos") << 0 << QList<int>{Qt::Key_Right, Qt::Key_Down} << 0;
    }
    void photoSelection() {
        QFETCH(int, photos);
        QFETCH(QList<int>, keys);
        QFETCH(int, selected);
        TFakeRequests requests;
        TfrmPhotoList picker(&requests);
        // The total equals the photos on the page, so no second page is due.
        picker.ReadAnswer(PhotoPage(photos, 1, photos));
        for (int key : keys)
            QTest::keyClick(picker.Grid(), Qt::Key(key));
        QCOMPARE(picker.Grid()->Selected(), selected);
        QTest::keyClick(picker.Grid(), Qt::Key_Return);
        // Return on an empty grid must not accept the dialog, and there is no chosen record to
        // take.
        if (photos == 0) {
            QCOMPARE(picker.result(), int(QDialog::Rejected));
            return;
        }
        QCOMPARE(picker.result(), int(QDialog::Accepted));
        // The ids on the page start at 1 while cells count from 0, hence the difference of one.
        QCOMPARE(picker.TakeChosen()->ID, selected + 1);
    }

    // A click selects the cell under the mouse; a double click chooses it.
    void photoMouse() {
        TFakeRequests requests;
        TfrmPhotoList picker(&requests);
        picker.ReadAnswer(PhotoPage(10, 1, 10));
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        // In a scroll area the mouse events arrive at the viewport, and the cell positions are
        // measured in its coordinates.
        QWidget* cells = picker.Grid()->viewport();
        // Ten pixels into the third column of the second row: 1 * 6 + 2 is cell 8, which holds the
        // photo with id 9.
        const QPoint secondRowThird(2 * TPhotoGrid::CellWidth + 10, TPhotoGrid::CellHeight + 10);
        QCOMPARE(picker.Grid()->CellAt(secondRowThird), 8);
        QTest::mouseClick(cells, Qt::LeftButton, {}, secondRowThird);
        QCOMPARE(picker.Grid()->Selected(), 8);
        QTest::mouseDClick(cells, Qt::LeftButton, {}, secondRowThird);
        QCOMPARE(picker.result(), int(QDialog::Accepted));
        QCOMPARE(picker.TakeChosen()->ID, 9);
    }

    // The contact picker: the all-contacts list in order, filtered by name; choosing gives
    // the contact.
    void contactPicker() {
        // The picker is handed no contacts: it shows the users made while these lists exist.
        // Declared first, the lists are destroyed last and so outlast the users.
        TProcessLists lists;
        TUser vera(3), oleg(4), anna(5);
        vera.FullName = QStringLiteral("Вера Смирнова");
        oleg.FullName = QStringLiteral("Олег Иванов");
        anna.FullName = QStringLiteral("Анна Верова");
        TfrmUserPopup picker;
        TPickerList* list = picker.List();
        QCOMPARE(list->RowCount(), 3);
        QCOMPARE(list->Text(1, 0), QStringLiteral("Олег Иванов"));
        // Finds "Вера" at the start of a first name and "Верова" in a surname; the second contact
        // has neither.
        list->edtFilter->setText(QStringLiteral("вер"));
        QCOMPARE((QList<bool>{list->RowShown(0), list->RowShown(1), list->RowShown(2)}),
                 (QList<bool>{true, false, true}));
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        const QModelIndex third = list->vList->model()->index(2, 1);
        // As a mouse gives it: a click, then the second press comes as the double click.
        const QPoint at = list->vList->visualRect(third).center();
        QTest::mouseClick(list->vList->viewport(), Qt::LeftButton, {}, at);
        // The single click must leave the dialog undecided. Only the double click after it
        // chooses.
        QCOMPARE(picker.result(), 0);
        QTest::mouseDClick(list->vList->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(picker.result(), int(QDialog::Accepted));
        QCOMPARE(picker.ChosenUser(), &anna);
    }

    // Each row of the chooser opens its picker; what comes back is a title and a link.
    void chooser_data() {
        // The rows after the first ask for kind row - 1. The contact row expects -1, the starting
        // value of askedKind, which shows that MediaPicker was not called for it.
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("contact") << 0 << -1
                                 << QStringLiteral("Вера Смирнова | ") + site + QStringLiteral("/id3");
        QTest::newRow("video") << 1 << 0
                               << QStringLiteral("Отпуск | ") + site + QStringLiteral("/video1_700");
        QTest::newRow("audio") << 2 << 1
                               << QStringLiteral("Кино - Осень | ") + site +
                                      QStringLiteral("/audio.php?id=1&audio_id=500");
        QTest::newRow("photo") << 3 << 2 << site + QStringLiteral("/photo1_12");
    }
    void chooser() {
        QFETCH(int, row);
        QFETCH(int, kind);
        QFETCH(QString, text);
        TProcessLists lists;
        TUser vera(3);
        vera.FullName = QStringLiteral("Вера Смирнова");
        // No request source is needed, since both pickers are replaced by the functions set below.
        TfrmMediaSelect chooser(nullptr);
        QCOMPARE(chooser.size(), QSize(120, 82));
        QCOMPARE(chooser.List()->RowCount(), 4);
        chooser.PlaceAt(QPoint(200, 100));
        int askedKind = -1;
        QPoint askedAt;
        // The branches return pointers to different record types. The return type written out lets
        // each convert to the base; without it the compiler could not settle on one.
        chooser.MediaPicker = [&](int k, const QPoint& at) -> std::unique_ptr<TMediaFile> {
            askedKind = k;
            askedAt = at;
            if (k == 0) {
                auto video = std::make_unique<TVideoFile>(700, 1);
                video->VideoTitle = QStringLiteral("Отпуск");
                return video;
            }
            if (k == 1) {
                auto audio = std::make_unique<TAudioFile>(500, 1);
                audio->SetInfo(QStringLiteral("Кино"), QStringLiteral("Осень"));
                return audio;
            }
            return std::make_unique<TPhotoFile>(12, 1, 4);
        };
        chooser.ContactPicker = [&](const QPoint& at) {
            askedAt = at;
            return &vera;
        };
        chooser.show();
        QVERIFY(QTest::qWaitForWindowActive(&chooser));
        QCOMPARE(chooser.List()->CurrentRow(), 0);
        // The first row is current when the chooser opens, so this many presses of Down lead to
        // the wanted one.
        for (int i = 0; i < row; ++i)
            QTest::keyClick(chooser.List()->vList, Qt::Key_Down);
        QTest::keyClick(chooser.List()->vList, Qt::Key_Return);
        QCOMPARE(askedKind, kind);
        // The chooser is 120 wide, so the picker opens 5 pixels to its right and level with its
        // top edge.
        QCOMPARE(askedAt, chooser.pos() + QPoint(125, 0));
        QCOMPARE(chooser.result(), int(QDialog::Accepted));
        QVERIFY(chooser.Result);
        QCOMPARE(chooser.Result->Text(), text);
    }

    // The picker of each kind the chooser's rows ask for, in their order: video, audio, photo;
    // another kind opens none.
    void pickerOfEachKind_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("picker");
        QTest::addColumn<QStringList>("asked");
        QTest::newRow("video") << 0 << "TfrmVideoList" << QStringList{QStringLiteral("video.get")};
        QTest::newRow("audio") << 1 << "TfrmAudioList" << QStringList{QStringLiteral("audio.get")};
        QTest::newRow("photo") << 2 << "TfrmPhotoList" << QStringList{QStringLiteral("photos.getAll 100 0")};
        // An unknown kind gives no record, opens no window and sends no request, so the name stays
        // null and the log empty.
        QTest::newRow("no such kind") << 3 << QString() << QStringList{};
    }
    void pickerOfEachKind() {
        QFETCH(int, kind);
        QFETCH(QString, picker);
        QFETCH(QStringList, asked);
        TFakeRequests requests;
        QString opened;
        // PickMedia does not return while its dialog is open. The timer fires inside that dialog's
        // event loop, notes the class of the window and rejects it; without this the test would
        // hang.
        QTimer close;
        close.setSingleShot(true);
        connect(&close, &QTimer::timeout, this, [&opened] {
            if (auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                opened = QString::fromLatin1(window->metaObject()->className());
                window->reject();
            }
        });
        close.start(0);
        QVERIFY(!PickMedia(kind, QPoint(100, 100), &requests));
        QCOMPARE(opened, picker);
        QCOMPARE(requests.asked, asked);
    }

    void chooserCancelled() {
        TfrmMediaSelect chooser(nullptr);
        // Stands for a picker the user closed without choosing: it returns no record.
        chooser.MediaPicker = [](int, const QPoint&) { return std::unique_ptr<TMediaFile>(); };
        chooser.show();
        QVERIFY(QTest::qWaitForWindowActive(&chooser));
        // Calls the video row directly, without a key press. When the picker brings nothing, the
        // chooser ends as rejected too and leaves Result unset.
        chooser.Act(1);
        QCOMPARE(chooser.result(), int(QDialog::Rejected));
        QVERIFY(!chooser.Result);

        TfrmMediaSelect escaped(nullptr);
        escaped.show();
        QVERIFY(QTest::qWaitForWindowActive(&escaped));
        QTest::keyClick(escaped.List()->vList, Qt::Key_Escape);
        QCOMPARE(escaped.result(), int(QDialog::Rejected));
    }

    // Every window and every control a key can reach has a name for screen readers; Esc
    // closes each with "no" wherever the focus is when it opens.
    void namedAndClosedByEsc_data() {
        // The number selects the window in the switch of the test; 4 is handled by its default
        // branch.
        QTest::addColumn<int>("which");
        QTest::newRow("video") << 0;
        QTest::newRow("audio") << 1;
        QTest::newRow("photo") << 2;
        QTest::newRow("contacts") << 3;
        QTest::newRow("chooser") << 4;
    }
    void namedAndClosedByEsc() {
        QFETCH(int, which);
        TProcessLists lists;
        // Gives the contact picker a row to show. The window is declared after the lists, the user
        // and the requests, so it is destroyed before them.
        TUser vera(3);
        vera.FullName = QStringLiteral("Вера Смирнова");
        TFakeRequests requests;
        std::unique_ptr<QDialog> window;
        switch (which) {
        case 0:
            window = std::make_unique<TfrmVideoList>(&requests);
            break;
        case 1:
            window = std::make_unique<TfrmAudioList>(&requests);
            break;
        case 2:
            window = std::make_unique<TfrmPhotoList>(&requests);
            break;
        case 3:
            window = std::make_unique<TfrmUserPopup>();
            break;
        default:
            window = std::make_unique<TfrmMediaSelect>(&requests);
        }
        QVERIFY(!window->accessibleName().isEmpty());
        QVERIFY(window->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // The search goes through all levels of children. Hidden controls and those without a
        // focus policy are passed over, as no key gets to them.
        for (QWidget* control : window->findChildren<QWidget*>())
            if (control->focusPolicy() != Qt::NoFocus && !control->isHidden())
                QVERIFY2(!control->accessibleName().isEmpty(),
                         qPrintable(control->metaObject()->className()));
        // Asked to open at the screen's bottom right corner, it moves to lie inside.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // The cast holds only while every window of the switch derives from TPickerForm; a new one
        // has to do so as well.
        static_cast<TPickerForm*>(window.get())->PlaceAt(screen.bottomRight() - QPoint(10, 10));
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QVERIFY2(screen.contains(window->frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                          .arg(window->x())
                                                                          .arg(window->y())
                                                                          .arg(window->width())
                                                                          .arg(window->height())));
        // The key below goes to the widget with the focus, so one must have it as soon as the
        // window opens.
        QVERIFY(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!window->isVisible());
        QCOMPARE(window->result(), int(QDialog::Rejected));
    }

    // A picker closed before the service answered, or before its previews came: the answer's
    // request and the downloads go with it, and nothing calls back into the freed picker.
    void lateAnswersDropped() {
        // Keeps every request in the running state, so the picker is sure to be destroyed in the
        // middle of them.
        QTcpServer silent; // accepts and never answers
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        const QString url = QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort());
        // Lives outside the block on purpose: it outlasts the picker, so its list can show
        // afterwards whether the request was removed.
        THTTPFileQueue api;
        TFakeRequests requests;
        requests.queue = &api;
        requests.url = url + QStringLiteral("/api.php");
        // A QPointer turns null when its object is deleted, which makes the end of the request
        // visible without touching freed memory.
        QPointer<THttpReq> answer;
        {
            TfrmVideoList picker(&requests);
            answer = picker.PendingRequest();
            QVERIFY(answer);
            // Waits in the event loop until the request has really started; one still queued would
            // test less.
            QTRY_VERIFY(answer->IsRunning());
            // Meanwhile previews to download from the silent service.
            picker.ReadAnswer(Answer({Video(900, QStringLiteral("a"), url + QStringLiteral("/v/900.jpg")),
                                      Video(901, QStringLiteral("b"), url + QStringLiteral("/v/901.jpg"))}));
            QCOMPARE(picker.Downloads().Requests().size(), 2);
            QTRY_COMPARE(picker.Downloads().Running().size(), 2);
            QCOMPARE(picker.PendingRequest(), answer.data());
        }
        QVERIFY(answer.isNull());
        QVERIFY(api.Requests().isEmpty());
        // A callback left behind would need the event loop to arrive, so it gets 50 ms to run
        // before the last check.
        QTest::qWait(50);
        QVERIFY(!QFile::exists(VideoPreviewFile(900)));
    }
};

// The pickers are widgets and need the application object from this macro.
QTEST_MAIN(TestMedia)
#include "tst_media.moc"
