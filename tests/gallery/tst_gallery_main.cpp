// Screenshots of the main window signed in to a demo-sized world: the four contact-list styles,
// offline contacts hidden and shown, a filter, the statuses page with the news and the status
// box, the feed bar with badges and the connection line with an error; some contacts have unread
// messages, counted on their rows, and two are muted. Written to
// <build>/gallery/main_*.png.
#include "Gallery.h"
#include "../common/ProcessLists.h"
#include "control/uCoreControl.h"
#include "core/uEndpoints.h"
#include "core/uGroupCore.h"
#include "core/uObjectID.h"
#include "core/uPaths.h"
#include "core/uStatusCore.h"
#include "core/uUserCore.h"
#include "images/uImageCache.h"
#include "images/uUserpic.h"
#include "mainwindow/uBuddyList.h"
#include "mainwindow/uInformIcons.h"
#include "mainwindow/uLogPanel.h"
#include "mainwindow/uMain.h"
#include "mainwindow/uNewsPane.h"
#include "platform/richtext/uRichView.h"
#include "platform/tree/uTreeModel.h"
#include "platform/tree/uTreeView.h"
#include "settings/uOptions.h"

#include <QDir>
#include <QFontDatabase>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// One contact of the roster, turned by Populate() into a user, a group membership and perhaps a
// status. The texts are UTF-8 and go through QString::fromUtf8().
struct TPerson {
    qint32 id;
    const char* name;
    bool online;
    // 1 and 2 are the lists Populate() creates. A negative value marks someone who is not a friend
    // and is not moved to a group.
    qint32 group;
    // Serves twice: as the contact's HistoryCount and, times 97 seconds, as the age of the status.
    int history;
    // Null for a contact that gets no feed status.
    const char* status;
};

// The demo world's roster: friends in "Общие", two lists of the user's own, people who wrote
// but are not friends.
const TPerson kPeople[] = {
    {101, "Иван Петров", true, 0, 240, "Еду в Питер на выходные"},
    {102, "Анна Смирнова", false, 0, 80, "Читаю «Мастера и Маргариту»"},
    {103, "Дмитрий Соколов", true, 0, 15, nullptr},
    {104, "Екатерина Волкова", true, 0, 410, "Кто идёт на концерт в субботу? www.afisha.ru"},
    {105, "Сергей Морозов", false, 0, 3, nullptr},
    {106, "Ольга Новикова", true, 0, 55, "Пеку пирог :)"},
    {201, "Алексей Кузнецов", true, 1, 120, "Дедлайн в пятницу, не беспокоить"},
    {202, "Мария Лебедева", false, 1, 33, "В отпуске до 20-го"},
    {203, "Павел Козлов", true, 1, 9, nullptr},
    {204, "Наталья Егорова", false, 1, 70, nullptr},
    {301, "Андрей Павлов", true, 2, 5, "Тренировка в 19:00"},
    {302, "Юлия Семёнова", true, 2, 18, nullptr},
    {401, "Виктор Степанов", false, -1, 2, nullptr},
    {402, "Светлана Никитина", true, -1, 1, nullptr},
};

} // namespace

