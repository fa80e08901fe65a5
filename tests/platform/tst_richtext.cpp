// The rich-text layer: items written and read back, plain text only, restyling and merging,
// search inside one item, pictures, bullets that change without a re-layout, writing at the
// top, tables, the editable box, clicks and keys on links and pictures, animations that run
// only while seen, and which link targets are opened.
#include "UrlCatcher.h"
#include "core/uPaths.h"
#include "platform/os/uOpenLink.h"
#include "platform/richtext/uRichView.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QMimeData>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextTable>
#include <QtTest>

namespace {

// These numbers are the indices the styles get from the order of the AddTextStyle calls in
// FillSheet, so the two must change together.
enum { Plain = 0, Body = 1, Link = 2 };

// Fills a sheet so that text style 0 is Plain, 1 is Body and 2 is Link, and paragraph styles are 0
// and 1. The tests compare against these indices and against the name and count of the styles, so
// a new style belongs at the end, and the expected count of 4 in styleSheetFindsEqualStyles would
// then change too.
void FillSheet(TRVStyle& sheet) {
    sheet.AddTextStyle({QStringLiteral("Normal text"), QFont(QStringLiteral("Tahoma"), 8), QColor(51, 51, 51)});
    // An invalid QColor means that the style names no colour of its own.
    sheet.AddTextStyle({QStringLiteral("Message Text"), QFont(QStringLiteral("Arial"), 10), QColor()});
    TRVTextStyle link{QStringLiteral("Link"), QFont(QStringLiteral("Arial"), 10), QColor(4, 142, 193)};
    link.Link = true;
    link.HoverUnderline = true;
    link.Cursor = Qt::PointingHandCursor;
    sheet.AddTextStyle(link);
    sheet.AddParaStyle({QStringLiteral("Paragraph Style")});
    sheet.AddParaStyle({QStringLiteral("Message Head"), Qt::AlignLeft, 4});
}

QImage Square(QColor color, int size = 16) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// "T:style:text", "P:name", "B:index", "R" (break) per item; "|" before a paragraph start.
QString Describe(const TRVDocument& doc) {
    // Turns the whole document into one line, so that a single comparison checks the item order,
    // the styles, where items were split or merged, and where paragraphs begin. For example, a
    // bullet with index 1 followed by plain text gives "|B1 T0:text".
    QStringList parts;
    for (const TRVItem& item : doc.Items()) {
        QString part = item.ParagraphStart ? QStringLiteral("|") : QString();
        switch (item.Kind) {
        case TRVItemKind::Text:
            part += QStringLiteral("T%1:%2").arg(item.Style).arg(item.Text);
            break;
        case TRVItemKind::Picture:
            part += QStringLiteral("P:") + item.Name;
            break;
        case TRVItemKind::Bullet:
            // The index is asked of the document, not read from the item, because SetBulletIndex
            // can change it after the item was written.
            part += QStringLiteral("B%1").arg(doc.BulletIndex(item));
            break;
        case TRVItemKind::Break:
            part += QStringLiteral("R");
            break;
        }
        parts << part;
    }
    return parts.join(u' ');
}

// The viewport point over the character at a position.
QPoint PointAt(TRichView& view, int position) {
    // cursorRect gives the caret's rectangle in viewport coordinates, which is also what the mouse
    // tests and ItemAtPoint take. The caret stands on the left edge of the character, so three
    // pixels to the right lands on the character itself and not on its neighbour.
    QTextCursor c(view.document());
    c.setPosition(position);
    const QRect r = view.cursorRect(c);
    return QPoint(r.left() + 3, r.center().y());
}

// Installed on a viewport as an event filter, it joins the regions of the paint events that arrive
// into one, so a test can tell how much was redrawn since the installation.
class TPaintRecorder : public QObject {
public:
    QRegion painted;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(e)->region();
        // Returning false lets the event go on to the widget, which still paints normally.
        return false;
    }
};

} // namespace

// One sheet and one image list serve the test functions, while each function builds its own
// document or view. A test that adds styles must use a sheet of its own, as
// styleSheetFindsEqualStyles does, or the indices and counts seen by later tests would depend on
// the running order.
class TestRichText : public QObject {
    Q_OBJECT
    TRVStyle sheet;
    // Image 1 is red and any other index is green, so the two bullet states differ in their
    // pixels.
    TRVImageList icons{QSize(16, 16), [](int i) { return Square(i == 1 ? Qt::red : Qt::green); }};

private slots:
    // QtTest calls this once before the first test function, so the sheet is complete before any
    // document refers to it.
    void initTestCase() { FillSheet(sheet); }

