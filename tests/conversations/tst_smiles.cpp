// Smiley packs and the smiley pass: definition-file lines and codes, picture numbering, pack
// loading with missing pictures, pack names, list-order and case-insensitive matching, the
// 40-smiley limit, and the picker's grid, picking, hiding and rebuilding after a pack change.
#include "conversations/fSmile.h"
#include "conversations/uSmiles.h"
#include "core/uPaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextTable>
#include <QtTest>

#include <random>

namespace {

QString Shipped(const QString& file) {
    return ProgramFolder() + QStringLiteral("Smiles/Vuvazev/") + file;
}

// A pack folder holding the given shipped pictures under the given names.
void MakePack(const QString& folder, const QStringList& pictures, const QByteArray& define) {
    QDir().mkpath(folder);
    int shipped = 0;
    for (const QString& name : pictures)
        QVERIFY(QFile::copy(Shipped(SmileyFileName(shipped++)), folder + u'/' + name));
    QFile file(folder + QStringLiteral("/_define.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(define);
}

// Items of a document: text as is, pictures as [code].
QString Shown(const TRVDocument& doc) {
    QString out;
    for (const TRVItem& item : doc.Items()) {
        if (item.ParagraphStart && item.Position > 0)
            out += u'|';
        out += item.Kind == TRVItemKind::Picture ? u'[' + item.Name + u']' : item.Text;
    }
    return out;
}

// Items with their styles and tags: "T<style>:<text>[=<tag>]", "[<name>]" for pictures,
// "B" for bullets; "|" before a paragraph.
QString Detailed(const TRVDocument& doc) {
    QString out;
    for (const TRVItem& item : doc.Items()) {
        if (item.ParagraphStart && item.Position > 0)
            out += u'|';
        if (item.Kind == TRVItemKind::Picture)
            out += u'[' + item.Name + u']';
        else if (item.Kind == TRVItemKind::Bullet)
            out += u'B';
        else
            out += QStringLiteral("T%1:%2").arg(item.Style).arg(item.Text) +
                   (item.Tag.isEmpty() ? QString() : u'=' + item.Tag);
    }
    return out;
}

// The smiley pass done the plain way, one match at a time, the paragraph read again after each
// change: what the pass of a view must give, in less time.
struct TPlainSmileyPass {
    int count = 0;
    void Insert(TRVDocument& doc, int startBlock) {
        for (QTextBlock b = doc.findBlockByNumber(startBlock); b.isValid(); b = b.next())
            for (const TSmileData& smiley : Smileys()) {
                if (smiley.Code.isEmpty())
                    continue;
                for (int from = b.position(), found; (found = Find(doc, b, smiley.Code, from)) >= 0;) {
                    doc.ReplaceByPicture(found, int(smiley.Code.size()), smiley.Picture, smiley.Code,
                                         TRVVAlign::Middle);
                    ++count;
                    from = found + 1;
                }
            }
    }
    void Limit(TRVDocument& doc) {
        for (QTextBlock b = doc.begin(); count > TRichViewSmiles::MaxSmileys && b.isValid();) {
            const std::vector<TRVItem> items = doc.BlockItems(b);
            bool reverted = false;
            for (std::size_t i = 0; i < items.size() && !reverted; ++i) {
                if (items[i].Kind != TRVItemKind::Picture)
                    continue;
                const TRVItem* text = i > 0 && items[i - 1].IsText()                  ? &items[i - 1]
                                      : i + 1 < items.size() && items[i + 1].IsText() ? &items[i + 1]
                                                                                      : nullptr;
                doc.ReplaceByText(items[i].Position, 1, items[i].Name, text ? text->Style : 0,
                                  text ? text->Tag : QString());
                --count;
                reverted = true;
            }
            if (!reverted)
                b = b.next();
        }
    }
    static int Find(const TRVDocument& doc, const QTextBlock& block, const QString& code, int from) {
        for (const TRVItem& item : doc.BlockItems(block)) {
            if (!item.IsText() || item.Position + item.Length <= from)
                continue;
            const int found =
                int(item.Text.indexOf(code, qMax(0, from - item.Position), Qt::CaseInsensitive));
            if (found >= 0)
                return item.Position + found;
        }
        return -1;
    }
};

QList<QTextTable*> Tables(QTextDocument* doc) {
    QList<QTextTable*> tables;
    for (QTextFrame* frame : doc->rootFrame()->childFrames())
        if (auto* table = qobject_cast<QTextTable*>(frame))
            tables << table;
    return tables;
}

} // namespace

class TestSmiles : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    TRVStyle sheet;

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        sheet.AddTextStyle({QStringLiteral("Normal text"), QFont(), QColor()});
    }
    void cleanupTestCase() {
        ReleaseSmileyPicker();
        ReleaseSmileyPack();
    }

