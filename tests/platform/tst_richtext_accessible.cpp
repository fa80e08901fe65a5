// What a screen reader reads of a read-only rich-text view: pictures as their words, no object,
// frame-marker or isolate characters, table cells and rows laid out as lines, and every part of the text
// interface (caret, selection, attributes, boxes) counting in those words' offsets. An editable
// box keeps Qt's own interface.
#include "platform/richtext/uRichView.h"
#include "platform/richtext/uRVAccessible.h"

#include <QAccessible>
#include <QTextTable>
#include <QtTest>

namespace {

enum { Plain = 0, Grey = 1 };

void FillSheet(TRVStyle& sheet) {
    sheet.AddTextStyle(
        {QStringLiteral("Normal text"), QFont(QStringLiteral("Tahoma"), 8), QColor(51, 51, 51)});
    sheet.AddTextStyle({QStringLiteral("Unread"), QFont(QStringLiteral("Arial"), 10), QColor(150, 150, 150)});
    sheet.AddParaStyle({QStringLiteral("Paragraph Style")});
}

QImage Square(int size = 16) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    return image;
}

QAccessibleTextInterface* TextOf(QWidget* view) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(view);
    return a ? a->textInterface() : nullptr;
}

// The document's own characters a screen reader is given as something else or not at all.
bool IsMarker(QChar c) {
    return c == QChar::ObjectReplacementCharacter || c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1 ||
           (c.unicode() >= 0x2066 && c.unicode() <= 0x2069);
}

bool HasMarkers(const QString& text) {
    for (const QChar c : text)
        if (IsMarker(c) || c == QChar::ParagraphSeparator)
            return true;
    return false;
}

} // namespace

class TestRichTextAccessible : public QObject {
    Q_OBJECT
    TRVStyle sheet;
    TRVImageList states{QSize(16, 16), [](int) { return Square(); },
                        [](int i) { return i == 1 ? QStringLiteral("Прочитано") : QString(); }};
    TRVPictureRef smiley = TRVPictureRef::create(Square(20));

    // A chat-like view: a header with a state icon, a body with a smiley, a line, a table.
    void Fill(TRichView& view) {
        TRVDocument& doc = *view.Document();
        const int list = doc.AddImageList(&states);
        view.BeginUpdate();
        TRVWriter w = doc.Writer();
        w.AddText(QString(), Plain, true);
        w.AddBullet(list, 1, false);
        w.AddText(QStringLiteral(" \u2068Я\u2069 (12:00:00)"), Plain, false); // names in isolates
        w.AddText(QStringLiteral("Привет"), Grey, true);
        w.AddPicture(smiley, QStringLiteral(":-)"), TRVVAlign::Middle, false);
        w.AddText(QStringLiteral(" как дела?"), Grey, false);
        w.AddBreak(1, Qt::DotLine, Qt::gray);
        w.AddText(QString(), Plain, true);
        w.AddBullet(list, 0, false); // an icon without words
        w.AddText(QStringLiteral(" \u2068Анна\u2069"), Plain, false);
        QTextTableFormat format;
        format.setBorder(0);
        QTextTable* table = w.AddTable(2, 2, format);
        doc.CellWriter(table, 0, 0).AddText(QStringLiteral("Моб. телефон:"), Plain, true);
        doc.CellWriter(table, 0, 1).AddText(QStringLiteral("+7 900 000-00-00"), Plain, true);
        doc.CellWriter(table, 1, 0).AddText(QStringLiteral("Вуз:"), Plain, true);
        doc.CellWriter(table, 1, 1).AddText(QStringLiteral("МГУ"), Plain, true);
        view.EndUpdate();
    }

    static QString Expected() {
        return QStringLiteral("Прочитано Я (12:00:00)\nПривет:-) как дела?\n\n Анна\n"
                              "Моб. телефон: +7 900 000-00-00\nВуз: МГУ\n");
    }

private slots:
    void initTestCase() { FillSheet(sheet); }

