// The platform chosen before the application object: XWayland for a Wayland session that has
// it, unless the user chose a platform.
#include "platform/os/uDisplayPlatform.h"

#include <QtTest>

class TestDisplayPlatform : public QObject {
    Q_OBJECT
private slots:
    void choice_data() {
        QTest::addColumn<QString>("qpa");
        QTest::addColumn<QString>("wayland");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("Wayland with XWayland") << "" << "wayland-0" << ":0" << "xcb";
        QTest::newRow("Wayland without XWayland") << "" << "wayland-0" << "" << "";
        QTest::newRow("the user's choice stays") << "wayland" << "wayland-0" << ":0" << "";
        QTest::newRow("an X session") << "" << "" << ":0" << "";
        QTest::newRow("no display at all") << "" << "" << "" << "";
    }
    void choice() {
        QFETCH(QString, qpa);
        QFETCH(QString, wayland);
        QFETCH(QString, display);
        QFETCH(QString, chosen);
        QCOMPARE(ChosenDisplayPlatform({qpa, wayland, display}), chosen);
    }
};

QTEST_GUILESS_MAIN(TestDisplayPlatform)
#include "tst_display_platform.moc"
