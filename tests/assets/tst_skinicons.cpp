/*
 * Pins the skin icon table to literal expectations, without opening a picture. One slot fixes the
 * complete order of names; the others check named indices, repeated names, off/on neighbours and
 * the answers outside the table. The slots share no state, apart from the rows that
 * namedIndices_data() feeds to namedIndices(). Inserting, removing or moving an icon means
 * updating the expected list together with the index numbers and counts written out below.
 */
#include "images/uSkinIcons.h"

#include <QSet>
#include <QtTest>

class TestSkinIcons : public QObject {
    Q_OBJECT
private slots:
    void wholeTableInOrder() {
        // The load order every caller relies on; one typo would shift every later icon.
        const QStringList expected = QStringLiteral("nil offline online options search eraser eraser_hot "
                                                    "onlyonline_off onlyonline_on close close_hot "
                                                    "sound_off sound_on message_blue message eraser copy "
                                                    "paste smiley unknown href user video music "
                                                    "photo history cut news_history options return "
                                                    "message_green collapsed expanded group_off group_on "
                                                    "group_add group_del group_rename group group_open "
                                                    "group_change message_green_done message_blue_done "
                                                    "message_blue_unknown message_both message_both_fade on")
                                         .split(' ');
        QCOMPARE(SkinIconCount, 47);
        // The sizes must agree before the loop, or expected[i] could run past the end of the list.
        // This also catches a missing blank between two pieces of the literal, which would merge
        // two names into one.
        QCOMPARE(expected.size(), SkinIconCount);
        for (int i = 0; i < SkinIconCount; ++i)
            QCOMPARE(SkinIconName(i), expected[i]);
    }

    void namedIndices_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        // The cast keeps the value's type equal to the column's int; QtTest rejects a row value of
        // another type at run time.
        QTest::newRow("nil") << int(siNil) << "nil";
        QTest::newRow("offline") << int(siOffline) << "offline";
        QTest::newRow("online") << int(siOnline) << "online";
        QTest::newRow("eraser 5") << int(siEraser) << "eraser";
        QTest::newRow("eraser 15") << int(siEraser2) << "eraser";
        QTest::newRow("options 3") << int(siOptions) << "options";
        QTest::newRow("options 28") << int(siOptions2) << "options";
        QTest::newRow("message_blue") << int(siMessageBlue) << "message_blue";
        QTest::newRow("unknown") << int(siUnknown) << "unknown";
        QTest::newRow("message_green") << int(siMessageGreen) << "message_green";
        QTest::newRow("group_change") << int(siGroupChange) << "group_change";
        QTest::newRow("message_blue_unknown") << int(siMessageBlueUnknown) << "message_blue_unknown";
        QTest::newRow("on") << int(siOn) << "on";
    }
    void namedIndices() {
        QFETCH(int, index);
        QFETCH(QString, name);
        QCOMPARE(SkinIconName(index), name);
        // Repeated names share one file: indices 5 and 15 both lead to "Images/Icons/eraser.png".
        QCOMPARE(SkinIconRelativePath(index), "Images/Icons/" + name + ".png");
    }

    void onlyEraserAndOptionsRepeat() {
        QMap<QString, QList<int>> uses;
        for (int i = 0; i < SkinIconCount; ++i)
            uses[SkinIconName(i)].append(i);
        // 47 entries with two names used twice leave 45 distinct ones. The index lists below are
        // in ascending order because the loop appends them that way.
        QCOMPARE(uses.size(), 45);
        QCOMPARE(uses.value("eraser"), (QList<int>{5, 15}));
        QCOMPARE(uses.value("options"), (QList<int>{3, 28}));
        for (auto it = uses.cbegin(); it != uses.cend(); ++it)
            if (it.key() != "eraser" && it.key() != "options")
                QVERIFY2(it.value().size() == 1, qPrintable(it.key()));

        const QStringList files = SkinIconFileNames();
        QCOMPARE(files.size(), 45);
        // 45 entries in the list and 45 in the set together prove that no file name is listed
        // twice.
        QCOMPARE(QSet<QString>(files.cbegin(), files.cend()).size(), 45);
        QCOMPARE(files.first(), QStringLiteral("nil"));
        QCOMPARE(files.last(), QStringLiteral("on"));
    }

    // With true the entry right after the base is expected, with false the base itself: "offline"
    // is at 1, so true leads to 2, "online".
    void togglePairs() {
        // Two-state buttons and tree rows compute base + state; the pairs must be adjacent.
        QCOMPARE(SkinIconName(SkinIconToggle(siOnlyOnlineOff, true)), QStringLiteral("onlyonline_on"));
        QCOMPARE(SkinIconName(SkinIconToggle(siSoundOff, true)), QStringLiteral("sound_on"));
        QCOMPARE(SkinIconName(SkinIconToggle(siGroupOff, false)), QStringLiteral("group_off"));
        QCOMPARE(SkinIconName(SkinIconToggle(siCollapsed, true)), QStringLiteral("expanded"));
        QCOMPARE(SkinIconName(SkinIconToggle(siOffline, true)), QStringLiteral("online"));
    }

    // Valid indices run from 0 to 46. Outside them the path must be empty too, not a folder and
    // extension around an empty name.
    void outsideTheTable() {
        QVERIFY(SkinIconName(-1).isEmpty());
        QVERIFY(SkinIconName(SkinIconCount).isEmpty());
        QVERIFY(SkinIconRelativePath(47).isEmpty());
    }
};

// No application object is created here, so the table functions have to work without one.
QTEST_APPLESS_MAIN(TestSkinIcons)
#include "tst_skinicons.moc"