    // The words for pictures, lines for paragraphs and table rows, a space between cells.
    void textHasWordsForPictures() {
        TRichView view(&sheet);
        Fill(view);
        QAccessibleTextInterface* text = TextOf(&view);
        QVERIFY(text);
        const QString all = text->text(0, text->characterCount());
        QVERIFY2(!HasMarkers(all), qPrintable(all));
        QCOMPARE(all, Expected());
        QCOMPARE(QAccessible::queryAccessibleInterface(&view)->text(QAccessible::Value), Expected());
        QCOMPARE(text->text(0, 9), QStringLiteral("Прочитано"));
        QCOMPARE(text->text(-5, 1000), Expected()); // out-of-range ends are clamped
    }

    // A bullet's new image is read at once; so is text appended later.
    void textFollowsTheDocument() {
        TRichView view(&sheet);
        TRVDocument& doc = *view.Document();
        const int list = doc.AddImageList(&states);
        TRVWriter w = doc.Writer();
        const TRVItem bullet = w.AddBullet(list, 0, true);
        w.AddText(QStringLiteral(" Я"), Plain, false);
        QAccessibleTextInterface* text = TextOf(&view);
        QVERIFY(text);
        QCOMPARE(text->text(0, text->characterCount()), QStringLiteral(" Я"));
        doc.SetBulletIndex(bullet, 1);
        QCOMPARE(text->text(0, text->characterCount()), QStringLiteral("Прочитано Я"));
        doc.Writer().AddText(QStringLiteral("ещё"), Plain, true);
        QCOMPARE(text->text(0, text->characterCount()), QStringLiteral("Прочитано Я\nещё"));
        view.Clear();
        QCOMPARE(text->characterCount(), 0);
    }

