// The contact list view: row order, the offline rule and the text filter, row heights, the
// row painters' geometry, clicks, the group submenu and the hover card.
#include "control/uCoreControl.h"
#include "core/uEndpoints.h"
#include "core/uGroupCore.h"
#include "core/uMessageCore.h"
#include "core/uObjectID.h"
#include "core/uStatusCore.h"
#include "core/uUserCore.h"
#include "images/uSkins.h"
#include "mainwindow/uBuddyList.h"
#include "mainwindow/uDrawCursor.h"
#include "platform/tree/uTreeModel.h"
#include "platform/tree/uTreeView.h"
#include "settings/uOptions.h"
#include "UrlCatcher.h"

#include <QAccessible>
#include <QDesktopServices>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
// Records what the list asks of its hover card instead of showing a window, so hoverCard can check
// the contact and the place.
class TFakeCard : public TContactCard {
public:
    // Null whenever the card is hidden, so a test can read it as "the card is up for this
    // contact".
    TUser* shownFor = nullptr;
    QPoint at;
    // Counts every request to hide, also one that comes when nothing is shown.
    int hides = 0;
    // A fixed width makes the card's place predictable: left of a list starting at x = 450 it
    // covers 350 to 449.
    int CardWidth() const override { return 100; }
    void ShowCard(TUser* contact, const QPoint& topLeft) override {
        shownFor = contact;
        at = topLeft;
    }
    void HideCard() override {
        shownFor = nullptr;
        ++hides;
    }
};

// The tree, the view, the controller and the list over them, with the process-wide lists.
struct TFixture {
    // Members are declared in the order they depend on each other: the view points to the tree,
    // and the list to tree, view and controller.
    TUserList allUsers;
    TTreeModel tree;
    TTreeView view{&tree};
    std::unique_ptr<TCoreControl> control;
    std::unique_ptr<TBuddyList> list;

    TFixture() {
        // The contact list and the tree are registered before the controller is made, because
        // AttachGroups and every later contact go into them.
        SetAllUsers(&allUsers);
        SetContactTree(&tree);
        control = std::make_unique<TCoreControl>();
        control->AttachGroups();
        list = std::make_unique<TBuddyList>(&tree, &view, control.get());
        // Connects the list to the shared options, which initTestCase must have registered; after
        // this a changed option reaches the list without a further call.
        list->BindOptions(Options());
        // A fixed size gives the rows known places and leaves free space below them, which
        // clicks() needs.
        view.resize(300, 400);
    }
    // The list goes first because it holds plain pointers to the others. The controller then gives
    // up statuses and contacts while tree and contact list are still registered, and only after
    // that are the globals cleared.
    ~TFixture() {
        list.reset();
        control->ClearStatuses();
        control->ReleaseContacts();
        control.reset();
        SetContactTree(nullptr);
        SetAllUsers(nullptr);
    }
    // Files that many unread incoming messages from the contact.
    void Write(TUser* c, int count) {
        for (int i = 0; i < count; ++i) {
            auto m = std::make_unique<TMessage>(CurrentTimeStamp(), QStringLiteral("Привет"), c->ID());
            // Ids are the contact's id times 1000 plus a running number: contact 1 starts at 1001,
            // contact 2 at 2001. They stay distinct up to 1000 messages a contact.
            m->SetMessageID(c->ID() * 1000 + c->Messages.Count() + 1);
            // Has to be set before the message is handed over; after the move, m is null.
            m->SetUnread(true);
            control->AddMessage(std::move(m));
        }
    }
    // Adds a contact the way the controller does. A stranger is not moved and stays in the group
    // the controller chose, so the group argument counts for friends only. The history count is
    // set last and sorts nothing, so tests that care about the order sort afterwards.
    TUser* Add(qint32 id, const QString& name, bool online, qint32 group = 0, int history = 0, bool isFriend = true) {
        TUser* c = control->AddOrUpdateFriend(id, name, isFriend);
        control->SetOnline(c, online);
        if (isFriend)
            control->MoveToGroup(c, group);
        c->Messages.HistoryCount = history;
        return c;
    }
    // What the list shows, top to bottom: visible rows under visible parents.
    QStringList Shown() const {
        QStringList rows;
        // A std::function, because the lambda has to call itself for the children.
        std::function<void(TTreeNode*)> walk = [&](TTreeNode* parent) {
            for (int i = 0; i < parent->ChildCount(); ++i) {
                TTreeNode* n = parent->Child(i);
                // Skips the whole branch: rows under a hidden parent are not shown even if their
                // own flag says visible. Whether a group is open is not looked at, so contacts of
                // a closed group are listed too.
                if (!n->Visible())
                    continue;
                if (auto* c = dynamic_cast<TUser*>(n->Object()))
                    rows << c->FullName;
                else if (auto* g = dynamic_cast<TCaptionNodeObj*>(n->Object()))
                    rows << g->Caption();
                // Children come right after their parent's caption, which gives the order a reader
                // sees from top to bottom.
                walk(n);
            }
        };
        walk(tree.Root());
        return rows;
    }
    QStringList ContactsShown() const {
        // Works by text: every row equal to a group's caption is taken out, so a test contact must
        // not be named like a group.
        QStringList rows = Shown();
        for (int i = 0; i < control->Groups.Count(); ++i)
            rows.removeAll(control->Groups.At(i)->Caption());
        return rows;
    }
    // In viewport coordinates, so it fits clicks sent to the viewport and has to be mapped through
    // the viewport for screen positions.
    QRect RowOf(TNodeObj* object) const { return view.NodeRect(object->TreeNode()); }
};

// The row number the accessible list gives an index: rows are counted as shown.
int RowNumberShown(const TFixture& f, const QModelIndex& index) {
    int row = 0;
    // Starts at the row under the view's top left corner and follows the rows as displayed, so
    // contacts in closed groups are not counted. The view must not be scrolled; an index that is
    // not displayed gives -1.
    for (QModelIndex i = f.view.indexAt(QPoint(1, 1)); i.isValid(); i = f.view.indexBelow(i), ++row)
        if (i == index)
            return row;
    return -1;
}

// Paints a row's background and content onto plain white without a view. Whatever is not white
// afterwards came from the two painters, which is what the pixel checks below rely on.
QImage PaintRow(TTreeNodeObject* object, const TContactRowLayout& layout, int width, int height) {
    QImage row(width, height, QImage::Format_ARGB32);
    row.fill(Qt::white);
    QPainter painter(&row);
    PaintContactTreeRowBackground(&painter, row.rect(), object, false, false);
    PaintContactTreeRow(&painter, row.rect(), object, layout);
    return row;
}

// The columns holding the unread badge's blue; empty (-1, -1) without any.
QPair<int, int> BadgeColumns(const QImage& image) {
    // Goes through the columns from left to right: the first hit sets both ends, later ones move
    // only the right end. The colour must match exactly, so blended edge pixels do not count, nor
    // does the grey badge of a muted contact.
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixel(x, y) == qRgb(42, 110, 187)) {
                if (first < 0)
                    first = x;
                last = x;
                // One blue pixel settles a column.
                break;
            }
    return {first, last};
}

// Whether any pixel of the columns [x0, x1) differs from white.
bool InkIn(const QImage& image, int x0, int x1) {
    // The second colour is the background of an offline friend's row, as background_data has it,
    // and counts as empty too. An empty range gives false.
    for (int x = x0; x < x1; ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixel(x, y) != qRgb(255, 255, 255) && image.pixel(x, y) != qRgb(254, 233, 234))
                return true;
    return false;
}
} // namespace

