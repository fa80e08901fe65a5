// Searching the archive: words fold case (Russian and English) and "ё", every word is a prefix,
// quoted phrases, AND of the words, newest first, one conversation or all, marks at the right
// offsets, hostile query text taken as plain words, prefixes of many words, texts that change,
// and stale queries dropped.
#include "archive/uArchiveDatabase.h"
#include "archive/uArchiveQuery.h"
#include "ArchiveFixture.h"

#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <random>

using namespace archive_test;

namespace {
// id, contact, time, text. Ids do not follow time (history pages come in any order): id 50 is
// the oldest.
const QList<TArchivedMessage> corpus = {
    Message(1, 5, 1001, QStringLiteral("Поедем на дачу в субботу?")),
    Message(2, 5, 1002, QStringLiteral("Дача у моря — мечта")),
    Message(3, 6, 1003, QStringLiteral("На даче хорошо, а дачный сезон скоро")),
    Message(4, 6, 1004, QStringLiteral("Hello, see you at the DACHA")),
    Message(5, 7, 1005, QStringLiteral("ёлка уже стоит")),
    Message(6, 7, 1006, QStringLiteral("Елка в этом году большая")),
    Message(7, 5, 1007, QStringLiteral("у моря дача — это мечта")),
    Message(8, 8, 1008, QStringLiteral("Купил ДАЧУ!!! 😀 дача наша")),
    Message(9, 8, 1009, QStringLiteral("NEAR the (river) \"quoted\" text: a*b - c")),
    Message(10, 9, 1010, QStringLiteral("мой дом")),
    Message(11, 9, 1011, QStringLiteral("мои книги")),
    Message(50, 5, 999, QStringLiteral("старая дача")),
    Message(60, -3, 1012, QStringLiteral("Сообщество: встреча в субботу")), // a negative id (a community)
    Message(12, 10, 1013, QStringLiteral("Какая удача!")), // "дач" inside a word
};

QList<int> Ids(const QList<TArchiveHit>& hits) {
    QList<int> ids;
    for (const TArchiveHit& h : hits)
        ids << h.Message.MessageID;
    return ids;
}

QString MarksText(const QList<std::pair<int, int>>& marks) {
    QStringList parts;
    for (const auto& [start, length] : marks)
        parts << QStringLiteral("%1+%2").arg(start).arg(length);
    return parts.join(u' ');
}
} // namespace

class TestArchiveSearch : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    std::unique_ptr<TMessageArchive> archive_;

