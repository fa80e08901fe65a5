// What the window system shows as each window's caption, read back from the X server of a
// throw-away desktop session (scripts/desktop-session): exactly the caption the window sets,
// nothing appended, with the application object set up as the program sets it up.
#include "app/uStartup.h"
#include "conversations/fHistory.h"
#include "conversations/fMessagesList.h"
#include "conversations/fNewsHistory.h"
#include "conversations/uRichViewUtils.h"
#include "core/uUserCore.h"
#include "platform/richtext/uRVStyle.h"
#include "service/formUpdate.h"
#include "settings/fAccount.h"
#include "settings/fOptions.h"
#include "settings/uOptions.h"

#include "../common/ProcessLists.h"

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The caption the window system holds for the window.
QString ShownCaption(QWidget* window) {
    // Asks from a separate process by window id, so the answer comes from the X server and not
    // from Qt's own copy of the title.
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("getwindowname"), QString::number(window->winId())});
    if (!xdotool.waitForFinished(10000))
        return QStringLiteral("(xdotool did not answer)");
    // Drops the line break that xdotool prints after the name; with it no caption would compare
    // equal.
    return QString::fromUtf8(xdotool.readAllStandardOutput()).chopped(1);
}

} // namespace

// Each table row builds one kind of window, shows it and compares its caption twice: as Qt holds
// it and as the window system reports it.
class TestWindowTitles : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // Only on the xcb platform is winId an X window id that xdotool can look up.
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); // inside the desktop session
        QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty());
        SetUpApplication();
    }

    void captionsAreTheWindowsOwn_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("caption");
        // The name stands between two invisible characters, a first strong isolate and its closing
        // mark, which keep the direction of the name's letters from reordering the rest of the
        // caption. They belong to the expected text.
        const QString vera = QStringLiteral("\u2068Вера Друг\u2069");
        QTest::newRow("chats") << 0 << QStringLiteral("Taq | Окно сообщений");
        QTest::newRow("message history") << 1 << QStringLiteral("История сообщений | ") + vera;
        QTest::newRow("status history") << 2 << QStringLiteral("История статусов | ") + vera;
        QTest::newRow("sign-in") << 3 << QStringLiteral("Авторизация");
        QTest::newRow("new version") << 4 << QStringLiteral("Taq - новая версия");
        QTest::newRow("settings") << 5 << QStringLiteral("Настройки Taq");
    }
    void captionsAreTheWindowsOwn() {
        QFETCH(int, which);
        QFETCH(QString, caption);
        QTemporaryDir dir;
        TOptions options(dir.path());
        // The options are registered before a window is built, so its constructor already finds
        // them.
        SetOptions(&options);
        TProcessLists lists;
        TUser vera(3);
        vera.FullName = QStringLiteral("Вера Друг");
        TRVStyle style;
        FillMainStyleSheet(style);
        std::unique_ptr<QWidget> window;
        switch (which) {
        case 0:
            window = std::make_unique<TfrmMessagesList>();
            break;
        case 1:
            window.reset(new TfrmHistory(&vera, &style, [] { return QStringLiteral("Я"); }));
            break;
        case 2:
            window.reset(new TfrmNewsHistory(&vera, nullptr, &style));
            break;
        case 3:
            window = std::make_unique<TfrmAccount>();
            break;
        case 4:
            window = std::make_unique<TfrmUpdate>();
            break;
        default:
            window = std::make_unique<TfrmOptions>();
        }
        // The unique_ptr owns the window; if closing also deleted it, the reset below would delete
        // it a second time.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCOMPARE(window->windowTitle(), caption);
        // The title reaches the X server with some delay, so this comparison is repeated, running
        // xdotool anew each time, until it matches or the time runs out. The Qt title above is set
        // at once and needs one look.
        QTRY_COMPARE(ShownCaption(window.get()), caption);
        // The window goes first, while the options, the user and the style it was built with still
        // exist; only then is the options pointer cleared.
        window.reset();
        SetOptions(nullptr);
    }
};

QTEST_MAIN(TestWindowTitles)
#include "tst_window_titles.moc"
