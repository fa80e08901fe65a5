// The group-name dialog: blank names keep it open, a name closes it as typed, cancel closes
// it, and it is placed beside the main window.
#include "mainwindow/fGroupName.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// Drives TfrmGroupName with simulated typing and clicks, then checks its visibility, result code
// and returned text. The dialog is built directly where its state can be read after each click.
// The modal Ask is driven from timer callbacks queued before the call. Functions ending in _data
// supply the rows for the test of the same name. Placement is checked as plain arithmetic, with no
// window shown.
class TestGroupName : public QObject {
    Q_OBJECT
private slots:
    void layout() {
        TfrmGroupName dialog;
        QCOMPARE(dialog.size(), QSize(188, 100));
        // The numbers keep a margin of 8: the box ends at 8 + 172 = 180 of 188, as does the cancel
        // button at 105 + 75, and the buttons end at 67 + 25 = 92 of 100.
        QCOMPARE(dialog.edtName->geometry(), QRect(8, 35, 172, 21));
        QCOMPARE(dialog.btnOk->geometry(), QRect(8, 67, 91, 25));
        QCOMPARE(dialog.btnCancel->geometry(), QRect(105, 67, 75, 25));
        QCOMPARE(dialog.btnOk->text(), QStringLiteral("Создать"));
        QCOMPARE(dialog.btnCancel->text(), QStringLiteral("Отмена"));
        QVERIFY(dialog.btnOk->isDefault());
    }

    void blankNameKeepsItOpen_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("blanks") << QStringLiteral("   ") << false;
        // The surrounding blanks show that padding around a real name does not make it count as
        // blank.
        QTest::newRow("name") << QStringLiteral(" Friends ") << true;
    }
    void blankNameKeepsItOpen() {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        TfrmGroupName dialog;
        dialog.show();
        // The keys add to whatever the box already holds, so the rows rely on a new dialog
        // starting with an empty box.
        QTest::keyClicks(dialog.edtName, typed);
        QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
        QCOMPARE(dialog.isVisible(), !accepted);
        // QDialog::Rejected is also 0, so the result alone cannot tell an open dialog from a
        // cancelled one; the visibility checks do that.
        QCOMPARE(dialog.result(), accepted ? int(QDialog::Accepted) : 0);
        if (!accepted) {
            QTest::keyClick(dialog.edtName, Qt::Key_Enter); // the default button: still open
            QVERIFY(dialog.isVisible());
            QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
            QVERIFY(!dialog.isVisible());
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
        }
    }

    void askReturnsNameAsTyped() {
        QWidget main;
        main.setGeometry(100, 100, 200, 400);
        std::optional<QString> answer;
        QString boxName;
        // Ask blocks until the dialog closes, so the callback has to be queued first; it then runs
        // inside the dialog's own event loop.
        QTimer::singleShot(0, [&boxName] {
            auto* dialog = qobject_cast<TfrmGroupName*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Переимновать группу"));
            QCOMPARE(dialog->lblPrompt->text(), QStringLiteral("Введите имя группы"));
            QCOMPARE(dialog->edtName->text(), QStringLiteral("Общие"));
            // Read while the dialog is still open, and compared after Ask has returned.
            boxName = QAccessible::queryAccessibleInterface(dialog->edtName)->text(QAccessible::Name);
            dialog->edtName->setText(QStringLiteral(" Все "));
            QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
        });
        answer = TfrmGroupName::Ask(&main, QStringLiteral("Переимновать группу"),
                                    QStringLiteral("Введите имя группы"), QStringLiteral("Общие"));
        QVERIFY(answer.has_value());
        QCOMPARE(*answer, QStringLiteral(" Все "));
        // A screen reader names the box by the prompt above it.
        QCOMPARE(boxName, QStringLiteral("Введите имя группы"));

        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<TfrmGroupName*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
        });
        // Cancelling gives an empty optional, which a caller can tell apart from any returned
        // text.
        QVERIFY(!TfrmGroupName::Ask(&main, QStringLiteral("x"), QStringLiteral("y"), QString()).has_value());
    }

    void placement_data() {
        QTest::addColumn<QRect>("main");
        QTest::addColumn<int>("screenWidth");
        QTest::addColumn<QPoint>("expected");
        const QSize d(188, 100);
        // Centre in the left half: right of the main window + 10.
        QTest::newRow("left half") << QRect(100, 50, 200, 400) << 1920 << QPoint(310, 200);
        // Centre in the right half: dialog's right edge 10 px left of the main window.
        QTest::newRow("right half") << QRect(1500, 50, 200, 400) << 1920
                                    << QPoint(1500 - 10 - d.width(), 200);
        // Exactly central is not "less than": goes left.
        QTest::newRow("centre") << QRect(860, 0, 200, 301) << 1920 << QPoint(860 - 198, 100);
    }
    void placement() {
        QFETCH(QRect, main);
        QFETCH(int, screenWidth);
        QFETCH(QPoint, expected);
        QCOMPARE(TfrmGroupName::PlaceBeside(main, screenWidth, QSize(188, 100)), expected);
    }
};

QTEST_MAIN(TestGroupName)
#include "tst_groupname.moc"
