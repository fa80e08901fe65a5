// The program's folders: the data folder is made readable by the user alone, and one that an
// earlier version left readable by everyone is tightened; a folder of the user's own that the
// program is pointed at keeps its mode.
#include "core/uPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QFileDevice::Permissions GroupOrOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                               QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                               QFileDevice::WriteOther | QFileDevice::ExeOther;
const QFileDevice::Permissions Open = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                      QFileDevice::ReadOther | QFileDevice::ExeOther;
} // namespace

class TestPaths : public QObject {
    Q_OBJECT
private slots:
    void dataFolder_data() {
        QTest::addColumn<QString>("holds"); // a file in the folder before (empty: no folder yet)
        QTest::addColumn<bool>("private_"); // readable by the user alone afterwards
        QTest::newRow("a new folder under new folders") << QString() << true;
        QTest::newRow("an earlier version's folder with its settings") << "Options.xml" << true;
        QTest::newRow("an earlier version's folder with its roster") << "users.xml" << true;
        QTest::newRow("a folder of the user's own") << "notes.txt" << false;
    }

    void dataFolder() {
        QFETCH(QString, holds);
        QFETCH(bool, private_);
        QTemporaryDir base;
        const QString folder = base.filePath(QStringLiteral("a/b/Taq"));
        if (!holds.isEmpty()) {
            QVERIFY(QDir().mkpath(folder));
            QFile file(folder + u'/' + holds);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(QFile::setPermissions(folder, Open));
        }
        QVERIFY(MakeDataFolder(folder));
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(bool(QFileInfo(folder).permissions() & GroupOrOthers), !private_);
        QVERIFY(QFileInfo(folder).permissions() & QFileDevice::ExeOwner);
        QVERIFY(MakeDataFolder(folder)); // again: nothing changes
        QCOMPARE(bool(QFileInfo(folder).permissions() & GroupOrOthers), !private_);
    }

    void privateFolder() {
        QTemporaryDir base;
        const QString folder = base.filePath(QStringLiteral("x/Archive"));
        QVERIFY(MakePrivateFolder(folder));
        QCOMPARE(QFileInfo(folder).permissions() & GroupOrOthers, QFileDevice::Permissions());
        QFile blocker(base.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        QVERIFY(!MakePrivateFolder(base.filePath(QStringLiteral("file/sub")))); // a file in the way
    }
};

QTEST_GUILESS_MAIN(TestPaths)
#include "tst_paths.moc"
