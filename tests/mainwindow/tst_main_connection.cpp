// The main window's connection line: a connection error is shown and followed by a new attempt,
// later and later while the errors go on; a cancelled captcha is shown and not retried.
#include "../common/ProcessLists.h"
#include "../service/FakeHttpServer.h"
#include "core/uEndpoints.h"
#include "core/uObjectID.h"
#include "core/uPaths.h"
#include "core/uStatusCore.h"
#include "core/uUserCore.h"
#include "mainwindow/uMain.h"
#include "service/ApiCore.h"
#include "service/VKAuth.h"
#include "settings/uOptions.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TestMainConnection : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<TOptions> options;
    std::unique_ptr<TProcessLists> lists; // installed from initTestCase to cleanupTestCase

    // A captive portal: every request gets the same page, so every log-in probe fails.
    static TFakeResponse PortalPage(const TFakeRequest&) {
        TFakeResponse r;
        r.body = "<html>hello</html>";
        return r;
    }

    static QList<qint64> ProbeTimes(const TFakeHttpServer& site) {
        QList<qint64> times;
        for (const TFakeRequest& r : site.requests)
            if (r.method == "POST" && r.Path() == "/login.php")
                times << r.atMs;
        return times;
    }

private slots:
    void initTestCase() {
        TfrmMain::StartUpdateCheck = false;
        QVERIFY(dir.isValid());
        options = std::make_unique<TOptions>(dir.path());
        options->FixDefaults();
        options->Account.Login = QStringLiteral("user@mail.ru");
        options->Account.Password = QStringLiteral("secret");
        SetOptions(options.get());
        lists = std::make_unique<TProcessLists>();
    }
    void cleanupTestCase() {
        lists.reset();
        SetOptions(nullptr);
        options.reset();
    }

    // A captive portal answers every log-in probe: each answer is a connection error, and the
    // pauses before the new attempts grow (0.5-1 s, 1-2 s, 2-4 s...) beyond the fixed wait.
    void errorsThatGoOnWaitLonger() {
        TFakeHttpServer site(PortalPage);
        Endpoints().site = Endpoints().login = Endpoints().api = site.Base();
        TfrmMain window;
        window.ReconnectDelayMs = 0;
        window.Api()->SignIn();
        QTRY_COMPARE_WITH_TIMEOUT(window.StatusLine(), UnexpectedAnswerText(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(ProbeTimes(site).size() >= 3, 10000);
        const QList<qint64> probes = ProbeTimes(site);
        QVERIFY2(probes[1] - probes[0] >= 450, qPrintable(QString::number(probes[1] - probes[0])));
        QVERIFY2(probes[2] - probes[1] >= 950, qPrintable(QString::number(probes[2] - probes[1])));
        window.Exit();
    }

    // With the window's own fixed wait, the attempt after a connection error waits at least
    // 5 s, however short the backoff's first pause.
    void errorWaitsAtLeastFiveSeconds() {
        TFakeHttpServer site(PortalPage);
        Endpoints().site = Endpoints().login = Endpoints().api = site.Base();
        TfrmMain window;
        QCOMPARE(window.ReconnectPauseMs(), 0);
        window.Api()->SignIn();
        QTRY_COMPARE_WITH_TIMEOUT(window.StatusLine(), UnexpectedAnswerText(), 5000);
        QVERIFY2(window.ReconnectPauseMs() >= 5000, qPrintable(QString::number(window.ReconnectPauseMs())));
        window.Exit();
    }

    // A window that is never activated (no window manager, or focus stealing prevention)
    // still binds its settings and signs in, a moment after it was first shown.
    void startsWithoutActivation() {
        TFakeHttpServer site(PortalPage);
        Endpoints().site = Endpoints().login = Endpoints().api = site.Base();
        struct TSwallowActivation : QObject {
            int swallowed = 0;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() != QEvent::WindowActivate)
                    return false;
                ++swallowed;
                return true;
            }
        } swallow;
        TfrmMain window;
        window.ReconnectDelayMs = 60000;
        window.StartWithoutActivationMs = 300;
        window.installEventFilter(&swallow);
        window.show();
        QVERIFY(!window.FirstActivationDone());
        QTRY_VERIFY_WITH_TIMEOUT(!ProbeTimes(site).isEmpty(), 5000);
        QVERIFY(window.FirstActivationDone());
        QVERIFY(window.OptionsBound());
        QVERIFY(swallow.swallowed > 0); // the window was activated, and the activation was kept away
        // Showing again signs in no second time.
        window.hide();
        window.show();
        QTest::qWait(600);
        QCOMPARE(ProbeTimes(site).size(), 1);
        window.Exit();
    }

    void cancelledCaptchaIsShownAndNotRetried() {
        TFakeHttpServer site([](const TFakeRequest& r) {
            TFakeResponse answer;
            answer.body = r.Path() == "/captcha.php" ? QByteArray("JPEG")
                                                     : QByteArray("{\"ok\":-2,\"captcha_sid\":\"5\"}");
            return answer;
        });
        Endpoints().site = Endpoints().login = Endpoints().api = site.Base();
        int asked = 0;
        SetDefaultCaptchaAsker([&](const QString&, QString&) {
            ++asked;
            return false;
        });
        TfrmMain window;
        window.ReconnectDelayMs = 0;
        window.Api()->SignIn();
        QTRY_COMPARE_WITH_TIMEOUT(window.StatusLine(), QStringLiteral("Авторизация отменена"), 5000);
        QTest::qWait(1500);
        QCOMPARE(asked, 1);
        QCOMPARE(ProbeTimes(site).size(), 1);
        SetDefaultCaptchaAsker(nullptr);
        window.Exit();
    }
};

QTEST_MAIN(TestMainConnection)
#include "tst_main_connection.moc"
