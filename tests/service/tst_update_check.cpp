// The update check: which version files announce a new version, the check over HTTP with the
// window shown on the main thread, and the new-version window's buttons.
#include "FakeHttpServer.h"
#include "core/uEndpoints.h"
#include "service/formUpdate.h"
#include "service/uCheckNewVersion.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <optional>

class TestUpdateCheck : public QObject {
    Q_OBJECT
private slots:
    void notesToShow_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("notes");
        const QString own = TCheckNewVersion::OwnVersion();
        QTest::newRow("our version") << own + "\r\nnotes" << false << "";
        QTest::newRow("our version with blanks") << "  " + own + "  \nnotes" << false << "";
        QTest::newRow("version 3") << "3\nnotes" << false << "";
        QTest::newRow("empty") << "" << false << "";
        QTest::newRow("only a version") << "1.3" << true << "";
        QTest::newRow("notes kept as they are") << "1.3\r\n- one\r\n  - two" << true << "- one\n  - two";
    }

    void notesToShow() {
        QFETCH(QString, file);
        QFETCH(bool, shown);
        QFETCH(QString, notes);
        const std::optional<QString> result = TCheckNewVersion::NotesToShow(file);
        QCOMPARE(result.has_value(), shown);
        if (shown)
            QCOMPARE(*result, notes);
    }

    void checkOverHttp_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("new version") << 200 << QByteArray("1.5\nНовое: смайлы") << QStringList{"Новое: смайлы"};
        QTest::newRow("same version") << 200 << TCheckNewVersion::OwnVersion().toUtf8() << QStringList{};
        QTest::newRow("not found") << 404 << QByteArray("1.5\nx") << QStringList{};
    }

    void checkOverHttp() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, shown);
        QStringList paths;
        TFakeHttpServer server([&](const TFakeRequest& r) {
            paths << QString::fromLatin1(r.target);
            TFakeResponse answer;
            answer.status = status;
            answer.body = body;
            return answer;
        });
        Endpoints().update = server.Base();
        QStringList seen;
        TCheckNewVersion::SetWindowShower([&](const QString& notes) {
            QVERIFY(QThread::currentThread() == qApp->thread());
            seen << notes;
        });
        QPointer<TCheckNewVersion> check = TCheckNewVersion::Start();
        QTRY_VERIFY_WITH_TIMEOUT(check.isNull(), 10000); // it frees itself
        TCheckNewVersion::SetWindowShower(nullptr);
        QCOMPARE(seen, shown);
        QCOMPARE(paths, QStringList{QStringLiteral("/taq.ver")}); // and nothing else: no hit counter
    }

    void noNetworkShowsNothing() {
        Endpoints().update = QStringLiteral("http://127.0.0.1:9");
        int shown = 0;
        TCheckNewVersion::SetWindowShower([&](const QString&) { ++shown; });
        QPointer<TCheckNewVersion> check = TCheckNewVersion::Start();
        QTRY_VERIFY_WITH_TIMEOUT(check.isNull(), 10000);
        TCheckNewVersion::SetWindowShower(nullptr);
        QCOMPARE(shown, 0);
    }

    void windowButtons() {
        Endpoints().update = QStringLiteral("http://updates.local");
        QStringList opened;
        TfrmUpdate::SetUrlOpener([&](const QString& url) { opened << url; });
        TfrmUpdate window;
        QCOMPARE(window.windowTitle(), QStringLiteral("Taq - новая версия"));
        window.SetNotes(QStringLiteral("первая\nвторая"));
        QCOMPARE(window.memNotes->toPlainText(), QStringLiteral("первая\nвторая"));
        QVERIFY(window.memNotes->isReadOnly());
        window.show();
        QTest::mouseClick(window.btnLater, Qt::LeftButton);
        QCOMPARE(window.result(), int(QDialog::Rejected));
        QVERIFY(opened.isEmpty());
        window.show();
        QTest::mouseClick(window.btnDownload, Qt::LeftButton);
        QCOMPARE(opened, QStringList{QStringLiteral("http://updates.local/Taq.exe")});
        TfrmUpdate::SetUrlOpener(nullptr);
    }
};

QTEST_MAIN(TestUpdateCheck)
#include "tst_update_check.moc"
