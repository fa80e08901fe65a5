// Popup cards over a desktop: three cards of different kinds stacked above the task bar, once
// while the newest still slides in and once at rest, and a stack filled up to the work area's
// top with the "Ещё %d" card over it, and a message card turned into its reply box, written to
// <build>/gallery/popups_*.png.
// The desktop is drawn the way a compositor shows translucent windows: each card's composed
// picture blended over the background at the card's place, with the card's controls over it.
#include "Gallery.h"
#include "../common/ProcessLists.h"
#include "core/uPaths.h"
#include "core/uUserCore.h"
#include "images/uImageCache.h"
#include "images/uUserpic.h"
#include "notifications/uPopup.h"
#include "notifications/uPopupReply.h"
#include "settings/uOptions.h"

#include <QDir>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
const QRect kScreen(0, 0, 640, 480);
const QRect kWorkArea(0, 0, 640, 448); // a task bar 32 pixels high

// A desktop: a sky-to-field gradient, two windows of other programs and a task bar.
QImage Desktop() {
    QImage desktop(kScreen.size(), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&desktop);
    QLinearGradient sky(0, 0, 0, kScreen.height());
    sky.setColorAt(0, QColor(58, 96, 150));
    sky.setColorAt(0.7, QColor(120, 160, 200));
    sky.setColorAt(1, QColor(70, 120, 80));
    p.fillRect(desktop.rect(), sky);
    for (const QRect& window : {QRect(30, 40, 300, 220), QRect(200, 150, 260, 200)}) {
        p.fillRect(window, QColor(245, 245, 245));
        p.fillRect(QRect(window.topLeft(), QSize(window.width(), 22)), QColor(60, 60, 70));
    }
    p.fillRect(QRect(0, kWorkArea.bottom() + 1, kScreen.width(), kScreen.height() - kWorkArea.height()),
               QColor(32, 36, 44));
    return desktop;
}
} // namespace