    // Follows one writer through plain text, a bullet, multi-line text and a break, then checks
    // the items, the paragraph count and the paragraph styles.
    void writerBuildsItemsFromPlainText() {
        TRVDocument doc(&sheet);
        const int list = doc.AddImageList(&icons);
        TRVWriter w = doc.Writer();
        // The empty text opens the paragraph with paragraph style 1. The bullet and the name then
        // join it with their start flag false, and no empty text item remains in front of the
        // bullet.
        w.AddText(QString(), Plain, true, 1);
        const TRVItem bullet = w.AddBullet(list, 1, false);
        w.AddText(QStringLiteral(" Иван (12:00)"), Plain, false);
        // Markup stays text; line breaks inside one item become spaces; frame markers are
        // never written as such.
        w.AddTextLines(QStringLiteral("<b>жирный</b>\r\nвторая\nтретья\rчетвёртая") + QChar(0x2029) + QStringLiteral("пятая"),
                       Body, 0);
        // QTextDocument uses U+FDD0 to mark the beginning of a frame and U+FFFC to stand for an
        // embedded object. Each must come out as U+FFFD, or plain text could be taken for document
        // structure.
        w.AddText(QStringLiteral("a\nb") + QChar(0xFDD0) + QChar(0xFFFC), Body, true);
        w.AddBreak(1, Qt::DotLine, Qt::gray);
        // The start flag is false, yet the expected result has "|" before this text: a break fills
        // its paragraph, so what follows it begins a new one.
        w.AddText(QStringLiteral("после"), Body, false);
        QCOMPARE(bullet.Block, 0);
        QCOMPARE(Describe(doc), QStringLiteral("|B1 T0: Иван (12:00) |T1:<b>жирный</b> |T1:вторая |T1:третья "
                                               "|T1:четвёртая |T1:пятая |T1:a b\uFFFD\uFFFD |R |T1:после"));
        // One heading, five lines from AddTextLines (the "\r\n" counts once), "a b", the break and
        // the last text: 1 + 5 + 1 + 1 + 1 = 9.
        QCOMPARE(doc.blockCount(), 9);
        // Items takes the first and last block number, both included, so (0, 0) gives the heading
        // alone: its bullet and its text.
        const std::vector<TRVItem> items = doc.Items(0, 0);
        QCOMPARE(items.size(), std::size_t(2));
        QCOMPARE(items[0].Para, 1);
        QCOMPARE(doc.Items(1, 1).front().Para, 0);
        QVERIFY(!doc.Empty());
        doc.Clear();
        QVERIFY(doc.Empty());
        // An empty paragraph is one empty text item of its style.
        doc.Writer().AddText(QString(), Body, true);
        // The second call must open a new paragraph and not reuse the empty one, otherwise blank
        // lines would vanish from the text.
        doc.Writer().AddText(QStringLiteral("x"), Body, true);
        QCOMPARE(Describe(doc), QStringLiteral("|T1: |T1:x"));
    }

    void styleSheetFindsEqualStyles() {
        TRVStyle s;
        FillSheet(s);
        TRVTextStyle copy = s.TextStyle(Body);
        copy.Name = QStringLiteral("another name");
        // The name takes no part in the comparison: the renamed copy is still found as Body.
        QCOMPARE(s.FindTextStyle(copy), int(Body));
        QCOMPARE(s.TextStyleIndex(copy), int(Body));
        copy.Color = Qt::red;
        // TextStyleIndex adds a style when no equal one exists. Red text is new, so it gets index
        // 3 after the three from FillSheet; asking again must return 3 and leave the count at 4.
        const int added = s.TextStyleIndex(copy);
        QCOMPARE(added, 3);
        QCOMPARE(s.TextStyleIndex(copy), added);
        QCOMPARE(s.TextStyleCount(), 4);
        // An index outside the sheet falls back to style 0.
        QCOMPARE(s.TextStyle(99).Name, QStringLiteral("Normal text"));
        QCOMPARE(s.CharFormat(Body).intProperty(rvpStyle), int(Body));
        // The number holds red in its lowest byte, then green, then blue: 4 + 142 * 256 + 193 *
        // 65536 = 12684804.
        QCOMPARE(WinColor(12684804), QColor(4, 142, 193));
    }

