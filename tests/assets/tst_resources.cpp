// Checks the program folder's generated resources as the program will use them: every skin icon,
// the pictures the windows load by name, the default smiley pack and the three sounds.
#include "images/uSkinIcons.h"

#include <QAudioDecoder>
#include <QFile>
#include <QImageReader>
#include <QMovie>
#include <QRegularExpression>
#include <QtTest>

namespace {

// A set TAQ_PROGRAM_DIR wins; unset and empty both fall back to the folder of the running binary.
// The trailing slash is part of the result, so callers append paths such as "Images/user.png"
// directly.
QString programDir() {
    const QByteArray dir = qgetenv("TAQ_PROGRAM_DIR");
    return (dir.isEmpty() ? QCoreApplication::applicationDirPath() : QString::fromLocal8Bit(dir)) + "/";
}

// Two letters count in base 26: k = 0 gives "aa.gif", 27 gives "bb.gif", 30 gives "be.gif". The
// first letter would pass 'z' at k = 676, so k has to stay within 0 to 675.
QString SmileyFileName(int k) {
    return QString("%1%2.gif").arg(QChar('a' + k / 26)).arg(QChar('a' + k % 26));
}

// The definition file's lines, the byte-order mark removed; codes are separated by blanks or commas.
QList<QStringList> DefinitionLines(const QString& path, bool* hasBomOrAscii) {
    // When the file cannot be opened, the list is empty and *hasBomOrAscii keeps the caller's
    // value, so callers set it to false beforehand.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    // A file qualifies with the mark, or without it when its bytes are all below 0x80. One
    // accented letter in a file without the mark makes the flag false.
    const bool bom = bytes.startsWith("\xEF\xBB\xBF");
    if (bom)
        bytes.remove(0, 3);
    *hasBomOrAscii = bom || std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return uchar(c) < 0x80; });
    QList<QStringList> lines;
    // The separator class covers characters 1 to 32, so the '\r' of a Windows line ending does not
    // stick to the last code. A blank line in the middle stays as an empty list, which keeps line
    // k paired with picture k.
    for (const QString& line : QString::fromUtf8(bytes).split('\n'))
        lines.append(line.split(QRegularExpression("[\\x01-\\x20,]+"), Qt::SkipEmptyParts));
    // A final newline makes split() yield one more, empty line. Left in, it would count as a
    // smiley and demand a picture of its own.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

// QtTest runs initTestCase() before the other slots, so they can rely on root. A slot whose name
// ends in _data supplies rows, and its namesake then runs once for each row.
class TestResources : public QObject {
    Q_OBJECT
    QString root;

private slots:
    void initTestCase() { root = programDir(); }

    void everySkinIconLoads() {
        for (int i = 0; i < SkinIconCount; ++i) {
            const QString path = root + SkinIconRelativePath(i);
            QImage icon(path);
            QVERIFY2(!icon.isNull(), qPrintable(path));
            QCOMPARE(icon.size(), QSize(16, 16));
            QVERIFY2(icon.hasAlphaChannel(), qPrintable(path));
            // The double-size picture needs no separate null check: a file that fails to load
            // gives a null image of size 0 by 0, which this comparison rejects.
            const QImage big(root + "Images/Icons/" + SkinIconName(i) + "@2x.png");
            QCOMPARE(big.size(), QSize(32, 32));
            // Only "nil" is empty; every other icon shows something and keeps a transparent border area.
            const QImage argb = icon.convertToFormat(QImage::Format_ARGB32);
            // Counts pixels with alpha above 0, so half-transparent ones are included. Of the 256
            // pixels in a 16 by 16 icon, 11 to 255 may be visible, which forces at least one to be
            // fully transparent.
            int opaque = 0;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    opaque += qAlpha(argb.pixel(x, y)) > 0 ? 1 : 0;
            if (i == siNil)
                QCOMPARE(opaque, 0);
            else
                QVERIFY2(opaque > 10 && opaque < 256, qPrintable(SkinIconName(i)));
        }
    }

