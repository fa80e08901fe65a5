// Decoded sounds and their mixer: sample formats read and written, rate and channel changes,
// every play heard from its first pulled frame (also over a play that has not ended), the
// output opened on the device present at a play and closed after the quiet, and the program's
// three files decoded.
#include "core/uPaths.h"
#include "notifications/uSound.h"
#include "platform/sound/uPcm.h"
#include "platform/sound/uSamplePlayer.h"
#include "platform/sound/uSoundMixer.h"

#include <QtTest>

#include <cmath>
#include <cstring>

namespace {
QAudioFormat Format(int rate, int channels, QAudioFormat::SampleFormat sample) {
    QAudioFormat f;
    f.setSampleRate(rate);
    f.setChannelCount(channels);
    f.setSampleFormat(sample);
    return f;
}

TPcm Pcm(int rate, int channels, std::vector<float> samples) {
    TPcm p;
    p.SampleRate = rate;
    p.Channels = channels;
    p.Samples = std::move(samples);
    return p;
}

// A mono sound of n frames whose frame i is (i + 1) / 1000: every frame tells where it is.
TPcm Ramp(int frames) {
    std::vector<float> s;
    for (int i = 0; i < frames; ++i)
        s.push_back(float(i + 1) / 1000.0f);
    return Pcm(8000, 1, s);
}

// Pulls frames of mono float from the mixer.
std::vector<float> Pull(QIODevice& source, int frames) {
    QByteArray bytes = source.read(qint64(frames) * 4);
    std::vector<float> out(std::size_t(bytes.size() / 4));
    std::memcpy(out.data(), bytes.constData(), std::size_t(bytes.size() / 4) * 4);
    return out;
}

bool Silent(const std::vector<float>& v) {
    return std::all_of(v.begin(), v.end(), [](float x) { return x == 0.0f; });
}

// A player whose device is a variable of the test, and whose output the test pulls by hand.
class TTestPlayer : public TSamplePlayer {
public:
    std::optional<QAudioFormat> device;
    QIODevice* source = nullptr;
    int opened = 0;
    QList<QAudioFormat> openedFormats;

    std::vector<float> PullOutput(int frames) {
        return source && OutputOpen() ? Pull(*source, frames) : std::vector<float>();
    }
    void Fail() { OutputFailed(); }

protected:
    std::optional<QAudioFormat> OutputFormat() const override { return device; }
    std::unique_ptr<QObject> OpenOutput(const QAudioFormat& format, QIODevice* from) override {
        ++opened;
        openedFormats << format;
        source = from;
        return std::make_unique<QObject>();
    }
};

const QAudioFormat kMonoFloat = Format(8000, 1, QAudioFormat::Float);
} // namespace

class TestSoundMixer : public QObject {
    Q_OBJECT

private slots:
    void readsSampleFormats_data() {
        QTest::addColumn<int>("sampleFormat");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<float>>("expected");
        QTest::newRow("unsigned 8 bit")
            << int(QAudioFormat::UInt8) << QByteArray("\x80\xC0\x00", 3) << QList<float>{0.0f, 0.5f, -1.0f};
        const qint16 s16[] = {0, 16384, -32768};
        QTest::newRow("signed 16 bit")
            << int(QAudioFormat::Int16) << QByteArray(reinterpret_cast<const char*>(s16), sizeof s16)
            << QList<float>{0.0f, 0.5f, -1.0f};
        const qint32 s32[] = {0, 1 << 30, INT32_MIN};
        QTest::newRow("signed 32 bit")
            << int(QAudioFormat::Int32) << QByteArray(reinterpret_cast<const char*>(s32), sizeof s32)
            << QList<float>{0.0f, 0.5f, -1.0f};
        const float f[] = {0.25f, NAN, -0.75f};
        QTest::newRow("float, not a number is silence")
            << int(QAudioFormat::Float) << QByteArray(reinterpret_cast<const char*>(f), sizeof f)
            << QList<float>{0.25f, 0.0f, -0.75f};
    }
    void readsSampleFormats() {
        QFETCH(int, sampleFormat);
        QFETCH(QByteArray, bytes);
        QFETCH(QList<float>, expected);
        TPcm pcm;
        QVERIFY(AppendAudioBytes(pcm, bytes.constData(), bytes.size(),
                                 Format(22050, 1, QAudioFormat::SampleFormat(sampleFormat))));
        QCOMPARE(pcm.SampleRate, 22050);
        QCOMPARE(pcm.Frames(), qint64(expected.size()));
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY2(std::abs(pcm.Samples[std::size_t(i)] - expected[i]) < 1e-4f,
                     qPrintable(QString::number(i)));
    }