    void restyleSplitsAndMerges() {
        TRVDocument doc(&sheet);
        doc.Writer().AddText(QStringLiteral("see www.a.ru now"), Body, true);
        // The arguments are position and length: "see " takes 0 to 3, so the eight characters of
        // the address start at 4. One item becomes three.
        doc.SetTextStyle(4, 8, Link, QStringLiteral("www.a.ru"));
        QCOMPARE(Describe(doc), QStringLiteral("|T1:see  T2:www.a.ru T1: now"));
        TRVItem link;
        // Position 6 is in the middle of the link; the item returned still reports its own start,
        // 4.
        QVERIFY(doc.ItemAt(6, link));
        QCOMPARE(link.Tag, QStringLiteral("www.a.ru"));
        QCOMPARE(link.Position, 4);
        // Giving the link the style of its neighbours, with no tag, makes the three pieces equal
        // again, so they must read back as one item.
        doc.SetTextStyle(4, 8, Body);
        QCOMPARE(Describe(doc), QStringLiteral("|T1:see www.a.ru now"));
    }

    // Links whose tag is their text (or "mailto:" + it) share one format; adjacent ones never join.
    void linksShareFormatsButNeverJoin() {
        TRVDocument doc(&sheet);
        TRVWriter w = doc.Writer();
        for (int i = 0; i < 50; ++i) {
            w.AddText(QStringLiteral("www.a%1.ru").arg(i), Link, true, 0, QStringLiteral("www.a%1.ru").arg(i));
            w.AddText(QStringLiteral(" и "), Body, false);
            w.AddText(QStringLiteral("x%1@b.ru").arg(i), Link, false, 0, QStringLiteral("mailto:x%1@b.ru").arg(i));
        }
        // The loop writes 100 links with 100 different tags. A format for each tag would pass this
        // limit at once, so the tags must be worked out from the text where that is possible.
        QVERIFY(doc.allFormats().size() < 20);
        // Each round opens one paragraph, so block 7 holds round 7: the site link, the " и "
        // between, and the mail link.
        const std::vector<TRVItem> first = doc.Items(7, 7);
        QCOMPARE(first[0].Tag, QStringLiteral("www.a7.ru"));
        QCOMPARE(first[2].Tag, QStringLiteral("mailto:x7@b.ru"));

        TRVDocument joined(&sheet);
        TRVWriter j = joined.Writer();
        j.AddText(QStringLiteral("www.a.ru"), Link, true, 0, QStringLiteral("www.a.ru"));
        j.AddText(QStringLiteral("www.b.ru"), Link, false, 0, QStringLiteral("www.b.ru"));
        j.AddText(QStringLiteral("tail"), Body, false);
        // The two addresses take 0 to 7 and 8 to 15, so "tail" starts at 16. Restyled as a link,
        // it touches another link of the same style and must still stay separate with its own tag.
        joined.SetTextStyle(16, 4, Link, QStringLiteral("tail"));
        QStringList tags;
        for (const TRVItem& item : joined.Items())
            tags << item.Text + u'=' + item.Tag;
        QCOMPARE(tags, (QStringList{"www.a.ru=www.a.ru", "www.b.ru=www.b.ru", "tail=tail"}));
    }

    // End to end the items read "Hello World hello:)". The second "hello" starts at 12, after the
    // space at 11, so a search from 1 finds 12 and a search from 13 finds nothing. "o W" is there
    // in the joined text, but it crosses from the first item into the second, so the answer is -1.
    // An empty needle also gives -1.
    void findInItems_data() {
        QTest::addColumn<QString>("needle");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("found");
        // Items: "Hello " (plain) "World" (link) " hello:)" (plain); positions 0, 6, 11.
        QTest::newRow("first") << "hello" << 0 << 0;
        QTest::newRow("case-insensitive from later") << "HELLO" << 1 << 12;
        QTest::newRow("inside the link") << "orl" << 0 << 7;
        QTest::newRow("never across items") << "o W" << 0 << -1;
        QTest::newRow("smiley after text") << ":)" << 0 << 17;
        QTest::newRow("empty") << "" << 0 << -1;
        QTest::newRow("past the end") << "hello" << 13 << -1;
    }
    void findInItems() {
        QFETCH(QString, needle);
        QFETCH(int, from);
        QFETCH(int, found);
        TRVDocument doc(&sheet);
        TRVWriter w = doc.Writer();
        w.AddText(QStringLiteral("Hello "), Body, true);
        w.AddText(QStringLiteral("World"), Link, false, 0, QStringLiteral("w"));
        w.AddText(QStringLiteral(" hello:)"), Body, false);
        QCOMPARE(doc.FindInItems(needle, from), found);
    }

