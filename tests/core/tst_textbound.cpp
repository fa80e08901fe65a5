// Texts from outside kept to a bound: cut with "…", never inside a surrogate pair.
#include "core/uTextBound.h"

#include <QtTest>

class TestTextBound : public QObject {
    Q_OBJECT
private slots:
    void cut_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bound");
        QTest::addColumn<QString>("shown");
        QTest::newRow("shorter") << QStringLiteral("Иван") << 5 << QStringLiteral("Иван");
        QTest::newRow("exactly the bound") << QStringLiteral("Иван") << 4 << QStringLiteral("Иван");
        // The ellipsis counts toward the bound, so five units hold four letters and the mark.
        QTest::newRow("one longer") << QStringLiteral("Иванов") << 5 << QStringLiteral("Иван…");
        QTest::newRow("empty") << QString() << 3 << QString();
        QTest::newRow("bound of one") << QStringLiteral("abc") << 1 << QStringLiteral("…");
        QTest::newRow("no room") << QStringLiteral("abc") << 0 << QString();
        // "a" + U+1F600 (a pair) + "b": cutting after the high half would leave it alone.
        QTest::newRow("pair kept whole") << QStringLiteral("a\U0001F600bc") << 3 << QStringLiteral("a…");
        // Lengths are UTF-16 units, so this text has five. Bound 4 leaves three before the
        // ellipsis: "a" and the whole pair. Bound 3 in the row above leaves two, which would end
        // on the high half, so just "a" stays.
        QTest::newRow("pair before the cut")
            << QStringLiteral("a\U0001F600bc") << 4 << QStringLiteral("a\U0001F600…");
    }
    void cut() {
        QFETCH(QString, text);
        QFETCH(int, bound);
        QFETCH(QString, shown);
        QCOMPARE(CutText(text, bound), shown);
        // At most, not exactly: the pair cut at 3 gives two units.
        QVERIFY(CutText(text, bound).size() <= qMax(0, bound));
    }

    void longNameCut() {
        const QString name(100000, QChar(0x414));
        const QString shown = CutText(name, NameBound);
        QCOMPARE(shown.size(), NameBound);
        QVERIFY(shown.endsWith(QChar(0x2026)));
        // chopped(1) takes the ellipsis off, and the rest must be an untouched start of the name.
        QVERIFY(name.startsWith(shown.chopped(1)));
    }
};

QTEST_MAIN(TestTextBound)
#include "tst_textbound.moc"