    // Later buffers in another format join the first one's format; bytes that are not whole
    // frames, an unknown format or nothing add nothing.
    void appendsBuffers() {
        TPcm pcm;
        const qint16 stereo[] = {16384, -16384, 8192, 8192};
        QVERIFY(AppendAudioBytes(pcm, reinterpret_cast<const char*>(stereo), sizeof stereo,
                                 Format(8000, 2, QAudioFormat::Int16)));
        const float mono[] = {0.5f, 0.5f};
        QVERIFY(AppendAudioBytes(pcm, reinterpret_cast<const char*>(mono), sizeof mono,
                                 Format(16000, 1, QAudioFormat::Float)));
        QCOMPARE(pcm.Channels, 2);
        QCOMPARE(pcm.SampleRate, 8000);
        QCOMPARE(pcm.Frames(), qint64(3)); // two frames, then one for the two at twice the rate
        QCOMPARE(pcm.Samples[4], 0.5f);
        QCOMPARE(pcm.Samples[5], 0.5f);
        QVERIFY(!AppendAudioBytes(pcm, reinterpret_cast<const char*>(stereo), 3,
                                  Format(8000, 2, QAudioFormat::Int16)));
        QVERIFY(!AppendAudioBytes(pcm, reinterpret_cast<const char*>(stereo), 4,
                                  Format(8000, 2, QAudioFormat::Unknown)));
        QVERIFY(!AppendAudioBytes(pcm, nullptr, 0, Format(8000, 2, QAudioFormat::Int16)));
        QCOMPARE(pcm.Frames(), qint64(3));
    }

