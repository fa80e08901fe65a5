// Screenshots of the media pickers and the "@" chooser, filled with the demo world's audio and
// videos and with previews in the data folder, written to <build>/gallery/media_*.png.
#include "Gallery.h"
#include "../common/ProcessLists.h"
#include "conversations/fAudioList.h"
#include "conversations/fMediaSelect.h"
#include "conversations/fPhotoList.h"
#include "conversations/fUserPopup.h"
#include "conversations/fVideoList.h"
#include "conversations/uPickerList.h"
#include "core/uEndpoints.h"
#include "core/uPaths.h"
#include "images/uSkins.h"
#include "images/uUserpic.h"

#include <QFontDatabase>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The demo world's first account: its audio and videos.
QJsonObject DemoAccount() {
    QFile file(qEnvironmentVariable("TAQ_SOURCE_DIR") + QStringLiteral("/devserver/worlds/demo.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Missing keys or an empty account list also end in an empty object, so the caller sees one
    // kind of failure, whatever its cause.
    return QJsonDocument::fromJson(file.readAll()).object().value("accounts").toArray().at(0).toObject();
}

// Wraps the items in the envelope that the pickers' ReadAnswer() takes. Some answers start with a
// count, which the caller puts in as the first element.
QByteArray Answer(const QJsonArray& response) {
    return QJsonDocument(QJsonObject{{"response", response}}).toJson(QJsonDocument::Compact);
}

// A still like the service's: a gradient of the item's own colour with a mark on it.
void SavePicture(const QString& fileName, const QSize& size, int seed, const QString& mark) {
    QImage image(size, QImage::Format_RGB32);
    // Unsigned overflow wraps, so a seed gives the same colour in every run. Saturation stays
    // within 110-189 and value within 150-219, which keeps the white mark readable. Seed 13, the
    // first photo, comes out as hue 5, saturation 148, value 158.
    const quint32 h = quint32(seed) * 2654435761u;
    const QColor colour = QColor::fromHsv(int(h % 360), 110 + int((h >> 9) % 80), 150 + int((h >> 17) % 70));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, size.height());
    gradient.setColorAt(0, colour.lighter(125));
    gradient.setColorAt(1, colour.darker(120));
    p.fillRect(image.rect(), gradient);
    p.setPen(Qt::NoPen);
    p.setBrush(colour.darker(140));
    // The centre lies low and to the right, and the radii reach past the right and bottom edges,
    // so the ellipse is cut off there like a hill.
    p.drawEllipse(QPointF(size.width() * 0.7, size.height() * 0.75), size.width() * 0.5, size.height() * 0.3);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    // Two fifths of the shorter side: 39 pixels for a 130x98 video still, 22 for a 75x56 photo.
    // The lower bound keeps tiny pictures from asking for a size of zero.
    font.setPixelSize(std::max(8, std::min(size.width(), size.height()) * 2 / 5));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(image.rect(), Qt::AlignCenter, mark);
    p.end();
    // QImage::save() does not create folders, so the preview's folder is made first.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    image.save(fileName, "JPEG", 88);
}

} // namespace

// Each slot builds an answer in the service's form from the demo account or from made-up items,
// saves previews where the picker looks for them, and feeds the answer to a picker through
// ReadAnswer(). It then brings rows into their selected and hot states with keys and Hover() and
// compares the picture's size in Shot(). The data folder, skin and endpoints are process-wide and
// set once for all slots.
class TestGalleryMedia : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // The endpoints as they were before initTestCase() changed them; cleanupTestCase() puts them
    // back.
    TEndpoints saved;
    std::unique_ptr<TSkin> skin;
    QJsonObject demo;

    // The window must have been shown already, or the wait for its exposure fails. The expected
    // size is exact, so a change of a picker's layout has to be followed here.
    void Shot(QWidget* window, const QString& name, const QSize& expected) {
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QImage image = window->grab().toImage();
        QCOMPARE(image.size(), expected);
        QVERIFY2(HasContent(image), qPrintable(name));
        QVERIFY(image.save(GalleryFolder() + QStringLiteral("/%1.png").arg(name)));
    }
    // Puts the mouse over a point of a widget, so that the row or cell there is hot.
    static void Hover(QWidget* widget, const QPoint& at) {
        // Delivered straight to the widget, so the real pointer's place does not matter. The point
        // is in the widget's own coordinates; for lists and the grid that widget is the viewport,
        // which receives their mouse events.
        QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
    }

