// Screenshots of the profile card, filled as the demo world fills it: a friend with a status,
// phones, university and photo (<build>/gallery/card_table.png), and one with nothing but a
// name and no photo (card_plain.png). Each shot must show more than one colour.
#include "Gallery.h"
#include "../common/ProcessLists.h"
#include "control/uCoreControl.h"
#include "core/uEndpoints.h"
#include "core/uPaths.h"
#include "images/uSkins.h"
#include "mainwindow/fUserInfo.h"
#include "service/uCallbackHttp.h"
#include "settings/uOptions.h"

#include <QDir>
#include <QFontDatabase>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// A portrait as the service sends it: 130 pixels wide, a head and shoulders on a soft background.
QImage Portrait() {
    // The shapes go on from back to front, so each later one covers part of what lies below it.
    QImage image(130, 170, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 170);
    sky.setColorAt(0, QColor(176, 206, 232));
    sky.setColorAt(1, QColor(232, 222, 204));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(92, 64, 51)); // hair
    p.drawEllipse(QRectF(36, 26, 58, 66));
    // The face covers x 42 to 88 and the hair x 36 to 94, which leaves 6 pixels of hair at each
    // side and 12 above. Painted first, it would vanish under the hair.
    p.setBrush(QColor(238, 200, 170)); // face
    p.drawEllipse(QRectF(42, 38, 46, 56));
    QPainterPath shoulders;
    // The curve starts and ends on the bottom edge and peaks at y 131 in the middle: (170 + 3 *
    // 118 + 3 * 118 + 170) / 8. Filling closes the open path along that edge.
    shoulders.moveTo(10, 170);
    shoulders.cubicTo(14, 118, 116, 118, 120, 170);
    p.setBrush(QColor(70, 110, 160));
    p.drawPath(shoulders);
    return image;
}

// The user goes in as an array of one and the status as a plain object:
// {"response":{"user":[{...}],"status":{...}}}.
QByteArray Answer(const QJsonObject& user, const QJsonObject& status) {
    const QJsonObject response{{"user", QJsonArray{user}}, {"status", status}};
    return QJsonDocument(QJsonObject{{"response", response}}).toJson(QJsonDocument::Compact);
}
} // namespace

// The fixture owns what initTestCase installs globally; the contacts and the card live only inside
// cards().
class TestGalleryCard : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // SetOptions gets a bare pointer, so this object must outlive its registration.
    std::unique_ptr<TOptions> options;
    std::unique_ptr<TProcessLists> lists;
    std::unique_ptr<TSkin> skin;
    THTTPFileQueue requests; // made, never sent

    // Brings the card up for the contact, reads the answer and lets the height settle.
    void Fill(TfrmUserInfo& card, TUser* contact, const QByteArray& answer) {
        // The card has to be visible once ShowDelayTicks ticks have run; calling Tick directly
        // spares the test a real timer.
        card.ShowCard(contact, QPoint(300, 80));
        for (int i = 0; i < TfrmUserInfo::ShowDelayTicks; ++i)
            card.Tick();
        QVERIFY(card.isVisible());
        // The answer is handed over together with the card's own pending request, so nothing has
        // to come from the network.
        card.ReadProfileAnswer(card.PendingRequest(), answer);
        // The limit of 200 ticks turns a height that never settles into a failed comparison below
        // instead of an endless loop.
        for (int i = 0; i < 200 && card.height() != card.TargetHeight(); ++i)
            card.Tick();
        QCOMPARE(card.height(), card.TargetHeight());
    }
    void Shot(QWidget* window, const QString& name) {
        // The widget is rendered straight into the image, so windows lying over it don't show in
        // the shot.
        const QImage image = window->grab().toImage();
        // This comes before HasContent, which reads pixel (0, 0) without checking that there is
        // one.
        QVERIFY2(!image.isNull(), qPrintable(name));
        // The sizes agree when one logical pixel is one device pixel; a scaled display would give
        // a larger image.
        QCOMPARE(image.size(), window->size());
        QVERIFY2(HasContent(image), qPrintable(name + " is one flat colour"));
        QVERIFY(image.save(GalleryFolder() + QStringLiteral("/%1.png").arg(name)));
    }

private slots:
    void initTestCase() {
        const QDir fonts(ProgramFolder() + QStringLiteral("Fonts"));
        for (const QString& file : fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files))
            QFontDatabase::addApplicationFont(fonts.filePath(file));
        QVERIFY(QDir().mkpath(GalleryFolder()));
        // All three addresses point at the local machine, so a request built from them would not
        // leave it.
        Endpoints().site = Endpoints().login = Endpoints().api = QStringLiteral("http://127.0.0.1:9");
        QVERIFY(dir.isValid());
        options = std::make_unique<TOptions>(dir.path());
        SetOptions(options.get());
        QDir().mkpath(DataFolder() + QStringLiteral("Image"));
        lists = std::make_unique<TProcessLists>();
        skin = std::make_unique<TSkin>();
        skin->LoadIcons();
        SetSkin(skin.get());
    }
    void cleanupTestCase() {
        // The global skin pointer is cleared while the skin still exists; lists and options then
        // go in the reverse of the order they were made.
        SetSkin(nullptr);
        lists.reset();
        SetOptions(nullptr);
        options.reset();
    }

    void cards() {
        TCoreControl control;
        // The factory ignores the contact id and takes each request from the fixture's queue,
        // which outlives the card.
        TfrmUserInfo card(&control, [this](qint32) { return requests.NewMemoryRequest(QStringLiteral("http://127.0.0.1:9")); });
        TUser* tatiana = control.AddOrUpdateFriend(123, QStringLiteral("Татьяна Фёдорова"), true);
        TUser* grigory = control.AddOrUpdateFriend(128, QStringLiteral("Григорий Новиков"), true);
        // The photo is on disk before the card opens. Only this contact gets one, which makes the
        // two shots differ.
        QVERIFY(Portrait().save(tatiana->LargePhotoPath(), "JPG"));

        // The activity carries an HTML entity, and its time is 10800 seconds back, so the age
        // stays three hours whenever the test runs.
        Fill(card, tatiana,
             Answer(QJsonObject{{"uid", 123},
                                {"mobile_phone", "+7 972 792-74-13"},
                                {"home_phone", "(495) 830-21-47"},
                                {"university", 4},
                                {"university_name", "НГУ"},
                                {"faculty", 2},
                                {"faculty_name", "Филологический"},
                                {"graduation", 2009},
                                {"photo_medium", "http://127.0.0.1:9/pic/u/123_130.jpg"}},
                    QJsonObject{{"id", 3},
                                {"activity", "Ищу попутчиков в Питер &amp; обратно"},
                                {"time", QDateTime::currentSecsSinceEpoch() - 3 * 3600}}));
        QVERIFY(!card.LoadingShown());
        Shot(&card, QStringLiteral("card_table"));

        // The same card is reused, so this also covers switching contacts. Phones and university
        // are left out of the answer altogether, not sent empty.
        Fill(card, grigory,
             Answer(QJsonObject{{"uid", 128},
                                {"photo", "http://127.0.0.1:9/images/question_c.gif"},
                                {"photo_medium", "http://127.0.0.1:9/images/question_b.gif"}},
                    QJsonObject{{"id", -1}, {"activity", ""}, {"time", 0}}));
        Shot(&card, QStringLiteral("card_plain"));
        control.ClearStatuses();
        control.ReleaseContacts();
    }
};

QTEST_MAIN(TestGalleryCard)
#include "tst_gallery_card.moc"