class TestGalleryPopups : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<TOptions> options;
    std::unique_ptr<TCachedImageList> pictures;
    std::unique_ptr<TProcessLists> lists;

    TUser* Contact(qint32 id, const QString& name, const QString& initials, int hue) {
        WriteUserpic(id, initials, hue);
        TUser* contact = GetOrCreateUser(id);
        contact->FullName = name;
        contact->Userpic()->LoadFromFile();
        return contact;
    }

    // The live cards blended over the desktop; each card lies fully on the screen or beyond
    // its right edge.
    void Shot(const TPopupCore& core, const QString& name) {
        QImage desktop = Desktop();
        QPainter p(&desktop);
        std::vector<const TPopupForm*> shown(core.Live().begin(), core.Live().end());
        if (core.MoreCard())
            shown.push_back(core.MoreCard());
        for (const TPopupForm* card : shown) {
            QVERIFY(card->y() >= kWorkArea.top() && card->y() + card->height() <= kWorkArea.bottom() + 1);
            p.drawImage(card->pos(), card->Composed());
            for (QWidget* control : card->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (control->isVisible())
                    control->render(&p, card->pos() + control->pos(), QRegion(), QWidget::DrawChildren);
        }
        p.end();
        QVERIFY(desktop.save(GalleryFolder() + QStringLiteral("/popups_%1.png").arg(name)));
    }

private slots:
    void initTestCase() {
        const QDir fonts(ProgramFolder() + QStringLiteral("Fonts"));
        for (const QString& file : fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files))
            QFontDatabase::addApplicationFont(fonts.filePath(file));
        QVERIFY(QDir().mkpath(GalleryFolder()));
        QVERIFY(dir.isValid());
        options = std::make_unique<TOptions>(dir.path());
        SetOptions(options.get());
        QDir().mkpath(DataFolder() + QStringLiteral("Image"));
        pictures = std::make_unique<TCachedImageList>(DataFolder() + QStringLiteral("Cache"));
        SetPictureCache(pictures.get());
        lists = std::make_unique<TProcessLists>();
        lists->allUsers.MakeUserpic = MakeContactUserpic;
    }
    void cleanupTestCase() {
        lists->allUsers.ReleaseAll();
        lists.reset();
        SetPictureCache(nullptr);
        SetOptions(nullptr);
    }

    void stackedCards() {
        TPopupCore core;
        core.WorkArea = [] { return kWorkArea; };
        core.ScreenRect = [] { return kScreen; };
        core.ForegroundWindowRect = [] { return std::optional<QRect>(); };
        TUser* anna = Contact(201, QStringLiteral("Анна Смирнова"), QStringLiteral("АС"), 210);
        TUser* oleg = Contact(202, QStringLiteral("Олег Иванов"), QStringLiteral("ОИ"), 30);
        TUser* maria = Contact(203, QStringLiteral("Мария Кузнецова"), QStringLiteral("МК"), 300);

        TPopupForm* message = core.CreateMessageCard(
            anna, QStringLiteral("Привет! Ты сегодня будешь на встрече в шесть?\n"
                                 "Я возьму с собой документы по проекту, посмотрим вместе.\n"
                                 "  Если опаздываешь, напиши.  "));
        core.Show(message);
        for (int i = 0; i < 40; ++i)
            core.Tick();
        core.Show(core.CreatePresenceCard(oleg, true));
        for (int i = 0; i < 40; ++i)
            core.Tick();
        core.Show(core.CreateStatusCard(maria, QStringLiteral("Уехала на дачу до понедельника")));
        for (int i = 0; i < 9; ++i)
            core.Tick();
        QCOMPARE(core.Live().size(), std::size_t(3));
        const TPopupForm* newest = core.Live().back();
        QVERIFY(newest->x() > kScreen.right() + 1 - TPopupCore::kWidth); // still sliding in
        QVERIFY(newest->x() < kScreen.right());
        Shot(core, QStringLiteral("sliding"));

        for (int i = 0; i < 20; ++i)
            core.Tick();
        for (const TPopupForm* card : core.Live()) {
            QCOMPARE(card->x(), kScreen.right() + 1 - TPopupCore::kWidth);
            QVERIFY(!card->accessibleName().isEmpty());
        }
        QCOMPARE(message->accessibleName(),
                 QStringLiteral("Анна Смирнова:\nПривет! Ты сегодня будешь на встрече в шесть?\n"
                                "Я возьму с собой документы по проекту, посмотрим вместе.\nЕсли опаздываешь, напиши."));
        Shot(core, QStringLiteral("rest"));
    }

    // Nine messages at once on a small screen: the cards that fit, the count of the others on top.
    void stackedToTheTop() {
        TPopupCore core;
        core.WorkArea = [] { return kWorkArea; };
        core.ScreenRect = [] { return kScreen; };
        core.ForegroundWindowRect = [] { return std::optional<QRect>(); };
        const char* names[] = {"Анна Смирнова", "Олег Иванов", "Мария Кузнецова"};
        const char* texts[] = {"Ты где? Мы уже на месте", "Купи хлеба по дороге", "Завтра в десять у входа",
                               "Созвонимся вечером?",     "Смотри, что нашла",    "Не забудь зарядку",
                               "Я опоздаю минут на пять", "Уже выхожу",           "Спасибо за вечер!"};
        for (int i = 0; i < 9; ++i) {
            TUser* c = Contact(201 + i % 3, QString::fromUtf8(names[i % 3]),
                               Initials(QString::fromUtf8(names[i % 3])), (i % 3) * 90 + 30);
            core.Show(core.CreateMessageCard(c, QString::fromUtf8(texts[i])));
        }
        for (int i = 0; i < 25; ++i)
            core.Tick();
        QVERIFY(core.MoreCard());
        QCOMPARE(core.Live().size() + core.Waiting().size(), std::size_t(9));
        QCOMPARE(core.MoreCard()->accessibleName(), QStringLiteral("Ещё %1").arg(core.Waiting().size()));
        Shot(core, QStringLiteral("full"));
    }
    // A message card whose "Ответить" was clicked, an answer typed, over a card of another kind.
    void cardWithReplyBox() {
        TPopupCore core;
        core.WorkArea = [] { return kWorkArea; };
        core.ScreenRect = [] { return kScreen; };
        core.ForegroundWindowRect = [] { return std::optional<QRect>(); };
        TUser* oleg = Contact(202, QStringLiteral("Олег Иванов"), QStringLiteral("ОИ"), 30);
        TUser* anna = Contact(201, QStringLiteral("Анна Смирнова"), QStringLiteral("АС"), 210);
        core.Show(core.CreatePresenceCard(oleg, true));
        TPopupForm* message = core.CreateMessageCard(
            anna, QStringLiteral("Ты сегодня будешь на встрече в шесть? Я возьму документы по проекту."));
        core.Show(message);
        for (int i = 0; i < 40; ++i)
            core.Tick();
        Shot(core, QStringLiteral("reply_link"));
        QTest::mouseClick(message->Reply()->Link(), Qt::LeftButton);
        QLineEdit* box = message->Reply()->Box();
        QVERIFY(box->isVisible());
        box->setText(QStringLiteral("Буду, только задержусь минут на десять"));
        QVERIFY(box->geometry().bottom() < message->height() - TPopupCore::kMargin);
        Shot(core, QStringLiteral("reply_box"));
        message->Reply()->Close(false);
    }
};

QTEST_MAIN(TestGalleryPopups)
#include "tst_gallery_popups.moc"
