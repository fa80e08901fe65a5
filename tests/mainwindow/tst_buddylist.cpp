// The contact list's painting of the tree's rows: contacts, groups and communities are painted
// here; any other node object is left to paint itself.
#include "core/uGroupCore.h"
#include "core/uUserCore.h"
#include "mainwindow/uBuddyList.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

namespace {
struct TOtherObject : TTreeNodeObject {
    void NodeDeleted() override {}
};

// Paints the object into an empty row; whether anything was drawn.
bool PaintedSomething(TTreeNodeObject* object, bool* claimed) {
    QImage row(200, 18, QImage::Format_ARGB32);
    row.fill(Qt::white);
    QPainter painter(&row);
    *claimed = PaintContactTreeRow(&painter, row.rect(), object);
    painter.end();
    for (int y = 0; y < row.height(); ++y)
        for (int x = 0; x < row.width(); ++x)
            if (row.pixel(x, y) != qRgb(255, 255, 255))
                return true;
    return false;
}
} // namespace

class TestBuddyList : public QObject {
    Q_OBJECT
private slots:
    void paintsTheModelsNodeKinds() {
        TUser contact(5);
        contact.FullName = QStringLiteral("Иван Петров");
        TBaseGroupsList groups;
        groups.EnsureBuiltIn();
        TUserGroup community(7, QStringLiteral("Клуб"));
        TOtherObject other;
        const QList<QPair<TTreeNodeObject*, bool>> cases = {
            {&contact, true}, {groups.Find(kGroupGeneral), true}, {&community, true}, {&other, false}};
        for (const auto& [object, ours] : cases) {
            bool claimed = false;
            QCOMPARE(PaintedSomething(object, &claimed), ours);
            QCOMPARE(claimed, ours);
        }
    }
};

QTEST_MAIN(TestBuddyList)
#include "tst_buddylist.moc"
