// Spell checking with the shipped Hunspell dictionaries: which pieces of text are words, which
// words the Russian and English dictionaries accept, suggestions, words added by the user (kept
// in the custom-word file), the marks in a chat's input box following "SpellCheck", and the
// context menu's corrections.
#include "ChatFixture.h"

#include "core/uPaths.h"
#include "settings/uOptions.h"

#include <QMenu>
#include <QTextLayout>
#include <QtTest>

namespace {

// The name is appended as it stands, so ProgramFolder() has to end with a separator.
QString DictionaryFolder() {
    return ProgramFolder() + QStringLiteral("Dictionary/");
}

// The words of the box's first paragraph underlined as misspelt.
QStringList Marked(QTextEdit* box) {
    // The marks are read from the block layout's formats, which lie over the text without being
    // part of the document. Their start and length count from the start of the block, so they can
    // cut the word straight out of block.text().
    QStringList words;
    const QTextBlock block = box->document()->firstBlock();
    for (const QTextLayout::FormatRange& range : block.layout()->formats())
        if (range.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
            words << block.text().mid(range.start, range.length);
    return words;
}

} // namespace

// The test functions share nothing but the temporary folder, which is deleted with this object. A
// speller is made inside the function that needs it, so a word added in one test is not known in
// the next.
class TestSpellCheck : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void words_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("plain") << "Привет, как дела?" << QStringList{"Привет", "как", "дела"};
        QTest::newRow("inner marks") << "что-то don't" << QStringList{"что-то", "don't"};
        QTest::newRow("quotes and brackets") << "«слово» (other)" << QStringList{"слово", "other"};
        // Five pieces and no word expected: addresses, a bare number and a mix of letters and
        // digits must not reach the dictionaries, or they would be underlined.
        QTest::newRow("links and numbers") << "www.vk.com http://x.ru a@b.ru 2024 R2D2" << QStringList{};
        QTest::newRow("smiley codes") << ":) :-D ;(" << QStringList{};
        // U+FFFC is what a text document holds in place of an inline picture. It has to separate
        // words; otherwise the two halves would be checked as one word.
        QTest::newRow("picture between")
            << QString("один") + QChar::ObjectReplacementCharacter + "два" << QStringList{"один", "два"};
    }
    void words() {
        QFETCH(QString, text);
        QFETCH(QStringList, words);
        QStringList found;
        // Words() gives positions in the text rather than strings, so the pieces are cut out here
        // before comparing. This tests the offsets as well as the choice of words.
        for (const auto& w : TSpellChecker::Words(text))
            found << text.mid(w.Start, w.Length);
        QCOMPARE(found, words);
    }

    void dictionaries_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("right");
        QTest::newRow("russian") << "сообщение" << true;
        QTest::newRow("russian form") << "сообщениями" << true;
        QTest::newRow("english") << "message" << true;
        QTest::newRow("russian typo") << "сообщенее" << false;
        QTest::newRow("english typo") << "mesage" << false;
    }
    void dictionaries() {
        QFETCH(QString, word);
        QFETCH(bool, right);
        TSpellChecker speller;
        QVERIFY(speller.Check(word)); // inactive: everything goes
        // Activation has to come before the next check: an inactive speller accepts everything, so
        // the two typo rows would fail without it.
        QCOMPARE(speller.Activate(DictionaryFolder()), 2);
        QCOMPARE(speller.Check(word), right);
        // Which words are suggested depends on the dictionary, so a misspelt word just has to
        // bring some suggestion.
        if (!right)
            QVERIFY(!speller.Suggestions(word).isEmpty());
        // Switching off returns to accepting everything. "mesage" is thus accepted, rejected and
        // accepted again within one run.
        speller.Deactivate();
        QVERIFY(speller.Check(word));
    }

    void addedWordsAreKept() {
        // The "data" folder does not exist in the new temporary folder, so storing the word has to
        // create it too.
        const QString file = dir.filePath(QStringLiteral("data/customdic.txt"));
        TSpellChecker speller;
        // The file is named before Activate, because activation is what reads the stored words.
        speller.SetCustomFile(file);
        speller.Activate(DictionaryFolder());
        // Makes sure the dictionaries do not know the word already; otherwise the check after
        // AddWord would prove nothing.
        QVERIFY(!speller.Check(QStringLiteral("Таквилль")));
        speller.AddWord(QStringLiteral("Таквилль"));
        QVERIFY(speller.Check(QStringLiteral("Таквилль")));
        // The first speller is still alive here, so the word must be on disk as soon as AddWord
        // returns, not when the speller is destroyed.
        QFile stored(file);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        // The stored form is UTF-8 with a line feed after the word. The file is opened without
        // text mode, so a carriage return would show up as a difference.
        QCOMPARE(QString::fromUtf8(stored.readAll()), QStringLiteral("Таквилль\n"));
        // A new activation reads the word back.
        TSpellChecker again;
        again.SetCustomFile(file);
        again.Activate(DictionaryFolder());
        QVERIFY(again.Check(QStringLiteral("Таквилль")));
    }

    void inputBoxMarksFollowTheSetting() {
        TChatFixture f;
        TSpellChecker speller;
        speller.SetCustomFile(DataFolder() + QStringLiteral("customdic.txt"));
        f.services.speller = &speller;
        // The subscription is keyed by the speller's address and its function refers to the
        // speller, so it must be removed before the speller goes.
        f.control.options->SpellCheck->Subscribe(&speller, [&speller](const bool& on) {
            if (on)
                speller.Activate(DictionaryFolder());
            else
                speller.Deactivate();
        });
        TUser* c = f.Friend(5, QStringLiteral("Вера Друг"));
        f.Data(c)->EnsureChat();
        TfrmMsg* chat = f.Chat(c);
        TypeText(chat->rveSendText, QStringLiteral("Превет, как дила?"));
        // "как" is spelt correctly, so two of the three words are marked, in the order of the
        // text.
        QCOMPARE(Marked(chat->rveSendText), (QStringList{QStringLiteral("Превет"), QStringLiteral("дила")}));

        // The menu on a misspelt word: corrections first, then adding, then the box's entries.
        const QPoint onWord =
            chat->rveSendText->cursorRect(QTextCursor(chat->rveSendText->document())).center() + QPoint(4, 0);
        // A cursor made from the document stands at position 0, and the four pixels to the right
        // put the point inside the first word, "Превет". The caller owns the returned menu.
        std::unique_ptr<QMenu> menu(chat->CreateInputMenu(onWord));
        QStringList texts;
        // One text is stored for every action, separators included, so an index in texts is also
        // an index in menu->actions().
        for (QAction* a : menu->actions())
            texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QVERIFY2(texts.contains(QStringLiteral("Привет")), qPrintable(texts.join(u',')));
        const int add = int(texts.indexOf(QStringLiteral("Добавить в словарь")));
        // Above zero means that the entry exists (a missing one gives -1) and that something, the
        // corrections, stands before it.
        QVERIFY(add > 0);
        QCOMPARE(texts.mid(add + 1),
                 (QStringList{QStringLiteral("-"), QStringLiteral("Вырезать"), QStringLiteral("&Копировать"),
                              QStringLiteral("Копировать все"), QStringLiteral("Вставить")}));
        // The action is triggered directly, without opening the menu, which would wait for a user.
        menu->actions().at(int(texts.indexOf(QStringLiteral("Привет"))))->trigger();
        // The correction replaces the word under the point and leaves the rest, "дила" included,
        // as typed.
        QCOMPARE(chat->CollectInput(), QStringLiteral("Привет, как дила?"));
        QCOMPARE(Marked(chat->rveSendText), QStringList{QStringLiteral("дила")});

        // Adding a word takes its mark away.
        speller.AddWord(QStringLiteral("дила"));
        // Nothing is typed between adding and checking, so the box has to renew its marks because
        // of the addition itself.
        QVERIFY(Marked(chat->rveSendText).isEmpty());
        QVERIFY(QFile::exists(DataFolder() + QStringLiteral("customdic.txt")));

        // Off: no marks at all; on again: marks again.
        TypeText(chat->rveSendText, QStringLiteral(" ашипка"));
        // "Привет" is now correct and "дила" was added, so the new word alone is left to mark.
        QCOMPARE(Marked(chat->rveSendText), QStringList{QStringLiteral("ашипка")});
        // The option reaches the speller through the subscription above, and the box must follow
        // without any typing.
        f.control.options->SpellCheck->SetValue(false);
        QVERIFY(Marked(chat->rveSendText).isEmpty());
        f.control.options->SpellCheck->SetValue(true);
        // "дила" stays unmarked, so an added word survives switching the speller off and on.
        QCOMPARE(Marked(chat->rveSendText), QStringList{QStringLiteral("ашипка")});
        // The speller is declared after the fixture and so is destroyed before it. Without this
        // call the fixture's option would keep a function that refers to a dead speller.
        f.control.options->SpellCheck->Unsubscribe(&speller);
    }
};

// The chat's input box and menu are widgets, so this test needs a full application object, not the
// GUI-less main.
QTEST_MAIN(TestSpellCheck)
#include "tst_spellcheck.moc"
