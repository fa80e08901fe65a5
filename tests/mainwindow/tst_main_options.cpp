// The main window's own settings take effect the moment the settings window changes them: stay
// on top, the task-bar button (only hidden when a tray exists), and the opacity with its fade
// to opaque while the window is active.
#include "../common/ProcessLists.h"
#include "control/uCoreControl.h"
#include "conversations/fSmile.h"
#include "conversations/uChatsHost.h"
#include "conversations/uSmiles.h"
#include "platform/tree/uTreeModel.h"
#include "platform/tree/uTreeView.h"
#include "mainwindow/uMain.h"
#include "mainwindow/uMainWindowOptions.h"
#include "settings/fOptions.h"
#include "settings/uOptions.h"

#include <QCheckBox>
#include <QToolButton>
#include <QCursor>
#include <QScreen>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
bool trayAvailable = true;
bool Tray() { return trayAvailable; }
} // namespace

class TestMainOptions : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<TOptions> options;

private slots:
    void init() {
        options = std::make_unique<TOptions>(dir.path());
        SetOptions(options.get());
        trayAvailable = true;
        TMainWindowOptions::TrayAvailable = &Tray;
    }
    void cleanup() {
        TMainWindowOptions::TrayAvailable = nullptr;
        SetOptions(nullptr);
        options.reset();
    }

    // The check boxes of the settings window change the shown window's flags at once, and the
    // window stays shown.
    void windowLevelAndTaskbarButton_data() {
        QTest::addColumn<bool>("tray");
        QTest::newRow("with a tray") << true;
        QTest::newRow("without a tray") << false;
    }
    void windowLevelAndTaskbarButton() {
        QFETCH(bool, tray);
        trayAvailable = tray;
        QWidget window;
        TMainWindowOptions windowOptions(&window);
        TfrmOptions settings;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Defaults: on top, no task-bar button (a tool window) when there is a tray to return from.
        QVERIFY(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(window.windowType(), tray ? Qt::Tool : Qt::Window);

        QTest::mouseClick(settings.chkStayOnTop, Qt::LeftButton);
        QVERIFY(!window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(window.isVisible());
        QTest::mouseClick(settings.chkShowOnTaskbar, Qt::LeftButton);
        QVERIFY(options->ShowOnTaskbar->Value());
        QCOMPARE(window.windowType(), Qt::Window);
        QVERIFY(window.isVisible());
        QTest::mouseClick(settings.chkShowOnTaskbar, Qt::LeftButton);
        QCOMPARE(window.windowType(), tray ? Qt::Tool : Qt::Window);
        QTest::mouseClick(settings.chkStayOnTop, Qt::LeftButton);
        QVERIFY(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(window.isVisible());
    }

    // The main window itself follows the settings from its creation on.
    void mainWindowFollowsSettings() {
        TfrmMain::StartUpdateCheck = false;
        TProcessLists lists;
        {
            options->AlphaNoActive->SetValue(false);
            options->AlphaValue->SetValue(200);
            TfrmMain window;
            QCOMPARE(qRound(window.windowOpacity() * 255), 200);
            QVERIFY(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
            options->StayOnTop->SetValue(false);
            QVERIFY(!window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
            options->ShowOnTaskbar->SetValue(true);
            QCOMPARE(window.windowType(), Qt::Window);
        }
    }

    // The settings window's list layout, the spell checking and the smiley pack reach the
    // running program's contact list, chats and smiley picker at once.
    void programFollowsSettings() {
        TfrmMain::StartUpdateCheck = false;
        TProcessLists lists;
        options->SmilesPack->SetValue(QStringLiteral("Vuvazev")); // the pack that ships
        LoadSmileyPack();
        TfrmMain window;
        window.BindOptions();
        TfrmOptions settings;
        TUser* anna = window.Control()->AddOrUpdateFriend(71, QStringLiteral("Анна Смирнова"), true);
        window.Control()->SetOnline(anna, true);
        TTreeModel* tree = window.TreeView()->Tree();

        QTest::mouseClick(settings.btnStyles[0], Qt::LeftButton); // style 1: userpic 32 shown
        QCOMPARE(options->UserpicSize->Value(), 32);
        const int smallRow = tree->NodeHeight(anna->TreeNode());
        settings.tbUserpicSize->setValue(48);
        QCOMPARE(tree->NodeHeight(anna->TreeNode()), 52);
        QVERIFY(smallRow < 52);

        TSpellChecker* speller = window.Chats()->Services().SpellChecker();
        options->SpellCheck->SetValue(false);
        QVERIFY(!speller->Active());
        options->SpellCheck->SetValue(true);
        QVERIFY(speller->Active());

        ShowSmileyPicker(nullptr);
        TfrmSmile* picker = SmileyPicker();
        QVERIFY(picker && !Smileys().empty());
        QVERIFY(!picker->rchSmile->Document()->Empty());
        options->SmilesPack->SetValue(QStringLiteral("Нет такого"));
        QVERIFY(Smileys().empty());
        QVERIFY(picker->rchSmile->Document()->Empty());
        options->SmilesPack->SetValue(QStringLiteral("Vuvazev"));
        QVERIFY(!Smileys().empty());
        QVERIFY(!picker->rchSmile->Document()->Empty());
        ReleaseSmileyPicker();
        window.Control()->ReleaseContacts();
    }

    // Without "Только для неактивного" the opacity is the slider's value; with it an inactive
    // window settles at the value and an active one becomes opaque in ten steps.
    void opacity() {
        QCOMPARE(TMainWindowOptions::FadeOpacity(155, 0), 155);
        QCOMPARE(TMainWindowOptions::FadeOpacity(155, 5), 205);
        QCOMPARE(TMainWindowOptions::FadeOpacity(155, 10), 255);
        QCOMPARE(TMainWindowOptions::FadeOpacity(0, 3), 77); // 76.5 rounds up

        options->AlphaNoActive->SetValue(false);
        QCursor::setPos(5000, 5000); // the mouse is not over the window
        QWidget window;
        TMainWindowOptions windowOptions(&window);
        TfrmOptions settings;
        auto opacity = [&] { return qRound(window.windowOpacity() * 255); };
        QCOMPARE(opacity(), 255);
        settings.tbAlpha->setValue(155);
        QCOMPARE(opacity(), 155);

        QWidget other;
        other.show();
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(opacity(), 155); // active, but the fade is off
        QTest::mouseClick(settings.chkAlphaNoActive, Qt::LeftButton);
        QVERIFY(options->AlphaNoActive->Value());
        QTRY_COMPARE(windowOptions.FadeStep(), TMainWindowOptions::FadeSteps);
        QCOMPARE(opacity(), 255);

        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QTRY_COMPARE(windowOptions.FadeStep(), 0);
        QCOMPARE(opacity(), 155);
        settings.tbAlpha->setValue(100);
        QCOMPARE(opacity(), 100);
    }

    // A side within ten pixels of the same side of the work area docks onto it.
    void dockedPosition_data() {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QPoint>("docked");
        // Work area 0,0 - 1919,1049 (a task bar at the bottom); the window 180 x 400.
        QTest::newRow("far from every edge") << QRect(500, 300, 180, 400) << QPoint(500, 300);
        QTest::newRow("near the left") << QRect(7, 300, 180, 400) << QPoint(0, 300);
        QTest::newRow("just past the left") << QRect(-10, 300, 180, 400) << QPoint(0, 300);
        QTest::newRow("eleven from the left") << QRect(11, 300, 180, 400) << QPoint(11, 300);
        QTest::newRow("near the right") << QRect(1733, 300, 180, 400) << QPoint(1740, 300);
        QTest::newRow("near the top") << QRect(500, 10, 180, 400) << QPoint(500, 0);
        QTest::newRow("near the bottom, over the task bar") << QRect(500, 655, 180, 400) << QPoint(500, 650);
        QTest::newRow("a corner") << QRect(1745, 646, 180, 400) << QPoint(1740, 650);
        QTest::newRow("as tall as the area: the top wins") << QRect(0, 5, 180, 1050) << QPoint(0, 0);
    }
    void dockedPosition() {
        QFETCH(QRect, frame);
        QFETCH(QPoint, docked);
        QCOMPARE(TMainWindowOptions::DockedPosition(frame, QRect(0, 0, 1920, 1050)), docked);
    }

    // A window moved near an edge docks once the move has rested, only while "Пристыковка к
    // краям экрана" is on; switching it on docks a window already near an edge.
    void magnet() {
        QWidget window;
        window.resize(180, 400);
        TMainWindowOptions windowOptions(&window);
        TfrmOptions settings;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect area = window.screen()->availableGeometry();
        auto frameLeft = [&] { return window.frameGeometry().left() - area.left(); };

        QVERIFY(options->Magnet->Value());
        window.move(window.pos() + QPoint(area.left() + 6 - window.frameGeometry().left(), 0));
        QTRY_COMPARE(frameLeft(), 0);

        QTest::mouseClick(settings.chkMagnet, Qt::LeftButton);
        QVERIFY(!options->Magnet->Value());
        window.move(window.pos() + QPoint(6, 0));
        QTest::qWait(2 * TMainWindowOptions::MagnetRestMs);
        QCOMPARE(frameLeft(), 6);
        QTest::mouseClick(settings.chkMagnet, Qt::LeftButton);
        QTRY_COMPARE(frameLeft(), 0);
    }
};

QTEST_MAIN(TestMainOptions)
#include "tst_main_options.moc"