// The options, picture cache and user lists are installed process-wide once, in initTestCase().
// Each test slot then makes its own window, binds it to the options, fills it with Populate() and
// takes pictures while changing options or window state. Before its window goes, a slot clears the
// statuses and releases the contacts, because the user lists outlast the window and the next slot
// adds the same ids again.
class TestGalleryMain : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // SetOptions() is given the bare pointer, so cleanupTestCase() withdraws it before this object
    // is destroyed. The picture cache is handled the same way.
    std::unique_ptr<TOptions> options;
    std::unique_ptr<TProcessLists> lists; // installed from initTestCase to cleanupTestCase
    std::unique_ptr<TCachedImageList> pictures;

    void Shot(TfrmMain* window, const QString& name) {
        window->layout()->activate();
        // Lets posted events, such as updates queued by an option change, run before the picture
        // is taken.
        QCoreApplication::processEvents();
        const QImage image = window->grab().toImage();
        // Pins the window's default size. The image is measured in device pixels, so this also
        // expects a scale factor of 1.
        QCOMPARE(image.size(), QSize(436, 385));
        QVERIFY(image.save(GalleryFolder() + QStringLiteral("/main_%1.png").arg(name)));
    }

    // Fills the window's controller with the demo roster, as a start batch would.
    void Populate(TfrmMain& window) {
        TCoreControl* control = window.Control();
        // The same id is used below for the user's own status.
        control->OwnMemberId = 1;
        control->AttachGroups();
        // Lists 1 and 2 must exist before the loop moves people into them.
        control->Groups.Ensure(1, QStringLiteral("Работа"));
        control->Groups.Ensure(2, QStringLiteral("Спорт"));
        control->AttachGroups();
        const TTimeStamp now = CurrentTimeStamp();
        int hue = 0;
        for (const TPerson& person : kPeople) {
            const QString name = QString::fromUtf8(person.name);
            // The picture is written before the contact is added. Hues step by 47 and wrap at 360:
            // the first contact gets 47, the seventh 329, the eighth 376 - 360 = 16.
            WriteUserpic(person.id, Initials(name), (hue += 47) % 360);
            TUser* c = control->AddOrUpdateFriend(person.id, name, person.group >= 0);
            c->SetHeld(false);
            control->SetOnline(c, person.online);
            if (person.group >= 0)
                control->MoveToGroup(c, person.group);
            c->Messages.HistoryCount = person.history;
            // The ages differ from the roster's order: 240 gives 23280 seconds, about six and a
            // half hours, while 5 gives 485 seconds, about eight minutes.
            if (person.status)
                control->AddFeedStatus(person.id, QString::fromUtf8(person.status), now - person.history * 97);
        }
        // Some wrote while the program was away: their rows carry the unread count.
        const QList<QPair<qint32, int>> unread = {{101, 3}, {104, 12}, {203, 1}, {106, 120}};
        // One counter for all senders keeps the ids distinct: 3 + 12 + 1 + 120 messages take 9001
        // to 9136.
        qint32 messageId = 9000;
        for (const auto& [id, count] : unread)
            for (int i = 0; i < count; ++i) {
                // One second apart and all before the program's start: the longest run, 120
                // messages, ends 481 seconds before StartTime. A count above 600 would pass it.
                auto m =
                    std::make_unique<TMessage>(control->StartTime - 600 + i, QStringLiteral("Привет!"), id);
                m->SetMessageID(++messageId);
                // Must be set before the message is moved into the control, since m is empty
                // afterwards.
                m->SetUnread(true);
                control->AddMessage(std::move(m));
            }
        // Two are muted, one of them with unread messages.
        FindUser(AllUsers(), 104)->SetMuted(true);
        FindUser(AllUsers(), 103)->SetMuted(true);
        control->FindOrCreateStatus(1, QStringLiteral("Пишу код"), now - 3 * 3600);
        control->BeginCommunities();
        control->AddCommunity(501, QStringLiteral("Клуб любителей чая"));
        control->AddCommunity(502, QStringLiteral("Фотографы Москвы"));
        control->EndCommunities();
        // Expanded so that the two communities have their rows in the pictures.
        control->Groups.Find(kGroupCommunities)->SetExpanded(true);
        window.BuddyList()->RefreshVisibility();
    }

    // Writes one of the four styles into the live options, to which the window is already bound.
    // preset runs from 1 to 4, as the table is indexed with preset - 1.
    void SetPreset(int preset) {
        struct TPreset {
            bool showStatus, stateShow, userpicShow;
            int userpicPos, captionsPos, statePos, userpicSize;
        };
        // A userpicSize of 0 means "leave the size as it is". Styles 3 and 4 hide the pictures, so
        // after style 2 the option still holds 32.
        const TPreset presets[4] = {{true, false, true, 0, 1, 2, 32},
                                    {true, true, true, 2, 1, 0, 32},
                                    {true, true, false, 2, 1, 0, 0},
                                    {false, true, false, 2, 1, 0, 0}};
        const TPreset& p = presets[preset - 1];
        options->ShowStatus->SetValue(p.showStatus);
        options->StateShow->SetValue(p.stateShow);
        options->UserpicShow->SetValue(p.userpicShow);
        options->UserpicPos->SetValue(p.userpicPos);
        options->CaptionsPos->SetValue(p.captionsPos);
        options->StatePos->SetValue(p.statePos);
        if (p.userpicSize)
            options->UserpicSize->SetValue(p.userpicSize);
    }