    void picturesReplaceTextAndBack() {
        TRVDocument doc(&sheet);
        doc.Writer().AddText(QStringLiteral("ab:)cd"), Body, true);
        const TRVPictureRef smile(new TRVPicture(Square(Qt::yellow, 20)));
        // Two characters at position 2 become one picture, which takes a single position in the
        // document. The name ":)" keeps the replaced text, so it can be read back.
        doc.ReplaceByPicture(2, 2, smile, QStringLiteral(":)"), TRVVAlign::Middle);
        QCOMPARE(Describe(doc), QStringLiteral("|T1:ab P::) T1:cd"));
        TRVItem picture;
        QVERIFY(doc.ItemAt(2, picture));
        QCOMPARE(doc.Picture(picture), smile);
        // ItemsText puts "\r\n" before a paragraph, the first one included, and writes a picture
        // as its name.
        QCOMPARE(doc.ItemsText(), QStringLiteral("\r\nab:)cd"));
        // The arguments here are start and end, with the end left out: positions 1, 2 and 3 are
        // "b", the picture and "c", which gives "b:)c".
        QCOMPARE(doc.TextOf(1, 4), QStringLiteral("b:)c"));
        // The length is 1 this time, because the picture is one position although its name has two
        // characters. The text then merges with both neighbours.
        doc.ReplaceByText(2, 1, QStringLiteral(":)"), Body);
        QCOMPARE(Describe(doc), QStringLiteral("|T1:ab:)cd"));
    }