private slots:
    void initTestCase() {
        archive_ = std::make_unique<TMessageArchive>(dir_.path(), 1);
        QList<TArchivedMessage> shuffled = corpus;
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
        for (const TArchivedMessage& m : shuffled)
            archive_->Store(m);
        QVERIFY(Settle(*archive_));
    }

    void cleanupTestCase() { archive_.reset(); }

    void search_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("contact");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QList<int>>("ids"); // newest first

        QTest::newRow("prefix finds every form, no word it is inside, newest first")
            << "дач" << -1 << 100 << QList<int>{8, 7, 3, 2, 1, 50};
        QTest::newRow("capitals fold (Cyrillic)") << "ДАЧА" << -1 << 100 << QList<int>{8, 7, 2, 50};
        QTest::newRow("capitals fold (Latin)") << "hello DACHA" << -1 << 100 << QList<int>{4};
        QTest::newRow("a quoted phrase keeps its word order")
            << "\"дача у моря\"" << -1 << 100 << QList<int>{2};
        QTest::newRow("an unclosed phrase is still being typed")
            << "\"дача у мо" << -1 << 100 << QList<int>{2};
        QTest::newRow("words in any order") << "мечта моря" << -1 << 100 << QList<int>{7, 2};
        QTest::newRow("ё and е are one letter") << "ёлка" << -1 << 100 << QList<int>{6, 5};
        QTest::newRow("е finds ё") << "елк" << -1 << 100 << QList<int>{6, 5};
        QTest::newRow("й is not и") << "мой" << -1 << 100 << QList<int>{10};
        QTest::newRow("a word is found by its beginning") << "удач" << -1 << 100 << QList<int>{12};
        QTest::newRow("no hit") << "xyzzy" << -1 << 100 << QList<int>{};
        QTest::newRow("one conversation") << "дач" << 5 << 100 << QList<int>{7, 2, 1, 50};
        QTest::newRow("a conversation with a negative id") << "суббот" << -3 << 100 << QList<int>{60};
        QTest::newRow("every conversation") << "суббот" << -1 << 100 << QList<int>{60, 1};
        QTest::newRow("the newest up to the limit") << "дач" << -1 << 2 << QList<int>{8, 7};
        QTest::newRow("blank") << "   " << -1 << 100 << QList<int>{};
        // Query syntax typed by the user is plain text.
        QTest::newRow("lone quote") << "\"" << -1 << 100 << QList<int>{};
        QTest::newRow("lone star") << "*" << -1 << 100 << QList<int>{};
        QTest::newRow("NEAR is a word") << "NEAR the" << -1 << 100 << QList<int>{9};
        QTest::newRow("OR is a word") << "дача OR xyzzy" << -1 << 100 << QList<int>{};
        QTest::newRow("NOT is a word") << "дача NOT моря" << -1 << 100 << QList<int>{};
        QTest::newRow("AND is a word") << "дача AND" << -1 << 100 << QList<int>{};
        QTest::newRow("minus does not exclude") << "-дача" << -1 << 100 << QList<int>{8, 7, 2, 50};
        QTest::newRow("caret is no first-word filter") << "^дача" << -1 << 100 << QList<int>{8, 7, 2, 50};
        QTest::newRow("colon names no column") << "text:дача" << -1 << 100 << QList<int>{};
        QTest::newRow("parentheses, star and quotes inside words")
            << "\"quoted\" text: a*b (river)" << -1 << 100 << QList<int>{9};
        QTest::newRow("trailing quote") << "дач\"" << -1 << 100 << QList<int>{8, 7, 3, 2, 1, 50};
        QTest::newRow("SQL") << "'; DROP TABLE messages; --" << -1 << 100 << QList<int>{};
        QTest::newRow("doubled quotes") << "\"\"дача\"\"" << -1 << 100 << QList<int>{8, 7, 2, 50};
    }

    void search() {
        QFETCH(QString, query);
        QFETCH(int, contact);
        QFETCH(int, limit);
        QFETCH(QList<int>, ids);
        TTraceCatcher trace;
        const QList<TArchiveHit> hits = SearchNow(*archive_, query, contact, limit);
        QCOMPARE(Ids(hits), ids);
        QCOMPARE(trace.lines, QStringList()); // the query never failed
        for (const TArchiveHit& hit : hits) {
            QVERIFY2(!hit.Marks.isEmpty(), qPrintable(hit.Message.Text));
            for (const TArchivedMessage& m : corpus) {
                if (m.MessageID == hit.Message.MessageID)
                    QCOMPARE(Line(hit.Message), Line(m));
            }
        }
        // Whatever was typed, the archive is whole.
        QCOMPARE(LoadNow(*archive_, 5).size(), 4);
    }

    void marks_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("marks"); // start+length in UTF-16 units

        QTest::newRow("every word form the prefix finds") << "Дача у моря, даче — ДАЧНЫЙ"
                                                          << "дач"
                                                          << "0+4 13+4 20+6";
        QTest::newRow("offsets count UTF-16 units") << "😀 дача"
                                                    << "ДАЧА"
                                                    << "3+4";
        QTest::newRow("only the phrase's own occurrence") << "у моря дача, дача у моря"
                                                          << "\"дача у моря\""
                                                          << "13+4 18+1 20+4";
        QTest::newRow("ё and е") << "Ёлка и елка"
                                 << "елк"
                                 << "0+4 7+4";
        QTest::newRow("words inside punctuation") << "hello-world"
                                                  << "world"
                                                  << "6+5";
        QTest::newRow("several words") << "мой дом и мои книги"
                                       << "книг мой"
                                       << "0+3 14+5";
        QTest::newRow("not inside a word") << "Какая удача, а дача рядом"
                                           << "дач"
                                           << "15+4";
        QTest::newRow("no match") << "ничего"
                                  << "дача"
                                  << "";
    }

    void marks() {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QFETCH(QString, marks);
        QCOMPARE(MarksText(TArchiveQuery(query).Marks(text)), marks);
    }

    void hitsCarryTheirMarks() {
        const QList<TArchiveHit> hits = SearchNow(*archive_, QStringLiteral("дач"), 8);
        QCOMPARE(hits.size(), 1);
        QCOMPARE(MarksText(hits.first().Marks), QStringLiteral("6+4 17+4")); // "ДАЧУ", "дача" after the emoji
    }

    // The words the index is asked for, each a quoted string (a prefix with "*").
    void words_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("expression");
        QTest::newRow("words and a phrase") << "дача у \"моря тёплого\" NEAR(x)"
                                            << "\"дача\"* \"у\"* \"моря\" \"теплого\" \"near\"* \"x\"*";
        QTest::newRow("an open phrase") << "a\"b c"
                                        << "\"a\"* \"b\" \"c\"*";
        QTest::newRow("nothing to look for") << "\"\" * : ( ) -"
                                             << "";
    }

    void words() {
        QFETCH(QString, query);
        QFETCH(QString, expression);
        QStringList quoted;
        for (const TArchiveQueryWord& w : TArchiveQuery(query).Words())
            quoted << QuotedForMatch(w.word, w.prefix);
        QCOMPARE(quoted.join(u' '), expression);
    }

    void longQueriesAreCut() {
        QStringList words;
        for (int i = 0; i < 40; ++i)
            words << QStringLiteral("w%1").arg(i);
        QCOMPARE(TArchiveQuery(words.join(u' ')).Terms().size(), TArchiveQuery::MaxTerms);
    }

    void longConversationIsSearchedThroughTheIndex() {
        // A conversation of thousands of messages among others: the index leads, kept to the
        // conversation.
        const int n = 4100;
        for (int i = 0; i < n; ++i) {
            const QString text =
                i % 1000 == 7 ? QStringLiteral("дача у моря %1").arg(i) : QStringLiteral("строка %1").arg(i);
            archive_->Store(Message(100000 + i, 20, 2000 + i, text));
        }
        archive_->Store(Message(99999, 21, 2000 + n, QStringLiteral("дача у моря, другой разговор")));
        QCOMPARE(Ids(SearchNow(*archive_, QStringLiteral("дач"), 20, 3)),
                 (QList<int>{104007, 103007, 102007}));
        QCOMPARE(Ids(SearchNow(*archive_, QStringLiteral("\"у моря\""), 20, 2)),
                 (QList<int>{104007, 103007}));
        QCOMPARE(Ids(SearchNow(*archive_, QStringLiteral("\"моря у\""), 20, 2)), QList<int>{});
    }

    void commonWordsAnswerTheSameByEitherWay() {
        // A word in many of the newest messages is answered from them; with a larger limit the
        // index answers. Both give the newest hits in order.
        QList<int> expected;
        for (int i = 0; i < 300; ++i) {
            const int id = 200000 + i;
            archive_->Store(Message(id, 30 + i % 3, 10000 + i, QStringLiteral("Обычное слово %1").arg(i)));
            expected.prepend(id);
        }
        QCOMPARE(Ids(SearchNow(*archive_, QStringLiteral("обычн"), -1, 100)), expected.mid(0, 100));
        QCOMPARE(Ids(SearchNow(*archive_, QStringLiteral("обычн"), -1, 1000)), expected);
        QCOMPARE(Ids(SearchNow(*archive_, QStringLiteral("\"обычное слово 7\""), -1, 100)),
                 QList<int>{200007});
    }

    // A prefix that begins many words of the archive is checked on the rows found by the other
    // words, or, alone, read from the newest messages and then from the index below them: the
    // hits are the same as by any other way, newest first.
    void prefixesOfManyWords_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("contact");
        QTest::addColumn<int>("limit");
        QTest::newRow("a page from the newest messages") << "пол" << -1 << 100;
        QTest::newRow("more than the newest messages hold") << "пол" << -1 << 5000;
        QTest::newRow("with a rarer word") << "пол рыба" << -1 << 5000;
        QTest::newRow("one conversation") << "пол" << 6 << 5000;
        QTest::newRow("a longer prefix of fewer words") << "пол1" << -1 << 5000;
        QTest::newRow("with a word of every message") << "текст пол" << -1 << 1000;
        QTest::newRow("in a phrase") << "\"пол1 текст\"" << -1 << 5000;
    }

    void prefixesOfManyWords() {
        QFETCH(QString, query);
        QFETCH(int, contact);
        QFETCH(int, limit);
        // 3,000 messages; two of three hold one of 40 words beginning with "пол", every
        // seventh of those "рыба".
        const auto text = [](int i) {
            if (i % 3 == 0)
                return QStringLiteral("другое текст");
            return QStringLiteral("пол%1 текст%2")
                .arg(i % 40)
                .arg(i % 7 == 0 ? QStringLiteral(" рыба") : QString());
        };
        QTemporaryDir dir;
        TMessageArchive archive(dir.path(), 1);
        for (int i = 0; i < 3000; ++i)
            archive.Store(Message(10000 + i, 5 + i % 2, 1000 + i, text(i)));
        const TArchiveQuery filter(query);
        QList<int> expected;
        for (int i = 2999; i >= 0 && expected.size() < limit; --i) {
            if ((contact == -1 || 5 + i % 2 == contact) && filter.Matches(text(i)))
                expected << 10000 + i;
        }
        QVERIFY(expected.size() > 10);
        TTraceCatcher trace;
        QCOMPARE(Ids(SearchNow(archive, query, contact, limit)), expected);
        QCOMPARE(trace.lines, QStringList());
    }

    // The index is asked for a few of a long query's words (the rarest); the rows it finds
    // must still hold every word.
    void everyWordOfALongQueryMustMatch_data() {
        QTest::addColumn<int>("words"); // the first this many of the eight words
        QTest::addColumn<int>("contact");
        QTest::newRow("eight words") << 8 << -1;
        QTest::newRow("seven words") << 7 << -1;
        QTest::newRow("seven words in one conversation") << 7 << 41;
        QTest::newRow("one word") << 1 << -1;
    }

    void everyWordOfALongQueryMustMatch() {
        QFETCH(int, words);
        QFETCH(int, contact);
        const QStringList eight = {"альфа", "бета", "гамма", "дельта", "эпсилон", "дзета", "эта", "тета"};
        // Message i holds the words of the bits of i; the rarer words the higher bits (only
        // the messages of every bit hold them all), and filler words in every message.
        QTemporaryDir dir;
        TMessageArchive archive(dir.path(), 1);
        QList<int> expected;
        for (int i = 0; i < 256; ++i) {
            QStringList text{QStringLiteral("слово")};
            for (int bit = 0; bit < 8; ++bit) {
                if (i & (1 << bit))
                    text << eight[bit];
            }
            const qint32 messageContact = 40 + i % 2;
            archive.Store(Message(1000 + i, messageContact, 5000 + i, text.join(u' ')));
            const int mask = (1 << words) - 1;
            if ((i & mask) == mask && (contact == -1 || messageContact == contact))
                expected.prepend(1000 + i);
        }
        QCOMPARE(Ids(SearchNow(archive, eight.mid(0, words).join(u' '), contact, 1000)), expected);
    }

    // A text may hold the word the index keeps for a conversation: it stays in its own.
    void aConversationsOwnWordInAText() {
        QTemporaryDir dir;
        TMessageArchive archive(dir.path(), 1);
        archive.Store(Message(1, 5, 1000, QStringLiteral("свой текст")));
        archive.Store(Message(2, 6, 1001, QChar(0xE000) + QStringLiteral("c5 чужой текст")));
        archive.Store(Message(3, -5, 1002, QChar(0xE000) + QStringLiteral("c5 сообщество")));
        QCOMPARE(Lines(LoadNow(archive, 5)), QStringList{"1 5 1000 in read свой текст"});
        QCOMPARE(Ids(SearchNow(archive, QStringLiteral("текст"), 5)), QList<int>{1});
        QCOMPARE(Ids(SearchNow(archive, QStringLiteral("текст"), 6)), QList<int>{2});
        QCOMPARE(Lines(LoadNow(archive, -5)).size(), 1);
    }

    // A message whose text changed is found by its new words only.
    void changedTextIsFoundByItsNewWords() {
        QTemporaryDir dir;
        TMessageArchive archive(dir.path(), 1);
        archive.Store(Message(1, 5, 1000, QStringLiteral("старое слово")));
        QVERIFY(Settle(archive));
        archive.Store(Message(1, 5, 1000, QStringLiteral("новенькое слово")));
        QCOMPARE(Ids(SearchNow(archive, QStringLiteral("новен"))), QList<int>{1});
        QCOMPARE(Ids(SearchNow(archive, QStringLiteral("стар"))), QList<int>{});
        QCOMPARE(Ids(SearchNow(archive, QStringLiteral("слово"))), QList<int>{1});
    }

    void olderQueriesAreDropped() {
        QList<int> answered;
        QObject::connect(archive_.get(), &TMessageArchive::Found, this,
                         [&](int ticket, const QList<TArchiveHit>&) { answered << ticket; });
        const int first = archive_->Search(QStringLiteral("д"));
        const int second = archive_->Search(QStringLiteral("да"));
        const int third = archive_->Search(QStringLiteral("дач"));
        QVERIFY(first < second && second < third);
        QVERIFY(WaitFor([&] { return answered.contains(third); }));
        QVERIFY(Settle(*archive_)); // a little longer: nothing else may arrive
        QCOMPARE(answered, QList<int>{third});
        QObject::disconnect(archive_.get(), &TMessageArchive::Found, this, nullptr);
    }
};

QTEST_GUILESS_MAIN(TestArchiveSearch)
#include "tst_archive_search.moc"