// initTestCase registers options and skin once for all tests, init puts the common options back
// before every data row, and each test builds its own TFixture. An option that init does not
// reset, such as VisibleGroups, has to be put back by the test that changes it.
class TestContactList : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // The global settings and skin are plain pointers to these two objects, so cleanupTestCase
    // clears the globals before the members are destroyed.
    std::unique_ptr<TOptions> options;
    std::unique_ptr<TSkin> skin;
    TUrlCatcher catcher;

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        options = std::make_unique<TOptions>(dir.path());
        // Comes before any fixture is made, since its constructor passes Options() to the list.
        SetOptions(options.get());
        skin = std::make_unique<TSkin>();
        skin->LoadIcons();
        SetSkin(skin.get());
        // The base of the page address that clicks() expects when a community is opened.
        Endpoints().site = QStringLiteral("http://site.test");
    }
    void cleanupTestCase() {
        SetSkin(nullptr);
        SetOptions(nullptr);
    }
    void init() {
        // Mind the name: true hides offline friends, as offlineRule_data shows, and false shows
        // everybody. Tests that need offline friends in view set it to false.
        options->ShowOffline->SetValue(true);
        // 0 sorts by activity and 1 by name.
        options->ListSort->SetValue(0);
        options->ShowStatus->SetValue(true);
        options->UserpicShow->SetValue(true);
        options->UserpicSize->SetValue(32);
        catcher.urls.clear();
    }

    void contactOrder_data() {
        QTest::addColumn<int>("listSort");
        QTest::addColumn<QStringList>("expected");
        // Борис online 3, Анна online 10, Вера offline 50, Глеб offline 1.
        QTest::newRow("by activity") << 0 << QStringList{"Анна", "Борис", "Вера", "Глеб"};
        // By activity, presence outweighs the count: Вера with 50 messages is offline and follows
        // Борис with 3. The same list is also alphabetical, so both rows expect one order;
        // activityBeatsName uses names where the two sorts part.
        QTest::newRow("by name") << 1 << QStringList{"Анна", "Борис", "Вера", "Глеб"};
    }
    void contactOrder() {
        QFETCH(int, listSort);
        QFETCH(QStringList, expected);
        TFixture f;
        // Shows offline friends; otherwise Глеб and Вера would be missing from the result.
        options->ShowOffline->SetValue(false);
        f.Add(1, QStringLiteral("Борис"), true, 0, 3);
        f.Add(2, QStringLiteral("Глеб"), false, 0, 1);
        f.Add(3, QStringLiteral("Анна"), true, 0, 10);
        f.Add(4, QStringLiteral("Вера"), false, 0, 50);
        options->ListSort->SetValue(listSort);
        f.list->RefreshVisibility();
        QCOMPARE(f.ContactsShown(), expected);
    }

    // Sorted by name, names compare by their characters' codes: capitals come before small
    // letters.
    void nameOrderByCharacters_data() {
        QTest::addColumn<QStringList>("names"); // added in this order
        QTest::addColumn<QStringList>("expected");
        // Б is U+0411 and а is U+0430, so Борис comes first; a sort by the rules of a language
        // would put анна first. Latin behaves alike: B is 0x42 and a is 0x61.
        QTest::newRow("Cyrillic capital first") << QStringList{"анна", "Борис"} << QStringList{"Борис", "анна"};
        QTest::newRow("Latin capital first") << QStringList{"alice", "Bob"} << QStringList{"Bob", "alice"};
        QTest::newRow("same letters, capital first") << QStringList{"ива", "Ива"} << QStringList{"Ива", "ива"};
    }
    void nameOrderByCharacters() {
        QFETCH(QStringList, names);
        QFETCH(QStringList, expected);
        TFixture f;
        options->ListSort->SetValue(1);
        // Each data row lists its names in the reverse of the expected order, so a list left as it
        // was added would not pass.
        for (int i = 0; i < names.size(); ++i)
            f.Add(i + 1, names[i], true);
        f.list->SortContactTree();
        QCOMPARE(f.ContactsShown(), expected);
    }

    void activityBeatsName() {
        TFixture f;
        f.Add(1, QStringLiteral("Анна"), true, 0, 3);
        f.Add(2, QStringLiteral("Яна"), true, 0, 10);
        f.list->SortContactTree();
        QCOMPARE(f.ContactsShown(), (QStringList{"Яна", "Анна"}));
        // No sort is asked for here: the changed option alone has to reorder the rows, through
        // BindOptions.
        options->ListSort->SetValue(1); // takes effect at once
        QCOMPARE(f.ContactsShown(), (QStringList{"Анна", "Яна"}));
    }

    void groupAndCommunityOrder() {
        TFixture f;
        f.control->Groups.Ensure(5, QStringLiteral("Пятая"));
        f.control->Groups.Ensure(3, QStringLiteral("Третья"));
        // The fixture attached the built-in groups; groups made since then need a second call to
        // get their rows in the tree.
        f.control->AttachGroups();
        f.Add(1, QStringLiteral("А"), true, 5);
        f.Add(2, QStringLiteral("Б"), true, 3);
        f.Add(3, QStringLiteral("В"), true, 0);
        f.Add(4, QStringLiteral("Г"), true, 0, 0, false);
        // Not a friend, so this contact goes to the strangers' group, which is expected after all
        // groups of friends.
        f.control->BeginCommunities();
        f.control->AddCommunity(11, QStringLiteral("Бета"));
        f.control->AddCommunity(12, QStringLiteral("Альфа"));
        f.control->EndCommunities();
        f.list->RefreshVisibility();
        // Group 0 leads, then groups 3 and 5 by id although 5 was made first, then strangers, then
        // communities. Альфа precedes Бета although it was added later, and the caption constant
        // stands above both without being added here.
        QCOMPARE(f.Shown(), (QStringList{"Общие", "В", "Третья", "Б", "Пятая", "А", "Не в списке", "Г", "Группы",
                                         kTaqCommunityCaption, "Альфа", "Бета"}));
    }

    void offlineRule_data() {
        QTest::addColumn<bool>("showOffline");
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("isFriend");
        QTest::addColumn<bool>("visible");
        QTest::newRow("online friend") << true << true << true << true;
        QTest::newRow("offline friend hidden") << true << false << true << false;
        // The offline rule concerns friends only, so a stranger stays in view whatever his
        // presence.
        QTest::newRow("offline stranger stays") << true << false << false << true;
        QTest::newRow("all shown") << false << false << true << true;
    }
    void offlineRule() {
        QFETCH(bool, showOffline);
        QFETCH(bool, online);
        QFETCH(bool, isFriend);
        QFETCH(bool, visible);
        TFixture f;
        options->ShowOffline->SetValue(showOffline);
        TUser* c = f.Add(1, QStringLiteral("Иван"), online, 0, 0, isFriend);
        f.list->RefreshVisibility();
        QCOMPARE(c->TreeNode()->Visible(), visible);
        // A group with nothing to show disappears.
        TBaseGroup* group = f.control->Groups.Find(c->GroupID());
        // This contact is the only one in its group, so group and contact must appear and
        // disappear together.
        QCOMPARE(group->TreeNode()->Visible(), visible);
    }

    void filter_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("expected");
        // Иван is an offline friend and is found all the same: while a filter is set, it decides
        // instead of the offline rule. Мария comes first because she is online.
        QTest::newRow("middle of a name, any case") << QStringLiteral("ВАН") << QStringList{"Мария Иванова", "Иван Петров"};
        QTest::newRow("uid of an offline friend") << QStringLiteral("101") << QStringList{"Иван Петров"};
        // "маша" occurs in the short name only, not in "Мария Иванова".
        QTest::newRow("short name") << QStringLiteral("маша") << QStringList{"Мария Иванова"};
        QTest::newRow("nothing") << QStringLiteral("xyz") << QStringList{};
        // Иван, an offline friend, is hidden again, while Олег, just as offline but no friend,
        // stays.
        QTest::newRow("cleared: offline rule again") << QString() << QStringList{"Мария Иванова", "Олег Сидоров"};
    }
    void filter() {
        QFETCH(QString, filter);
        QFETCH(QStringList, expected);
        TFixture f;
        f.Add(101, QStringLiteral("Иван Петров"), false);
        f.Add(202, QStringLiteral("Мария Иванова"), true)->ShortName = QStringLiteral("Маша");
        f.Add(303, QStringLiteral("Олег Сидоров"), false, 0, 0, false);
        // This text matches nobody, so the filter under test starts from a list with every contact
        // hidden, and the empty one really has something to clear.
        f.list->SetFilterText(QStringLiteral("something first"));
        f.list->SetFilterText(filter);
        QStringList shown = f.ContactsShown();
        QCOMPARE(shown, expected);
    }

    // While the filter holds, whatever changes a row's visibility asks the filter: presence,
    // a move to another group, new contacts and communities. Clearing it brings back the
    // offline rule for all of them.
    void filterHoldsThroughChanges_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("expected"); // contacts shown while filtering "оль"
        // "оль" stands at the start of Ольга and at the end of Николь; Пётр Орлов has no such run
        // of letters. Николь is offline and shown because she matches.
        const QStringList matching{"Ольга Белова", "Николь Ким"};
        QTest::newRow("a friend who does not match comes online") << "online" << matching;
        QTest::newRow("a friend who matches goes offline") << "offline" << matching;
        QTest::newRow("a friend who does not match is moved") << "move" << matching;
        // Анатолий is an offline friend and appears through "Шольц"; Вера is online and stays
        // hidden. A match counts for a new contact, presence does not.
        QTest::newRow("new contacts, one matches")
            << "add" << QStringList{"Ольга Белова", "Николь Ким", "Анатолий Шольц"};
        QTest::newRow("the settings change ShowOffline") << "showOffline" << matching;
    }
    void filterHoldsThroughChanges() {
        QFETCH(QString, change);
        QFETCH(QStringList, expected);
        TFixture f;
        options->ShowOffline->SetValue(true);
        f.control->Groups.Ensure(4, QStringLiteral("Работа"));
        f.control->AttachGroups();
        f.Add(1, QStringLiteral("Ольга Белова"), true);
        f.Add(2, QStringLiteral("Николь Ким"), false);
        TUser* petr = f.Add(3, QStringLiteral("Пётр Орлов"), false);
        f.control->BeginCommunities();
        f.control->AddCommunity(11, QStringLiteral("Кофейня"));
        f.control->EndCommunities();
        f.list->SetFilterText(QStringLiteral("оль"));
        QCOMPARE(f.ContactsShown(), (QStringList{"Ольга Белова", "Николь Ким"}));

        if (change == "online") {
            f.control->SetOnline(petr, true);
        } else if (change == "offline") {
            f.control->SetOnline(FindUser(AllUsers(), 1), false);
        } else if (change == "move") {
            // Group 4 gets its first contact, but a hidden one, so its row must stay hidden as
            // well.
            f.control->MoveToGroup(petr, 4);
        } else if (change == "add") {
            f.Add(4, QStringLiteral("Вера Сидорова"), true);
            f.Add(5, QStringLiteral("Анатолий Шольц"), false);
            // A second round naming only community 12 leaves community 11 in place: the last check
            // expects Кофейня after this change too.
            f.control->BeginCommunities();
            f.control->AddCommunity(12, QStringLiteral("Клуб любителей чая"));
            f.control->EndCommunities();
        } else if (change == "showOffline") {
            options->ShowOffline->SetValue(false);
        }
        QCOMPARE(f.ContactsShown(), expected);
        QVERIFY(!f.Shown().contains(QStringLiteral("Клуб любителей чая")));
        QVERIFY(!f.Shown().contains(QStringLiteral("Кофейня")));
        QVERIFY(!f.Shown().contains(QStringLiteral("Работа"))); // nothing in it to show

        f.list->SetFilterText(QString());
        // With the filter gone the offline rule decides again. Пётр is seen if he came online or
        // if the rule was switched off, and in the other cases he is an offline friend and hidden.
        QCOMPARE(f.ContactsShown().contains(QStringLiteral("Пётр Орлов")), change == "online" || change == "showOffline");
        QVERIFY(f.Shown().contains(QStringLiteral("Кофейня")));
    }

    // The filter's texts are kept between keystrokes: a name given anew, a short name and a
    // contact that joined are what the next keystroke looks at.
    void filterFollowsNameChanges() {
        TFixture f;
        TUser* ivan = f.Add(101, QStringLiteral("Иван Петров"), true);
        TUser* maria = f.Add(202, QStringLiteral("Мария Иванова"), true);
        f.list->SetFilterText(QStringLiteral("иван"));
        QCOMPARE(f.ContactsShown(), (QStringList{"Иван Петров", "Мария Иванова"}));
        // Names are changed by plain assignment with no call to the list, so the next
        // SetFilterText has to notice it by itself.
        ivan->FullName = QStringLiteral("Пётр Сидоров");
        maria->ShortName = QStringLiteral("Иванушка");
        maria->FullName = QStringLiteral("Мария Смирнова");
        f.Add(303, QStringLiteral("Иван Новый"), true);
        // Мария now matches through the short name Иванушка only, Иван Новый joined under the old
        // filter, and the former Иван no longer matches.
        f.list->SetFilterText(QStringLiteral("ива"));
        QCOMPARE(f.ContactsShown(), (QStringList{"Мария Смирнова", "Иван Новый"}));
        // The filter ignores case but keeps ё and е apart, so "петр" does not find Пётр.
        f.list->SetFilterText(QStringLiteral("петр"));
        QCOMPARE(f.ContactsShown(), QStringList{});
        f.list->SetFilterText(QStringLiteral("сидор"));
        QCOMPARE(f.ContactsShown(), QStringList{"Пётр Сидоров"});
    }

    // Presence changes do not re-sort; the next keystroke's sort (and the empty filter's) puts
    // the list in the order a full sort gives, also when only a few rows are out of place.
    void filterAfterPresenceChangesSortsAsAFullSort() {
        TFixture f;
        options->ShowOffline->SetValue(false);
        // Contact i gets the count i * 7 % 41: 0, 7, 14 and so on, with 1 for contact 6. As 41 is
        // prime, the 40 contacts get 40 different counts. Every third one is online.
        std::vector<TUser*> contacts;
        // Every history count differs: a full sort has one answer, whatever the order before.
        for (int i = 0; i < 40; ++i)
            contacts.push_back(f.Add(100 + i, QStringLiteral("Контакт %1").arg(i), i % 3 == 0, i % 2, i * 7 % 41));
        f.list->RefreshVisibility();
        // Compares neighbours inside each group, presence first and then the count; a later row
        // that is greater means the order is broken. The cast takes every child of a group for a
        // contact, so this test adds no communities.
        auto inFullSortOrder = [&f] {
            for (int g = 0; g < f.tree.Root()->ChildCount(); ++g) {
                const TTreeNode* group = f.tree.Root()->Child(g);
                for (int i = 1; i < group->ChildCount(); ++i) {
                    const auto* a = static_cast<const TUser*>(group->Child(i - 1)->Object());
                    const auto* b = static_cast<const TUser*>(group->Child(i)->Object());
                    if (std::make_pair(a->Online(), a->Messages.HistoryCount) <
                        std::make_pair(b->Online(), b->Messages.HistoryCount))
                        return false;
                }
            }
            return true;
        };
        QVERIFY(inFullSortOrder());
        // 4 and 17 come online, 9 and 33 go offline. The rows stay where they are until the next
        // sort.
        for (int i : {4, 9, 17, 33})
            f.control->SetOnline(contacts[std::size_t(i)], !contacts[std::size_t(i)]->Online());
        contacts[21]->Messages.HistoryCount = 500;
        // Makes sure that rows really are out of place; otherwise the check after the filter would
        // prove nothing.
        QVERIFY(!inFullSortOrder());
        // Matches every name, so no row is hidden and the whole list has to be in order.
        f.list->SetFilterText(QStringLiteral("контакт"));
        QVERIFY(inFullSortOrder());
        // Both were online, being multiples of three, and now stand among the online rows as
        // offline ones.
        for (int i : {3, 6})
            f.control->SetOnline(contacts[std::size_t(i)], false);
        QVERIFY(!inFullSortOrder());
        f.list->SetFilterText(QString());
        QVERIFY(inFullSortOrder());
        QCOMPARE(f.ContactsShown().first(), QStringLiteral("Контакт 21")); // the most active online one
    }

    // The list sorts by keys taken once per row; the order is the one the comparison of the
    // rows gives, stable among equals, with rows of other kinds beside them.
    void keysSortAsTheComparisonDoes_data() {
        QTest::addColumn<int>("listSort");
        QTest::addColumn<bool>("visibleGroups");
        // Three sort settings, each with groups shown and hidden, make six data rows.
        for (int listSort : {0, 1, 2})
            for (bool groups : {true, false})
                QTest::addRow("sort %d, groups %s", listSort, groups ? "shown" : "hidden") << listSort << groups;
    }
    void keysSortAsTheComparisonDoes() {
        QFETCH(int, listSort);
        QFETCH(bool, visibleGroups);
        // Set before the trees are built, because it decides whether contacts go under their
        // groups or straight under the root. init does not reset it, so the test sets it to true
        // again further down.
        options->VisibleGroups->SetValue(visibleGroups);
        const QStringList names{"анна", "Анна", "Борис", "борис", "Яна", "alice", "Bob", "Ива", "ива", "Глеб"};
        // orders[0] takes the result of the comparison and orders[1] that of the keys; added is
        // the order before sorting, noted in the first round only.
        QStringList orders[2], added;
        // Sorting changes the tree, so the same contacts are built twice in fresh fixtures, one
        // for each way of sorting. The flag also serves as the index into orders.
        for (const bool keyed : {false, true}) {
            TFixture f;
            f.control->Groups.Ensure(5, QStringLiteral("Пятая"));
            f.control->Groups.Ensure(-3, QStringLiteral("Минус третья"));
            // The remainders produce many ties. For i = 1 and i = 16 the contacts are both offline
            // friends in group 5 with a count of 3, so only the names or the order of adding can
            // part them. Every eleventh contact is a stranger.
            for (int i = 0; i < 60; ++i) {
                const qint32 groups[] = {0, 5, -3};
                // Names, presence and message counts repeat in different combinations.
                f.Add(i + 1, names[i % names.size()] + QString::number(i % 4), (i * 7) % 3 == 0, groups[i % 3],
                      (i * 13) % 5, i % 11 != 0);
            }
            f.control->BeginCommunities();
            f.control->AddCommunity(20, QStringLiteral("Клуб"));
            f.control->AddCommunity(21, QStringLiteral("Арт"));
            f.control->EndCommunities();
            // Unlike Shown(), this walk includes hidden rows, since the sort has to place those
            // too. Contacts are noted by id, because two contacts may carry the same name.
            std::function<void(TTreeNode*, QStringList&)> walk = [&](TTreeNode* parent, QStringList& rows) {
                for (int i = 0; i < parent->ChildCount(); ++i) {
                    TTreeNode* n = parent->Child(i);
                    if (auto* c = dynamic_cast<TUser*>(n->Object()))
                        rows << QString::number(c->ID());
                    else if (auto* g = dynamic_cast<TCaptionNodeObj*>(n->Object()))
                        rows << g->Caption();
                    walk(n, rows);
                }
            };
            if (!keyed)
                walk(f.tree.Root(), added);
            // One way works out a key for each row and compares the keys, the other compares two
            // rows at a time; both get the same sort setting.
            if (keyed)
                f.tree.SortByKey([listSort](const TTreeNodeObject* o) { return ContactSortKey(o, listSort); });
            else
                f.tree.Sort([listSort](TTreeNode* a, TTreeNode* b) {
                    return ContactCompare(a->Object(), b->Object(), listSort);
                });
            walk(f.tree.Root(), orders[keyed]);
        }
        options->VisibleGroups->SetValue(true);
        QVERIFY(orders[0] != added); // the sort had something to do
        QCOMPARE(orders[1], orders[0]);
    }

    // Rows of different kinds in one list compare as equal; the sort still gives what the plain
    // merge sort gives (no shortcut for a list that looks in order pair by pair).
    void mixedKindsSortAsTheMergeSortDoes() {
        TFixture f;
        options->VisibleGroups->SetValue(false); // contacts go under the root, beside the groups
        TUser* offline = f.Add(1, QStringLiteral("Вне сети"), false, 0, 0, false);
        TUser* online = f.Add(2, QStringLiteral("В сети"), true, 0, 0, false);
        // Puts the offline contact ahead of the groups, so that the two contacts are the first and
        // the last row under the root.
        f.tree.MoveNode(offline->TreeNode(), nullptr, true);
        // The offline contact, the groups in their order, the online contact: each neighbour pair
        // compares equal or in order.
        const TTreeNode* root = f.tree.Root();
        QCOMPARE(root->Child(0), offline->TreeNode());
        QCOMPARE(root->Child(root->ChildCount() - 1), online->TreeNode());
        for (int i = 1; i + 1 < root->ChildCount(); ++i)
            QVERIFY(dynamic_cast<TBaseGroup*>(root->Child(i)->Object()));
        // The groups stand between the two contacts, so no pair of neighbours shows that anything
        // is wrong. Only comparing the contacts with each other puts the online one first.
        f.list->SortContactTree();
        QVERIFY(online->TreeNode()->Row() < offline->TreeNode()->Row());
        // init leaves this option alone, so the tests that follow need it set back here.
        options->VisibleGroups->SetValue(true);
    }

    void filterFindsCommunities() {
        TFixture f;
        f.control->BeginCommunities();
        f.control->AddCommunity(11, QStringLiteral("Клуб любителей чая"));
        f.control->AddCommunity(12, QStringLiteral("Кофейня"));
        f.control->EndCommunities();
        // Found whatever the case. The row "Группы" stays in view as the parent of the match,
        // while the other community is hidden.
        f.list->SetFilterText(QStringLiteral("ЧАЯ"));
        QCOMPARE(f.Shown(), (QStringList{"Группы", "Клуб любителей чая"}));
    }

    void rowHeights() {
        TFixture f;
        TUser* c = f.Add(1, QStringLiteral("Иван"), true);
        options->UserpicSize->SetValue(48);
        // The row is 4 pixels higher than the userpic: 48 gives 52, and 16 gives 20 further down.
        QCOMPARE(f.tree.DefaultNodeHeight(), 52);
        QCOMPARE(f.tree.NodeHeight(c->TreeNode()), 52);
        // Without a userpic the text alone sets the height. That depends on the font, so the test
        // compares two measured heights instead of expecting fixed numbers.
        options->UserpicShow->SetValue(false);
        const int twoLines = f.tree.NodeHeight(c->TreeNode());
        options->ShowStatus->SetValue(false);
        const int oneLine = f.tree.NodeHeight(c->TreeNode());
        QVERIFY2(oneLine < twoLines && oneLine > 6, qPrintable(QStringLiteral("%1 %2").arg(oneLine).arg(twoLines)));
        options->UserpicShow->SetValue(true);
        options->UserpicSize->SetValue(16);
        // The taller part wins: 16 + 4 = 20 for the userpic, or the single line of text if the
        // font needs more.
        QCOMPARE(f.tree.NodeHeight(c->TreeNode()), std::max(oneLine, 20));
        // Group rows keep their own height.
        QCOMPARE(f.tree.NodeHeight(f.control->Groups.Find(0)->TreeNode()), 18);
    }

    void centring_data() {
        QTest::addColumn<int>("rowHeight");
        QTest::addColumn<int>("itemHeight");
        QTest::addColumn<int>("y");
        QTest::newRow("exact") << 20 << 16 << 2;
        // Half the spare space is 0.5 here and 1.5 in the next row; halves go to the even
        // neighbour, giving 0 and 2. Plain integer division would give 1 in the second case.
        QTest::newRow("half goes down to even") << 17 << 16 << 0;
        QTest::newRow("half goes up to even") << 19 << 16 << 2;
        // (18 - 32) / 2 = -7: an item taller than its row starts above it and sticks out equally
        // at both ends.
        QTest::newRow("taller item") << 18 << 32 << -7;
    }
    void centring() {
        QFETCH(int, rowHeight);
        QFETCH(int, itemHeight);
        QFETCH(int, y);
        QImage image(10, 10, QImage::Format_ARGB32);
        QPainter painter(&image);
        // The rectangle starts at y = 5, yet the expected values do not contain that 5: CenterY
        // counts from the row's top.
        TDrawCursor cursor(&painter, QRect(0, 5, 100, rowHeight));
        QCOMPARE(cursor.CenterY(itemHeight), y);
    }

    void fitting_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("fitted");
        // Every character is 10 pixels wide here.
        QTest::newRow("fits") << QStringLiteral("Иван") << 40 << QStringLiteral("Иван");
        // 50 pixels hold five characters, and the … is one of them, so four letters of the name
        // remain.
        QTest::newRow("last character becomes …") << QStringLiteral("Иван Петров") << 50 << QStringLiteral("Иван…");
        // One pixel short of the full 40 leaves room for three characters: two letters and the ….
        QTest::newRow("one short") << QStringLiteral("Иван") << 39 << QStringLiteral("Ив…");
        // Even the … needs 10 pixels and does not fit into 3, but it is returned all the same.
        QTest::newRow("never empty") << QStringLiteral("Иван") << 3 << QStringLiteral("…");
        QTest::newRow("empty stays") << QString() << 0 << QString();
    }
    void fitting() {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(QString, fitted);
        // The width comes from a function passed in, so the shortening can be checked without
        // depending on a font.
        QCOMPARE(TDrawCursor::FitText(text, width, [](const QString& s) { return int(s.size()) * 10; }), fitted);
    }

    void fittingLongTextMeasuresLittle() {
        // A row repaints its texts often: fitting a long one must not measure it once for
        // every character it loses.
        const QString text(100000, u'ж');
        int measures = 0;
        const QString fitted = TDrawCursor::FitText(text, 200, [&](const QString& s) {
            ++measures;
            return int(s.size()) * 10;
        });
        // 200 pixels hold 20 characters: 19 letters and the ….
        QCOMPARE(fitted, QString(19, u'ж') + QChar(0x2026));
        // Halving the range of 100000 characters takes about 17 steps, as 2^17 is 131072, so 20
        // leaves little to spare. Dropping one character at a time would take almost 100000.
        QVERIFY2(measures <= 20, qPrintable(QString::number(measures)));
    }

    // Where the userpic and the state icon land for each arrangement of the three positions.
    void contactRowLayout_data() {
        // A position is the part's place counted from the left. Parts before the captions are
        // lined up from the left edge, parts after them from the right edge.
        QTest::addColumn<int>("userpicPos");
        QTest::addColumn<int>("captionsPos");
        QTest::addColumn<int>("statePos");
        QTest::addColumn<int>("userpicX"); // left edge of the userpic; -1: at the right end
        QTest::addColumn<int>("stateX");   // left edge of the state icon; -1: at the right end
        QTest::newRow("userpic, name, state") << 0 << 1 << 2 << 4 << -1;
        QTest::newRow("state, name, userpic") << 2 << 1 << 0 << -1 << 4;
        // The state icon is 16 wide and starts at the margin of 4, so the userpic follows at 4 +
        // 16 + 4 = 24.
        QTest::newRow("state, userpic, name") << 1 << 2 << 0 << 24 << 4;
        // The userpic is 32 wide, so the state icon follows at 4 + 32 + 4 = 40.
        QTest::newRow("userpic, state, name") << 0 << 2 << 1 << 4 << 40;
        QTest::newRow("name, state, userpic") << 2 << 0 << 1 << -1 << -1;
    }
    void contactRowLayout() {
        QFETCH(int, userpicPos);
        QFETCH(int, captionsPos);
        QFETCH(int, statePos);
        QFETCH(int, userpicX);
        QFETCH(int, stateX);
        TFixture f;
        TUser* c = f.Add(1, QStringLiteral("И"), true);
        TContactRowLayout layout;
        layout.StateShow = true;
        layout.ShowStatus = false;
        layout.UserpicPos = userpicPos;
        layout.CaptionsPos = captionsPos;
        layout.StatePos = statePos;
        const int w = 200;
        const QImage row = PaintRow(c, layout, w, 40);
        // Ink where the parts go, none in the gaps between them.
        auto check = [&](int x, int size, int rightX) {
            // -1 stands for the right end, whose position the caller works out. The check leaves
            // out two columns on each side, so that ink at the very edge of a part is not enough.
            const int left = x >= 0 ? x : rightX;
            QVERIFY2(InkIn(row, left + 2, left + size - 2), qPrintable(QString::number(left)));
        };
        if (userpicX == -1 && stateX == -1) {
            // Both at the right: the userpic (placed first) is outermost.
            check(-1, 32, w - 4 - 32);
            // In a row 200 wide the userpic starts at 200 - 4 - 32 = 164 and the state icon, one
            // gap further in, at 164 - 4 - 16 = 144.
            check(-1, 16, w - 4 - 32 - 4 - 16);
        } else {
            check(userpicX, 32, w - 4 - 32);
            check(stateX, 16, w - 4 - 16);
        }
        // The outer 4 columns on both sides are margin and have to stay empty in every
        // arrangement.
        QVERIFY(!InkIn(row, 0, 4));
        QVERIFY(!InkIn(row, w - 4, w));
    }

    // The state icon's switch hides the icon of friends only: a contact who is not a friend
    // shows its state whatever the switch says.
    void stateIconOfStrangers_data() {
        QTest::addColumn<bool>("isFriend");
        QTest::addColumn<bool>("online");
        QTest::newRow("friend") << true << true;
        QTest::newRow("stranger, offline") << false << false;
        QTest::newRow("stranger, online") << false << true;
    }
    void stateIconOfStrangers() {
        QFETCH(bool, isFriend);
        QFETCH(bool, online);
        TFixture f;
        TUser* c = f.Add(1, QStringLiteral("Иван"), online, 0, 0, isFriend);
        TContactRowLayout layout;
        layout.StateShow = true;
        const QImage withSwitch = PaintRow(c, layout, 200, 40);
        layout.StateShow = false;
        const QImage withoutSwitch = PaintRow(c, layout, 200, 40);
        // Contact, size and everything else in the layout are the same in both images, so they can
        // differ only through the switch. They must differ for a friend and be equal for a
        // stranger.
        QCOMPARE(withoutSwitch == withSwitch, !isFriend);
    }

    void background_data() {
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("isFriend");
        QTest::addColumn<QRgb>("corner");
        QTest::newRow("offline friend") << false << true << qRgb(254, 233, 234);
        QTest::newRow("online friend") << true << true << qRgb(255, 255, 255);
        QTest::newRow("offline stranger") << false << false << qRgb(255, 255, 255);
    }
    void background() {
        QFETCH(bool, online);
        QFETCH(bool, isFriend);
        QFETCH(QRgb, corner);
        TFixture f;
        TUser* c = f.Add(1, QStringLiteral("Иван"), online, 0, 0, isFriend);
        // The pixel checked lies inside the margin of 4, where neither pictures nor text are
        // painted, so it shows the background alone.
        const QImage row = PaintRow(c, TContactRowLayout(), 200, 36);
        QCOMPARE(row.pixel(1, 1), corner);
    }

    void groupRowShowsExpandIcon() {
        TFixture f;
        TBaseGroup* group = f.control->Groups.Find(0);
        const QImage expanded = PaintRow(group, TContactRowLayout(), 200, 18);
        group->SetExpanded(false);
        const QImage collapsed = PaintRow(group, TContactRowLayout(), 200, 18);
        QVERIFY(InkIn(expanded, 4, 20));
        // Compares only the 16 columns of the icon, so a change elsewhere in the row cannot make
        // this pass.
        QVERIFY(expanded.copy(4, 0, 16, 18) != collapsed.copy(4, 0, 16, 18));
        QVERIFY(!InkIn(expanded, 0, 4));
    }

    void clicks() {
        TFixture f;
        TUser* c = f.Add(1, QStringLiteral("Иван"), true);
        f.control->BeginCommunities();
        f.control->AddCommunity(77, QStringLiteral("Клуб"));
        f.control->EndCommunities();
        TUserGroup* club = nullptr;
        // The communities stay owned by the controller. The plain pointer taken here is good only
        // while the fixture keeps them.
        for (const auto& community : f.control->Communities())
            if (community->ID() == 77)
                club = community.get();
        // The community's row has a place to click on only while its group is open.
        f.control->Groups.Find(kGroupCommunities)->SetExpanded(true);
        f.list->RefreshVisibility();
        f.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        QWidget* viewport = f.view.viewport();

        TUser* chatWith = nullptr;
        f.list->OnOpenChat = [&](TUser* contact) { chatWith = contact; };
        // A double click is a press and release followed by the double-click press and release.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, f.RowOf(c).center());
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, f.RowOf(c).center());
        QCOMPARE(chatWith, c);

        QTest::mouseClick(viewport, Qt::LeftButton, {}, f.RowOf(club).center());
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, f.RowOf(club).center());
        // Comparing the whole list also shows that one page was opened, not a second one by the
        // single click before.
        QCOMPARE(catcher.urls, (QList<QUrl>{QUrl(QStringLiteral("http://site.test/club77"))}));

        TBaseGroup* general = f.control->Groups.Find(0);
        QVERIFY(general->Expanded());
        // A single click is enough for a group and closes it; the object's own flag and the view
        // have to agree afterwards.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, f.RowOf(general).center());
        QVERIFY(!general->Expanded());
        QVERIFY(!f.view.isExpanded(f.tree.IndexOf(general->TreeNode())));
        // In spite of its name this also returns a group when that is the selected row.
        QCOMPARE(f.list->GetSelectedUser(), general);

        // A click below the last row clears the selection.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(10, viewport->height() - 2));
        QCOMPARE(f.list->GetSelectedUser(), nullptr);
        QVERIFY(!f.view.currentIndex().isValid());
    }

    void moveToGroupMenu() {
        TFixture f;
        f.control->Groups.Ensure(4, QStringLiteral("Работа"));
        f.control->AttachGroups();
        TUser* c = f.Add(1, QStringLiteral("Иван"), true);
        TUser* stranger = f.Add(2, QStringLiteral("Пётр"), true, 0, 0, false);
        QMenu menu;
        QMenu* submenu = menu.addMenu(QStringLiteral("Переместить в группу"));
        // Left over from an earlier filling; it has to be gone afterwards, as the menu is made
        // anew for each contact.
        submenu->addAction(QStringLiteral("old item"));
        f.list->FillMoveToGroupMenu(submenu, c);
        QStringList captions;
        for (QAction* a : submenu->actions())
            captions << a->text();
        // Only groups that can take a friend are offered. The strangers' group and the communities
        // are left out.
        QCOMPARE(captions, (QStringList{"Общие", "Работа"}));
        QVERIFY(submenu->menuAction()->isVisible());
        // The second action is Работа, so triggering it has to move the contact to group 4.
        submenu->actions().at(1)->trigger();
        QCOMPARE(c->GroupID(), 4);
        f.list->FillMoveToGroupMenu(submenu, stranger);
        // A stranger cannot be moved, so the submenu's own entry in the parent menu is hidden, not
        // just its items.
        QVERIFY(!submenu->menuAction()->isVisible());
    }

    void hoverCard_data() {
        QTest::addColumn<bool>("scrollBar");
        QTest::addColumn<int>("windowLeft");
        QTest::addColumn<bool>("cardOnTheRight");
        QTest::newRow("left half, no scroll bar") << false << 0 << true;
        QTest::newRow("left half, beside the scroll bar") << true << 0 << true;
        // The window covers x from 450 to 749. The card has to end at 449, right beside it, as
        // long as this counts as the right half of the screen.
        QTest::newRow("right half: left of the list") << true << 450 << false;
    }
    // A named contact's row shows the card beside the whole list (its scroll bar included), at
    // the row's top; other rows hide it.
    void hoverCard() {
        QFETCH(bool, scrollBar);
        QFETCH(int, windowLeft);
        QFETCH(bool, cardOnTheRight);
        TFixture f;
        TFakeCard card;
        f.list->Card = &card;
        TUser* named = f.Add(1, QStringLiteral("Иван"), true);
        TUser* unnamed = f.Add(2, QStringLiteral("Пётр"), true);
        // Without a name there is nothing to show a card for, although the row itself is listed
        // like any other.
        unnamed->SetNamed(false);
        f.view.setVerticalScrollBarPolicy(scrollBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        f.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        f.view.move(windowLeft, 0);
        // The window system may carry out a move later, so the test waits for it before taking any
        // screen positions.
        QTRY_COMPARE(f.view.frameGeometry().left(), windowLeft);
        f.tree.SetHotNode(named->TreeNode());
        QCOMPARE(card.shownFor, named);
        // The size of the view includes its scroll bar, which that of the viewport would leave
        // out. A card placed by the viewport would cover the bar.
        const QRect list(f.view.mapToGlobal(QPoint(0, 0)), f.view.size());
        const QRect shown(card.at, QSize(card.CardWidth(), 50));
        QVERIFY(!shown.intersects(list));
        // QRect::right() is the last column inside, so touching without overlap means a difference
        // of 1: a list from 0 to 299 has the card start at 300.
        QCOMPARE(cardOnTheRight ? shown.left() : shown.right(), cardOnTheRight ? list.right() + 1 : list.left() - 1);
        if (scrollBar) {
            const QWidget* bar = f.view.verticalScrollBar();
            QVERIFY(bar->isVisible());
            QVERIFY(!shown.intersects(QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size())));
        }
        QCOMPARE(card.at.y(), f.view.viewport()->mapToGlobal(f.RowOf(named).topLeft()).y());
        f.tree.SetHotNode(unnamed->TreeNode());
        QCOMPARE(card.shownFor, nullptr);
        f.tree.SetHotNode(f.control->Groups.Find(0)->TreeNode());
        QCOMPARE(card.shownFor, nullptr);
        // The card was already hidden when the pointer came to the group row, so shownFor cannot
        // tell whether that row asked for it too. The count can.
        QVERIFY(card.hides >= 2);
    }

    // After a contact's name a screen reader hears what the row stands for: online or not,
    // the status text, unread messages. Group and community rows say it all in their text.
    void rowDescriptions_data() {
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("unread");
        QTest::addColumn<QString>("description");
        QTest::newRow("online") << true << QString() << false << QStringLiteral("В сети");
        QTest::newRow("offline") << false << QString() << false << QStringLiteral("Не в сети");
        // The parts come in a fixed order, presence, status, unread count, joined by a comma and a
        // space; missing parts leave no comma behind.
        QTest::newRow("online with a status") << true << QStringLiteral("На работе до шести") << false
                                              << QStringLiteral("В сети, На работе до шести");
        QTest::newRow("offline with unread messages")
            << false << QString() << true << QStringLiteral("Не в сети, непрочитанные сообщения: 1");
        // The status has a space at both ends, which must not be read out.
        QTest::newRow("everything") << true << QStringLiteral(" В отпуске ") << true
                                    << QStringLiteral("В сети, В отпуске, непрочитанные сообщения: 1");
    }
    void rowDescriptions() {
        QFETCH(bool, online);
        QFETCH(QString, status);
        QFETCH(bool, unread);
        QFETCH(QString, description);
        options->ShowOffline->SetValue(false); // offline friends shown too
        TFixture f;
        TUser* c = f.Add(1, QStringLiteral("Анна Смирнова"), online);
        // An empty status text means that the contact has none, so nothing is added for it.
        if (!status.isEmpty())
            QVERIFY(f.control->AddStatusIfNew(1, status, CurrentTimeStamp() - 60));
        if (unread) {
            auto message = std::make_unique<TMessage>(CurrentTimeStamp() - 30, QStringLiteral("Привет!"), 1);
            message->SetUnread(true);
            QVERIFY(f.control->AddMessageTo(std::move(message), c));
        }
        f.view.show();
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&f.view);
        QVERIFY(list && list->tableInterface());
        const QModelIndex index = f.tree.IndexOf(c->TreeNode());
        // The accessible table counts rows as displayed, with group rows among them, so the row's
        // number has to be looked up first.
        QAccessibleInterface* row = list->tableInterface()->cellAt(RowNumberShown(f, index), 0);
        QVERIFY(row);
        QCOMPARE(row->text(QAccessible::Name), QStringLiteral("Анна Смирнова"));
        QCOMPARE(row->text(QAccessible::Description), description);
        QAccessibleInterface* group = list->tableInterface()->cellAt(
            RowNumberShown(f, f.tree.IndexOf(f.control->Groups.Find(0)->TreeNode())), 0);
        QVERIFY(group);
        // The group's text carries online and total counts, 1/1 or 0/1 here, and so it needs no
        // description.
        QCOMPARE(group->text(QAccessible::Name), QStringLiteral("Общие - %1/1").arg(online ? 1 : 0));
        QCOMPARE(group->text(QAccessible::Description), QString());
    }

    // Enter on the focused row does what a double click does; a group opens and closes.
    void enterOnARow() {
        TFixture f;
        TUser* c = f.Add(1, QStringLiteral("Иван"), true);
        TBaseGroup* general = f.control->Groups.Find(0);
        f.list->RefreshVisibility();
        f.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        TUser* chatWith = nullptr;
        f.list->OnOpenChat = [&](TUser* contact) { chatWith = contact; };
        f.view.setFocus();
        f.view.setCurrentIndex(f.tree.IndexOf(c->TreeNode()));
        QTest::keyClick(&f.view, Qt::Key_Return);
        QCOMPARE(chatWith, c);
        // Cleared so that the second key has to open the chat by itself. Key_Return is the main
        // key and Key_Enter the one on the number pad.
        chatWith = nullptr;
        QTest::keyClick(&f.view, Qt::Key_Enter);
        QCOMPARE(chatWith, c);

        chatWith = nullptr;
        f.view.setCurrentIndex(f.tree.IndexOf(general->TreeNode()));
        QVERIFY(general->Expanded());
        // The first press closes the open group and the second opens it again.
        QTest::keyClick(&f.view, Qt::Key_Return);
        QVERIFY(!general->Expanded());
        QTest::keyClick(&f.view, Qt::Key_Return);
        QVERIFY(general->Expanded());
        // Pressing Enter on a group must not open a chat.
        QCOMPARE(chatWith, nullptr);
    }

    // From the filter box: Down focuses the first row shown, Enter opens the first match,
    // one in a closed group too when none is in sight.
    void firstRowAndFirstMatch_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("closeGeneral");
        QTest::addColumn<QString>("firstRow");
        QTest::addColumn<QString>("opened");
        // The first row is the group, but opening goes to the first contact, Анна by name.
        QTest::newRow("no filter") << QString() << false << QStringLiteral("Общие") << QStringLiteral("Анна");
        QTest::newRow("one match") << QStringLiteral("рис") << false << QStringLiteral("Общие")
                                   << QStringLiteral("Борис");
        // The group row is all that can be seen of the match, and Анна is opened although her row
        // is out of sight.
        QTest::newRow("match in a closed group")
            << QStringLiteral("анн") << true << QStringLiteral("Общие") << QStringLiteral("Анна");
        // Empty strings stand for "nothing": both calls are then expected to return false, with no
        // chat opened.
        QTest::newRow("no match") << QStringLiteral("щщщ") << false << QString() << QString();
    }
    void firstRowAndFirstMatch() {
        QFETCH(QString, filter);
        QFETCH(bool, closeGeneral);
        QFETCH(QString, firstRow);
        QFETCH(QString, opened);
        // Sorted by name, Анна is certain to come before Борис, which the expected first contact
        // depends on.
        options->ListSort->SetValue(1); // by name
        TFixture f;
        f.Add(1, QStringLiteral("Анна"), true);
        f.Add(2, QStringLiteral("Борис"), true);
        f.control->Groups.Find(0)->SetExpanded(!closeGeneral);
        f.list->SetFilterText(filter);
        f.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        QString chatWith;
        f.list->OnOpenChat = [&](TUser* contact) { chatWith = contact->FullName; };
        QCOMPARE(f.list->FocusFirstRow(), !firstRow.isEmpty());
        if (!firstRow.isEmpty()) {
            QVERIFY(f.view.hasFocus());
            // A group's text continues with its counts, as in "Общие - 2/2", so only the first
            // word is compared.
            QCOMPARE(f.tree.data(f.view.currentIndex(), Qt::DisplayRole).toString().section(u' ', 0, 0),
                     firstRow);
            // The row has to be selected as well as current, so that it is visibly marked after
            // the jump from the filter box.
            QVERIFY(f.view.selectionModel()->isSelected(f.view.currentIndex()));
        }
        QCOMPARE(f.list->OpenFirstContact(), !opened.isEmpty());
        QCOMPARE(chatWith, opened);
    }

    // A contact with unread messages shows their count in a badge at the row's right edge, in
    // each of the list's styles, wider as the count grows; none without them.
    void unreadBadge_data() {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("unread");
        QTest::addColumn<QString>("text");
        // Four styles with five counts make 20 data rows. 99 and 100 stand on either side of the
        // limit where the text turns into "99+".
        for (int style = 1; style <= 4; ++style)
            for (const auto& [unread, text] :
                 QList<QPair<int, const char*>>{{0, ""}, {1, "1"}, {12, "12"}, {99, "99"}, {100, "99+"}})
                QTest::addRow("style %d, %d unread", style, unread)
                    << style << unread << QString::fromUtf8(text);
    }
    void unreadBadge() {
        QFETCH(int, style);
        QFETCH(int, unread);
        QFETCH(QString, text);
        // The four styles of the list: userpic, state icon and status line in their places.
        struct TStyle {
            bool showStatus, stateShow, userpicShow;
            int userpicPos, captionsPos, statePos;
        };
        // Only the first style has the userpic at the left and no state icon. The others put the
        // state icon at the left, and the last two have no userpic.
        const TStyle styles[4] = {{true, false, true, 0, 1, 2},
                                  {true, true, true, 2, 1, 0},
                                  {true, true, false, 2, 1, 0},
                                  {false, true, false, 2, 1, 0}};
        const TStyle& s = styles[style - 1];
        TContactRowLayout layout;
        layout.ShowStatus = s.showStatus;
        layout.StateShow = s.stateShow;
        layout.UserpicShow = s.userpicShow;
        layout.UserpicPos = s.userpicPos;
        layout.CaptionsPos = s.captionsPos;
        layout.StatePos = s.statePos;
        TFixture f;
        TUser* c = f.Add(1, QStringLiteral("Иван Петров"), true);
        f.Write(c, unread);
        QCOMPARE(c->UnreadCount(), unread);
        QCOMPARE(UnreadBadgeText(c->UnreadCount()), text);
        // With a width of 260 the badge's last blue column has to lie between 253 and 255, just
        // inside the margin of 4.
        const int w = 260;
        const QImage row = PaintRow(c, layout, w, ContactRowHeight(layout));
        const auto [first, last] = BadgeColumns(row);
        if (unread == 0) {
            QCOMPARE(first, -1);
            return;
        }
        // Outermost at the right, inside the margin.
        QVERIFY2(last >= w - 4 - 3 && last < w - 4, qPrintable(QString::number(last)));
        // The count's digits are drawn inside it in white: across its middle rows the blue is
        // broken by white.
        int top = -1, bottom = -1;
        // Walks down the badge's middle column and notes its first and last blue pixel. A digit in
        // between only interrupts the blue and does not end the search.
        for (int y = 0; y < row.height(); ++y)
            if (row.pixel((first + last) / 2, y) == qRgb(42, 110, 187) ||
                qBlue(row.pixel((first + last) / 2, y)) > 250) {
                if (top < 0 && row.pixel((first + last) / 2, y) == qRgb(42, 110, 187))
                    top = y;
                if (row.pixel((first + last) / 2, y) == qRgb(42, 110, 187))
                    bottom = y;
            }
        QVERIFY(top >= 0 && bottom > top);
        bool white = false;
        // Looks at the five middle rows, leaving out two columns at each end, where the row's
        // white could show beside a rounded edge. The blue has red 42 and green 110, far below the
        // limit of 230.
        for (int y = (top + bottom) / 2 - 2; y <= (top + bottom) / 2 + 2 && !white; ++y)
            for (int x = first + 2; x <= last - 2 && !white; ++x)
                white = qRed(row.pixel(x, y)) > 230 && qGreen(row.pixel(x, y)) > 230;
        QVERIFY(white);
        // A longer count makes the badge wider.
        if (text.size() > 1) {
            // Same name, presence and layout, so only the count differs. Both badges end at the
            // same right edge, so the narrower one starts further to the right.
            TUser* other = f.Add(2, QStringLiteral("Иван Петров"), true);
            f.Write(other, 1);
            QVERIFY(BadgeColumns(PaintRow(other, layout, w, ContactRowHeight(layout))).first > first);
        }
    }

    // A muted contact's row shows the sound-off mark at its right edge, inside the unread badge,
    // which turns grey.
    void mutedRow_data() {
        QTest::addColumn<bool>("muted");
        QTest::addColumn<int>("unread");
        QTest::newRow("plain") << false << 0;
        QTest::newRow("muted") << true << 0;
        QTest::newRow("unread") << false << 4;
        QTest::newRow("muted, unread") << true << 4;
    }
    void mutedRow() {
        QFETCH(bool, muted);
        QFETCH(int, unread);
        TFixture f;
        TUser* c = f.Add(1, QStringLiteral("Иван Петров"), true);
        f.Write(c, unread);
        // Muting comes after the messages and must not clear them: the badge has to stay and only
        // change its colour.
        c->SetMuted(muted);
        TContactRowLayout layout;
        // Without state icon and status line, and with the userpic at the left, only the badge and
        // the mark can paint at the right end.
        layout.StateShow = false;
        layout.ShowStatus = false;
        layout.UserpicPos = 0; // userpic left, nothing at the right but the marks
        const int w = 260;
        const QImage row = PaintRow(c, layout, w, 40);
        // Counts pixels of exactly this colour; a solid badge has plenty of them even if its edges
        // are blended.
        auto count = [&](QRgb colour) {
            int n = 0;
            for (int x = 0; x < w; ++x)
                for (int y = 0; y < row.height(); ++y)
                    n += row.pixel(x, y) == colour;
            return n;
        };
        QCOMPARE(count(qRgb(42, 110, 187)) > 0, unread > 0 && !muted);
        QCOMPARE(count(qRgb(150, 150, 150)) > 0, unread > 0 && muted);
        // The mark is 16 pixels wide, after the badge (and its gap) from the right margin.
        int badge = 0;
        // Walks along the middle row from the right margin to the left and overwrites the value at
        // each coloured pixel, so the leftmost one remains and gives the badge's width. Digits in
        // between do not matter. Without unread messages the loop does not run and the width stays
        // 0.
        for (int x = w - 5; x >= 0 && unread > 0; --x) {
            const QRgb p = row.pixel(x, row.height() / 2);
            if (p == qRgb(42, 110, 187) || p == qRgb(150, 150, 150))
                badge = w - 4 - x;
        }
        // With a badge 16 wide the mark ends at 260 - 4 - 20 = 236, without one at 256. The next
        // line checks the inner 12 of its 16 columns, which have to be empty when the contact is
        // not muted.
        const int markRight = w - 4 - (badge > 0 ? badge + 4 : 0);
        QCOMPARE(InkIn(row, markRight - 14, markRight - 2), muted);
        // Built in the order in which the row has to read it out: presence, unread count, then the
        // muted state.
        QStringList description{QStringLiteral("В сети")};
        if (unread)
            description << QStringLiteral("непрочитанные сообщения: %1").arg(unread);
        if (muted)
            description << QStringLiteral("без звука");
        QCOMPARE(f.tree.data(f.tree.IndexOf(c->TreeNode()), Qt::AccessibleDescriptionRole).toString(),
                 description.join(QStringLiteral(", ")));
    }

    void rowsReadOut() {
        TFixture f;
        TUser* c = f.Add(1, QStringLiteral("Иван Петров"), true);
        const QModelIndex row = f.tree.IndexOf(c->TreeNode());
        const QModelIndex group = f.tree.IndexOf(f.control->Groups.Find(0)->TreeNode());
        QCOMPARE(f.tree.data(row, Qt::AccessibleTextRole).toString(), QStringLiteral("Иван Петров"));
        QCOMPARE(f.tree.data(row, Qt::AccessibleDescriptionRole).toString(), QStringLiteral("В сети"));
        QCOMPARE(f.tree.data(group, Qt::DisplayRole).toString(), QStringLiteral("Общие - 1/1"));
        // Unread messages are told besides the name; the group's caption keeps its counts.
        f.Write(c, 3);
        QCOMPARE(f.tree.data(row, Qt::AccessibleTextRole).toString(), QStringLiteral("Иван Петров"));
        QCOMPARE(f.tree.data(row, Qt::AccessibleDescriptionRole).toString(),
                 QStringLiteral("В сети, непрочитанные сообщения: 3"));
        // The numbers in the group's caption count contacts, online and in all, so three unread
        // messages leave 1/1 as it is.
        QCOMPARE(f.tree.data(group, Qt::DisplayRole).toString(), QStringLiteral("Общие - 1/1"));
        QCOMPARE(f.tree.data(group, Qt::AccessibleDescriptionRole).toString(), QString());
        // Reading one of the three messages has to lower the number at once, with no refresh of
        // the list.
        f.control->SetMessageUnread(c->Unread.At(0), false);
        QCOMPARE(f.tree.data(row, Qt::AccessibleDescriptionRole).toString(),
                 QStringLiteral("В сети, непрочитанные сообщения: 2"));
    }
};

// The views, menus and fonts used here need a full QApplication, which this macro creates when Qt
// Widgets is in use.
QTEST_MAIN(TestContactList)
#include "tst_contactlist.moc"
