// The skin: the icon table loads in order (a missing file keeps every index), the "%d Icons"
// trace line, and smart images rendered once per size.
#include "core/uLog.h"
#include "core/uPaths.h"
#include "images/uSkins.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Keeps the message texts in order of arrival and drops the first argument, so tests can compare
// whole lines.
struct RecordingSink : ILogSink {
    QStringList texts;
    void AppendLogLine(const QString&, const QString& text) override { texts << text; }
};

// The target folder is made first because QFile::copy does not create folders. NoDotAndDotDot
// keeps the recursion from entering the folder itself or its parent.
void CopyFolder(const QString& from, const QString& to) {
    QDir().mkpath(to);
    for (const QFileInfo& f : QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (f.isDir())
            CopyFolder(f.filePath(), to + u'/' + f.fileName());
        else
            QFile::copy(f.filePath(), to + u'/' + f.fileName());
    }
}
} // namespace

class TestSkin : public QObject {
    Q_OBJECT
    QString shipped;

private slots:
    // Read once, before a test redirects the program folder. The tests append "Images" to it
    // directly, so it has to end with a separator.
    void initTestCase() { shipped = ProgramFolder(); }
    // Runs after each test, even one that a failed check left early, so a redirected folder or a
    // pointer to a test's local sink does not carry over into the next.
    void cleanup() {
        SetProgramFolder(shipped);
        SetLogSink(nullptr);
    }

    void loadsTheWholeTable() {
        RecordingSink sink;
        SetLogSink(&sink);
        TSkin skin;
        skin.LoadIcons();
        QCOMPARE(skin.IconCount(), 47);
        // Comparing the whole list also proves that no other line, such as one about a missing
        // file, was logged.
        QCOMPARE(sink.texts, QStringList{QStringLiteral("47 Icons")});
        for (int i = 0; i < skin.IconCount(); ++i) {
            QCOMPARE(skin.IconImage(i).size(), QSize(16, 16));
            // Converted so that the alpha test works the same whatever format the icon is stored
            // in. One visible pixel is enough, and only siNil may be entirely blank.
            const QImage icon = skin.IconImage(i).convertToFormat(QImage::Format_ARGB32);
            bool drawn = false;
            for (int y = 0; y < 16 && !drawn; ++y)
                for (int x = 0; x < 16 && !drawn; ++x)
                    drawn = qAlpha(icon.pixel(x, y)) > 0;
            QVERIFY2(drawn || i == siNil, qPrintable(SkinIconName(i)));
        }
        // The two loads of one file are the same picture.
        QCOMPARE(skin.IconImage(siEraser), skin.IconImage(siEraser2));
        QCOMPARE(skin.IconImage(siOptions), skin.IconImage(siOptions2));
        QVERIFY(skin.IconImage(siOnline) != skin.IconImage(siOffline));
    }

    void missingIconKeepsIndices() {
        QTemporaryDir dir;
        // The test deletes a file, so it works on a copy and leaves the shipped images alone.
        CopyFolder(shipped + QStringLiteral("Images"), dir.filePath(QStringLiteral("Images")));
        QVERIFY(QFile::remove(dir.filePath(QStringLiteral("Images/Icons/search.png"))));
        SetProgramFolder(dir.path());
        RecordingSink sink;
        SetLogSink(&sink);
        TSkin skin;
        skin.LoadIcons();
        QCOMPARE(skin.IconCount(), 47);
        QVERIFY(sink.texts.first().contains(QStringLiteral("search.png")));
        QCOMPARE(sink.texts.last(), QStringLiteral("47 Icons"));
        // The missing icon's slot holds a transparent picture, which is what keeps the later
        // indices in place.
        QCOMPARE(skin.IconImage(siSearch).pixelColor(8, 8).alpha(), 0);
        // The icon after the missing one is still at its own index.
        SetProgramFolder(shipped);
        TSkin reference;
        reference.LoadIcons();
        QCOMPARE(skin.IconImage(siEraser), reference.IconImage(siEraser));
    }

    void smartImageRendersOncePerSize() {
        TSmartImage hover(shipped + QStringLiteral("Images/list_hover.png"), QMargins(5, 3, 5, 3));
        QCOMPARE(hover.PictureFor(200, 36).size(), QSize(200, 36));
        hover.PictureFor(200, 36);
        QCOMPARE(hover.RenderCount(), 1);
        QCOMPARE(hover.PictureFor(260, 36).size(), QSize(260, 36)); // a wider list
        QCOMPARE(hover.RenderCount(), 2);
        // The size stays at 260x36, so the third render can only come from the new file name.
        hover.SetFileName(shipped + QStringLiteral("Images/list_selected.png"));
        hover.PictureFor(260, 36);
        QCOMPARE(hover.RenderCount(), 3);

        TSmartImage missing(shipped + QStringLiteral("Images/none.png"), QMargins());
        QVERIFY(missing.PictureFor(10, 10).isNull());
    }

    void rowBackground() {
        TSkin skin;
        QImage row(120, 30, QImage::Format_ARGB32_Premultiplied);
        // Clearing the row first keeps the previous call's pixels out of the result, and the
        // painter is ended before the centre pixel is read.
        auto draw = [&](bool hot, bool selected) {
            row.fill(Qt::transparent);
            QPainter p(&row);
            skin.DrawRowBackground(&p, row.rect(), hot, selected);
            p.end();
            return row.pixelColor(60, 15);
        };
        QCOMPARE(draw(false, false).alpha(), 0);
        const QColor hover = draw(true, false);
        const QColor selected = draw(true, true);
        QVERIFY(hover.alpha() > 0);
        QVERIFY(selected.alpha() > 0);
        QCOMPARE(draw(false, true), selected); // selection wins over hover
    }
};

// Unlike the guiless variant, this starts an application object with GUI support.
QTEST_MAIN(TestSkin)
#include "tst_skin.moc"
