/*
 * Opens the sign-in and captcha windows and checks their layout, texts, accessible names and the
 * values they hand back. AskCredentials() and AskCaptcha() do not return while their window is
 * open, so a test first queues a zero timer whose lambda finds the window, works it and closes it.
 * The lambda copies what it sees into locals, which are checked after the call returns. The
 * options are reached through a shared pointer that init() sets and cleanup() clears around each
 * test.
 */
#include "../common/ProcessLists.h"
#include "settings/fAccount.h"
#include "settings/fCaptcha.h"
#include "settings/fOptions.h"
#include "settings/uOptions.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

// The temporary folder lasts as long as the test object, so each TOptions made here gets the same
// path.
class TstAccountWindows : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Owns the options; SetOptions() is handed a plain pointer to them.
    std::unique_ptr<TOptions> options;

private slots:
    void init() {
        options = std::make_unique<TOptions>(dir.path());
        options->FixDefaults();
        SetOptions(options.get());
    }
    void cleanup() {
        // The shared pointer is withdrawn before the object behind it is destroyed. The page
        // opener is cleared too, because proxyButton() sets one that refers to a local window.
        SetOptions(nullptr);
        options.reset();
        TfrmAccount::SetOptionsPageOpener(nullptr);
    }

    void accountLayout() {
        TfrmAccount w;
        QCOMPARE(w.windowTitle(), QString::fromUtf8("Авторизация"));
        QCOMPARE(w.size(), QSize(220, 259));
        QVERIFY(w.windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(w.edtPassword->echoMode(), QLineEdit::Password);
        QCOMPARE(w.btnProxy->size(), QSize(26, 21));
        QCOMPARE(w.chkSavePassword->text(), QString::fromUtf8("Сохранять пароль"));
        QCOMPARE(w.btnConnect->text(), QString::fromUtf8("Подключиться"));
        QVERIFY(w.btnConnect->isDefault());
        QCOMPARE(w.imgBanner->size(), QSize(220, 110));
        QCOMPARE(w.imgBanner->pixmap().size(), QSize(220, 110)); // the program folder's banner
        // The window has been built but not shown, and that already counts as open.
        QVERIFY(TfrmAccount::IsOpen());
    }

    // A notice (why the window asks again) stands above the fields; the window grows to show
    // it and shrinks back without one.
    void notice_data() {
        QTest::addColumn<QString>("notice");
        QTest::newRow("none") << QString();
        QTest::newRow("wrong password") << QStringLiteral("Неверный логин или пароль");
        QTest::newRow("long, wrapped")
            << QStringLiteral("Неверный логин или пароль. Проверьте раскладку клавиатуры и Caps Lock");
    }
    void notice() {
        QFETCH(QString, notice);
        // Differs from the notice of each row, so the comparison fails if the lambda never ran.
        QString shown = QStringLiteral("-");
        bool above = false, inside = false;
        QSize size;
        QTimer::singleShot(0, this, [&] {
            auto* w = OpenWindow<TfrmAccount>();
            QVERIFY(w);
            // A hidden label is read as empty text, which lets the row without a notice use the
            // same comparison.
            shown = w->lblNotice->isVisible() ? w->lblNotice->text() : QString();
            above = w->lblNotice->geometry().bottom() < w->edtLogin->geometry().top();
            // The window must have grown enough to hold the button at its lower end as well as the
            // notice.
            inside = w->rect().contains(w->btnConnect->geometry()) && w->rect().contains(w->lblNotice->geometry());
            size = w->size();
            // Closes the window so that AskCredentials() below can return; what was measured has
            // been copied out by then.
            w->reject();
        });
        AskCredentials(notice);
        QCOMPARE(shown, notice);
        QVERIFY(inside);
        if (notice.isEmpty()) {
            QCOMPARE(size, QSize(220, 259));
        } else {
            QVERIFY(above);
            QCOMPARE(size.width(), 220);
            // The width stays fixed, so a long notice has to wrap, and only the height may grow.
            QVERIFY(size.height() > 259);
        }
    }

    // Without a credential store "Сохранять пароль" cannot keep its promise: it is disabled
    // and the window says why under it. A store that answers leaves the box as it was.
    void noCredentialStore_data() {
        QTest::addColumn<bool>("answers");
        QTest::newRow("store answers") << true;
        QTest::newRow("no store") << false;
    }
    void noCredentialStore() {
        QFETCH(bool, answers);
        // Changes just the answer to Available(); the storing itself is inherited from the memory
        // store.
        struct TStore : TMemoryCredentialStore {
            bool answers = true;
            bool Available() override { return answers; }
        };
        auto store = std::make_unique<TStore>();
        store->answers = answers;
        // The assignment below destroys the options made by init(), so the shared pointer is
        // withdrawn first.
        SetOptions(nullptr);
        options = std::make_unique<TOptions>(dir.path(), std::move(store));
        options->FixDefaults();
        // Set to true so that the test can tell a box that is disabled but still ticked from one
        // that was cleared.
        options->SavePassword->SetValue(true);
        SetOptions(options.get());
        TfrmAccount w;
        // Needed for the visibility check: isVisible() is false for a label inside a window that
        // is not shown.
        w.show();
        QCOMPARE(w.chkSavePassword->isEnabled(), answers);
        QVERIFY(w.chkSavePassword->isChecked());
        QCOMPARE(w.lblNoStore->isVisible(), !answers);
        if (!answers) {
            QCOMPARE(w.lblNoStore->text(), QStringLiteral("Пароль не будет сохранён: нет хранилища паролей"));
            // The reason is given to screen readers in the same words as on screen.
            QCOMPARE(w.lblNoStore->accessibleName(), w.lblNoStore->text());
            QVERIFY(w.lblNoStore->geometry().top() > w.chkSavePassword->geometry().bottom());
            QVERIFY(w.rect().contains(w.btnConnect->geometry()));
        }
    }

    // A screen reader names every control of both windows: the boxes by their labels, the
    // proxy button by its hint.
    void accessibleNames_data() {
        QTest::addColumn<bool>("captcha");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        QTest::newRow("login box") << false << "edtLogin" << "Аккаунт пользователя";
        QTest::newRow("password box") << false << "edtPassword" << "Пароль";
        QTest::newRow("proxy button") << false << "btnProxy" << "Подключение";
        QTest::newRow("save box") << false << "chkSavePassword" << "Сохранять пароль";
        QTest::newRow("connect button") << false << "btnConnect" << "Подключиться";
        QTest::newRow("captcha box") << true << "edtCode" << "Введите символы";
        QTest::newRow("captcha button") << true << "btnAccept" << "Принять";
    }
    void accessibleNames() {
        QFETCH(bool, captcha);
        QFETCH(QString, control);
        QFETCH(QString, name);
        std::unique_ptr<QDialog> window;
        if (captcha)
            window = std::make_unique<TfrmCaptcha>();
        else
            window = std::make_unique<TfrmAccount>();
        // Looks the control up by its object name, so the names in the rows must match those set
        // in the windows.
        auto* w = window->findChild<QWidget*>(control);
        QVERIFY(w);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        QVERIFY(a);
        QCOMPARE(a->text(QAccessible::Name), name);
    }

    // The save box writes the setting on each click, whether or not the window is confirmed.
    void saveBoxBoundAtOnce() {
        options->SavePassword->SetValue(true);
        {
            // The inner block destroys the first window before the second is built, so the second
            // can get its tick only from the options.
            TfrmAccount w;
            w.show();
            QVERIFY(w.chkSavePassword->isChecked());
            QTest::mouseClick(w.chkSavePassword, Qt::LeftButton);
            QCOMPARE(options->SavePassword->Value(), false);
            // Rejecting the window must not bring the old value back.
            w.reject();
        }
        QCOMPARE(options->SavePassword->Value(), false);
        TfrmAccount again;
        QVERIFY(!again.chkSavePassword->isChecked());
    }

    void askCredentialsConfirmed() {
        options->Account.Login = "old@mail.ru";
        options->Account.Password = "oldpass";
        // Starts as true, so the check for false also fails if the nested question was never
        // reached.
        bool nestedAnswer = true;
        QString prefilledLogin, prefilledPassword;
        QTimer::singleShot(0, this, [&] {
            auto* w = OpenWindow<TfrmAccount>();
            QVERIFY(w);
            prefilledLogin = w->edtLogin->text();
            prefilledPassword = w->edtPassword->text();
            // A second question while the window is open is not asked.
            nestedAnswer = AskCredentials();
            w->edtLogin->clear();
            QTest::keyClicks(w->edtLogin, "new@mail.ru");
            w->edtPassword->clear();
            // Put in as text because keyClicks() is meant for Latin characters that map to keys.
            w->edtPassword->insert(QString::fromUtf8("пароль"));
            QTest::keyClick(w->edtPassword, Qt::Key_Return); // Enter presses the connect button
        });
        QVERIFY(AskCredentials());
        QVERIFY(!nestedAnswer);
        QCOMPARE(prefilledLogin, QStringLiteral("old@mail.ru"));
        QCOMPARE(prefilledPassword, QStringLiteral("oldpass"));
        QCOMPARE(options->Account.Login, QStringLiteral("new@mail.ru"));
        QCOMPARE(options->Account.Password, QString::fromUtf8("пароль"));
        // Once the call has returned the window no longer counts as open, so a later question can
        // be asked.
        QVERIFY(!TfrmAccount::IsOpen());
    }

    void askCredentialsCancelled() {
        options->Account.Login = "keep";
        QTimer::singleShot(0, this, [&] {
            auto* w = OpenWindow<TfrmAccount>();
            QVERIFY(w);
            QTest::keyClicks(w->edtLogin, "typed");
            // Closing the frame has to act as a cancel: the call returns false and the typed text
            // does not reach the options.
            w->close(); // the frame's close box
        });
        QVERIFY(!AskCredentials());
        QCOMPARE(options->Account.Login, QStringLiteral("keep"));
    }

    // The proxy button opens the settings on the connection page and confirms the window.
    void proxyButton() {
        TfrmOptions settings;
        // Stands in for the program's own opener and passes the page number on to the settings
        // window of this test.
        TfrmAccount::SetOptionsPageOpener([&](int page) { settings.ShowPage(page); });
        QTimer::singleShot(0, this, [&] {
            auto* w = OpenWindow<TfrmAccount>();
            QVERIFY(w);
            QTest::mouseClick(w->btnProxy, Qt::LeftButton);
        });
        // Nothing is typed, yet the call returns true, because the proxy button confirms the
        // window.
        QVERIFY(AskCredentials());
        QVERIFY(settings.isVisible());
        // Pages count from zero, so 4 is the last of the five.
        QCOMPARE(settings.CurrentPage(), 4);
        QCOMPARE(TfrmOptions::PageCaption(settings.CurrentPage()), QString::fromUtf8("Подключение"));
        QCOMPARE(settings.Pages->count(), 5);
        QCOMPARE(TfrmOptions::PageCaption(2), QString::fromUtf8("Оповещение"));
    }

    void captchaTyped_data() {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }
    void captchaTyped() {
        QFETCH(bool, confirm);
        const QString picture = dir.path() + "/captcha.jpg";
        // The picture is made here, so the test needs no image file from outside.
        QImage image(131, 50, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QVERIFY(image.save(picture, "JPG"));
        bool hadPicture = false;
        QString title;
        QTimer::singleShot(0, this, [&] {
            auto* w = OpenWindow<TfrmCaptcha>();
            QVERIFY(w);
            title = w->windowTitle();
            hadPicture = !w->imgCaptcha->pixmap().isNull();
            // The spaces at both ends are deliberate: the text must come back untrimmed.
            QTest::keyClicks(w->edtCode, " ab C ");
            if (confirm)
                QTest::mouseClick(w->btnAccept, Qt::LeftButton);
            else
                w->reject();
        });
        // A cancel has to leave the caller's string alone, so "none" must survive in that row.
        QString typed = "none";
        QCOMPARE(AskCaptcha(picture, typed), confirm);
        QCOMPARE(title, QString::fromUtf8("Введите символы:"));
        QVERIFY(hadPicture);
        QCOMPARE(typed, confirm ? QStringLiteral(" ab C ") : QStringLiteral("none"));
    }
};

// Widgets need a full application object, which this macro creates before it runs the tests.
QTEST_MAIN(TstAccountWindows)
#include "tst_accountwindows.moc"