private slots:
    void initTestCase() {
        const QDir fonts(ProgramFolder() + QStringLiteral("Fonts"));
        for (const QString& file : fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files))
            QFontDatabase::addApplicationFont(fonts.filePath(file));
        QVERIFY(QDir().mkpath(GalleryFolder()));
        QVERIFY(dir.isValid());
        // Must precede the first SavePicture(), as the preview file names depend on the data
        // folder.
        SetDataFolder(dir.path());
        saved = Endpoints();
        Endpoints().site = QStringLiteral("http://127.0.0.1:9"); // nothing is downloaded
        skin = std::make_unique<TSkin>();
        SetSkin(skin.get());
        demo = DemoAccount();
        // Stops the run early when demo.json was not found or has no videos.
        QVERIFY(!demo.value("video").toArray().isEmpty());
    }
    void cleanupTestCase() {
        SetSkin(nullptr);
        Endpoints() = saved;
    }

    // The demo's videos; every fourth from the third has no preview yet: the placeholder.
    void videoPicker() {
        // The count goes ahead of the videos; audioPicker() builds its answer without one.
        QJsonArray answer{demo.value("video").toArray().size()};
        const QJsonArray videos = demo.value("video").toArray();
        for (int i = 0; i < videos.size(); ++i) {
            const QJsonObject v = videos.at(i).toObject();
            const int vid = v.value("vid").toInt();
            // Skips indexes 2, 6, 10 and so on. The seed is made from the video's id, so its
            // colour does not depend on its place in the list.
            if (i % 4 != 2)
                SavePicture(VideoPreviewFile(vid), QSize(130, 98), vid * 7, QStringLiteral("▶"));
            answer.append(
                QJsonObject{{"vid", vid}, {"owner_id", 1}, {"title", v.value("title")}, {"image", ""}});
        }
        TfrmVideoList picker(nullptr);
        picker.ReadAnswer(Answer(answer));
        picker.show();
        // keyClick() sends the key to the widget it is given: the first press goes to the filter
        // box, the second to the list itself.
        QTest::keyClick(picker.List()->edtFilter, Qt::Key_Down);
        QTest::keyClick(picker.List()->vList, Qt::Key_Down);
        // With rows 34 pixels high, y = 112 falls in the fourth one, which spans 102 to 135.
        Hover(picker.List()->vList->viewport(), QPoint(100, 34 * 3 + 10));
        Shot(&picker, QStringLiteral("media_video"), QSize(280, 250));
    }

    void audioPicker() {
        QJsonArray answer;
        for (const QJsonValue& v : demo.value("audio").toArray()) {
            QJsonObject a = v.toObject();
            // The demo's audio entries are passed on whole, with only the owner added to a copy.
            a.insert("owner_id", 1);
            answer.append(a);
        }
        TfrmAudioList picker(nullptr);
        picker.ReadAnswer(Answer(answer));
        picker.show();
        // y = 41 lies in the third row, as rows here are 18 pixels high.
        Hover(picker.List()->vList->viewport(), QPoint(100, 18 * 2 + 5));
        Shot(&picker, QStringLiteral("media_audio"), QSize(280, 250));
        // Filtered by a part of an artist's name, in another case.
        picker.List()->edtFilter->setText(QStringLiteral("кИн"));
        Shot(&picker, QStringLiteral("media_audio_filtered"), QSize(280, 250));
    }

    // 40 photos with previews, a few still downloading; the eighth selected.
    void photoPicker() {
        QJsonArray answer{40};
        for (int pid = 1; pid <= 40; ++pid) {
            // Photos 9, 18, 27 and 36 are left without a file. Of the others, those divisible by
            // three are upright, so the grid shows both shapes.
            if (pid % 9 != 0)
                SavePicture(PhotoPreviewFile(1, pid), pid % 3 == 0 ? QSize(56, 75) : QSize(75, 56), pid * 13,
                            QString::number(pid));
            answer.append(QJsonObject{{"pid", pid}, {"aid", 1}, {"owner_id", 1}, {"src_small", ""}});
        }
        TfrmPhotoList picker(nullptr);
        picker.ReadAnswer(Answer(answer));
        picker.show();
        // Counted from zero, so this is photo 8. The hover below is in the fourth column of the
        // top row, so the selected and the hot cell differ.
        picker.Grid()->SetSelected(7);
        Hover(picker.Grid()->viewport(), QPoint(TPhotoGrid::CellWidth * 3 + 10, 10));
        Shot(&picker, QStringLiteral("media_photo"), QSize(450, 250));
    }

    void contactPicker() {
        // The picker is not handed any users, so they reach it through these process-wide lists.
        // The order of declaration matters: the picker is destroyed first, then the users, then
        // the lists.
        TProcessLists lists;
        std::vector<std::unique_ptr<TUser>> users;
        for (const char* name : {"Вера Смирнова", "Олег Кузнецов", "Анна Петрова", "Иван Соколов",
                                 "Пётр Васильев", "Мария Ковалёва", "Дмитрий Орлов"}) {
            // The size is read before the push, so the seven contacts get ids 2 to 8.
            users.push_back(std::make_unique<TUser>(int(users.size()) + 2));
            users.back()->FullName = QString::fromUtf8(name);
        }
        TfrmUserPopup picker;
        picker.show();
        QTest::keyClick(picker.List()->edtFilter, Qt::Key_Down);
        Shot(&picker, QStringLiteral("media_contacts"), QSize(280, 250));
    }

    void chooser() {
        TfrmMediaSelect chooser(nullptr);
        chooser.show();
        QTest::keyClick(chooser.List()->vList, Qt::Key_Down);
        // y = 45 is in the third row of 20 pixels, away from the top, so the hot row can be told
        // from one reached by the key press.
        Hover(chooser.List()->vList->viewport(), QPoint(40, 20 * 2 + 5));
        Shot(&chooser, QStringLiteral("media_chooser"), QSize(120, 82));
    }
};

// Supplies main(); the slots run in the order they are declared, between initTestCase() and
// cleanupTestCase().
QTEST_MAIN(TestGalleryMedia)
#include "tst_gallery_media.moc"
