/*
 * Checks the text helpers for URL coding, MD5, HTML entities, message cleaning, regular
 * expressions and UTF-8 decoding against fixed inputs and expected results. Qt Test calls a slot
 * ending in _data first, then runs the slot of the same name once per row, where QFETCH reads the
 * columns by name. The class has no fields, so the tests share no state and can run in any order.
 */
#include "service/uTextUtils.h"

#include <QtTest>

class TstTextHelpers : public QObject {
    Q_OBJECT
private slots:
    void urlEncode_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("space and ampersand") << QByteArray("a b&c") << QByteArray("a+b%26c");
        QTest::newRow("tilde") << QByteArray("~") << QByteArray("%7e");
        QTest::newRow("kept punctuation") << QByteArray("!$'()*-.@_Az09") << QByteArray("!$'()*-.@_Az09");
        // Hex digits come out in lower case and the comparison is exact, so %2F in place of %2f
        // would fail.
        QTest::newRow("reserved") << QByteArray("/=&%+") << QByteArray("%2f%3d%26%25%2b");
        QTest::newRow("utf8 e acute") << QString::fromUtf8("é").toUtf8() << QByteArray("%c3%a9");
        // The length is given because the literal holds a NUL, at which a plain C string would
        // end.
        QTest::newRow("nul and high") << QByteArray("\0\xff", 2) << QByteArray("%00%ff");
    }
    void urlEncode() {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        QCOMPARE(UrlEncode(input), expected);
        // Decoding must undo encoding for the same rows: "a b&c" becomes "a+b%26c" and then "a
        // b&c" again.
        QByteArray back;
        QVERIFY(UrlDecode(UrlEncode(input), back));
        QCOMPARE(back, input);
    }

    void urlDecode_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QString>("error");
        QTest::newRow("plus") << QByteArray("a+b") << true << QByteArray("a b") << QString();
        QTest::newRow("double percent") << QByteArray("100%%") << true << QByteArray("100%") << QString();
        QTest::newRow("hex both cases") << QByteArray("%4A%4b") << true << QByteArray("JK") << QString();
        QTest::newRow("short") << QByteArray("%4") << false << QByteArray()
                               << "Error decoding URL style (%XX) encoded string at position 1";
        // Positions in the error texts count from 1 and point at the percent sign: here it has
        // index 3, so position 4.
        QTest::newRow("short later") << QByteArray("abc%") << false << QByteArray()
                                     << "Error decoding URL style (%XX) encoded string at position 4";
        QTest::newRow("not hex") << QByteArray("x%zz") << false << QByteArray()
                                 << "Invalid URL encoded character (%zz) at position 2";
        // The bad sequence must appear in the message unchanged. If the text were built with
        // chained QString::arg calls, the inserted %1 would itself be taken for a placeholder and
        // replaced by the position.
        QTest::newRow("not hex, like a placeholder") << QByteArray("x%1z") << false << QByteArray()
                                                     << "Invalid URL encoded character (%1z) at position 2";
    }
    void urlDecode() {
        QFETCH(QByteArray, input);
        QFETCH(bool, ok);
        QFETCH(QByteArray, expected);
        QFETCH(QString, error);
        QByteArray out;
        QString text;
        QCOMPARE(UrlDecode(input, out, &text), ok);
        // The output is compared only on success and the error text only on failure; what the
        // other one holds is left open.
        if (ok)
            QCOMPARE(out, expected);
        else
            QCOMPARE(text, error);
    }

    void md5() {
        QCOMPARE(Md5Text(QByteArray()), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
        QCOMPARE(Md5Text("abc"), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    }

    void entities_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("amp") << "Tom &amp; Jerry"
                             << "Tom & Jerry";
        QTest::newRow("space before semicolon") << "a & b; c"
                                                << "a & b; c";
        QTest::newRow("decimal Ya") << "&#1071;" << QString(QChar(0x042F));
        QTest::newRow("hex Ya") << "&#x42F;&#X42f;" << QString(QChar(0x042F)) + QChar(0x042F);
        // Entity names are case-sensitive, and an unknown one stays in the text as it came.
        QTest::newRow("upper AMP unknown") << "&AMP;"
                                           << "&AMP;";
        QTest::newRow("unknown name") << "&bogus; x"
                                      << "&bogus; x";
        QTest::newRow("empty name") << "a&;b"
                                    << "a&;b";
        QTest::newRow("hash without digits") << "&#;&#x;&#ab;"
                                             << "&#;&#x;&#ab;";
        // This row and the next two end before an entity is complete, so the search for its end
        // must stop at the end of the text.
        QTest::newRow("too short") << "x&"
                                   << "x&";
        QTest::newRow("one after") << "x&a"
                                   << "x&a";
        QTest::newRow("no semicolon") << "x&ab"
                                      << "x&ab";
        QTest::newRow("nbsp is space") << "a&nbsp;b"
                                       << "a b";
        QTest::newRow("latin1 ends") << "&iexcl;&yuml;&szlig;"
                                     << QString(QChar(161)) + QChar(255) + QChar(223);
        QTest::newRow("quotes lt gt") << "&quot;&lt;&gt;"
                                      << "\"<>";
        // 128512 is 0x1F600, above 0xFFFF, so the result takes two QChars, a surrogate pair.
        QTest::newRow("astral") << "&#128512;" << QString::fromUtf8("\xF0\x9F\x98\x80");
        // 55296 is 0xD800, half of a surrogate pair and no character by itself, so the reference
        // stays as text.
        QTest::newRow("surrogate refused") << "&#55296;"
                                           << "&#55296;";
        QTest::newRow("many ampersands") << "&&&&&amp;"
                                         << "&&&&&";
        // Decoded text is not scanned again: "&amp;amp;" gives "&amp;", not "&".
        QTest::newRow("continues after") << "&lt;b&gt;&amp;amp;"
                                         << "<b>&amp;";
    }
    void entities() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(DecodeEntities(input), expected);
    }

    void cleanMessage() {
        QCOMPARE(CleanMessageText("one<BR>two<br>&quot;x&quot;"), QStringLiteral("one\ntwo\n\"x\""));
    }

    void matching() {
        // Case-insensitive, and "." crosses line ends.
        QCOMPARE(FirstGroup("A\nVAR x = 'y';", "var (.*?) = '?(.*?)'?;", "none"), QStringLiteral("x"));
        QCOMPARE(FirstGroup("abc", "(z)", "none"), QStringLiteral("none"));
        QString group = "untouched";
        QVERIFY(!TryFirstGroup("abc", "(z)", group));
        QVERIFY(TryFirstGroup("key=Value", "KEY=(\\w*)", group));
        QCOMPARE(group, QStringLiteral("Value"));

        // The quotes are optional in the pattern and lie outside the group, so 1 and '2' both give
        // the bare value.
        TMatcher m("var a = 1; var b = '2';", "var (.*?) = '?(.*?)'?;");
        QStringList seen;
        while (m.NextMatch())
            seen << m.Group(1) + "=" + m.Group(2);
        QCOMPARE(seen, QStringList({"a=1", "b=2"}));

        // Empty matches advance by one character instead of looping.
        TMatcher empty("ab", "x*");
        int count = 0;
        // The limit of 10 ends the loop if the matcher ever stops advancing, so the test fails
        // instead of hanging.
        while (empty.NextMatch() && count < 10)
            ++count;
        // One empty match before "a", one before "b" and one at the end of the text.
        QCOMPARE(count, 3);
        QVERIFY(!MakeMatcher("abc", "q").NextMatch());
        // "$" sees CR LF as a line end as well.
        QCOMPARE(FirstGroup("a=1\r\n", "a=(\\d)$", "-"), QStringLiteral("1"));
    }

    void utf8FromBytes() {
        QCOMPARE(Utf8TextFromBytes(QString::fromUtf8("Привет").toUtf8()), QString::fromUtf8("Привет"));
        QCOMPARE(Utf8TextFromBytes(QByteArray("\xd0\x98", 2)), QString(QChar(0x0418)));
        // One invalid byte empties the whole result; the valid "ab" before it is not kept.
        QVERIFY(Utf8TextFromBytes(QByteArray("ab\xff", 3)).isEmpty());
        // 0xD0 opens a two-byte sequence, so a text cut after it is refused too.
        QVERIFY(Utf8TextFromBytes(QByteArray("\xd0", 1)).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstTextHelpers)
#include "tst_texthelpers.moc"