    void converts_data() {
        QTest::addColumn<int>("fromChannels");
        QTest::addColumn<int>("fromRate");
        QTest::addColumn<QList<float>>("from");
        QTest::addColumn<int>("toChannels");
        QTest::addColumn<int>("toRate");
        QTest::addColumn<QList<float>>("expected");
        QTest::newRow("mono to stereo")
            << 1 << 8000 << QList<float>{0.1f, 0.2f} << 2 << 8000 << QList<float>{0.1f, 0.1f, 0.2f, 0.2f};
        QTest::newRow("stereo to mono mixes")
            << 2 << 8000 << QList<float>{0.2f, 0.4f, -1.0f, 1.0f} << 1 << 8000 << QList<float>{0.3f, 0.0f};
        QTest::newRow("twice the rate interpolates")
            << 1 << 8000 << QList<float>{0.0f, 1.0f} << 1 << 16000 << QList<float>{0.0f, 0.5f, 1.0f, 1.0f};
        QTest::newRow("half the rate")
            << 1 << 16000 << QList<float>{0.0f, 0.2f, 0.4f, 0.6f} << 1 << 8000 << QList<float>{0.0f, 0.4f};
        QTest::newRow("six channels to stereo takes the first two")
            << 6 << 8000 << QList<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f} << 2 << 8000
            << QList<float>{0.1f, 0.2f};
    }
    void converts() {
        QFETCH(int, fromChannels);
        QFETCH(int, fromRate);
        QFETCH(QList<float>, from);
        QFETCH(int, toChannels);
        QFETCH(int, toRate);
        QFETCH(QList<float>, expected);
        const TPcm out =
            ConvertPcm(Pcm(fromRate, fromChannels, {from.begin(), from.end()}), toRate, toChannels);
        QCOMPARE(out.Channels, toChannels);
        QCOMPARE(out.SampleRate, toRate);
        QCOMPARE(qsizetype(out.Samples.size()), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY2(std::abs(out.Samples[std::size_t(i)] - expected[i]) < 1e-5f,
                     qPrintable(QString::number(i)));
    }

    // Values beyond full scale (overlapping plays add up) are clipped, never wrapped around.
    void writesClipped() {
        const float values[] = {2.0f, -2.0f, 0.5f};
        qint16 s16[3];
        QVERIFY(WriteSamples(values, 3, QAudioFormat::Int16, reinterpret_cast<char*>(s16)));
        QCOMPARE(s16[0], qint16(32767));
        QCOMPARE(s16[1], qint16(-32767));
        QCOMPARE(s16[2], qint16(16384));
        quint8 u8[3];
        QVERIFY(WriteSamples(values, 3, QAudioFormat::UInt8, reinterpret_cast<char*>(u8)));
        QCOMPARE(u8[0], quint8(255));
        QCOMPARE(u8[1], quint8(1));
        float f[3];
        QVERIFY(WriteSamples(values, 3, QAudioFormat::Float, reinterpret_cast<char*>(f)));
        QCOMPARE(f[0], 1.0f);
        char none[4] = {1, 2, 3, 4};
        QVERIFY(!WriteSamples(values, 1, QAudioFormat::Unknown, none));
        QCOMPARE(none[0], char(1));
    }

    // Ten plays in a row, each after the last ended: each one is heard in full from the first
    // frame the device pulls after it, and silence follows.
    void everyPlayIsHeard() {
        TSoundMixer mixer;
        QVERIFY(mixer.SetFormat(kMonoFloat));
        mixer.SetSound(0, Ramp(300));
        for (int play = 0; play < 10; ++play) {
            QVERIFY(Silent(Pull(mixer, 50)));
            QVERIFY(mixer.Play(0));
            const std::vector<float> heard = Pull(mixer, 400);
            QCOMPARE(heard.size(), std::size_t(400));
            QCOMPARE(heard[0], 0.001f);
            QCOMPARE(heard[299], 0.3f);
            QVERIFY(Silent({heard.begin() + 300, heard.end()}));
            QCOMPARE(mixer.VoiceCount(), 0);
        }
    }

    // A play over a play that has not ended is added to it; a fourth play of one sound
    // restarts the play that has gone on longest; other sounds play beside them.
    void overlappingPlaysAddUp() {
        TSoundMixer mixer;
        QVERIFY(mixer.SetFormat(kMonoFloat));
        mixer.SetSound(0, Ramp(100));
        mixer.SetSound(2, Pcm(8000, 1, std::vector<float>(10, 0.5f)));
        QVERIFY(mixer.Play(0));
        Pull(mixer, 40);
        QVERIFY(mixer.Play(0));
        QVERIFY(mixer.Play(2));
        std::vector<float> heard = Pull(mixer, 10);
        QVERIFY(std::abs(heard[0] - (0.041f + 0.001f + 0.5f)) < 1e-5f);
        QCOMPARE(mixer.VoiceCount(), 2); // the short sound ended

        QVERIFY(mixer.Play(0)); // the third play of slot 0
        QVERIFY(mixer.Play(0)); // the fourth: the first one (at frame 50) starts again
        QCOMPARE(mixer.VoiceCount(), 3);
        heard = Pull(mixer, 1);
        QVERIFY(std::abs(heard[0] - (0.011f + 0.001f + 0.001f)) < 1e-5f);
    }

    // Silence after the last play is told once, after the set number of frames; a new play
    // starts a new spell.
    void toldOnceWhenQuiet() {
        TSoundMixer mixer;
        QVERIFY(mixer.SetFormat(kMonoFloat));
        mixer.SetSound(0, Ramp(10));
        mixer.QuietFrames = 100;
        int told = 0;
        mixer.OnQuiet = [&told] { ++told; };
        Pull(mixer, 500);
        QCOMPARE(told, 0); // nothing played yet
        mixer.Play(0);
        Pull(mixer, 60);
        QCOMPARE(told, 0);
        Pull(mixer, 60);
        QCOMPARE(told, 1);
        Pull(mixer, 500);
        QCOMPARE(told, 1);
        mixer.Play(0);
        Pull(mixer, 200);
        QCOMPARE(told, 2);
    }

    // Without a format, or for an empty slot, nothing plays and nothing is pulled; a format
    // the mixer cannot write is refused.
    void nothingToPlay() {
        TSoundMixer mixer;
        mixer.SetSound(0, Ramp(10));
        QVERIFY(!mixer.Play(0));
        QCOMPARE(mixer.read(64).size(), 0);
        QVERIFY(!mixer.SetFormat(Format(8000, 1, QAudioFormat::Unknown)));
        QVERIFY(mixer.SetFormat(kMonoFloat));
        QVERIFY(!mixer.Play(1));
        QVERIFY(!mixer.Play(-1));
        mixer.SetSound(0, TPcm());
        QVERIFY(!mixer.Play(0));
    }

    // A sound set before the format is converted when the format comes, and again when it
    // changes.
    void soundFollowsTheFormat() {
        TSoundMixer mixer;
        mixer.SetSound(0, Pcm(8000, 1, {0.25f, 0.25f}));
        QVERIFY(mixer.SetFormat(Format(16000, 2, QAudioFormat::Float)));
        QVERIFY(mixer.Play(0));
        QByteArray bytes = mixer.read(4 * 2 * 5);
        QCOMPARE(bytes.size(), 40);
        const auto* f = reinterpret_cast<const float*>(bytes.constData());
        QCOMPARE(f[0], 0.25f);
        QCOMPARE(f[1], 0.25f);
        QCOMPARE(f[6], 0.25f); // the fourth frame, both channels
        QCOMPARE(f[8], 0.0f);
    }

    // No device: silent. A device that appears later is opened at the next play, in its own
    // format; after the quiet the output closes, and the next play opens the device present
    // then.
    void deviceLookedForAtEachPlay() {
        TTestPlayer player;
        player.QuietMs = 10; // 80 frames at 8000 Hz
        player.SetSound(0, Ramp(20));
        player.Play(0);
        QVERIFY(!player.OutputOpen());
        QCOMPARE(player.opened, 0);

        player.device = kMonoFloat;
        player.Play(0);
        QVERIFY(player.OutputOpen());
        std::vector<float> heard = player.PullOutput(30);
        QCOMPARE(heard[0], 0.001f);
        QCOMPARE(heard[19], 0.02f);
        player.PullOutput(100);
        QTRY_VERIFY(!player.OutputOpen());

        player.device = Format(16000, 1, QAudioFormat::Float);
        player.Play(0);
        QVERIFY(player.OutputOpen());
        QCOMPARE(player.opened, 2);
        QCOMPARE(player.openedFormats.last().sampleRate(), 16000);
        heard = player.PullOutput(1);
        QCOMPARE(heard[0], 0.001f);
    }

    // A play that comes between the quiet and the closing keeps the output open; a failed
    // output is closed and the next play opens a new one.
    void playAfterQuietKeepsOutput() {
        TTestPlayer player;
        player.QuietMs = 10;
        player.device = kMonoFloat;
        player.SetSound(0, Ramp(20));
        player.Play(0);
        player.PullOutput(200); // quiet told; the closing is queued
        player.Play(0);
        QCoreApplication::processEvents();
        QVERIFY(player.OutputOpen());
        QCOMPARE(player.PullOutput(1)[0], 0.001f);

        player.Fail();
        QTRY_VERIFY(!player.OutputOpen());
        player.Play(0);
        QVERIFY(player.OutputOpen());
        QCOMPARE(player.opened, 2);
        QCOMPARE(player.PullOutput(1)[0], 0.001f);
    }

    // The program's three files decode into sound that is not silence; a play asked for while
    // a file is still decoding is heard once it is decoded. A missing file leaves its slot
    // silent at once.
    void decodesProgramFiles() {
        TTestPlayer player;
        player.device = TSamplePlayer::WantedFormat();
        const QStringList files = SoundFiles(ProgramFolder());
        for (int slot = 0; slot < files.size(); ++slot)
            player.Load(slot, files[slot]);
        player.Load(3, ProgramFolder() + QStringLiteral("Sound/none.mp3"));
        QVERIFY(!player.Loading(3));
        QVERIFY(!player.Loaded(3));
        QVERIFY(player.Loading(0));
        player.Play(0);
        QVERIFY(!player.OutputOpen());
        QTRY_VERIFY_WITH_TIMEOUT(player.Loaded(0) && player.Loaded(1) && player.Loaded(2), 20000);
        QVERIFY(player.OutputOpen());
        QCOMPARE(player.Mixer().VoiceCount(), 1);
        const QByteArray bytes = player.source->read(44100 * 4 / 2); // half a second
        const auto* s = reinterpret_cast<const qint16*>(bytes.constData());
        int peak = 0;
        for (int i = 0; i < bytes.size() / 2; ++i)
            peak = std::max(peak, std::abs(int(s[i])));
        QVERIFY2(peak > 3000, qPrintable(QString::number(peak)));
    }
};

QTEST_MAIN(TestSoundMixer)
#include "tst_sound_mixer.moc"