    // After any change the text made again from the changed paragraph on is the text made
    // afresh: appended messages, older ones put on top, a state icon's change, restyling, a
    // table, clearing.
    void refreshEqualsAFreshText_data() {
        QTest::addColumn<QString>("change");
        for (const char* change : {"append", "append to the last paragraph", "prepend", "bullet", "restyle",
                                   "replace by picture", "table", "clear", "several"})
            QTest::newRow(change) << QString::fromLatin1(change);
    }
    void refreshEqualsAFreshText() {
        QFETCH(QString, change);
        TRichView view(&sheet);
        Fill(view);
        TRVDocument& doc = *view.Document();
        // Many pictures behind every place that changes: their words move with the change.
        for (int i = 0; i < 30; ++i) {
            TRVWriter w = doc.Writer();
            w.AddText(QStringLiteral("строка %1").arg(i), Grey, true);
            w.AddPicture(smiley, QStringLiteral(":-)"), TRVVAlign::Middle, false);
        }
        QAccessibleTextInterface* text = TextOf(&view);
        QVERIFY(text);
        QVERIFY(text->text(0, text->characterCount()).startsWith(Expected())); // made once before the change
        const int list = doc.AddImageList(&states);
        auto append = [&] {
            view.BeginUpdate();
            TRVWriter w = doc.Writer();
            w.AddText(QString(), Plain, true);
            w.AddBullet(list, 1, false);
            w.AddText(QStringLiteral(" Я (12:05:00)"), Plain, false);
            w.AddText(QStringLiteral("ещё :-)"), Grey, true);
            view.EndUpdate();
        };
        if (change == QLatin1String("append") || change == QLatin1String("several")) {
            append();
        }
        if (change == QLatin1String("append to the last paragraph")) {
            doc.Writer().AddText(QStringLiteral(" и ещё"), Plain, false);
        }
        if (change == QLatin1String("prepend") || change == QLatin1String("several")) {
            doc.Prepend([&](TRVWriter& w) {
                w.AddBullet(list, 1, true);
                w.AddText(QStringLiteral(" Я (11:00:00)"), Plain, false);
                w.AddText(QStringLiteral("давнее"), Grey, true);
            });
        }
        if (change == QLatin1String("bullet") || change == QLatin1String("several")) {
            for (const TRVItem& item : doc.Items())
                if (item.Kind == TRVItemKind::Bullet && doc.BulletIndex(item) == 0) {
                    doc.SetBulletIndex(item, 1);
                    break;
                }
        }
        if (change == QLatin1String("restyle") || change == QLatin1String("several")) {
            const int at = doc.FindInItems(QStringLiteral("как"), 0);
            QVERIFY(at >= 0);
            doc.SetTextStyle(at, 3, Plain);
        }
        if (change == QLatin1String("replace by picture") || change == QLatin1String("several")) {
            const int at = doc.FindInItems(QStringLiteral("дела"), 0);
            QVERIFY(at >= 0);
            doc.ReplaceByPicture(at, 4, smiley, QStringLiteral(":дела:"), TRVVAlign::Middle);
        }
        if (change == QLatin1String("table") || change == QLatin1String("several")) {
            QTextTableFormat format;
            format.setBorder(0);
            QTextTable* table = doc.Writer().AddTable(1, 2, format);
            doc.CellWriter(table, 0, 0).AddText(QStringLiteral("Дом. телефон:"), Plain, true);
            doc.CellWriter(table, 0, 1).AddText(QStringLiteral("123-45-67"), Plain, true);
        }
        if (change == QLatin1String("clear")) {
            view.Clear();
            doc.Writer().AddText(QStringLiteral("заново"), Plain, true);
        }
        const QString refreshed = text->text(0, text->characterCount());
        const TRVAccessibleText fresh(doc);
        QCOMPARE(refreshed, fresh.Text());
        QVERIFY(!HasMarkers(refreshed));
        // The offsets agree too: the caret put at an offset lands where the fresh text says.
        for (int offset = 0; offset < fresh.Text().size(); ++offset) {
            text->setCursorPosition(offset);
            QCOMPARE(view.textCursor().position(),
                     std::min(fresh.PositionOf(offset), doc.characterCount() - 1));
            QCOMPARE(text->cursorPosition(), fresh.OffsetOf(view.textCursor().position()));
        }
        for (int position = 0; position < doc.characterCount(); ++position) {
            view.MoveCaret(position);
            QCOMPARE(text->cursorPosition(), fresh.OffsetOf(position));
        }
    }

    // Offsets and document positions meet both ways, also across words longer than the one
    // character they stand for and pictures without words.
    void offsetsAndPositions() {
        TRichView view(&sheet);
        Fill(view);
        const TRVAccessibleText map(*view.Document());
        const QString& all = map.Text();
        const QString plain = view.document()->toRawText();
        for (int position = 0; position < plain.size(); ++position) {
            const QChar c = plain.at(position);
            const int offset = map.OffsetOf(position);
            QVERIFY(offset >= 0 && offset <= all.size());
            if (IsMarker(c))
                continue;
            // Every other character is itself (a paragraph's end is a new line).
            QCOMPARE(all.at(offset), c == QChar::ParagraphSeparator ? QChar(u'\n') : c);
            QCOMPARE(map.PositionOf(offset), position);
        }
        const int read = int(all.indexOf(QStringLiteral("Прочитано")));
        QCOMPARE(map.PositionOf(read + 4), map.PositionOf(read)); // inside the words: the picture
        QCOMPARE(all.mid(map.OffsetOf(map.PositionOf(read + 4) + 1), 3), QStringLiteral(" Я "));
    }