    // A row holds a path below root, the exact size in pixels and whether the loaded image must
    // have an alpha channel. A changed picture size therefore needs its row changed too.
    void namedPictures_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("alpha");
        QTest::newRow("hover") << "Images/list_hover.png" << QSize(20, 20) << true;
        QTest::newRow("selected") << "Images/list_selected.png" << QSize(20, 20) << true;
        QTest::newRow("list background") << "Images/blue_background.bmp" << QSize(64, 64) << false;
        QTest::newRow("glass") << "Images/glass_popup.png" << QSize(64, 64) << true;
        QTest::newRow("userpic") << "Images/user.png" << QSize(50, 50) << true;
        QTest::newRow("novideo") << "Images/novideo.png" << QSize(40, 30) << true;
        QTest::newRow("nophoto") << "Images/nophoto.png" << QSize(60, 60) << true;
        QTest::newRow("banner") << "Images/account_banner.png" << QSize(220, 110) << true;
        QTest::newRow("new version") << "Images/new_version.png" << QSize(220, 174) << true;
        QTest::newRow("page contacts") << "Images/Main/page_contacts.png" << QSize(24, 24) << true;
        QTest::newRow("page statuses") << "Images/Main/page_statuses.png" << QSize(24, 24) << true;
        for (int k = 0; k < 4; ++k)
            QTest::addRow("page edge %d", k)
                << QString("Images/Main/page_edge_%1.png").arg(k) << QSize(10, 32) << true;
        QTest::newRow("page strip") << "Images/Main/page_strip.png" << QSize(8, 32) << true;
        QTest::newRow("feed bar") << "Images/Main/feed_bar.png" << QSize(8, 22) << true;
        QTest::newRow("error") << "Images/Main/error.png" << QSize(16, 16) << true;
        static const char* feeds[7] = {"friends", "messages", "groups", "events", "videos", "photos", "news"};
        // The hot picture of section s carries the number s + 7: "friends" uses 0_friends.png and
        // 7_friends_hot.png, "news" uses 6_news.png and 13_news_hot.png.
        for (int s = 0; s < 7; ++s) {
            QTest::addRow("feed %d", s)
                << QString("Images/Feed/%1_%2.png").arg(s).arg(feeds[s]) << QSize(16, 16) << true;
            QTest::addRow("feed %d", s + 7)
                << QString("Images/Feed/%1_%2_hot.png").arg(s + 7).arg(feeds[s]) << QSize(16, 16) << true;
        }
        for (const char* page : {"general", "contacts", "notifications", "sounds", "connection"})
            QTest::addRow("settings %s", page)
                << QString("Images/Settings/page_%1.png").arg(page) << QSize(32, 32) << true;
        for (int style = 1; style <= 4; ++style)
            QTest::addRow("style %d", style)
                << QString("Images/Settings/style%1.png").arg(style) << QSize(168, 72) << true;
        QTest::newRow("version strip") << "Images/Settings/version_strip.png" << QSize(8, 23) << true;
        QTest::newRow("profile header") << "Images/Profile/header.png" << QSize(8, 24) << true;
        QTest::newRow("chat top") << "Images/Chat/strip_top.png" << QSize(8, 24) << true;
        QTest::newRow("chat bottom") << "Images/Chat/strip_bottom.png" << QSize(8, 30) << true;
        QTest::newRow("chat view") << "Images/Chat/view_background.png" << QSize(32, 32) << true;
        for (const char* state : {"waiting", "failed"}) {
            QTest::addRow("message %s", state)
                << QString("Images/Chat/message_%1.png").arg(state) << QSize(16, 16) << true;
            QTest::addRow("message %s 2x", state)
                << QString("Images/Chat/message_%1@2x.png").arg(state) << QSize(32, 32) << true;
        }
    }
    void namedPictures() {
        QFETCH(QString, file);
        QFETCH(QSize, size);
        QFETCH(bool, alpha);
        const QImage image(root + file);
        QVERIFY2(!image.isNull(), qPrintable(file));
        QCOMPARE(image.size(), size);
        // This depends on the image's format or colour table, not on what is drawn: an opaque
        // picture stored with a full alpha channel still counts as having one.
        QCOMPARE(image.hasAlphaChannel(), alpha);
    }

    void glassCardFitsItsMargins() {
        // Stretched with 15-pixel margins: the middle must be the card's body, fully inside them.
        const QImage glass = QImage(root + "Images/glass_popup.png").convertToFormat(QImage::Format_ARGB32);
        // Two margins of 15 take 30 pixels, so a larger side leaves something to stretch. The
        // check also stops a picture that failed to load, with width 0, before pixel() is asked
        // for a point outside it.
        QVERIFY(glass.width() > 30 && glass.height() > 30);
        const QRgb middle = glass.pixel(glass.width() / 2, glass.height() / 2);
        QVERIFY(qAlpha(middle) > 200);
        QVERIFY(qAlpha(middle) < 255); // translucent glass
        QCOMPARE(qAlpha(glass.pixel(0, 0)), 0);
    }

    void animations_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("progress") << "Images/Main/progress.gif";
        QTest::newRow("profile loading") << "Images/Profile/loading.gif";
    }
    void animations() {
        QFETCH(QString, file);
        QMovie movie(root + file);
        QVERIFY2(movie.isValid(), qPrintable(file));
        // A still GIF is a valid movie too; needing more than one frame is what proves that it
        // moves.
        QVERIFY(movie.frameCount() > 1);
    }

    // Line k of the definition file belongs to picture k, so the line count fixes the set of
    // files. With 30 lines, "aa.gif" to "bd.gif" must exist and "be.gif" must not.
    void smileyPack() {
        const QString pack = root + "Smiles/Vuvazev/";
        bool encodingOk = false;
        const QList<QStringList> lines = DefinitionLines(pack + "_define.ini", &encodingOk);
        QVERIFY(encodingOk);
        QVERIFY(lines.size() >= 30);
        QStringList codes;
        for (int k = 0; k < lines.size(); ++k) {
            const QString file = pack + SmileyFileName(k);
            QVERIFY2(QFile::exists(file), qPrintable(file));
            QImageReader reader(file);
            QCOMPARE(reader.format(), QByteArray("gif"));
            QVERIFY2(reader.supportsAnimation() && reader.imageCount() > 1, qPrintable(file));
            const QSize size = reader.size();
            QVERIFY2(size.width() >= 19 && size.width() <= 22 && size.height() >= 19 && size.height() <= 22,
                     qPrintable(file));
            QMovie movie(file);
            QVERIFY(movie.frameCount() > 1 && movie.frameCount() <= 6);
            QVERIFY2(!lines[k].isEmpty(), qPrintable(SmileyFileName(k)));
            codes += lines[k];
        }
        QVERIFY(!QFile::exists(pack + SmileyFileName(int(lines.size())))); // no picture without a line
        // The lookup compares whole codes and respects case, so a pack that lists only ":d" fails
        // for ":D".
        for (const char* code : {":)", ";)", ":D", ":(", ":P"})
            QVERIFY2(codes.contains(QString::fromLatin1(code)), code);
    }

    void smileyCodesAreNotShadowed() {
        // Codes are replaced in list order and case-insensitively, so a code that contains an
        // earlier one would never show its own picture (":party:" would become ":P" + "arty:").
        bool encodingOk = false;
        QStringList codes;
        for (const QStringList& line :
             DefinitionLines(programDir() + "Smiles/Vuvazev/_define.ini", &encodingOk))
            codes += line;
        // Without this check an unreadable file would pass, because the loops below would have
        // nothing to compare.
        QVERIFY(!codes.isEmpty());
        // Each code is tested against those before it. A repeated code contains its earlier copy
        // and fails as well, even when only the case differs. A shorter code may follow a longer
        // one: ":party:" before ":P" passes.
        for (int i = 0; i < codes.size(); ++i)
            for (int j = 0; j < i; ++j)
                QVERIFY2(!codes[i].contains(codes[j], Qt::CaseInsensitive),
                         qPrintable(codes[i] + " contains earlier code " + codes[j]));
    }

    void soundsDecode_data() {
        QTest::addColumn<QString>("file");
        for (const char* name : {"message", "sent", "online"})
            QTest::newRow(name) << QString("Sound/%1.mp3").arg(name);
    }
    void soundsDecode() {
        QFETCH(QString, file);
        QVERIFY2(QFile::exists(root + file), qPrintable(file));
        QAudioDecoder decoder;
        decoder.setSource(QUrl::fromLocalFile(root + file));
        // The latest end among the buffers, in microseconds. Buffers covering 0 to 26000 and 26000
        // to 52000 give 52000.
        qint64 lastEndUs = 0;
        int buffers = 0;
        bool failed = false, done = false;
        connect(&decoder, &QAudioDecoder::bufferReady, this, [&] {
            const QAudioBuffer buffer = decoder.read();
            if (buffer.isValid()) {
                ++buffers;
                lastEndUs = std::max(lastEndUs, buffer.startTime() + buffer.duration());
            }
        });
        connect(&decoder, &QAudioDecoder::finished, this, [&] { done = true; });
        // QAudioDecoder uses the name error for a getter and a signal, so the signal has to be
        // picked by its argument type.
        connect(&decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), this,
                [&] { failed = true; });
        decoder.start();
        // The wait keeps the event loop running, which delivers the decoder's signals to the
        // lambdas above. Stopping on failure as well lets the next line report the decoder's own
        // message instead of a 20-second timeout.
        QTRY_VERIFY_WITH_TIMEOUT(done || failed, 20000);
        QVERIFY2(!failed, qPrintable(decoder.errorString()));
        QVERIFY(buffers > 0);
        // The sound has to end later than 0.05 seconds and earlier than 2 seconds; both bounds are
        // exclusive.
        QVERIFY(lastEndUs > 50'000);
        QVERIFY(lastEndUs < 2'000'000);
    }
};

// QTEST_MAIN creates the application object that applicationDirPath() and the signal-driven
// decoder depend on.
QTEST_MAIN(TestResources)
#include "tst_resources.moc"
