// Direction isolates around outside text: the text between its marks, balanced so that the
// closing mark closes the isolate, and the marks removed again for screen readers.
#include "core/uDirectionIsolate.h"

#include <QtTest>

// The rows use visible letters in place of the invisible marks, and isolated() turns both input
// and expectation into real marks before comparing.
class TestDirectionIsolate : public QObject {
    Q_OBJECT
private slots:
    void isolated_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("isolated"); // "<" for U+2068, ">" for U+2069, "[" for U+2067
        QTest::newRow("plain") << QStringLiteral("Анна") << QStringLiteral("<Анна>");
        QTest::newRow("empty stays empty") << QString() << QString();
        // The override character is kept; the isolate around it confines its effect to this text.
        QTest::newRow("override inside")
            << QStringLiteral("\u202Egnp.exe") << QStringLiteral("<\u202Egnp.exe>");
        // One isolate is left open inside, so two closing marks follow: the first for it, the
        // second for the outer one.
        QTest::newRow("an open isolate is closed first")
            << QStringLiteral("[имя") << QStringLiteral("<[имя>>");
        // If kept, this mark would close the outer isolate early and leave the override outside
        // it.
        QTest::newRow("a stray closing mark is left out")
            << QStringLiteral("имя>\u202E") << QStringLiteral("<имя\u202E>");
        QTest::newRow("balanced isolates stay") << QStringLiteral("a[b>c") << QStringLiteral("<a[b>c>");
        QTest::newRow("closing before opening") << QStringLiteral(">[") << QStringLiteral("<[>>");
    }
    void isolated() {
        QFETCH(QString, text);
        QFETCH(QString, isolated);
        const auto marks = [](QString s) {
            return s.replace(u'<', QChar(0x2068)).replace(u'>', QChar(0x2069)).replace(u'[', QChar(0x2067));
        };
        QCOMPARE(Isolated(marks(text)), marks(isolated));
        // Isolated() may add or drop nothing but isolate marks, so with those removed both sides
        // must be the same text.
        QCOMPARE(WithoutIsolates(Isolated(marks(text))), WithoutIsolates(marks(text)));
    }

    void withoutIsolates() {
        // U+2066 to U+2069 are removed, while the override U+202E is no isolate mark and stays.
        QCOMPARE(WithoutIsolates(QStringLiteral("\u2066a\u2067b\u2068c\u2069d\u202E")),
                 QStringLiteral("abcd\u202E"));
    }
};

QTEST_GUILESS_MAIN(TestDirectionIsolate)
#include "tst_direction_isolate.moc"