    // Caret and selection go through the same offsets.
    void caretAndSelection() {
        TRichView view(&sheet);
        Fill(view);
        QAccessibleTextInterface* text = TextOf(&view);
        QVERIFY(text);
        const QString all = text->text(0, text->characterCount());
        const int hello = int(all.indexOf(QStringLiteral("Привет")));
        text->setSelection(0, hello, hello + 6);
        QCOMPARE(view.textCursor().selectedText(), QStringLiteral("Привет"));
        QCOMPARE(text->selectionCount(), 1);
        int start = -1, end = -1;
        text->selection(0, &start, &end);
        QCOMPARE(all.mid(start, end - start), QStringLiteral("Привет"));
        const int question = int(all.indexOf(QStringLiteral("как")));
        text->setCursorPosition(question);
        QCOMPARE(text->cursorPosition(), question);
        QCOMPARE(text->selectionCount(), 0);
        QVERIFY(view.document()->characterAt(view.textCursor().position()) == u'к');
        text->addSelection(question, question + 3);
        text->removeSelection(0);
        QCOMPARE(text->selectionCount(), 0);
    }

    // A run's attributes are those of its fragment: the grey body is told apart from the header.
    void attributesOfRuns() {
        TRichView view(&sheet);
        Fill(view);
        QAccessibleTextInterface* text = TextOf(&view);
        QVERIFY(text);
        const QString all = text->text(0, text->characterCount());
        int start = -1, end = -1;
        const int hello = int(all.indexOf(QStringLiteral("Привет")));
        const QString body = text->attributes(hello + 2, &start, &end);
        QVERIFY2(body.contains(QStringLiteral("color:rgb(150,150,150);")), qPrintable(body));
        QVERIFY2(body.contains(QStringLiteral("font-family:\"Arial\";")), qPrintable(body));
        QCOMPARE(all.mid(start, end - start), QStringLiteral("Привет"));
        const int name = int(all.indexOf(QStringLiteral("Я (")));
        const QString header = text->attributes(name, &start, &end);
        QVERIFY2(header.contains(QStringLiteral("color:rgb(51,51,51);")), qPrintable(header));
        QVERIFY(start <= name && end > name);
        text->attributes(text->characterCount(), &start, &end); // the end reads as the last character
        QCOMPARE(end, text->characterCount());
        QCOMPARE(text->attributes(text->characterCount() + 5, &start, &end), QString());
        QCOMPARE(start, -1);
    }

    // Character boxes and the character under a point agree with the view's layout.
    void boxesAndPoints() {
        TRichView view(&sheet);
        Fill(view);
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QAccessibleTextInterface* text = TextOf(&view);
        QVERIFY(text);
        const QString all = text->text(0, text->characterCount());
        const int question = int(all.indexOf(QStringLiteral("как")));
        const QRect box = text->characterRect(question);
        QVERIFY(box.width() > 0 && box.height() > 0);
        QCOMPARE(text->offsetAtPoint(box.center()), question);
        // Each character of a picture's words lies in the picture's box.
        const int read = int(all.indexOf(QStringLiteral("Прочитано")));
        QCOMPARE(text->characterRect(read + 3), text->characterRect(read));
        QCOMPARE(text->offsetAtPoint(view.viewport()->mapToGlobal(QPoint(-50, -50))), -1);
    }

    // The role and states of a read-only view; an editable box keeps Qt's interface, which
    // reads back what was typed into it.
    void readOnlyViewsOnly() {
        TRichView view(&sheet);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&view);
        QVERIFY(a);
        QCOMPARE(a->role(), QAccessible::EditableText);
        QVERIFY(a->state().readOnly);
        QVERIFY(a->state().multiLine);
        TRichEdit edit(&sheet);
        edit.InsertPicture(smiley, QStringLiteral(":-)"));
        QAccessibleInterface* e = QAccessible::queryAccessibleInterface(&edit);
        QVERIFY(e && e->textInterface() && e->editableTextInterface());
        QVERIFY(!e->state().readOnly);
        QCOMPARE(e->textInterface()->characterCount(), 1);
    }
};

QTEST_MAIN(TestRichTextAccessible)
#include "tst_richtext_accessible.moc"
