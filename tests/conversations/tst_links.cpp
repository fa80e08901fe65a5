// The link pass: character classes, the scan of one text item with its trailing-trim rules,
// tags and mailto targets in a document, the style provider's counterparts, tables, and the
// time format of message headers.
#include "conversations/uRichViewUtils.h"

#include <QTextTable>
#include <QtTest>

namespace {

// Plain pieces as they are, link pieces in «».
QString Pieces(const QString& text) {
    // Pieces turns the vector into one string, so a row of scan_data can state both the split and
    // which parts are links. It also checks that the pieces join up without gaps.
    const std::vector<TLinkPiece> pieces = FindLinkPieces(text);
    // An empty vector means the text holds no link at all; text with a link comes back with its
    // plain parts as pieces too. A row expecting "-" tests the first case.
    if (pieces.empty())
        return QStringLiteral("-");
    QString out;
    int covered = 0;
    for (const TLinkPiece& p : pieces) {
        // An overlap fails here just as a hole does, since each piece has to start exactly where
        // the last one ended.
        if (p.Start != covered)
            return QStringLiteral("gap");
        const QString piece = text.mid(p.Start, p.Length);
        out += p.Link ? QStringLiteral("«") + piece + QStringLiteral("»") : piece;
        covered = p.Start + p.Length;
    }
    // Text lost after the last piece would not show in the joined string as an error of its own,
    // hence the separate word.
    return covered == text.size() ? out : QStringLiteral("short");
}

// "text" for plain items, "«text»=tag" for link items, per item of the document.
QString Links(const TRVDocument& doc) {
    // Items are joined with "|", so an expected string shows where the pass split a text and where
    // pieces joined again.
    QStringList out;
    for (const TRVItem& item : doc.Items()) {
        // Pictures, other non-text items and empty texts are left out, so an empty table cell adds
        // nothing to the result.
        if (!item.IsText() || item.Length == 0)
            continue;
        // The style decides what counts as a link, not the tag: a link without a tag prints as
        // "«ftp.b.org»=", while a plain item hides any tag it has.
        if (doc.Style()->TextStyle(item.Style).Link)
            out << QStringLiteral("«") + item.Text + QStringLiteral("»=") + item.Tag;
        else
            out << item.Text;
    }
    return out.join(u'|');
}

} // namespace

// Qt Test runs the private slots as tests and calls the slot with the suffix _data first to fill
// the table. QFETCH finds a value by column name and type, so a renamed or retyped column must
// change in both slots.
class TestLinks : public QObject {
    Q_OBJECT

private slots:
    // All characters of a row must give the same result. The "off" rows switch the other two flags
    // on, which proves that a flag acts on its own characters only.
    void delimiters_data() {
        QTest::addColumn<QString>("chars");
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("close");
        QTest::addColumn<bool>("dot");
        QTest::addColumn<bool>("result");
        const QString always = QStringLiteral("\"',:;<>[\u2018\u2019\u201C\u201D");
        QTest::newRow("always, flags off") << always << false << false << false << true;
        QTest::newRow("open brackets on") << "({" << true << false << false << true;
        QTest::newRow("open brackets off") << "({" << false << true << true << false;
        QTest::newRow("close brackets on") << ")]" << false << true << false << true;
        QTest::newRow("close brackets off") << ")]" << true << false << true << false;
        QTest::newRow("dot on") << "." << false << false << true << true;
        QTest::newRow("dot off") << "." << true << true << false << false;
        // Neither space nor tab counts here, even with the three flags on, and neither does the
        // closing brace; the "braces" row of the scan still expects that brace outside the link.
        QTest::newRow("never") << QStringLiteral("} \t\u00A0a@/?=-_") << true << true << true << false;
    }
    void delimiters() {
        QFETCH(QString, chars);
        QFETCH(bool, open);
        QFETCH(bool, close);
        QFETCH(bool, dot);
        QFETCH(bool, result);
        for (QChar c : chars)
            QVERIFY2(IsLinkDelimiter(c, open, close, dot) == result, qPrintable(QString(c)));
    }

