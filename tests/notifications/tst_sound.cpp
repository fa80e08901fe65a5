// The sounds: the switches are asked on every play, and the real output decodes its files and
// is harmless without an audio device or without its files.
#include "RecordingSound.h"
#include "core/uPaths.h"
#include "notifications/uSound.h"
#include "settings/uOptions.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TestSound : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<TOptions> options;

private slots:
    void init() {
        options = std::make_unique<TOptions>(dir.path());
        SetOptions(options.get());
    }
    void cleanup() {
        SetOptions(nullptr);
        options.reset();
    }

    void switches_data() {
        QTest::addColumn<bool>("useSound");
        QTest::addColumn<QList<bool>>("slotSwitches");
        QTest::addColumn<QList<int>>("played"); // of slots 0, 1, 2 (and a bad slot 3) played in turn
        QTest::newRow("all on") << true << QList<bool>{true, true, true} << QList<int>{0, 1, 2};
        QTest::newRow("UseSound off silences all") << false << QList<bool>{true, true, true} << QList<int>{};
        QTest::newRow("s1 off silences only sending") << true << QList<bool>{true, false, true} << QList<int>{0, 2};
        QTest::newRow("s0 and s2 off") << true << QList<bool>{false, true, false} << QList<int>{1};
    }
    // The settings are read on each play: the sound object exists before they change.
    void switches() {
        QFETCH(bool, useSound);
        QFETCH(QList<bool>, slotSwitches);
        QFETCH(QList<int>, played);
        QList<int> log;
        TSound sound(std::make_unique<TRecordingOutput>(&log));
        options->UseSound->SetValue(useSound);
        for (int i = 0; i < 3; ++i)
            options->Sounds[i] = slotSwitches[i];
        for (int slot = 0; slot <= 3; ++slot)
            sound.Play(slot);
        QCOMPARE(log, played);

        // Switched back on, everything plays again.
        log.clear();
        options->UseSound->SetValue(true);
        options->Sounds.fill(true);
        sound.Play(1);
        QCOMPARE(log, QList<int>{1});
    }

    void filesOfTheProgramFolder() {
        QCOMPARE(SoundFiles(QStringLiteral("prog/")),
                 (QStringList{"prog/Sound/message.mp3", "prog/Sound/sent.mp3", "prog/Sound/online.mp3"}));
    }

    // Missing files leave every slot silent; playing them (and a slot out of range) does
    // nothing and returns at once.
    void missingFiles() {
        const std::unique_ptr<TSoundOutput> output = OpenSoundOutput(SoundFiles(dir.path() + QStringLiteral("/none/")));
        for (int slot = 0; slot < TSound::kSlots; ++slot)
            QVERIFY(!output->HasSound(slot));
        for (int slot = -1; slot <= TSound::kSlots; ++slot) {
            output->Play(slot);
            output->Play(slot);
        }
    }

    // The program's own files are decoded whether or not there is an audio device (one may
    // appear later); playing them, twice over, is never an error either way.
    void programFiles() {
        const std::unique_ptr<TSoundOutput> output = OpenSoundOutput(SoundFiles(ProgramFolder()));
        for (int slot = 0; slot < TSound::kSlots; ++slot)
            QVERIFY(QFile::exists(SoundFiles(ProgramFolder())[slot]));
        QTRY_VERIFY_WITH_TIMEOUT(output->HasSound(0) && output->HasSound(1) && output->HasSound(2), 20000);
        for (int slot = 0; slot < TSound::kSlots; ++slot) {
            QVERIFY(!output->Loading(slot));
            output->Play(slot);
            output->Play(slot);
        }
    }
};

QTEST_MAIN(TestSound)
#include "tst_sound.moc"