private slots:
    void initTestCase() {
        const QDir fonts(ProgramFolder() + QStringLiteral("Fonts"));
        for (const QString& file : fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files))
            QFontDatabase::addApplicationFont(fonts.filePath(file));
        QVERIFY(QDir().mkpath(GalleryFolder()));
        // Points every service address at a local port, so that the windows do not contact the
        // real service. It has to come before the first window is made.
        Endpoints().site = Endpoints().login = Endpoints().api = Endpoints().update =
            QStringLiteral("http://127.0.0.1:9");
        TfrmMain::StartUpdateCheck = false;
        QVERIFY(dir.isValid());
        options = std::make_unique<TOptions>(dir.path());
        SetOptions(options.get());
        QDir().mkpath(DataFolder() + QStringLiteral("Image"));
        pictures = std::make_unique<TCachedImageList>(DataFolder() + QStringLiteral("Cache"));
        SetPictureCache(pictures.get());
        lists = std::make_unique<TProcessLists>();
        // Set before any contact exists, so that those added by Populate() get their pictures
        // through it.
        lists->allUsers.MakeUserpic = MakeContactUserpic;
    }
    void cleanupTestCase() {
        // Undoes initTestCase() in reverse: the users go while the picture cache and the options
        // are still installed.
        lists.reset();
        SetPictureCache(nullptr);
        SetOptions(nullptr);
    }

    void contactList() {
        TfrmMain window;
        window.BindOptions();
        Populate(window);
        window.FeedBar->show();
        for (int preset = 1; preset <= 4; ++preset) {
            SetPreset(preset);
            Shot(&window, QStringLiteral("style%1").arg(preset));
        }
        // Style 1 sets all seven options, its size included, so nothing of style 4 is left over.
        SetPreset(1);
        options->ShowOffline->SetValue(false);
        Shot(&window, QStringLiteral("all_contacts"));
        options->ShowOffline->SetValue(true);

        window.btnFilter->click();
        // Twelve of the fourteen names contain these letters; Мария Лебедева and Светлана Никитина
        // do not.
        window.edtFilter->setText(QStringLiteral("ов"));
        Shot(&window, QStringLiteral("filter"));
        // The second click leaves the filter, so the next picture has the whole list to show.
        window.btnFilter->click();

        // The feed bar with new items, a hovered and a selected row, and an error line.
        window.Feeds()->ReadAnswer(R"({"friends":{"count":3},"groups":{"count":1},"photos":{"count":12}})");
        TUser* ivan = FindUser(AllUsers(), 101);
        // Hot and selected are separate states: Екатерина's row is shown as hovered without a
        // mouse, Иван's becomes the current one.
        window.Tree()->SetHotNode(FindUser(AllUsers(), 104)->TreeNode());
        window.TreeView()->setCurrentIndex(window.Tree()->IndexOf(ivan->TreeNode()));
        window.LogPanel->ShowLine(QStringLiteral("Ошибка подключения: сервер не отвечает, повтор через 5 секунд"),
                                  true);
        window.LogPanel->show();
        Shot(&window, QStringLiteral("feeds_error"));
        // Nodes and user pointers taken above, such as ivan, must not be used from here on.
        window.Control()->ClearStatuses();
        window.Control()->ReleaseContacts();
    }

    void statusesPage() {
        TfrmMain window;
        window.BindOptions();
        Populate(window);
        window.ShowPage(1);
        // Checks that the statuses added by Populate() reached the page, so that an empty page is
        // not saved as a good picture.
        QVERIFY(!window.NewsPane->NewsView->Document()->Empty());
        Shot(&window, QStringLiteral("statuses"));
        // The text is only typed, not sent: the picture shows the box while a status is being
        // written.
        window.NewsPane->StatusBox->setPlainText(QStringLiteral("Собираюсь в отпуск, кто со мной?"));
        Shot(&window, QStringLiteral("statuses_editing"));
        window.Control()->ClearStatuses();
        window.Control()->ReleaseContacts();
    }
};

// Supplies main() with a QApplication. The .moc file is included after it because a class with
// Q_OBJECT is defined in this .cpp.
QTEST_MAIN(TestGalleryMain)
#include "tst_gallery_main.moc"