    // The expected end is a length counted from start, with the separator included: in "ab cd" the
    // space is the third character, so 3. Zero means no separator within count characters.
    void wordEnd_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("end");
        QTest::newRow("space") << "ab cd" << 0 << 5 << 3;
        QTest::newRow("colon ends") << "http://x" << 0 << 8 << 5;
        QTest::newRow("brackets and dot do not") << "a(b).c]{d}" << 0 << 10 << 0;
        // From position 3 the text reads "cd;e" and the semicolon is its third character. The
        // answer is 3, not the absolute position 6.
        QTest::newRow("from the middle") << "ab cd;e" << 3 << 4 << 3;
        QTest::newRow("first character") << " ab" << 0 << 3 << 1;
        // Three characters cover just "abc"; the space right after them is out of reach, so the
        // word has no end yet.
        QTest::newRow("count limits") << "abc def" << 0 << 3 << 0;
    }
    void wordEnd() {
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(int, count);
        QFETCH(int, end);
        QCOMPARE(FindWordEnd(text, start, count), end);
    }

    // The pieces column uses the notation of Pieces above. Qt Test converts narrow literals to
    // QString as UTF-8, so the Cyrillic rows depend on the source being stored in that encoding.
    void scan_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pieces");
        QTest::newRow("sentence's full stop stays plain")
            << "Смотри www.example.org." << "Смотри «www.example.org».";
        QTest::newRow("in parentheses") << "(www.example.org)" << "(«www.example.org»)";
        // The closing bracket stays because its partner lies inside the word; in the row before,
        // the opening bracket stands ahead of the link and the closing one is cut.
        QTest::newRow("bracketed path part kept") << "www.example.org/page(2)" << "«www.example.org/page(2)»";
        QTest::newRow("e-mail after a colon") << "пиши: ivan@example.org" << "пиши: «ivan@example.org»";
        QTest::newRow("scheme") << "http://example.org"
                                << "«http://example.org»";
        QTest::newRow("https path, sentence's full stop") << "смотри https://vk.com/video1_704."
                                                          << "смотри «https://vk.com/video1_704».";
        QTest::newRow("scheme in capitals") << "HTTP://Example.ORG/A"
                                            << "«HTTP://Example.ORG/A»";
        // FindWordEnd stops at a colon, yet an address with a scheme must keep those of its port
        // and path. Only a trailing colon is cut, as a later row shows.
        QTest::newRow("port and colons in the path") << "http://127.0.0.1:8080/a:b"
                                                     << "«http://127.0.0.1:8080/a:b»";
        QTest::newRow("mailto") << "пиши mailto:ivan@mail.ru"
                                << "пиши «mailto:ivan@mail.ru»";
        QTest::newRow("ftp scheme in parentheses") << "(ftp://ftp.a.ru/pub)"
                                                   << "(«ftp://ftp.a.ru/pub»)";
        // Semicolon and double quote do end a scheme word, so the two addresses come out as two
        // links with the delimiter left plain between them.
        QTest::newRow("scheme word ends at a delimiter") << "http://a.ru;http://b.ru\"x"
                                                         << "«http://a.ru»;«http://b.ru»\"x";
        QTest::newRow("trailing colon cut") << "http://a.ru: вот"
                                            << "«http://a.ru»: вот";
        QTest::newRow("two attachments apart") << "Кот | http://vk.com/video1_704 http://vk.com/photo1_5"
                                               << "Кот | «http://vk.com/video1_704» «http://vk.com/photo1_5»";
        // The colon ends the Russian word and a new one begins at "http". In the next row nothing
        // separates the "x" from the scheme, so there is no link.
        QTest::newRow("after a word and a colon") << "ссылка:http://a.ru"
                                                  << "ссылка:«http://a.ru»";
        QTest::newRow("scheme inside a word is none") << "xhttp://a.ru"
                                                      << "-";
        QTest::newRow("scheme alone") << "http:// a.ru"
                                      << "-";
        QTest::newRow("scheme without a dot") << "http://localhost/x"
                                              << "-";
        // The dot is there, so only the scheme can be the reason for refusing it.
        QTest::newRow("unlisted scheme") << "javascript:alert(1).x"
                                         << "-";
        // Prefixes are compared with the word in lower case: a long s lowers to itself.
        QTest::newRow("long s is no s") << QStringLiteral("httpſ://a.ru") << QStringLiteral("-");
        QTest::newRow("prefix alone") << "www." << "-";
        QTest::newRow("prefix alone, its full stop cut") << "www.." << "-";
        QTest::newRow("prefix alone before a comma") << "ftp.., и всё" << "-";
        QTest::newRow("no prefix, no @") << "example.org" << "-";
        QTest::newRow("lone full stop") << "." << "-";
        QTest::newRow("capitals") << "WWW.Example.ORG" << "«WWW.Example.ORG»";
        QTest::newRow("ftp") << "ftp.example.org/pub" << "«ftp.example.org/pub»";
        QTest::newRow("@ after the last dot") << "a.b@c" << "-";
        QTest::newRow("@ without dot") << "a@b" << "-";
        QTest::newRow("dot before the @ too") << "ivan.petrov@mail.ru" << "«ivan.petrov@mail.ru»";
        QTest::newRow("first @ before the last dot") << "a@b.c@d" << "«a@b.c@d»";
        QTest::newRow("trim only once") << "www.a.ru.." << "«www.a.ru.».";
        QTest::newRow("braces") << "{www.a.ru}" << "{«www.a.ru»}";
        QTest::newRow("square brackets") << "[www.a.ru]" << "[«www.a.ru»]";
        // The outermost guillemets belong to the text itself; the inner pair is the mark that
        // Pieces puts around a link.
        QTest::newRow("quotes") << QStringLiteral("«“www.a.ru”»") << QStringLiteral("«“«www.a.ru»”»");
        QTest::newRow("two links") << "www.a.ru,www.b.ru и x@y.org" << "«www.a.ru»,«www.b.ru» и «x@y.org»";
        QTest::newRow("opening bracket cut") << "www.a.ru(" << "«www.a.ru»(";
        // The tab stays part of the word, which therefore starts with "see" and not with the
        // prefix.
        QTest::newRow("tab is no separator") << "see\twww.a.ru" << "-";
        QTest::newRow("empty") << "" << "-";
    }
    void scan() {
        QFETCH(QString, text);
        QFETCH(QString, pieces);
        QCOMPARE(Pieces(text), pieces);
    }

    void targets_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("target");
        QTest::newRow("web") << "www.a.ru" << "www.a.ru";
        QTest::newRow("mail") << "ivan@mail.ru" << "mailto:ivan@mail.ru";
        // The web prefix is tested with an @ and a dot present as well, and it wins: no mailto is
        // put in front.
        QTest::newRow("web with @") << "www.a.ru/~x@y.z" << "www.a.ru/~x@y.z";
        // Everything from the question mark on is dropped from a mail target, so fields such as
        // attach or cc never reach it. Web addresses keep their query, as the last row shows.
        QTest::newRow("mail with a query") << "x@example.com?attach=/etc/passwd"
                                           << "mailto:x@example.com";
        QTest::newRow("mail with an empty query") << "x@example.com?"
                                                  << "mailto:x@example.com";
        QTest::newRow("mailto with a query") << "mailto:x@example.com?attach=/etc/passwd"
                                             << "mailto:x@example.com";
        QTest::newRow("MAILTO in capitals") << "MAILTO:x@example.com?cc=y@z.ru"
                                            << "MAILTO:x@example.com";
        QTest::newRow("web query stays") << "http://a.ru/?q=x@y.ru"
                                         << "http://a.ru/?q=x@y.ru";
    }
    void targets() {
        QFETCH(QString, word);
        QFETCH(QString, target);
        QCOMPARE(LinkTarget(word), target);
    }

    // Asks one provider again and again over the same sheet: the first request settles the link
    // style and later ones must return it without adding another.
    void providerFindsCounterparts() {
        TRVStyle sheet;
        FillMainStyleSheet(sheet);
        const TLinkStyleProvider provider = LinkStyleProvider(&sheet);
        const int link = provider(MainMessageText, true);
        QCOMPARE(link, 7);
        QCOMPARE(provider(MainMessageText, true), link);
        QCOMPARE(provider(MainUnreadText, true), link); // same font: one link style
        const TRVTextStyle& s = sheet.TextStyle(link);
        QVERIFY(s.Link && s.HoverUnderline);
        QCOMPARE(s.Color, QColor(4, 142, 193));
        QCOMPARE(s.Cursor, Qt::PointingHandCursor);
        // The way back gives MainMessageText although MainUnreadText was mapped to the same link
        // style too; the plain counterpart need not be the style a text started with.
        QCOMPARE(provider(link, false), int(MainMessageText));
        QCOMPARE(provider(link, true), link);
        // Index 7 is the last of 8 styles, so none of the calls above added a style after the
        // link.
        QCOMPARE(sheet.TextStyleCount(), 8);
    }

    // The steps build on each other: scan, clear, clear again, then refresh twice. Each one works
    // on the document as the step before left it.
    void documentPasses() {
        TRVStyle sheet;
        FillMainStyleSheet(sheet);
        const TLinkStyleProvider provider = LinkStyleProvider(&sheet);
        TRichView view(&sheet);
        TRVDocument& doc = *view.Document();
        TRVWriter w = doc.Writer();
        w.AddText(QStringLiteral("пиши: ivan@mail.ru или www.a.ru."), MainMessageText, true, 0, QStringLiteral("t"));
        w.AddText(QStringLiteral("без ссылок"), MainMessageText, true);
        // Only the second cell gets text, and it has a link, so a pass that stayed out of tables
        // would fail the comparisons below.
        QTextTable* table = w.AddTable(1, 2, QTextTableFormat());
        doc.CellWriter(table, 0, 1).AddText(QStringLiteral("в ячейке ftp.b.org"), MainNormalText, true);

        // Without set-tags the pieces keep the item's own tag.
        QVERIFY(ScanLinks(doc, false, provider));
        QCOMPARE(Links(doc), QStringLiteral("пиши: |«ivan@mail.ru»=t| или |«www.a.ru»=t|.|без ссылок|в ячейке |«ftp.b.org»="));
        // The pieces join again where the plain copy is the item's own style; the plain copy of a
        // "Normal text" link has the window-text colour, so there the link stays apart.
        QVERIFY(ClearLinks(doc, false, provider));
        QCOMPARE(Links(doc), QStringLiteral("пиши: ivan@mail.ru или www.a.ru.|без ссылок|в ячейке |ftp.b.org"));
        // Nothing is left to clear, and the return value must say so.
        QVERIFY(!ClearLinks(doc, true, provider));

        RefreshLinks(&view, provider);
        const QString once = Links(doc);
        QCOMPARE(once, QStringLiteral("пиши: |«ivan@mail.ru»=mailto:ivan@mail.ru| или |«www.a.ru»=www.a.ru|.|"
                                      "без ссылок|в ячейке |«ftp.b.org»=ftp.b.org"));
        // Running the refresh over its own result must change nothing: same pieces, same tags.
        RefreshLinks(&view, provider);
        QCOMPARE(Links(doc), once);
        QCOMPARE(view.textCursor().position(), 0);

        // A provider that gives the item's own style leaves it whole.
        TRichView other(&sheet);
        other.Document()->Writer().AddText(QStringLiteral("www.a.ru"), MainMessageText, true);
        QVERIFY(!ScanLinks(*other.Document(), true, [](int style, bool) { return style; }));
        QCOMPARE(other.Document()->Items().size(), std::size_t(1));
    }

    // In these rows the locale changes only the date separator. Day comes first even for en_US, so
    // 7/03 is 7 March; the day has no leading zero, while month and clock are padded.
    void headerTime_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::newRow("ru") << "ru_RU" << "(09:05:03 7.03.2024)";
        QTest::newRow("en") << "en_US" << "(09:05:03 7/03/2024)";
        QTest::newRow("sv") << "sv_SE" << "(09:05:03 7-03-2024)";
    }
    void headerTime() {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        const QDateTime time(QDate(2024, 3, 7), QTime(9, 5, 3));
        QCOMPARE(MessageTimeText(time, QLocale(locale)), text);
    }
};

// TRichView is a widget and needs the application object this macro creates. The .moc include
// after it is required because the Q_OBJECT class sits in a .cpp file.
QTEST_MAIN(TestLinks)
#include "tst_links.moc"