    void codes_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("blanks") << ":) :-)\t=)" << QStringList{":)", ":-)", "=)"};
        QTest::newRow("commas and leading blanks") << "  a,b , c" << QStringList{"a", "b", "c"};
        QTest::newRow("double comma starts a quoted code") << "a,,b" << QStringList{"a", "b"};
        QTest::newRow("quoted with a comma inside") << ",a,,b," << QStringList{"a,b"};
        QTest::newRow("quoted keeps blanks to the end") << ",x y" << QStringList{"x y"};
        QTest::newRow("comma at the end") << "a," << QStringList{"a", ""};
        QTest::newRow("double comma at the end") << "a,," << QStringList{"a", ""};
        QTest::newRow("only blanks") << " \t " << QStringList{};
        const QString nul(QChar(0));
        QTest::newRow("NUL inside a code") << QStringLiteral("a") + nul + QStringLiteral("b")
                                           << QStringList{QStringLiteral("a") + nul + QStringLiteral("b")};
        QTest::newRow("codes after a NUL") << QStringLiteral(":)") + nul + QStringLiteral(" :( ;)")
                                           << QStringList{QStringLiteral(":)") + nul, ":(", ";)"};
        QTest::newRow("NUL as a code of its own")
            << QStringLiteral("a ") + nul + QStringLiteral(",b") << QStringList{"a", nul, "b"};
        QTest::newRow("cyrillic") << QStringLiteral("*ПРИВЕТ* :hi:") << QStringList{"*ПРИВЕТ*", ":hi:"};
    }
    void codes() {
        QFETCH(QString, line);
        QFETCH(QStringList, codes);
        QCOMPARE(SplitSmileyCodes(line), codes);
    }

    void lines_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("CR LF, final end") << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"};
        QTest::newRow("LF and CR") << QByteArray("a\nb\r\rc") << QStringList{"a", "b", "", "c"};
        QTest::newRow("UTF-8 mark") << QByteArray("\xEF\xBB\xBF:)\xD0\xB9") << QStringList{QStringLiteral(":)й")};
        QTest::newRow("UTF-16LE mark") << QByteArray("\xFF\xFE:\0)\0\n\0", 8) << QStringList{":)"};
        QTest::newRow("UTF-16BE mark") << QByteArray("\xFE\xFF\0:\0)", 6) << QStringList{":)"};
        QTest::newRow("Windows-1251") << QByteArray("\xEF\xF0\xE8") << QStringList{QStringLiteral("при")};
        QTest::newRow("empty") << QByteArray() << QStringList{};
    }
    void lines() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QCOMPARE(ReadDefineLines(bytes), lines);
    }

    void pictureNumbering() {
        QCOMPARE(SmileyFileName(0), QStringLiteral("aa.gif"));
        QCOMPARE(SmileyFileName(25), QStringLiteral("az.gif"));
        QCOMPARE(SmileyFileName(26), QStringLiteral("ba.gif"));
        QCOMPARE(SmileyFileName(675), QStringLiteral("zz.gif"));
    }

    void packLoading() {
        const QString folder = dir.filePath(QStringLiteral("Gaps"));
        // ab.gif is missing; ad.gif has no code; ":)" is given twice.
        MakePack(folder, {"aa.gif", "ac.gif", "ad.gif"}, ":) :-)\r\n:(\r\nB-) :)\r\n\r\n");
        LoadSmileyPackFolder(folder);
        QCOMPARE(SmileyPictures().size(), std::size_t(3));
        QStringList codes;
        for (const TSmileData& s : Smileys())
            codes << s.Code;
        QCOMPARE(codes, (QStringList{":)", ":-)", "B-)", ":)"}));
        QCOMPARE(Smileys()[0].Picture, SmileyPictures()[0]);
        QCOMPARE(Smileys()[2].Picture, SmileyPictures()[1]); // line 2 shows ac.gif
        QVERIFY(Smileys()[0].Picture->Animated());

        // The first line wins a code given twice.
        TRichView view(&sheet);
        view.Document()->Writer().AddText(QStringLiteral("a:)b"), 0, true);
        TRichViewSmiles smiles(&view);
        smiles.InsertSmileys(0);
        TRVItem picture;
        QVERIFY(view.Document()->ItemAt(1, picture));
        QCOMPARE(view.Document()->Picture(picture), SmileyPictures()[0]);

        LoadSmileyPackFolder(dir.filePath(QStringLiteral("None")));
        QVERIFY(Smileys().empty());
        QVERIFY(SmileyPictures().empty());
    }

    void packNames() {
        const QString smiles = dir.filePath(QStringLiteral("Smiles"));
        for (const char* name : {"ab", "Vuvazev", "abc", "x"})
            QVERIFY(QDir().mkpath(smiles + u'/' + QLatin1String(name)));
        QCOMPARE(SmileyPackNames(smiles), (QStringList{"Vuvazev", "abc"}));
        QVERIFY(!SmileyPackFolder(QStringLiteral("Vuvazev")).isEmpty());
        for (const char* bad : {"", ".", "..", "../Images", "a/b", "a\\b"})
            QVERIFY2(SmileyPackFolder(QLatin1String(bad)).isEmpty(), bad);
    }

    void smileyPass_data() {
        QTest::addColumn<QByteArray>("define");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("list order, not longest first") << QByteArray(":-\n:-)") << ":-)" << "[:-])";
        QTest::newRow("longer first when listed first") << QByteArray(":-)\n:-") << ":-) :-" << "[:-)] [:-]";
        QTest::newRow("case-insensitive") << QByteArray(":D") << ":d and :D" << "[:D] and [:D]";
        QTest::newRow("every occurrence") << QByteArray(":)") << ":):)x:)" << "[:)][:)]x[:)]";
        QTest::newRow("several codes of a line") << QByteArray(":) =)") << "=) :)" << "[=)] [:)]";
        QTest::newRow("not inside a word too") << QByteArray("xD") << "xDx" << "[xD]x";
        QTest::newRow("no codes") << QByteArray("") << ":)" << ":)";
    }
    void smileyPass() {
        QFETCH(QByteArray, define);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        const QString folder = dir.filePath(QStringLiteral("Pass%1").arg(QTest::currentDataTag()));
        MakePack(folder, {"aa.gif", "ab.gif"}, define);
        LoadSmileyPackFolder(folder);
        TRichView view(&sheet);
        TRVWriter w = view.Document()->Writer();
        w.AddText(QStringLiteral("before:-):D"), 0, true); // before the start paragraph: untouched
        w.AddText(text, 0, true);
        TRichViewSmiles smiles(&view);
        smiles.InsertSmileys(1);
        QCOMPARE(Shown(*view.Document()), QStringLiteral("before:-):D|") + shown);
        QCOMPARE(smiles.SmileyCount(), int(shown.count(u'[')));
    }

    void limitOfForty() {
        const QString folder = dir.filePath(QStringLiteral("Limit"));
        MakePack(folder, {"aa.gif"}, ":)");
        LoadSmileyPackFolder(folder);
        TRichView view(&sheet);
        TRichViewSmiles smiles(&view);
        // 30 smileys, then 15 more in a later pass: the 5 earliest turn back into text.
        TRVWriter w = view.Document()->Writer();
        for (int i = 0; i < 30; ++i)
            w.AddText(QStringLiteral("a:)b"), 0, true);
        smiles.InsertSmileys(0);
        QCOMPARE(smiles.SmileyCount(), 30);
        TRVWriter more = view.Document()->Writer();
        for (int i = 0; i < 15; ++i)
            more.AddText(QStringLiteral("c:)d"), 0, true);
        smiles.InsertSmileys(30);
        QCOMPARE(smiles.SmileyCount(), 40);
        const QStringList paragraphs = Shown(*view.Document()).split(u'|');
        QCOMPARE(paragraphs.mid(0, 6),
                 (QStringList{"a:)b", "a:)b", "a:)b", "a:)b", "a:)b", "a[:)]b"}));
        QCOMPARE(paragraphs.last(), QStringLiteral("c[:)]d"));
        QCOMPARE(view.Document()->Items(0, 0).size(), std::size_t(1)); // the code joined its text
        QCOMPARE(smiles.TakeChangedBlocks().size(), std::size_t(30 + 15 + 5));
        smiles.ResetSmileyCount();
        QCOMPARE(smiles.SmileyCount(), 0);
    }

    void passMatchesThePlainPass() {
        // Random paragraphs of texts of two styles, links, pictures (some without a name) and
        // bullets, with codes that overlap and codes of several lengths; inserting, then the
        // limit of 40, in a view that already shows smileys.
        const QString folder = dir.filePath(QStringLiteral("Random"));
        MakePack(folder, {"aa.gif", "ab.gif", "ac.gif"}, ":-) :)\nxD ;\n:");
        LoadSmileyPackFolder(folder);
        TRVStyle styles;
        styles.AddTextStyle({QStringLiteral("Normal text"), QFont(), QColor()});
        styles.AddTextStyle({QStringLiteral("Message Text"), QFont(), Qt::darkGreen});
        TRVTextStyle link{QStringLiteral("Link"), QFont(), Qt::blue};
        link.Link = true;
        styles.AddTextStyle(link);
        const TRVImageList bullets{QSize(8, 8), [](int) { return QImage(8, 8, QImage::Format_ARGB32); }};
        const QStringList words{":-)", ":)", "xD", ";", ":", ")", "x", "D", "-", " ", "ab", "XD", ":-"};
        std::mt19937 random(7);
        const auto pick = [&](int n) { return int(random() % unsigned(n)); };
        for (int round = 0; round < 40; ++round) {
            TRichView fast(&styles), plain(&styles);
            TRichViewSmiles smiles(&fast);
            TPlainSmileyPass reference;
            for (TRichView* view : {&fast, &plain}) {
                TRVDocument& doc = *view->Document();
                const int list = doc.AddImageList(&bullets);
                std::mt19937 same{unsigned(round)}; // both views get the same paragraphs
                const auto any = [&](int n) { return int(same() % unsigned(n)); };
                TRVWriter w = doc.Writer();
                for (int p = 0; p < 6; ++p) {
                    for (int item = 0; item < 1 + any(8); ++item) {
                        const bool start = item == 0;
                        switch (any(5)) {
                        case 0:
                            w.AddPicture(Smileys().front().Picture,
                                         any(3) == 0 ? QString() : QStringLiteral("xD"), TRVVAlign::Middle,
                                         start);
                            break;
                        case 1:
                            w.AddBullet(list, 0, start);
                            break;
                        default: {
                            QString text;
                            for (int k = 0; k < 1 + any(6); ++k)
                                text += words[any(int(words.size()))];
                            const int style = any(3);
                            w.AddText(text, style, start, 0, style == 2 ? text : QString());
                        }
                        }
                    }
                }
            }
            const int from = pick(3);
            smiles.InsertSmileys(from, false);
            reference.Insert(*plain.Document(), from);
            QCOMPARE(Detailed(*fast.Document()), Detailed(*plain.Document()));
            QCOMPARE(smiles.SmileyCount(), reference.count);
            // More than 40 shown: the earliest turn back, with the styles and tags beside them.
            for (int more = 0; more < 3; ++more) {
                fast.Document()->Writer().AddText(QStringLiteral(":):-):):):)xD;;:):):):):):):)"), 1, true);
                plain.Document()->Writer().AddText(QStringLiteral(":):-):):):)xD;;:):):):):):):)"), 1, true);
                const int last = fast.Document()->blockCount() - 1;
                smiles.InsertSmileys(last);
                reference.Insert(*plain.Document(), last);
                reference.Limit(*plain.Document());
                QCOMPARE(Detailed(*fast.Document()), Detailed(*plain.Document()));
                QCOMPARE(smiles.SmileyCount(), reference.count);
            }
        }
    }

    void gridRows_data() {
        QTest::addColumn<int>("pictures");
        QTest::addColumn<int>("rows");
        for (auto [n, r] : std::initializer_list<std::pair<int, int>>{
                 {0, 0}, {1, 1}, {6, 1}, {7, 2}, {8, 2}, {14, 2}, {15, 3}, {21, 4}, {28, 4}, {32, 5}, {35, 6}})
            QTest::addRow("%d", n) << n << r;
    }
    void gridRows() {
        QFETCH(int, pictures);
        QFETCH(int, rows);
        QCOMPARE(TfrmSmile::GridRows(pictures), rows);
    }

    void pickerGridPickingAndHiding() {
        const QString seven = dir.filePath(QStringLiteral("Seven"));
        MakePack(seven, {"aa.gif", "ab.gif", "ac.gif", "ad.gif", "ae.gif", "af.gif", "ag.gif"},
                 ":) :-)\n;)\n:D\n:(\n:P\n:O\n:*\n");
        LoadSmileyPackFolder(seven);
        TRVStyle own;
        own.AddTextStyle({QStringLiteral("Normal text"), QFont(QStringLiteral("Arial"), 10), QColor()});
        TRichEdit box(&own);
        box.show();
        ShowSmileyPicker(&box);
        TfrmSmile* picker = SmileyPicker();
        QVERIFY(picker && picker->isVisible());
        QCOMPARE(picker->Target(), &box);
        QCOMPARE(picker->width(), 388);
        QVERIFY(picker->height() <= 230);
        QCOMPARE(picker->height(), qMin(230, picker->rchSmile->DocumentHeight() + 10));
        QVERIFY(!picker->rchSmile->textCursor().hasSelection()); // no cell looks selected
        QList<QTextTable*> tables = Tables(picker->rchSmile->document());
        QCOMPARE(tables.size(), 1);
        QCOMPARE(tables[0]->rows(), 2);
        QCOMPARE(tables[0]->columns(), 7);
        std::vector<TRVItem> cells;
        for (const TRVItem& item : picker->rchSmile->Document()->Items())
            if (item.Kind == TRVItemKind::Picture)
                cells.push_back(item);
        QCOMPARE(cells.size(), std::size_t(7)); // ":-)" gets no cell of its own
        QCOMPARE(cells[1].Name, QStringLiteral(";)"));
        QCOMPARE(cells[1].Tag, QStringLiteral("2")); // its index in the smiley list
        QVERIFY(cells[1].Clickable);

        // A click on a cell puts the picture, named with its code, into the box; the picker hides.
        QTextCursor at(picker->rchSmile->document());
        at.setPosition(cells[1].Position);
        const QRect r = picker->rchSmile->cursorRect(at);
        QTest::mouseClick(picker->rchSmile->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 5, r.center().y()));
        QVERIFY(!picker->isVisible());
        QCOMPARE(picker->Target(), nullptr);
        QCOMPARE(box.Document()->ItemsText(), QStringLiteral("\r\n;)"));

        // From the keyboard: Tab walks to the first cell, Enter picks it.
        ShowSmileyPicker(&box);
        QTest::keyClick(picker->rchSmile, Qt::Key_Tab);
        QTest::keyClick(picker->rchSmile, Qt::Key_Return);
        QVERIFY(!picker->isVisible());
        QCOMPARE(box.Document()->ItemsText(), QStringLiteral("\r\n;):)"));

        // Esc and losing activation hide it too.
        ShowSmileyPicker(&box);
        QTest::keyClick(picker, Qt::Key_Escape);
        QVERIFY(!picker->isVisible());
        ShowSmileyPicker(&box);
        QVERIFY(picker->isVisible());
        QWidget other;
        other.show();
        QTest::mouseClick(&other, Qt::LeftButton);
        QVERIFY(!picker->isVisible());

        // A pack switch rebuilds the grid of the existing picker.
        const QString two = dir.filePath(QStringLiteral("Two"));
        MakePack(two, {"aa.gif", "ab.gif"}, "xD\n:yes:\n");
        LoadSmileyPackFolder(two);
        tables = Tables(picker->rchSmile->document());
        QCOMPARE(tables.size(), 1);
        QCOMPARE(tables[0]->rows(), 1);
        QStringList names;
        for (const TRVItem& item : picker->rchSmile->Document()->Items())
            if (item.Kind == TRVItemKind::Picture)
                names << item.Name;
        QCOMPARE(names, (QStringList{"xD", ":yes:"}));
    }
};

QTEST_MAIN(TestSmiles)
#include "tst_smiles.moc"
