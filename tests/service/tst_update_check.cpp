// The update check: which version files announce a new version, the check over HTTP with the
// window shown on the main thread, and the new-version window's buttons.
#include "FakeHttpServer.h"
#include "core/uEndpoints.h"
#include "service/formUpdate.h"
#include "service/uCheckNewVersion.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <atomic>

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
        // A version file is small: a larger one is not read.
        QTest::newRow("at the cap") << 200 << QByteArray("1.5\n") + QByteArray(64 * 1024 - 4, 'n')
                                    << QStringList{QString(64 * 1024 - 4, u'n')};
        QTest::newRow("over the cap")
            << 200 << QByteArray("1.5\n") + QByteArray(64 * 1024, 'n') << QStringList{};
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

    // Stopped at shutdown while it waits for the main thread to show its window: it gives up
    // without the main thread serving it (no event runs meanwhile), and the window never shows.
    void stoppedWhileWaitingForTheWindow() {
        // The version file comes from a thread of its own: the main thread runs no event loop
        // from the moment the check starts.
        std::atomic<quint16> port{0};
        std::atomic<bool> answered{false};
        QThread* server = QThread::create([&] {
            QTcpServer listener;
            listener.listen(QHostAddress::LocalHost, 0);
            port = listener.serverPort();
            if (!listener.waitForNewConnection(10000))
                return;
            QTcpSocket* socket = listener.nextPendingConnection();
            socket->waitForReadyRead(5000);
            socket->readAll();
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\n1.5\nx");
            socket->waitForBytesWritten(5000);
            socket->disconnectFromHost();
            answered = true;
            socket->waitForDisconnected(1000);
        });
        server->start();
        while (port == 0)
            QThread::msleep(1);
        Endpoints().update = QStringLiteral("http://127.0.0.1:%1").arg(port.load());
        int shown = 0;
        TCheckNewVersion::SetWindowShower([&](const QString&) { ++shown; });
        bool stopping = true;
        bool eventWhileStopping = false;
        QTimer::singleShot(0, [&] { eventWhileStopping = stopping; });
        TCheckNewVersion* check = TCheckNewVersion::Start();
        QPointer<TCheckNewVersion> guard(check);
        QVERIFY(server->wait(10000));
        delete server;
        QVERIFY(answered);
        QThread::msleep(300); // the check has read the file and waits for the main thread
        TCheckNewVersion::StopAndWait(check);
        stopping = false;
        QVERIFY(guard.isNull()); // ended and released
        QVERIFY(!eventWhileStopping);
        QCoreApplication::processEvents();
        QCOMPARE(shown, 0);
        TCheckNewVersion::SetWindowShower(nullptr);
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

        // With the keys alone: Tab walks the notes, the site's link and both buttons, and Enter
        // on the link opens the site (not the download); every control has a name.
        opened.clear();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        window.memNotes->setFocus();
        QList<QWidget*> walked{window.memNotes};
        for (int i = 0; i < 8 && (walked.size() == 1 || QApplication::focusWidget() != window.memNotes);
             ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked << QApplication::focusWidget();
        }
        QCOMPARE(walked.back(), window.memNotes); // round, never stuck
        QVERIFY(walked.contains(window.lblSite) && walked.contains(window.btnLater) &&
                walked.contains(window.btnDownload));
        for (QWidget* control : walked)
            QVERIFY2(!QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name).isEmpty(),
                     control->metaObject()->className());
        // The first Tab from the notes reaches the label, the next one its link.
        window.memNotes->setFocus();
        QTest::keyClick(window.memNotes, Qt::Key_Tab);
        QTest::keyClick(window.lblSite, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), window.lblSite);
        QTest::keyClick(window.lblSite, Qt::Key_Return);
        QCOMPARE(opened, QStringList{QStringLiteral("http://updates.local/")});
        TfrmUpdate::SetUrlOpener(nullptr);
    }
};

QTEST_MAIN(TestUpdateCheck)
#include "tst_update_check.moc"
