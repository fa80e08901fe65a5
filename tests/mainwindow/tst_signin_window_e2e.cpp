// The sign-in window as the main window opens it against the local service: asked again after a
// wrong password it says so above its fields; without a credential store it says that the
// password will not be saved, under a disabled "Сохранять пароль".
#include "../common/ProcessLists.h"
#include "DevServer.h"
#include "core/uEndpoints.h"
#include "mainwindow/uMain.h"
#include "service/ApiCore.h"
#include "settings/fAccount.h"
#include "settings/uOptions.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {
constexpr int Wait = 30000;

// A credential store that answers or not, as the test says.
struct TSwitchableStore : TMemoryCredentialStore {
    bool answers = true;
    bool Write(const QString& key, const QString& secret) override {
        return answers && TMemoryCredentialStore::Write(key, secret);
    }
    bool Available() override { return answers; }
};

// What one opened sign-in window showed.
struct TSeen {
    QString notice;     // empty while hidden
    bool noticeAboveFields = false;
    QString noStore;    // empty while hidden
    bool noStoreUnderBox = false;
    bool saveBoxEnabled = false;
    bool allInside = false;
};

TSeen Look(TfrmAccount* w) {
    TSeen seen;
    if (w->lblNotice->isVisible()) {
        seen.notice = w->lblNotice->text();
        seen.noticeAboveFields = w->lblNotice->geometry().bottom() < w->edtLogin->geometry().top();
    }
    if (w->lblNoStore->isVisible()) {
        seen.noStore = w->lblNoStore->text();
        seen.noStoreUnderBox = w->lblNoStore->geometry().top() > w->chkSavePassword->geometry().bottom() &&
                               w->lblNoStore->geometry().bottom() < w->btnConnect->geometry().top();
    }
    seen.saveBoxEnabled = w->chkSavePassword->isEnabled();
    seen.allInside = true;
    for (QWidget* c : w->findChildren<QWidget*>())
        if (c->isVisible() && !w->rect().contains(c->geometry()))
            seen.allInside = false;
    return seen;
}
} // namespace

class TestSignInWindowE2E : public QObject {
    Q_OBJECT

    TDevServer server;
    QTemporaryDir dir;
    TSwitchableStore* store = nullptr; // owned by the settings
    std::unique_ptr<TOptions> options;
    std::unique_ptr<TProcessLists> lists;

    // Answers each sign-in window that opens with the next pair of texts, and notes what it
    // showed.
    QList<TSeen> AnswerWindows(QList<QPair<QString, QString>> answers, const std::function<bool()>& done) {
        QList<TSeen> seen;
        QTimer watcher;
        watcher.setInterval(20);
        connect(&watcher, &QTimer::timeout, this, [&] {
            TfrmAccount* w = OpenWindow<TfrmAccount>();
            if (!w || answers.isEmpty() || w->property("answered").toBool())
                return;
            w->setProperty("answered", true);
            seen << Look(w);
            const auto [login, password] = answers.takeFirst();
            w->edtLogin->setText(login);
            w->edtPassword->setText(password);
            QTest::mouseClick(w->btnConnect, Qt::LeftButton);
        });
        watcher.start();
        [&] { QTRY_VERIFY_WITH_TIMEOUT(done(), Wait); }();
        return seen;
    }

private slots:
    void initTestCase() {
        QVERIFY(server.Start({}, QString()));
        Endpoints() = server.ClientEndpoints();
        TfrmMain::StartUpdateCheck = false;
        auto secrets = std::make_unique<TSwitchableStore>();
        store = secrets.get();
        options = std::make_unique<TOptions>(dir.path(), std::move(secrets));
        options->FixDefaults();
        SetOptions(options.get());
        lists = std::make_unique<TProcessLists>();
    }
    void cleanupTestCase() {
        lists.reset();
        SetOptions(nullptr);
        options.reset();
        QVERIFY(server.Stop());
    }
    void init() {
        options->Account.Login.clear();
        options->Account.Password.clear();
    }

    // No account saved: the window asks without a notice; a wrong password brings it back
    // with "Неверный логин или пароль" above the fields; the right one signs in.
    void wrongPasswordIsToldInTheWindow() {
        store->answers = true;
        TfrmMain main;
        main.show();
        const QList<TSeen> seen = AnswerWindows(
            {{"alice@taq.local", "не тот"}, {"alice@taq.local", "пароль"}},
            [&] { return main.Api()->State() == TApiCore::StateOnline; });
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen[0].notice, QString());
        QCOMPARE(seen[1].notice, QStringLiteral("Неверный логин или пароль"));
        QVERIFY(seen[1].noticeAboveFields);
        QVERIFY(seen[1].allInside);
        for (const TSeen& s : seen) {
            QCOMPARE(s.noStore, QString());
            QVERIFY(s.saveBoxEnabled);
        }
        main.Exit();
    }

    // Without a credential store the window says the password will not be saved, under the
    // disabled box; signing in works all the same.
    void noCredentialStoreIsToldInTheWindow() {
        store->answers = false;
        options->SavePassword->SetValue(true);
        TfrmMain main;
        main.show();
        const QList<TSeen> seen = AnswerWindows({{"alice@taq.local", "пароль"}},
                                                [&] { return main.Api()->State() == TApiCore::StateOnline; });
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].noStore, QStringLiteral("Пароль не будет сохранён: нет хранилища паролей"));
        QVERIFY(seen[0].noStoreUnderBox);
        QVERIFY(!seen[0].saveBoxEnabled);
        QVERIFY(seen[0].allInside);
        QCOMPARE(seen[0].notice, QString());
        main.Exit();
    }
};

QTEST_MAIN(TestSignInWindowE2E)
#include "tst_signin_window_e2e.moc"