    void bulletChangesWithoutRelayout() {
        TRVDocument doc(&sheet);
        const int list = doc.AddImageList(&icons);
        TRVWriter w = doc.Writer();
        const TRVItem first = w.AddBullet(list, 0, true);
        const TRVItem second = w.AddBullet(list, 0, false);
        w.AddText(QStringLiteral("text"), Plain, false);
        // QTextDocument announces edits through contentsChange, and an edit leads to a new layout.
        // A bullet's index must change without that signal and report only the bullet's position
        // through ObjectChanged, so a view can repaint just that spot.
        QSignalSpy contents(&doc, &QTextDocument::contentsChange);
        QSignalSpy changed(&doc, &TRVDocument::ObjectChanged);
        doc.SetBulletIndex(second, 1);
        QCOMPARE(doc.BulletIndex(first), 0);
        QCOMPARE(doc.BulletIndex(second), 1);
        QCOMPARE(contents.count(), 0);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toInt(), second.Position);
        doc.SetBulletIndex(second, 1); // no change, no repaint
        QCOMPARE(changed.count(), 1);
    }

    void prependKeepsWhatWasThere() {
        TRVDocument doc(&sheet);
        const int list = doc.AddImageList(&icons);
        {
            TRVWriter w = doc.Writer();
            w.AddBullet(list, 1, true, 1);
            w.AddText(QStringLiteral(" новое"), Plain, false);
            w.AddText(QStringLiteral("тело"), Body, true);
        }
        // The callback writes as if into an empty document and the result goes above the old text.
        // The return value counts the new paragraphs: the heading, "раз" and "два" make 3.
        const int added = doc.Prepend([&](TRVWriter& w) {
            w.AddBullet(list, 0, true, 1);
            w.AddText(QStringLiteral(" старое"), Plain, false);
            w.AddTextLines(QStringLiteral("раз\nдва"), Body, 0);
        });
        QCOMPARE(added, 3);
        QCOMPARE(Describe(doc), QStringLiteral("|B0 T0: старое |T1:раз |T1:два |B1 T0: новое |T1:тело"));
        // The old first paragraph is now block 3. It must keep its paragraph style 1 and not take
        // the style of the text put before it.
        QCOMPARE(doc.Items(3, 3).front().Para, 1);
        QCOMPARE(doc.Prepend([](TRVWriter&) {}), 0); // nothing written: nothing changes
        QCOMPARE(Describe(doc), QStringLiteral("|B0 T0: старое |T1:раз |T1:два |B1 T0: новое |T1:тело"));
    }

    // Text written into a view never comes out selected: not after clearing, not when it goes
    // in before the caret at the top; a selection the user made stays as it was.
    void writingSelectsNothing_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("userAnchor"); // -1: no selection made by the user
        QTest::addColumn<int>("userPosition");
        QTest::newRow("written after clearing") << "clear" << -1 << -1;
        QTest::newRow("prepended at the caret") << "prepend" << -1 << -1;
        QTest::newRow("appended after a selection") << "append" << 0 << 3;
        // "было" has four letters, so the anchor at 4 stands exactly where the new text is
        // appended. A Qt cursor normally moves along with text inserted at its position, so this
        // row fails if the anchor drifts. The prepend row is the same case for a caret at 0.
        QTest::newRow("appended after a backward selection") << "append" << 4 << 1;
    }
    void writingSelectsNothing() {
        QFETCH(QString, how);
        QFETCH(int, userAnchor);
        QFETCH(int, userPosition);
        TRichView view(&sheet);
        view.Document()->Writer().AddText(QStringLiteral("было"), Body, true);
        if (userAnchor >= 0) {
            QTextCursor c = view.textCursor();
            c.setPosition(userAnchor);
            c.setPosition(userPosition, QTextCursor::KeepAnchor);
            view.setTextCursor(c);
        }
        if (how == QLatin1String("clear")) {
            view.Clear();
            view.Document()->Writer().AddText(QStringLiteral("новое"), Body, true);
        } else if (how == QLatin1String("prepend")) {
            view.Document()->Prepend([](TRVWriter& w) { w.AddText(QStringLiteral("раньше"), Body, true); });
        } else {
            view.Document()->Writer().AddText(QStringLiteral("потом"), Body, true);
        }
        // textCursor returns a copy, so it has to be taken after the writing for the comparison to
        // mean anything.
        const QTextCursor after = view.textCursor();
        if (userAnchor < 0) {
            QVERIFY2(!after.hasSelection(), qPrintable(after.selectedText()));
        } else {
            QCOMPARE(after.anchor(), userAnchor);
            QCOMPARE(after.position(), userPosition);
        }
    }

    void tableCellsHoldParagraphs() {
        TRVDocument doc(&sheet);
        TRVWriter w = doc.Writer();
        QTextTableFormat format;
        format.setBorder(0);
        QTextTable* table = w.AddTable(1, 2, format);
        doc.CellWriter(table, 0, 0).AddText(QStringLiteral("левая"), Body, true);
        // Each cell has its own writer, while w goes on after the table. The first paragraph
        // written to a cell takes over the empty one that Qt puts there, so no blank item appears
        // between the cells.
        TRVWriter right = doc.CellWriter(table, 0, 1);
        right.AddText(QStringLiteral("имя"), Plain, true);
        right.AddText(QStringLiteral("статус"), Body, true);
        w.AddBreak(1, Qt::SolidLine, Qt::gray);
        QVERIFY(Describe(doc).contains(QStringLiteral("|T1:левая |T0:имя |T1:статус")));
        QVERIFY(Describe(doc).endsWith(QStringLiteral("|R")));
        // The cell's last position is after its final character, so going back the six letters of
        // "статус" gives the start of the word. The search ignores case for Cyrillic too and looks
        // inside table cells.
        QCOMPARE(doc.FindInItems(QStringLiteral("СТАТУС"), 0), table->cellAt(0, 1).lastPosition() - 6);
    }

    void editBoxTakesPlainTextAndPictures() {
        // This sheet has a single style, index 0, which is the style that typed text is expected
        // to carry.
        TRVStyle own;
        own.AddTextStyle({QStringLiteral("Normal text"), QFont(QStringLiteral("Arial"), 10), QColor()});
        TRichEdit box(&own);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        auto* pasted = new QMimeData;
        // The clipboard offers both forms with different content. The box must take the plain
        // text, where the tags are ordinary characters, and ignore the HTML and its image.
        pasted->setHtml(QStringLiteral("<b>bold</b><img src=\"x.png\">"));
        pasted->setText(QStringLiteral("<b>bold</b>\r\nline"));
        // The clipboard takes ownership of the data, so the test must not delete it.
        QApplication::clipboard()->setMimeData(pasted);
        box.paste();
        QCOMPARE(box.Document()->ItemsText(), QStringLiteral("\r\n<b>bold</b>\r\nline"));
        box.InsertPicture(TRVPictureRef(new TRVPicture(Square(Qt::yellow, 20))), QStringLiteral(":D"));
        QTest::keyClicks(&box, QStringLiteral("ok"));
        QCOMPARE(box.Document()->ItemsText(), QStringLiteral("\r\n<b>bold</b>\r\nline:Dok"));
        const std::vector<TRVItem> items = box.Document()->Items(1, 1);
        // Text typed after a picture forms an item of its own in style 0, and the picture's name
        // does not run into it.
        QCOMPARE(items.back().Text, QStringLiteral("ok"));
        QCOMPARE(items.back().Style, 0);
        box.selectAll();
        box.copy();
        const QMimeData* copied = QApplication::clipboard()->mimeData();
        // Copied text has "\n" between paragraphs and none in front, unlike ItemsText. The picture
        // is copied as its name, ":D".
        QCOMPARE(copied->text(), QStringLiteral("<b>bold</b>\nline:Dok"));
        QVERIFY(!copied->hasHtml());
    }

    void clicksAndKeysOnLinksAndPictures() {
        TRichView view(&sheet);
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        TRVWriter w = view.Document()->Writer();
        w.AddText(QStringLiteral("visit "), Body, true);
        w.AddText(QStringLiteral("www.example.org"), Link, false, 0, QStringLiteral("www.example.org"));
        // The picture opens a new paragraph. "visit " takes 0 to 5, the 15 letters of the link 6
        // to 20 and the paragraph end 21, so the picture stands at 22. The clicks below at 8, 22
        // and 2 hit the link, the picture and the plain text.
        w.AddPicture(TRVPictureRef(new TRVPicture(Square(Qt::blue, 20))), QStringLiteral("avatar"), TRVVAlign::Middle,
                     true, 0, QStringLiteral("17"), true);
        // The layout must be up to date before PointAt turns positions into pixels.
        view.Format();
        QStringList links, pictures;
        view.OnLinkClick = [&](TRichView*, const TRVItem& item) { links << item.Tag; };
        view.OnPictureClick = [&](TRichView*, const TRVItem& item) { pictures << item.Tag; };
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, PointAt(view, 8));
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, PointAt(view, 22));
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, PointAt(view, 2)); // plain text: nothing
        QCOMPARE(links, QStringList{QStringLiteral("www.example.org")});
        QCOMPARE(pictures, QStringList{QStringLiteral("17")});
        TRVItem hovered;
        QVERIFY(view.ItemAtPoint(PointAt(view, 22), hovered));
        QCOMPARE(hovered.Name, QStringLiteral("avatar"));

        // Tab reaches the link, Enter opens it; Tab again reaches the picture.
        view.setFocus();
        QTest::keyClick(&view, Qt::Key_Tab);
        QTest::keyClick(&view, Qt::Key_Return);
        QTest::keyClick(&view, Qt::Key_Tab);
        QTest::keyClick(&view, Qt::Key_Return);
        // The clicks gave one entry in each list, and the keys must add exactly one more to each.
        QCOMPARE(links.size(), 2);
        QCOMPARE(pictures.size(), 2);

        // Without a handler the tag goes to the system's opener.
        TUrlCatcher catcher;
        view.OnLinkClick = nullptr;
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, PointAt(view, 8));
        QCOMPARE(catcher.urls, QList<QUrl>{QUrl(QStringLiteral("http://www.example.org"))});
    }

    void linkTargets_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("opened");
        QTest::newRow("www") << "www.example.org/a?b=1" << "http://www.example.org/a?b=1";
        QTest::newRow("www in capitals") << "WWW.Example.org" << "http://www.example.org";
        QTest::newRow("ftp") << "ftp.example.org/pub" << "ftp://ftp.example.org/pub";
        QTest::newRow("https") << "https://vk.com/id1" << "https://vk.com/id1";
        QTest::newRow("mailto") << "mailto:ivan@example.org" << "mailto:ivan@example.org";
        QTest::newRow("mailto query dropped") << "mailto:x@example.com?attach=/etc/passwd"
                                              << "mailto:x@example.com";
        QTest::newRow("mailto fragment dropped") << "mailto:x@example.com#a"
                                                 << "mailto:x@example.com";
        QTest::newRow("javascript") << "javascript:alert(1)" << "";
        QTest::newRow("file") << "file:///etc/passwd" << "";
        QTest::newRow("no host") << "http://" << "";
        QTest::newRow("empty mailto") << "mailto:" << "";
        QTest::newRow("plain word") << "example.org" << "";
        QTest::newRow("empty") << "" << "";
    }
    void linkTargets() {
        QFETCH(QString, target);
        QFETCH(QString, opened);
        // A refused target gives an empty URL, whose string is empty, so one comparison serves
        // both outcomes. QUrl writes the host in lower case, which is why the row in capitals
        // expects small letters.
        QCOMPARE(LinkTargetUrl(target).toString(), opened);
        // OpenLink is called only for refused targets, so the test never starts a browser or a
        // mail program.
        if (opened.isEmpty())
            QVERIFY(!OpenLink(target));
    }

    // Follows one animated picture as it is seen, scrolled away, seen again and hidden. The view
    // must watch it, and the picture must run, only while it is on screen.
    void animationRunsOnlyWhileSeen() {
        const TRVPictureRef smile = TRVPicture::FromFile(ProgramFolder() + QStringLiteral("Smiles/Vuvazev/aa.gif"));
        QVERIFY(smile && smile->Animated());
        TRichView view(&sheet);
        view.resize(200, 120);
        TRVWriter w = view.Document()->Writer();
        w.AddText(QStringLiteral("top"), Body, true);
        w.AddPicture(smile, QStringLiteral(":)"), TRVVAlign::Middle, false);
        // Sixty lines are far taller than the 120 pixels of the view, so scrolling to the end
        // takes the picture fully out of sight.
        for (int i = 0; i < 60; ++i)
            w.AddText(QStringLiteral("line %1").arg(i), Body, true);
        view.show();
        // Settled: active, with the focus (and its frame) drawn.
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QTRY_VERIFY(view.hasFocus());
        QCoreApplication::processEvents();
        view.Format();
        // repaint draws at once, without waiting for the event loop, so the count of watched
        // animations can be checked on the next lines.
        view.viewport()->repaint();
        QCOMPARE(view.VScrollPos(), 0); // writing never drags the view along
        QCOMPARE(view.WatchedAnimations(), 1);
        QVERIFY(smile->Running());

        // A new frame repaints the picture's rectangle only.
        TPaintRecorder recorder;
        // The filter goes in after the first drawing has settled; earlier paint events would cover
        // the whole viewport and spoil the measurement.
        view.viewport()->installEventFilter(&recorder);
        // The signal is sent by hand, so the test need not wait for the next frame of the file.
        // The view's update is delivered as a paint event by processEvents.
        emit smile->FrameChanged();
        QCoreApplication::processEvents();
        QVERIFY(!recorder.painted.isEmpty());
        // One pixel of slack is allowed in each direction; a repaint of a whole line or of the
        // viewport would exceed it.
        QVERIFY(recorder.painted.boundingRect().width() <= smile->Size().width() + 1);
        QVERIFY(recorder.painted.boundingRect().height() <= smile->Size().height() + 1);

        view.SetVScrollPos(view.VScrollMax()); // scrolled away
        view.viewport()->repaint();
        QCOMPARE(view.WatchedAnimations(), 0);
        QVERIFY(!smile->Running());
        view.SetVScrollPos(0);
        view.viewport()->repaint();
        QCOMPARE(view.WatchedAnimations(), 1);
        // Hiding brings no further paint event, so the view must let go of the animation on the
        // hide itself.
        view.hide();
        QCOMPARE(view.WatchedAnimations(), 0);
        QVERIFY(!smile->Running());
    }
};

// Widgets and the clipboard need a QApplication, which this macro creates before it runs the
// tests. The moc file is included after it because the Q_OBJECT class is defined in a source file
// and not in a header.
QTEST_MAIN(TestRichText)
#include "tst_richtext.moc"
