// One paragraph of thousands of links or smiley codes: every pass over it (the link pass, the
// smiley pass and its limit of 40, a chat view's rendering, a marks update, the history
// window's drawing) reads the paragraph's fragments a number of times that grows with the
// paragraph, not with its square. Each case runs at n and 4n items and compares the fragments
// read; a pass that looks an item up from the paragraph's start every time reads 16 times as
// many at 4n. The results stay those of the passes over short paragraphs.
#include "../control/ControlFixture.h"
#include "conversations/fHistory.h"
#include "conversations/uRichViewAdder.h"
#include "conversations/uRichViewUtils.h"
#include "core/uPaths.h"
#include "core/uUserCore.h"
#include "settings/uOptions.h"

#include <QTemporaryDir>
#include <QTextLayout>
#include <QtTest>

namespace {

constexpr TTimeStamp T0 = 1700000000;

enum TPass { LinkPass, LinkPassAgain, BlockLinkPass, SmileyPass, SmileyLimit, ChatRender, Marks, History };

// n web addresses (with a smiley code after each when asked) in one line.
QString Line(int n, bool smileys) {
    QString text;
    for (int i = 0; i < n; ++i)
        text += QStringLiteral("www.site%1.ru ").arg(i) + (smileys ? QStringLiteral(":) ") : QString());
    return text;
}

int LinkCount(const TRVDocument& doc) {
    int links = 0;
    for (const TRVItem& item : doc.Items())
        links += item.IsText() && doc.Style()->TextStyle(item.Style).Link ? 1 : 0;
    return links;
}

int PictureCount(const TRVDocument& doc) {
    int pictures = 0;
    for (const TRVItem& item : doc.Items())
        pictures += item.Kind == TRVItemKind::Picture ? 1 : 0;
    return pictures;
}

} // namespace

class TestLongParagraph : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    std::unique_ptr<TControlFixture> fixture;
    TRVStyle sheet;

    // Runs the pass over a paragraph of n links (and codes); returns the fragments it read. The
    // links found and the smileys shown go to the out parameters.
    qint64 Run(TPass pass, int n, int& links, int& pictures) {
        const QString text = Line(n, pass == SmileyPass || pass == SmileyLimit || pass == ChatRender);
        if (pass == History)
            return RunHistory(text, links, pictures);
        TUser contact(5);
        contact.FullName = QStringLiteral("Иван Петров");
        TRichView view(&sheet);
        view.resize(400, 300);
        TRVDocument& doc = *view.Document();
        qint64 before = 0;
        switch (pass) {
        case LinkPass:
        case LinkPassAgain:
        case BlockLinkPass: {
            doc.Writer().AddText(text, MainMessageText, true);
            if (pass == LinkPassAgain)
                RefreshLinks(&view, LinkStyleProvider(&sheet));
            view.Format(); // laid out: a change of the paragraph must not walk all its lines
            before = doc.FragmentsRead();
            if (pass == BlockLinkPass) {
                QTextCursor edit(&doc);
                edit.beginEditBlock();
                RefreshBlockLinks(doc, doc.begin(), LinkStyleProvider(&sheet));
                // Qt walks every line of a laid-out paragraph at each change until the edit ends;
                // the pass drops the lines first.
                if (doc.begin().layout()->lineCount() != 0)
                    return -1;
                edit.endEditBlock();
            } else {
                RefreshLinks(&view, LinkStyleProvider(&sheet));
            }
            break;
        }
        case SmileyPass:
        case SmileyLimit: {
            doc.Writer().AddText(text, MainMessageText, true);
            TRichViewSmiles smiles(&view);
            before = doc.FragmentsRead();
            smiles.InsertSmileys(0, pass == SmileyLimit);
            break;
        }
        case ChatRender:
        case Marks: {
            TMessage message(T0, text, contact.ID());
            message.SetOutbox(true);
            message.SetMessageID(1);
            message.SetUnread(true);
            TRichViewAdder adder(&view, &contact);
            adder.OwnName = [] { return QStringLiteral("Я"); };
            adder.AddObject(&message);
            if (pass == ChatRender) {
                before = doc.FragmentsRead();
                adder.Render();
            } else {
                adder.Render();
                before = doc.FragmentsRead();
                message.SetUnread(false); // read: the grey body and its links turn plain
                adder.UpdateMessageMarks(&message);
            }
            break;
        }
        case History:
            break;
        }
        links = LinkCount(doc);
        pictures = PictureCount(doc);
        return doc.FragmentsRead() - before;
    }

    qint64 RunHistory(const QString& text, int& links, int& pictures) {
        TUser* peer = fixture->control->AddOrUpdateFriend(3, QStringLiteral("Вера Друг"), true);
        auto m = std::make_unique<TMessage>(T0, text, peer->ID());
        m->SetMessageID(1);
        fixture->control->AddMessageTo(std::move(m), peer);
        peer->Messages.HistoryCount = 1;
        TfrmHistory window(peer, &sheet, [] { return QStringLiteral("Я"); });
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        while (window.Drawing())
            QCoreApplication::processEvents();
        const TRVDocument& doc = *window.rveHistory->Document();
        links = LinkCount(doc);
        pictures = PictureCount(doc);
        const qint64 read = doc.FragmentsRead();
        fixture->control->ReleaseContacts();
        return read;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        fixture = std::make_unique<TControlFixture>();
        FillMainStyleSheet(sheet);
        LoadSmileyPackFolder(ProgramFolder() + QStringLiteral("Smiles/Vuvazev"));
        QVERIFY(Smileys().size() > 40);
    }
    void cleanupTestCase() {
        ReleaseSmileyPack();
        fixture.reset();
    }

    void passesReadLinearly_data() {
        QTest::addColumn<int>("pass");
        QTest::addColumn<bool>("linked");  // the pass finds the links
        QTest::addColumn<bool>("smileys"); // codes after the links
        QTest::newRow("link pass") << int(LinkPass) << true << false;
        QTest::newRow("link pass over links found before") << int(LinkPassAgain) << true << false;
        QTest::newRow("link pass of one laid-out paragraph") << int(BlockLinkPass) << true << false;
        QTest::newRow("smiley pass") << int(SmileyPass) << false << true;
        QTest::newRow("smiley pass with its limit") << int(SmileyLimit) << false << true;
        QTest::newRow("chat view render") << int(ChatRender) << true << true;
        QTest::newRow("marks of a read message") << int(Marks) << true << false;
        QTest::newRow("history window") << int(History) << true << false;
    }
    void passesReadLinearly() {
        QFETCH(int, pass);
        QFETCH(bool, linked);
        QFETCH(bool, smileys);
        constexpr int n = 300;
        // Every code shows while no limit applies; with it, the last 40.
        const auto shown = [&](int count) {
            return !smileys ? 0 : pass == SmileyPass ? count : TRichViewSmiles::MaxSmileys;
        };
        int links = 0, pictures = 0;
        const qint64 small = Run(TPass(pass), n, links, pictures);
        QVERIFY(small > 0);
        QCOMPARE(links, linked ? n : 0);
        QCOMPARE(pictures, shown(n));
        const qint64 large = Run(TPass(pass), 4 * n, links, pictures);
        QCOMPARE(links, linked ? 4 * n : 0);
        QCOMPARE(pictures, shown(4 * n));
        QVERIFY2(large <= 5 * small, qPrintable(QStringLiteral("%1 fragments read for %2 links, %3 for %4")
                                                    .arg(small)
                                                    .arg(n)
                                                    .arg(large)
                                                    .arg(4 * n)));
    }
};

QTEST_MAIN(TestLongParagraph)
#include "tst_longparagraph.moc"
